#include "widgets/gridprinter.h"

#include "data/errors.h"
#include "data/money.h"
#include "widgets/datagrid.h"
#include "widgets/fonts.h"
#include "widgets/modal.h"
#include "widgets/reportpage.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <functional>

namespace {
constexpr qreal PageMarginMm = 12;
constexpr qreal BodyPointSize = 9;
// However many columns a grid has, its print stays readable.
constexpr qreal MinPointSize = 7;
// No column takes more than this share of the page width; longer texts wrap.
constexpr qreal MaxColumnShare = 1.0 / 3.0;
// Rows that do not stretch to all their text still show this many wrapped lines.
constexpr int UnstretchedLines = 3;

bool isNumeric(const QVariant& v)
{
    const int type = v.metaType().id();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ||
           v.metaType() == QMetaType::fromType<Money>();
}

void setUpPage(QPagedPaintDevice* device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(PageMarginMm, PageMarginMm, PageMarginMm, PageMarginMm),
                                      QPageLayout::Millimeter));
}

// The longest run of a text that cannot wrap without breaking a word: between blanks and ideographs, as
// in a telephone number or an e-mail address.
QString longestWord(const QString& text)
{
    QString longest;
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        const bool breaks = i == text.size() || text[i].isSpace() || text[i].script() == QChar::Script_Han;
        if (breaks) {
            if (i - start > longest.size())
                longest = text.mid(start, i - start);
            start = i + 1;
        }
    }
    return longest;
}

