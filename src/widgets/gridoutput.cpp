/*
 * Turns what a grid shows into a print preview, a PDF or a sheet file, and sizes its columns to
 * their texts. Preview and PDF share one page setup built from the flags, so both carry the same
 * header, footer and options. Export asks for a name first, settles the format from filter and
 * extension, and only then passes writeGrid to the sheet writer. Two small structs tidy up in
 * their destructors, on an early return or an exception too.
 */
#include "widgets/gridoutput.h"

#include "data/convert.h"
#include "data/dataset.h"
#include "data/sheetwriter.h"
#include "widgets/datagrid.h"
#include "widgets/gridprinter.h"
#include "widgets/messages.h"
#include "widgets/modal.h"

#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>

#include <QStyle>
#include <QTableView>
#include <QtMath>

namespace {
GridPageSetup pageSetup(const QString& title, const QString& leftText, const QString& footerLeft,
                        const QString& footerRight, int flags)
{
    GridPageSetup setup;
    setup.title = title;
    setup.leftText = leftText;
    setup.rightText = QStringLiteral("时间：") + shortDate(QDate::currentDate());
    setup.footerLeft = footerLeft;
    setup.footerRight = footerRight;
    // GridWidths is the one flag that turns a setting off; the others turn theirs on.
    setup.optimalWidths = !(flags & GridWidths);
    setup.stretchRows = flags & StretchRows;
    setup.plainHeaderFont = flags & PlainHeaderFont;
    return setup;
}

// Clears the grid's selection however the export ends.
struct SelectionClearer {
    DataGrid* grid;
    ~SelectionClearer() { grid->clearSelection(); }
};

// Holds the dataset's bound controls still however the measuring ends.
struct ControlsHeld {
    Dataset* dataset;
    explicit ControlsHeld(Dataset* d) : dataset(d)
    {
        // A grid without a dataset is allowed; then there is nothing to hold or release.
        if (dataset)
            dataset->disableControls();
    }
    ~ControlsHeld()
    {
        if (dataset)
            dataset->enableControls();
    }
};
} // namespace

bool gridHasData(DataGrid* grid)
{
    if (grid->rowCount() > 0)
        return true;
    Messages::warn(QStringLiteral("没有数据，不能输出！"), grid);
    return false;
}

void printgrid(DataGrid* grid, const QString& title, const QString& leftText, const QString& footerLeft,
               const QString& footerRight, int flags)
{
    // NoDataGuard is tested first, because gridHasData shows its warning as soon as it is called.
    if (!(flags & NoDataGuard) && !gridHasData(grid))
        return;
    previewGrid(grid, pageSetup(title, leftText, footerLeft, footerRight, flags));
}

void renderGridPdf(DataGrid* grid, const QString& pdfPath, const QString& title, const QString& leftText,
                   const QString& footerLeft, const QString& footerRight, int flags)
{
    renderGridPdfFile(grid, pageSetup(title, leftText, footerLeft, footerRight, flags), pdfPath);
}

namespace {
// Both must equal the text chooseSaveFile reports in picked; any other text leaves the format at
// .xls.
const QString XlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV 文件 (*.csv)");

// The titles, every row and the footer (money as Money).
void writeGrid(DataGrid* grid, SheetWriter& writer)
{
    // Rows and footer walk this same list, so a value stays in its column and hidden columns are
    // left out.
    const QVector<int> columns = grid->visibleColumns();
    QVariantList cells;
    for (const QString& title : grid->visibleTitles())
        cells << title;
    writer.addRow(cells);
    for (int row = 0; row < grid->rowCount(); ++row) {
        cells.clear();
        for (int c : columns)
            cells << grid->cellValue(row, c);
        writer.addRow(cells);
    }
    if (grid->hasFooter()) {
        cells.clear();
        for (int c : columns)
            cells << grid->footerValue(c);
        writer.addRow(cells);
    }
}
} // namespace

