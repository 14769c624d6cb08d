/*
 * Paints forms laid out in millimetres on a printer, a PDF writer or the print preview. The
 * single-page functions wrap their page in a list and call the ones for several pages. All
 * painting ends in paintOn, which opens one QPainter for the document, skips pages outside the
 * chosen range and hands the elements of each remaining page in order to a Painter. The device
 * must have its page layout before that, as scale and width are read from it; paintReport leaves
 * this to its caller, the others do it themselves from the first page.
 */
#include "widgets/reportpage.h"

#include "data/errors.h"
#include "data/files.h"
#include "widgets/fonts.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>

#include <cstring>

QFont reportFont(const ReportElement& e)
{
    QFont font = cjkFont(e.fontName, e.pointSize);
    // The style is a set of bits: 3 gives bold and underlined, 0 neither.
    font.setBold(e.style & ReportElement::Bold);
    font.setUnderline(e.style & ReportElement::Underline);
    return font;
}

namespace {
ReportElement textElement(ReportElement::Kind kind, qreal left, qreal top, const QString& text,
                          const QString& font, qreal points, int style)
{
    ReportElement e;
    e.kind = kind;
    // Width and height stay 0, which drawText takes as "up to the right edge" and "one line high".
    e.box = QRectF(left, top, 0, 0);
    e.content = text;
    e.fontName = font;
    e.pointSize = points;
    e.style = style;
    return e;
}

// Turns the elements of one page into drawing calls. It is built anew for each page because the
// width it is given depends on that page's scale.
class Painter {
public:
    // width: of the printable area in device pixels, as the form sees it (before any scaling).
    Painter(QPainter* p, QPagedPaintDevice* device, qreal width)
        : m_p(p), m_dpi(device->logicalDpiX()), m_width(width), m_device(device)
    {
    }
    // The horizontal resolution serves both directions. At 300 dpi, 10 mm become 10 * 300 / 25.4 =
    // 118.1 pixels.
    qreal mm(qreal v) const { return v * m_dpi / 25.4; }
    QRectF box(const QRectF& r) const
    {
        return QRectF(mm(r.left()), mm(r.top()), mm(r.width()), mm(r.height()));
    }

    void paint(const ReportElement& e, const ReportValues& values)
    {
        switch (e.kind) {
        case ReportElement::Text:
            drawText(e, e.content);
            break;
        case ReportElement::Field:
            // Without a text function the field prints as empty instead of calling an empty
            // std::function, which would throw.
            drawText(e, values.text ? values.text(e.content) : QString());
            break;
        case ReportElement::Rect:
            m_p->setPen(QPen(Qt::black, mm(e.lineWidth)));
            m_p->setBrush(Qt::NoBrush);
            m_p->drawRect(box(e.box));
            break;
        case ReportElement::Line:
            m_p->setPen(QPen(Qt::black, mm(e.lineWidth)));
            // The box serves as a pair of end points: its diagonal is drawn, so a height of 0
            // gives a horizontal rule.
            m_p->drawLine(box(e.box).topLeft(), box(e.box).bottomRight());
            break;
        case ReportElement::Picture: {
            QImage image = e.image;
            // A named picture replaces the fixed image even when the lookup returns null; nothing
            // is drawn then. The fixed image stays only where there is no name or no picture
            // function.
            if (!e.content.isEmpty() && values.picture)
                image = values.picture(e.content);
            if (image.isNull())
                break;
            const QRectF target = box(e.box);
            // An image of 400 x 200 in a target of 300 x 300 becomes 300 x 150, and centring
            // leaves 75 pixels free above and below.
            QSizeF size = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
            QRectF placed(QPointF(), size);
            placed.moveCenter(target.center());
            m_p->drawImage(placed, image);
            break;
        }
        case ReportElement::Code:
            drawModules(e);
            break;
        }
    }

private:
    // Runs of dark pixels in a row become one rectangle, equal rows one band: a single filled path, so that
    // no seam shows between neighbouring modules.
    void drawModules(const ReportElement& e)
    {
        const QImage& image = e.image;
        if (image.isNull())
            return;
        const QRectF target = box(e.box);
        QRectF placed(QPointF(), QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio));
        placed.moveCenter(target.center());
        const qreal mx = placed.width() / image.width();
        const qreal my = placed.height() / image.height();
        // One byte per pixel from here on, so that rows can be compared as memory and a pixel
        // tested against 128 directly.
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        QPainterPath path;
        // All rectangles run the same way round, so with this rule places where they overlap stay
        // filled; the default odd-even rule would leave holes there.
        path.setFillRule(Qt::WindingFill);
        for (int y = 0; y < gray.height();) {
            int rows = 1;
            const uchar* line = gray.constScanLine(y);
            // Only the width in bytes is compared: scan lines are padded to a multiple of four
            // bytes, and the padding is no part of the picture.
            while (y + rows < gray.height() &&
                   std::memcmp(line, gray.constScanLine(y + rows), gray.width()) == 0)
                ++rows;
            for (int x = 0; x < gray.width();) {
                if (line[x] >= 128) {
                    ++x;
                    continue;
                }
                int run = 1;
                while (x + run < gray.width() && line[x + run] < 128)
                    ++run;
                // Dark pixels 2 to 4 in two equal rows, at 10 device pixels per module, give one
                // rectangle 30 wide and 20 high, starting 20 from the left of the placed picture.
                path.addRect(QRectF(placed.left() + x * mx, placed.top() + y * my, run * mx, rows * my));
                x += run;
            }
            y += rows;
        }
        m_p->fillPath(path, Qt::black);
    }