QTextOption cellOption(bool right)
{
    QTextOption option(right ? Qt::AlignRight : Qt::AlignLeft);
    // Between words where there are any, anywhere inside a long number or code.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays out and paints the pages; all lengths in device pixels, derived from millimetres.
class PagePainter {
public:
    PagePainter(const DataGrid* grid, const GridPageSetup& setup, QPagedPaintDevice* device,
                QPainter* painter);
    int paint();

private:
    using TextOf = std::function<QString(int)>;
    using RightOf = std::function<bool(int)>;

    qreal mm(qreal v) const { return v * m_dpi / 25.4; }
    struct ColumnWidths {
        QVector<qreal> natural;
        QVector<qreal> least;
    };
    void measureColumns();
    ColumnWidths measureWidths() const;
    void setFontSize(qreal pointSize);
    qreal textWidth(const QFont& font, const QString& text) const;
    qreal textHeight(const QFont& font, qreal width, const QString& text, bool right) const;
    qreal rowHeight(const QFont& font, const TextOf& text, const RightOf& right) const;
    void drawPageHeader();
    qreal drawRow(qreal y, qreal height, const QFont& font, const TextOf& text, const RightOf& right);
    void drawCell(const QRectF& inner, const QString& value, bool right);

    const DataGrid* m_grid;
    const GridPageSetup& m_setup;
    QPagedPaintDevice* m_device;
    QPainter* m_p;
    qreal m_dpi;
    QRectF m_page;
    QVector<int> m_columns;
    QVector<qreal> m_widths;
    QFont m_bodyFont;
    QFont m_titleFont;
    QFont m_headerFont;
    QFont m_footerFont;
    qreal m_pad = 0;
    bool m_drawing = true; // false on the pages that are laid out but not asked for
};

PagePainter::PagePainter(const DataGrid* grid, const GridPageSetup& setup, QPagedPaintDevice* device,
                         QPainter* painter)
    : m_grid(grid), m_setup(setup), m_device(device), m_p(painter), m_dpi(device->logicalDpiY()),
      m_page(0, 0, device->width(), device->height())
{
    m_bodyFont = cjkFont(QStringLiteral("宋体"), BodyPointSize);
    m_footerFont = m_bodyFont;
    if (setup.plainHeaderFont) {
        m_headerFont = m_bodyFont;
    } else {
        m_headerFont = cjkFontOfPixels(QStringLiteral("黑体"), 11);
        m_headerFont.setBold(true);
        m_headerFont.setUnderline(true);
    }
    m_columns = grid->visibleColumns();
    measureColumns();
}

// The columns' widths with the fonts as they are, none wider than its share of the page, and below them
// the least widths at which a column would not break its title or a word of its texts inside the word.
// One walk over the cells measures both.
PagePainter::ColumnWidths PagePainter::measureWidths() const
{
    const qreal widest = m_page.width() * MaxColumnShare;
    const qreal extra = 2 * m_pad + mm(0.5);
    ColumnWidths widths;
    const int rows = m_grid->rowCount();
    for (int c : m_columns) {
        // The title counts whole for both: it should not wrap while the page has room.
        qreal text = textWidth(m_titleFont, m_grid->columnTitle(c));
        qreal word = text;
        const auto measure = [&](const QString& value) {
            const QString longest = longestWord(value);
            const qreal whole = m_setup.optimalWidths ? textWidth(m_bodyFont, value) : 0;
            text = qMax(text, whole);
            word = qMax(word, longest.size() == value.size() && m_setup.optimalWidths
                                  ? whole
                                  : textWidth(m_bodyFont, longest));
        };
        measure(m_grid->footerText(c));
        for (int r = 0; r < rows; ++r)
            measure(m_grid->cellText(r, c));
        // Measured as the cells lay their text out, so that a text that fits its column never wraps.
        const qreal natural = m_setup.optimalWidths ? text + extra
                                                    : m_grid->columnWidth(c) * m_dpi / m_grid->logicalDpiX() *
                                                          m_bodyFont.pointSizeF() / BodyPointSize;
        const qreal least = qMin(word + extra, widest);
        // One long text must not squeeze every other column: it wraps in a column of its own share.
        widths.natural << qMax(qMin(natural, widest), least);
        widths.least << least;
    }
    return widths;
}

void PagePainter::setFontSize(qreal pointSize)
{
    m_bodyFont.setPointSizeF(pointSize);
    m_titleFont = m_bodyFont;
    m_titleFont.setBold(true);
    m_pad = mm(1) * pointSize / BodyPointSize;
}

void PagePainter::measureColumns()
{
    setFontSize(BodyPointSize);
    m_widths = measureWidths().natural;
    qreal total = 0;
    for (qreal w : m_widths)
        total += w;
    if (total <= m_page.width())
        return;
    // Too wide for the page: shrink the columns in proportion, and their text with them...
    const qreal scale = m_page.width() / total;
    if (scale * BodyPointSize >= MinPointSize) {
        setFontSize(BodyPointSize * scale);
        for (qreal& w : m_widths)
            w *= scale;
        return;
    }
    // ...but never below a readable size. Then the widest columns give up width first, down to a common
    // ceiling, and their text wraps; narrow columns keep their width. No column goes below the width of
    // its title and its longest word while the page can hold those; where it cannot, titles wrap too.
    setFontSize(MinPointSize);
    const ColumnWidths measured = measureWidths();
    m_widths = measured.natural;
    QVector<qreal> least = measured.least;
    qreal leastTotal = 0;
    for (qreal w : least)
        leastTotal += w;
    if (leastTotal > m_page.width())
        least.fill(0);
    const auto totalAt = [&](qreal level) {
        qreal total = 0;
        for (int i = 0; i < m_widths.size(); ++i)
            total += qMax(least[i], qMin(m_widths[i], level));
        return total;
    };
    // The highest ceiling at which the columns still fit, by bisection: the total grows with the ceiling.
    qreal low = 0;
    qreal high = m_page.width();
    for (int step = 0; step < 50; ++step) {
        const qreal mid = (low + high) / 2;
        (totalAt(mid) <= m_page.width() ? low : high) = mid;
    }
    for (int i = 0; i < m_widths.size(); ++i)
        m_widths[i] = qMax(least[i], qMin(m_widths[i], low));
}

qreal PagePainter::textWidth(const QFont& font, const QString& text) const
{
    if (text.isEmpty())
        return 0;
    m_p->setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    return m_p->boundingRect(QRectF(0, 0, 1e7, 1e7), text, option).width();
}

qreal PagePainter::textHeight(const QFont& font, qreal width, const QString& text, bool right) const
{
    m_p->setFont(font);
    return m_p->boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e7), text, cellOption(right)).height();
}

