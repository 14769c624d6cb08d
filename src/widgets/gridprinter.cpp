#include "widgets/gridprinter.h"

#include "data/errors.h"
#include "data/money.h"
#include "widgets/datagrid.h"
#include "widgets/fonts.h"
#include "widgets/modal.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <functional>

namespace {
constexpr qreal PageMarginMm = 12;
constexpr qreal BodyPointSize = 9;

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

// Lays out and paints the pages; all lengths in device pixels, derived from millimetres.
class PagePainter {
public:
    PagePainter(const DataGrid* grid, const GridPageSetup& setup, QPagedPaintDevice* device,
                QPainter* painter);
    int paint();

private:
    qreal mm(qreal v) const { return v * m_dpi / 25.4; }
    void measureColumns();
    qreal rowHeight(int row) const;
    void drawPageHeader();
    qreal drawRow(qreal y, qreal height, const QFont& font, const std::function<QString(int)>& text,
                  const std::function<bool(int)>& right);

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
    qreal m_rowHeight = 0;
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

void PagePainter::measureColumns()
{
    m_titleFont = m_bodyFont;
    m_titleFont.setBold(true);
    m_pad = mm(1);
    const QFontMetricsF body(m_bodyFont, m_device);
    const QFontMetricsF titles(m_titleFont, m_device);
    qreal total = 0;
    m_widths.clear();
    for (int c : m_columns) {
        qreal w;
        if (m_setup.optimalWidths) {
            w = qMax(titles.horizontalAdvance(m_grid->columnTitle(c)), m_grid->widestText(c, body));
            w = qMax(w, body.horizontalAdvance(m_grid->footerText(c))) + 2 * m_pad + mm(0.5);
        } else {
            w = m_grid->columnWidth(c) * m_dpi / m_grid->logicalDpiX();
        }
        m_widths << w;
        total += w;
    }
    // Too wide for the page: shrink the columns in proportion, and their text with them.
    if (total > m_page.width()) {
        const qreal scale = m_page.width() / total;
        for (qreal& w : m_widths)
            w *= scale;
        m_bodyFont.setPointSizeF(m_bodyFont.pointSizeF() * scale);
        m_titleFont.setPointSizeF(m_titleFont.pointSizeF() * scale);
        m_pad *= scale;
    }
    m_rowHeight = QFontMetricsF(m_bodyFont, m_device).height() + m_pad;
}

qreal PagePainter::rowHeight(int row) const
{
    if (!m_setup.stretchRows)
        return m_rowHeight;
    const QFontMetricsF body(m_bodyFont, m_device);
    qreal height = m_rowHeight;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRectF box(0, 0, m_widths[i] - 2 * m_pad, 1e6);
        const QString text = m_grid->cellText(row, m_columns[i]);
        height = qMax(height, body.boundingRect(box, Qt::TextWordWrap, text).height() + m_pad);
    }
    return height;
}

void PagePainter::drawPageHeader()
{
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

qreal PagePainter::drawRow(qreal y, qreal height, const QFont& font, const std::function<QString(int)>& text,
                           const std::function<bool(int)>& right)
{
    m_p->setFont(font);
    const int wrap = m_setup.stretchRows ? Qt::TextWordWrap : 0;
    qreal x = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRectF cell(x, y, m_widths[i], height);
        m_p->drawRect(cell);
        const int align = (right(m_columns[i]) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | wrap;
        m_p->drawText(cell.adjusted(m_pad, 0, -m_pad, 0), align, text(m_columns[i]));
        x += m_widths[i];
    }
    return y + height;
}

int PagePainter::paint()
{
    m_p->setPen(QPen(Qt::black, mm(0.15)));
    const qreal headerHeight = QFontMetricsF(m_headerFont, m_device).height() + mm(3);
    qreal bottom = m_page.height();
    if (!m_setup.footerLeft.isEmpty() || !m_setup.footerRight.isEmpty())
        bottom -= QFontMetricsF(m_footerFont, m_device).height() + mm(2);

    auto never = [](int) { return false; };
    const int rows = m_grid->rowCount();
    int row = 0;
    bool footerDone = !m_grid->hasFooter();
    int pages = 0;
    do {
        if (pages > 0)
            m_device->newPage();
        ++pages;
        drawPageHeader();
        qreal y = drawRow(
            headerHeight, m_rowHeight, m_titleFont, [this](int c) { return m_grid->columnTitle(c); }, never);
        bool empty = true;
        while (row < rows) {
            const qreal height = rowHeight(row);
            if (y + height > bottom && !empty)
                break;
            y = drawRow(
                y, height, m_bodyFont, [this, row](int c) { return m_grid->cellText(row, c); },
                [this, row](int c) { return isNumeric(m_grid->cellValue(row, c)); });
            empty = false;
            ++row;
        }
        if (row == rows && !footerDone && (y + m_rowHeight <= bottom || empty)) {
            drawRow(
                y, m_rowHeight, m_bodyFont, [this](int c) { return m_grid->footerText(c); },
                [this](int c) { return isNumeric(m_grid->footerValue(c)); });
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
    QPdfWriter writer(pdfPath);
    writer.setResolution(300);
    writer.setTitle(setup.title);
    setUpPage(&writer);
    if (paintGrid(grid, setup, &writer) == 0)
        throw FileError(QStringLiteral("无法创建文件 '%1'").arg(pdfPath));
}

void previewGrid(DataGrid* grid, const GridPageSetup& setup)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPage(&printer);
    printer.setDocName(setup.title);
    QPrintPreviewDialog dialog(&printer, grid);
    dialog.setObjectName(QStringLiteral("printpreview"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [grid, &setup](QPrinter* target) { paintGrid(grid, setup, target); });
    execModal(&dialog);
}