    // Only what fits in the box is laid out: lines below its bottom and characters beyond its right edge
    // are left out of the page altogether, not just hidden.
    void drawText(const ReportElement& e, const QString& text)
    {
        const QFont font = reportFont(e);
        // Measured for the output device, so that heights and widths are in the same pixels as the
        // box.
        const QFontMetricsF metrics(font, m_device);
        QRectF r = box(e.box);
        // Only the right edge moves; the left one stays where the element was placed.
        if (e.box.width() <= 0)
            r.setRight(m_width);
        if (e.box.height() <= 0)
            r.setHeight(metrics.height());
        QString flow = text;
        flow.remove(u'\r');
        // QTextLayout starts a new line at a line separator, not at a newline character. The
        // exchange is one for one and precedes the layout, so the positions of its lines are valid
        // in flow.
        flow.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(flow, font, m_device);
        QTextOption option;
        option.setWrapMode(e.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        m_p->save();
        m_p->setClipRect(r);
        m_p->setFont(font);
        m_p->setPen(Qt::black);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            if (y + metrics.height() > r.height() + 0.5)
                break;
            QString part = flow.mid(line.textStart(), line.textLength());
            while (part.endsWith(QChar::LineSeparator))
                part.chop(1);
            // An unwrapped line can be longer than the box; characters go from its end until the
            // rest fits.
            while (!part.isEmpty() && metrics.horizontalAdvance(part) > r.width())
                part.chop(1);
            const qreal advance = metrics.horizontalAdvance(part);
            qreal x = r.left();
            // The layout only decides where lines break. The alignment is worked out here from the
            // shortened part, so what is left of a cut text is the part that gets aligned.
            if (e.align & Qt::AlignHCenter)
                x += (r.width() - advance) / 2;
            else if (e.align & Qt::AlignRight)
                x += r.width() - advance;
            // The point is the baseline, hence the ascent added to the top of the line.
            m_p->drawText(QPointF(x, r.top() + y + metrics.ascent()), part);
            y += metrics.height();
        }
        layout.endLayout();
        m_p->restore();
    }

    QPainter* m_p;
    qreal m_dpi;
    qreal m_width;
    QPagedPaintDevice* m_device;
};
} // namespace

ReportElement ReportElement::text(qreal left, qreal top, const QString& text, const QString& font,
                                  qreal points, int style)
{
    return textElement(Text, left, top, text, font, points, style);
}

ReportElement ReportElement::field(qreal left, qreal top, const QString& name, const QString& font,
                                   qreal points, int style)
{
    return textElement(Field, left, top, name, font, points, style);
}

ReportElement ReportElement::memo(const QRectF& box, const QString& name, const QString& font, qreal points,
                                  int style)
{
    // The box given to textElement has no size; the full one replaces it, so that wrapping and
    // cutting have edges to work with.
    ReportElement e = textElement(Field, box.left(), box.top(), name, font, points, style);
    e.box = box;
    e.wrap = true;
    return e;
}

ReportElement ReportElement::rect(qreal left, qreal top, qreal width, qreal height)
{
    ReportElement e;
    e.kind = Rect;
    e.box = QRectF(left, top, width, height);
    return e;
}

ReportElement ReportElement::line(qreal left, qreal top, qreal width, qreal height)
{
    ReportElement e = rect(left, top, width, height);
    e.kind = Line;
    return e;
}

ReportElement ReportElement::picture(const QRectF& box, const QString& name, const QImage& fixed)
{
    ReportElement e;
    e.kind = Picture;
    e.box = box;
    e.content = name;
    e.image = fixed;
    return e;
}

ReportElement ReportElement::code(const QRectF& box, const QImage& modules)
{
    // The empty name marks the image as fixed; drawModules reads the image only.
    ReportElement e = picture(box, QString(), modules);
    e.kind = Code;
    return e;
}