qreal PagePainter::rowHeight(const QFont& font, const TextOf& text, const RightOf& right) const
{
    const qreal line = QFontMetricsF(font, m_device).height();
    qreal height = line;
    for (int i = 0; i < m_columns.size(); ++i)
        height =
            qMax(height, textHeight(font, m_widths[i] - 2 * m_pad, text(m_columns[i]), right(m_columns[i])));
    if (!m_setup.stretchRows)
        height = qMin(height, UnstretchedLines * line);
    return height + m_pad;
}

void PagePainter::drawPageHeader()
{
    if (!m_drawing)
        return;
    m_p->setFont(m_headerFont);
    const qreal height = QFontMetricsF(m_headerFont, m_device).height();
    const QRectF line(0, 0, m_page.width(), height);
    m_p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_setup.leftText);
    m_p->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, m_setup.title);
    m_p->drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_setup.rightText);
    if (!m_setup.footerLeft.isEmpty() || !m_setup.footerRight.isEmpty()) {
        m_p->setFont(m_footerFont);
        const qreal footer = QFontMetricsF(m_footerFont, m_device).height();
        const QRectF bottom(0, m_page.height() - footer, m_page.width(), footer);
        m_p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, m_setup.footerLeft);
        m_p->drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, m_setup.footerRight);
    }
}

qreal PagePainter::drawRow(qreal y, qreal height, const QFont& font, const TextOf& text, const RightOf& right)
{
    if (!m_drawing)
        return y + height;
    m_p->setFont(font);
    qreal x = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRectF cell(x, y, m_widths[i], height);
        m_p->drawRect(cell);
        m_p->save();
        m_p->setClipRect(cell);
        drawCell(cell.adjusted(m_pad, m_pad / 2, -m_pad, -m_pad / 2), text(m_columns[i]),
                 right(m_columns[i]));
        m_p->restore();
        x += m_widths[i];
    }
    return y + height;
}

// Centred vertically. A text longer than the row allows shows the lines that fit, the last of them
// ending in "…", so that the reader sees that text is missing.
void PagePainter::drawCell(const QRectF& inner, const QString& value, bool right)
{
    const QFont font = m_p->font();
    const qreal needed = textHeight(font, inner.width(), value, right);
    if (needed <= inner.height() + 0.5) {
        const qreal top = inner.top() + (inner.height() - needed) / 2;
        m_p->drawText(QRectF(inner.left(), top, inner.width(), needed), value, cellOption(right));
        return;
    }
    QString flow = value;
    flow.remove(u'\r');
    flow.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flow, font, m_device);
    layout.setTextOption(cellOption(right));
    const QFontMetricsF metrics(font, m_device);
    layout.beginLayout();
    QVector<QTextLine> lines;
    qreal used = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(inner.width());
        if (!lines.isEmpty() && used + line.height() > inner.height() + 0.5)
            break;
        used += line.height();
        lines << line;
    }
    layout.endLayout();
    qreal y = inner.top() + qMax<qreal>(0, (inner.height() - used) / 2);
    const QChar ellipsis(0x2026);
    for (int i = 0; i < lines.size(); ++i) {
        QString part;
        if (i + 1 < lines.size()) {
            part = flow.mid(lines[i].textStart(), lines[i].textLength());
            while (part.endsWith(QChar::LineSeparator))
                part.chop(1);
        } else {
            const QString rest = flow.mid(lines[i].textStart()).replace(QChar::LineSeparator, u' ');
            part = metrics.elidedText(rest, Qt::ElideRight, inner.width());
            // Cut at a line break the rest may fit; the mark still belongs there.
            if (!part.endsWith(ellipsis))
                part = metrics.elidedText(rest, Qt::ElideRight,
                                          inner.width() - metrics.horizontalAdvance(ellipsis));
            if (!part.endsWith(ellipsis))
                part += ellipsis;
        }
        const QRectF box(inner.left(), y, inner.width(), lines[i].height());
        m_p->drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, part);
        y += lines[i].height();
    }
}

