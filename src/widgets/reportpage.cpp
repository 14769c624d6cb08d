#include "widgets/reportpage.h"

#include "data/errors.h"
#include "widgets/fonts.h"
#include "widgets/modal.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>

namespace {
ReportElement textElement(ReportElement::Kind kind, qreal left, qreal top, const QString& text,
                          const QString& font, qreal points, int style)
{
    ReportElement e;
    e.kind = kind;
    e.box = QRectF(left, top, 0, 0);
    e.content = text;
    e.fontName = font;
    e.pointSize = points;
    e.style = style;
    return e;
}

QFont elementFont(const ReportElement& e)
{
    QFont font = cjkFont(e.fontName, e.pointSize);
    font.setBold(e.style & ReportElement::Bold);
    font.setUnderline(e.style & ReportElement::Underline);
    return font;
}

class Painter {
public:
    Painter(QPainter* p, QPagedPaintDevice* device)
        : m_p(p), m_dpi(device->logicalDpiX()), m_width(device->width()), m_device(device)
    {
    }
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
            drawText(e, values.text ? values.text(e.content) : QString());
            break;
        case ReportElement::Rect:
            m_p->setPen(QPen(Qt::black, mm(e.lineWidth)));
            m_p->setBrush(Qt::NoBrush);
            m_p->drawRect(box(e.box));
            break;
        case ReportElement::Line:
            m_p->setPen(QPen(Qt::black, mm(e.lineWidth)));
            m_p->drawLine(box(e.box).topLeft(), box(e.box).bottomRight());
            break;
        case ReportElement::Picture: {
            QImage image = e.image;
            if (!e.content.isEmpty() && values.picture)
                image = values.picture(e.content);
            if (image.isNull())
                break;
            const QRectF target = box(e.box);
            QSizeF size = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
            QRectF placed(QPointF(), size);
            placed.moveCenter(target.center());
            m_p->drawImage(placed, image);
            break;
        }
        }
    }

private:
    // Only what fits in the box is laid out: lines below its bottom and characters beyond its right edge
    // are left out of the page altogether, not just hidden.
    void drawText(const ReportElement& e, const QString& text)
    {
        const QFont font = elementFont(e);
        const QFontMetricsF metrics(font, m_device);
        QRectF r = box(e.box);
        if (e.box.width() <= 0)
            r.setRight(m_width);
        if (e.box.height() <= 0)
            r.setHeight(metrics.height());
        QString flow = text;
        flow.remove(u'\r');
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
            while (!part.isEmpty() && metrics.horizontalAdvance(part) > r.width())
                part.chop(1);
            const qreal advance = metrics.horizontalAdvance(part);
            qreal x = r.left();
            if (e.align & Qt::AlignHCenter)
                x += (r.width() - advance) / 2;
            else if (e.align & Qt::AlignRight)
                x += r.width() - advance;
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

void setUpReportDevice(const ReportPage& page, QPagedPaintDevice* device)
{
    device->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, page.margins, QPageLayout::Millimeter));
}

namespace {
bool paintOn(const QVector<ReportPage>& pages, const ReportValues& values, QPagedPaintDevice* device)
{
    QPainter p;
    if (!p.begin(device))
        return false;
    Painter painter(&p, device);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0 && !device->newPage())
            return false;
        for (const ReportElement& e : pages[i].elements)
            painter.paint(e, values);
    }
    p.end();
    return true;
}

ReportPage firstOf(const QVector<ReportPage>& pages)
{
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
    QPdfWriter writer(pdfPath);
    writer.setResolution(300);
    writer.setTitle(first.title);
    setUpReportDevice(first, &writer);
    if (!paintOn(pages, values, &writer))
        throw FileError(QStringLiteral("无法创建文件 '%1'").arg(pdfPath));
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
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&pages, &values](QPrinter* target) { paintOn(pages, values, target); });
    execPreview(&dialog);
}