QString chooseExportFile(QWidget* parent, SheetWriter::Format* format, const QString& start)
{
    QString picked;
    QString name = chooseSaveFile(
        parent, QStringLiteral("Excel 97-2003|*.xls|Excel 工作簿|*.xlsx|CSV 文件|*.csv"), start, &picked);
    // On cancel *format keeps the caller's value.
    if (name.isEmpty())
        return name;
    // A typed extension of a format wins over the filter picked. Then the .xls rule: three characters are
    // tested, not four, so "reportxls" stays as typed.
    *format = picked == XlsxFilter  ? SheetWriter::Xlsx
              : picked == CsvFilter ? SheetWriter::Csv
                                    : SheetWriter::Xls;
    // The dot is part of the test and the endings exclude one another: "a.xlsx" does not end in
    // ".xls".
    for (const char* ext : {".xlsx", ".csv", ".xls"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            *format = sheetFormatOf(name);
    // With the .xlsx filter "list" becomes "list.xlsx"; with the .xls filter "data.v2" becomes
    // "data.v2.xls", since an unknown extension is kept as part of the name.
    if (*format == SheetWriter::Xlsx && !name.endsWith(QStringLiteral("xlsx"), Qt::CaseInsensitive))
        name += QStringLiteral(".xlsx");
    else if (*format == SheetWriter::Csv && !name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        name += QStringLiteral(".csv");
    else if (*format == SheetWriter::Xls &&
             name.right(3).compare(QStringLiteral("xls"), Qt::CaseInsensitive) != 0)
        name += QStringLiteral(".xls");
    return name;
}

void exportgrid(DataGrid* grid, int flags)
{
    if (!(flags & NoDataGuard) && !gridHasData(grid))
        return;
    // Set up before selectAll, so the selection goes away on cancel and when the writing throws.
    SelectionClearer clearer{grid};
    grid->selectAll();
    SheetWriter::Format format = SheetWriter::Xls;
    const QString name = chooseExportFile(grid, &format);
    if (name.isEmpty())
        return;
    QVector<int> widths;
    for (int c : grid->visibleColumns())
        widths << grid->columnWidth(c);
    // The row count must match what writeGrid adds: one title row, the data rows and the footer if
    // there is one, so 20 rows with a footer make 22.
    writeSheetFile(name, format, 1 + grid->rowCount() + (grid->hasFooter() ? 1 : 0), widths,
                   [grid](SheetWriter& writer) { writeGrid(grid, writer); });
}

void fitcolumns(DataGrid* grid)
{
    // Held until the function returns, so bound controls stay still while the cells are read and
    // the widths set.
    ControlsHeld held(grid->dataset());
    const QTableView* view = grid->view();
    const QFontMetricsF cells(view->font());
    const QFontMetricsF titles(view->horizontalHeader()->font());
    const QStyle* style = view->style();
    // The style's padding inside a cell and inside a header section, and the grid line.
    const int cellPadding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
    const int titlePadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view) + 2;
    QVector<int> all;
    for (int c = 0; c < grid->columnCount(); ++c)
        all << c;
    // One call measures all columns, hidden ones included. The list holds 0 to n-1 in order, so
    // widest[c] belongs to column c.
    const QVector<qreal> widest = grid->widestTexts(all, cells);
    for (int c = 0; c < grid->columnCount(); ++c) {
        const qreal title = titles.horizontalAdvance(grid->columnTitle(c)) + titlePadding;
        // The footer competes with the cell texts, and the wider of title and values wins. With a
        // title of 40 plus 10 padding and values of 62.3 plus 8, the column gets 70.3, rounded up
        // to 71 so that the last character is not cut.
        const qreal values = qMax(widest[c], cells.horizontalAdvance(grid->footerText(c))) + cellPadding;
        grid->setColumnWidth(c, qCeil(qMax(title, values)));
    }
}