bool pageWanted(const QPagedPaintDevice* device, int page)
{
    // A range typed as a list of pages for a print server is left to the server: the printer then
    // reports all pages.
    const auto* printer = dynamic_cast<const QPrinter*>(device);
    // A page range chosen with no pages in it also counts as all pages.
    if (!printer || printer->printRange() != QPrinter::PageRange || printer->pageRanges().isEmpty())
        return true;
    return printer->pageRanges().contains(page);
}

void setUpReportDevice(const ReportPage& page, QPagedPaintDevice* device)
{
    if (page.fullPage) {
        // Full-page mode: the painter's origin is the paper's corner, and the printer's own margins neither
        // move the page nor make its A4 layout invalid.
        // A printer takes no margins inside its own edges, even in full-page mode: only its paper is set.
        if (auto* printer = dynamic_cast<QPrinter*>(device)) {
            printer->setFullPage(true);
            printer->setPageOrientation(QPageLayout::Portrait);
            printer->setPageSize(QPageSize(QPageSize::A4));
            return;
        }
        // Other paged devices, such as the PDF writer, do accept a layout with zero margins.
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                           QPageLayout::Millimeter);
        layout.setMode(QPageLayout::FullPageMode);
        device->setPageLayout(layout);
        return;
    }
    // Where the paper offers no A4 (the printer keeps its own size), the form keeps its margins on that
    // paper and is scaled to fit when painted.
    if (!device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, page.margins,
                                           QPageLayout::Millimeter)))
        device->setPageMargins(page.margins, QPageLayout::Millimeter);
}

namespace {
// The A4 printable area that the form is drawn for, in millimetres.
QSizeF formArea(const ReportPage& page)
{
    // With the default margins of 10 mm this gives 210 - 20 = 190 by 297 - 20 = 277.
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return {a4.width() - page.margins.left() - page.margins.right(),
            a4.height() - page.margins.top() - page.margins.bottom()};
}

// A form drawn for A4, painted whole on the printable area of another paper.
qreal scaleToPaper(const ReportPage& page, const QPagedPaintDevice* device)
{
    if (page.fullPage)
        return 1;
    const QPageLayout layout = device->pageLayout();
    // A4 in landscape does not pass here and is scaled like any other paper.
    if (layout.pageSize().isEquivalentTo(QPageSize(QPageSize::A4)) &&
        layout.orientation() == QPageLayout::Portrait)
        return 1;
    const QSizeF area = layout.paintRect(QPageLayout::Millimeter).size();
    const QSizeF form = formArea(page);
    // The tighter direction decides, and the form is never enlarged. On Letter paper with margins
    // of 10 mm the area is 195.9 x 259.4 against 190 x 277: the width would allow 1.03, the height
    // only 0.94, so 0.94 is used.
    return qMin<qreal>(1, qMin(area.width() / form.width(), area.height() / form.height()));
}

// False when painting cannot start or the device refuses a further page. A range that matches no
// page still counts as success.
bool paintOn(const QVector<ReportPage>& pages, const ReportValues& values, QPagedPaintDevice* device)
{
    QPainter p;
    if (!p.begin(device))
        return false;
    bool printed = false;
    for (int i = 0; i < pages.size(); ++i) {
        if (!pageWanted(device, i + 1))
            continue;
        // Starting the painter has already opened the first sheet, so a new one is asked for only
        // after a page was painted. With pages 3 to 4 chosen, page 3 goes on that first sheet and
        // no blank ones come before it.
        if (printed && !device->newPage())
            return false;
        printed = true;
        const qreal scale = scaleToPaper(pages[i], device);
        // Without the reset the scales of successive pages would multiply.
        p.resetTransform();
        p.scale(scale, scale);
        // The width is given as it is before scaling: 1800 device pixels at a scale of 0.9 are
        // 2000 for the form, and text running to that edge ends at 1800 on paper.
        Painter painter(&p, device, device->width() / scale);
        for (const ReportElement& e : pages[i].elements)
            painter.paint(e, values);
    }
    p.end();
    return true;
}

ReportPage firstOf(const QVector<ReportPage>& pages)
{
    // An empty document gets a default page, so callers can read a title and margins without a
    // check of their own.
    return pages.isEmpty() ? ReportPage() : pages.first();
}
} // namespace

void paintReport(const ReportPage& page, const ReportValues& values, QPagedPaintDevice* device)
{
    paintReport(QVector<ReportPage>{page}, values, device);
}

void renderReportPdf(const ReportPage& page, const ReportValues& values, const QString& pdfPath)
{
    renderReportPdf(QVector<ReportPage>{page}, values, pdfPath);
}

void previewReport(const ReportPage& page, const ReportValues& values, QWidget* parent)
{
    previewReport(QVector<ReportPage>{page}, values, parent);
}

void paintReport(const QVector<ReportPage>& pages, const ReportValues& values, QPagedPaintDevice* device)
{
    if (!paintOn(pages, values, device))
        throw FileError(QStringLiteral("无法打印页面 '%1'").arg(firstOf(pages).title));
}