int PagePainter::paint()
{
    m_p->setPen(QPen(Qt::black, mm(0.15)));
    const qreal headerHeight = QFontMetricsF(m_headerFont, m_device).height() + mm(3);
    qreal bottom = m_page.height();
    if (!m_setup.footerLeft.isEmpty() || !m_setup.footerRight.isEmpty())
        bottom -= QFontMetricsF(m_footerFont, m_device).height() + mm(2);

    const RightOf never = [](int) { return false; };
    const TextOf titleOf = [this](int c) { return m_grid->columnTitle(c); };
    const TextOf footerOf = [this](int c) { return m_grid->footerText(c); };
    const RightOf footerRight = [this](int c) { return isNumeric(m_grid->footerValue(c)); };
    const qreal titleHeight = rowHeight(m_titleFont, titleOf, never);
    const qreal footerHeight = m_grid->hasFooter() ? rowHeight(m_bodyFont, footerOf, footerRight) : 0;
    const int rows = m_grid->rowCount();
    int row = 0;
    bool footerDone = !m_grid->hasFooter();
    int pages = 0;
    bool printed = false;
    do {
        ++pages;
        m_drawing = pageWanted(m_device, pages);
        if (m_drawing && printed)
            m_device->newPage();
        printed = printed || m_drawing;
        drawPageHeader();
        qreal y = drawRow(headerHeight, titleHeight, m_titleFont, titleOf, never);
        bool empty = true;
        while (row < rows) {
            const TextOf cellOf = [this, row](int c) { return m_grid->cellText(row, c); };
            const RightOf cellRight = [this, row](int c) { return isNumeric(m_grid->cellValue(row, c)); };
            const qreal height = rowHeight(m_bodyFont, cellOf, cellRight);
            if (y + height > bottom && !empty)
                break;
            y = drawRow(y, height, m_bodyFont, cellOf, cellRight);
            empty = false;
            ++row;
        }
        if (row == rows && !footerDone && (y + footerHeight <= bottom || empty)) {
            drawRow(y, footerHeight, m_bodyFont, footerOf, footerRight);
            footerDone = true;
        }
    } while (row < rows || !footerDone);
    return pages;
}
} // namespace

int paintGrid(const DataGrid* grid, const GridPageSetup& setup, QPagedPaintDevice* device)
{
    QPainter painter;
    if (!painter.begin(device))
        return 0;
    PagePainter pages(grid, setup, device, &painter);
    const int count = pages.paint();
    painter.end();
    return count;
}

void renderGridPdfFile(const DataGrid* grid, const GridPageSetup& setup, const QString& pdfPath)
{
    writePdfFile(pdfPath, setup.title, [&](QPdfWriter* writer) {
        setUpPage(writer);
        return paintGrid(grid, setup, writer) > 0;
    });
}

int printGrid(const DataGrid* grid, const GridPageSetup& setup, QPrinter* printer)
{
    QPageLayout layout = printer->pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMode(QPageLayout::StandardMode);
    const QMarginsF least = layout.minimumMargins();
    layout.setMargins(QMarginsF(qMax(PageMarginMm, least.left()), qMax(PageMarginMm, least.top()),
                                qMax(PageMarginMm, least.right()), qMax(PageMarginMm, least.bottom())));
    printer->setFullPage(false);
    printer->setPageLayout(layout);
    return paintGrid(grid, setup, printer);
}

void previewGrid(DataGrid* grid, const GridPageSetup& setup)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPage(&printer);
    printer.setDocName(setup.title);
    QPrintPreviewDialog dialog(&printer, grid);
    dialog.setObjectName(QStringLiteral("printpreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览：%1").arg(setup.title));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [grid, &setup](QPrinter* target) { printGrid(grid, setup, target); });
    execPreview(&dialog);
}