void renderReportPdf(const QVector<ReportPage>& pages, const ReportValues& values, const QString& pdfPath)
{
    const ReportPage first = firstOf(pages);
    writePdfFile(pdfPath, first.title, [&](QPdfWriter* writer) {
        // The layout has to be in place before paintOn starts its painter on the writer.
        setUpReportDevice(first, writer);
        return paintOn(pages, values, writer);
    });
}

void writePdfFile(const QString& pdfPath, const QString& title, const std::function<bool(QPdfWriter*)>& paint)
{
    OutputFile out(pdfPath, QStringLiteral("PDF文件"));
    {
        // The writer writes into the open device and leaves it open; a failed write shows at commit.
        QPdfWriter writer(&out);
        writer.setResolution(300);
        writer.setTitle(title);
        // Leaving by exception skips the commit below.
        if (!paint(&writer))
            throw out.failure(QStringLiteral("无法绘制页面"));
    }
    // The inner scope has destroyed the writer by now, so it no longer uses the file when the
    // commit runs.
    out.commit();
}

QString unprintableQuestion(const QVector<ReportPage>& pages, const QPageLayout& layout)
{
    QPageLayout mm = layout;
    // The layout may be in points or inches; the copy is converted because the element boxes are
    // in millimetres.
    mm.setUnits(QPageLayout::Millimeter);
    const QMarginsF edge = mm.minimumMargins();
    const QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    bool cut[4] = {};
    for (const ReportPage& page : pages) {
        for (const ReportElement& e : page.elements) {
            QRectF r = e.box;
            // An element without a height is taken as one line, estimated at 1.4 times its point
            // size: 12 pt are 4.23 mm and count as 5.93 mm.
            if (r.height() <= 0)
                r.setHeight(e.pointSize * 25.4 / 72 * 1.4);
            // The four places stand for top, bottom, left and right, the same order as in widths
            // and names below. The 0.01 mm keeps rounding from reporting an element that lies
            // exactly on the edge.
            cut[0] = cut[0] || r.top() < edge.top() - 0.01;
            cut[1] = cut[1] || r.bottom() > paper.height() - edge.bottom() + 0.01;
            cut[2] = cut[2] || r.left() < edge.left() - 0.01;
            cut[3] = cut[3] || r.right() > paper.width() - edge.right() + 0.01;
        }
    }
    const qreal widths[4] = {edge.top(), edge.bottom(), edge.left(), edge.right()};
    const char* const names[4] = {"最上一行", "最下一行", "最左一列", "最右一列"};
    QStringList lost;
    qreal widest = 0;
    for (int side = 0; side < 4; ++side) {
        if (!cut[side])
            continue;
        lost << QString::fromUtf8(names[side]);
        // Only the sides that cut something count, so a wide edge with nothing printed in it is
        // not named.
        widest = qMax(widest, widths[side]);
    }
    if (lost.isEmpty())
        return QString();
    // The last side is joined by "和" and those before it by "、": top, left and right give
    // "最上一行、最左一列和最右一列".
    QString sides = lost.takeLast();
    if (!lost.isEmpty())
        sides = lost.join(QStringLiteral("、")) + QStringLiteral("和") + sides;
    return QStringLiteral("打印机不能打印纸边 %1 毫米以内，%2标签会被切掉，继续打印吗？")
        .arg(QString::number(widest, 'f', 1), sides);
}

bool printReport(const QVector<ReportPage>& pages, const ReportValues& values, QPrinter* printer)
{
    const ReportPage first = firstOf(pages);
    // The setup comes before the question, which reads the unprintable edges from the resulting
    // layout.
    setUpReportDevice(first, printer);
    if (first.fullPage) {
        const QString question = unprintableQuestion(pages, printer->pageLayout());
        if (!question.isEmpty() && !Messages::confirm(question, QStringLiteral("提示"), Messages::Warning))
            return false;
    }
    return paintOn(pages, values, printer);
}

void previewReport(const QVector<ReportPage>& pages, const ReportValues& values, QWidget* parent)
{
    const ReportPage first = firstOf(pages);
    QPrinter printer(QPrinter::HighResolution);
    setUpReportDevice(first, &printer);
    printer.setDocName(first.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportpreview"));
    dialog.setWindowTitle(first.title);
    // The lambda holds references to the caller's pages and values; they stay valid because the
    // dialog is run to its end before this function returns.
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&pages, &values](QPrinter* target) {
            // The print dialog may have switched the printer to its own default paper and margins. The
            // preview paints through a recording engine of its own; only a real print asks about the edges.
            if (target->paintEngine() && target->paintEngine()->type() == QPaintEngine::Picture) {
                setUpReportDevice(firstOf(pages), target);
                paintOn(pages, values, target);
            } else {
                printReport(pages, values, target);
            }
        });
    execPreview(&dialog);
}
