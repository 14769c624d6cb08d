/*
 * Exercises a data grid end to end: showing and editing a dataset's rows, footers and selection,
 * export to xls, xlsx and csv, printing to PDF and preview, the refusal to output an empty grid,
 * and column fitting. Tests that need rows build their own database, open a dataset on its
 * connection, attach a grid to it, act, and compare. Modal dialogs run inside the call under test,
 * so their answers are queued and expected message boxes registered before that call. Exported and
 * printed files are read back from disk and compared by content.
 */
#include "fixture.h"

#include "data/errors.h"
#include "data/money.h"
#include "data/sheetwriter.h"
#include "data/spreadsheet.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

#include <memory>

namespace {
// One row for the dictionary table. An invalid date stands for "no date" and is stored as null;
// the money is decimal text, so no binary floating point value comes between the literal and the
// stored amount.
struct Asset {
    QString caption;
    QDate bought;
    int number;
    QString money;
};

// The expected footers come from these values: 3 rows, 2 + 1 + 5 = 8 pieces, 37.5 in money. The
// third asset has no date and so gives the empty cell that the text, export and footer checks look
// for. A change here changes expectations in several tests.
const QVector<Asset> ThreeAssets = {
    {QStringLiteral("电脑 ThinkPad"), QDate(2024, 3, 5), 2, QStringLiteral("0.1")},
    {QStringLiteral("打印机"), QDate(2024, 1, 31), 1, QStringLiteral("0.2")},
    {QStringLiteral("椅子"), QDate(), 5, QStringLiteral("37.2")},
};

// Rows go in without an ID, while openAssets sorts by ID, so the tests count on the database
// numbering them in insertion order.
void insertAssets(TestDatabase& db, const QVector<Asset>& assets)
{
    // Money is bound as a whole number of ten-thousandths: "0.1" goes in as 1000 and "37.2" as
    // 372000.
    for (const Asset& a : assets)
        db.exec(
            QStringLiteral(
                "insert into dictionary (PID, caption, buydate, buynumber, buymoney) values (1, ?, ?, ?, ?)"),
            {a.caption, a.bought.isValid() ? QVariant(a.bought.toString(Qt::ISODate)) : QVariant(), a.number,
             qlonglong(Money::parse(a.money).units())});
}

// The ID comes first in this select, so the caption is dataset column 1, although it is column 0
// in the grid that assetGrid builds.
void openAssets(Dataset& ds)
{
    ds.open(QStringLiteral("select ID, caption, buydate, buynumber, buymoney from dictionary order by ID"));
}

// The grid a list screen would set up: four titled columns, a count and two sums.
std::unique_ptr<DataGrid> assetGrid(Dataset* ds)
{
    auto grid = std::make_unique<DataGrid>();
    // The order of these calls fixes the column numbers used throughout: 0 caption, 1 date, 2
    // quantity, 3 money.
    grid->addColumn(QStringLiteral("caption"), QStringLiteral("名称"));
    grid->addColumn(QStringLiteral("buydate"), QStringLiteral("购买日期"));
    grid->addColumn(QStringLiteral("buynumber"), QStringLiteral("数量"));
    grid->addColumn(QStringLiteral("buymoney"), QStringLiteral("金额"));
    grid->setFooterCount(QStringLiteral("caption"));
    // The field is spelled in another case than in addColumn. The footer tests expect 8 under
    // column 2, so field names have to match without regard to case.
    grid->setFooterSum(QStringLiteral("BuyNumber"));
    grid->setFooterSum(QStringLiteral("buymoney"));
    // The dataset is only lent to the grid. The tests declare it before the grid, so the grid is
    // destroyed first.
    grid->setDataset(ds);
    return grid;
}

// A row of cells as "kind:value" texts, so a whole row compares at once.
QStringList cellsOf(const QJsonArray& rows, int row)
{
    QStringList cells;
    // A cell arrives as an array of kind and value, for xlsx with the number format as a third
    // element. The format is left out here, so tests that care about it read that element
    // themselves.
    for (const QJsonValue& cell : rows.at(row).toArray()) {
        const QJsonArray c = cell.toArray();
        // Going through a variant gives numbers, booleans and texts one form: 37.5 becomes
        // "number:37.5", true becomes "bool:true", and a cell without a value ends at the colon,
        // as "empty:".
        cells << c.at(0).toString() + u':' + c.at(1).toVariant().toString();
    }
    return cells;
}

// Splits the text of a PDF into its pages at the form feeds. A form feed ends a page rather than
// parting two, so "a\fb\f" splits into three pieces for two pages, and the blank last piece has to
// go or the page count would be one too high.
QStringList pdfPages(const QString& path)
{
    QStringList pages = folded(pdfText(path)).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data only supplies the rows
// for the slot of the same name without that ending, which then runs once per row with a fresh
// database.
class TestQueries : public QObject {
    Q_OBJECT
private slots:

    void gridReadsDatasetWithFooter();
    void currentRowAndSelection();
    void editableGridWritesThroughDataset();
    void exportWritesTitlesRowsAndFooter_data();
    void exportWritesTitlesRowsAndFooter();
    void exportXlsxKeepsFormatsWidthsAndLength();
    void xlsxWriteFailureStopsTheExport();
    void xlsxCellKinds();
    void exportFileNames_data();
    void exportFileNames();
    void exportToUncreatableFileShowsErrorBox_data();
    void exportToUncreatableFileShowsErrorBox();
    void printedPdfHoldsHeaderAndEveryRow();
    void printgridOpensPreview();
    void noDataGuard_data();
    void noDataGuard();
    void fitcolumnsFitsWidestValueAndTitle();
};

// The grid is attached while the dataset is still closed and then follows it through opening, an
// added row and closing again. Rows and footer have to be right after each step without any
// refresh call on the grid.
void TestQueries::gridReadsDatasetWithFooter()
{
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    auto grid = assetGrid(&ds);
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(grid->footerText(0), QStringLiteral("0"));

    openAssets(ds);
    QCOMPARE(grid->visibleTitles(), QStringList({"名称", "购买日期", "数量", "金额"}));
    QCOMPARE(grid->rowCount(), 3);
    // The footer is not a row of the model: three records give three model rows, with the footer
    // asked for separately.
    QCOMPARE(grid->view()->model()->rowCount(), 3);
    QCOMPARE(grid->cellText(0, 0), QStringLiteral("电脑 ThinkPad"));
    QCOMPARE(grid->cellText(0, 1), QStringLiteral("2024-03-05"));
    // The missing date shows as empty text, not as some default date.
    QCOMPARE(grid->cellText(2, 1), QString());
    QCOMPARE(grid->cellText(2, 3), QStringLiteral("37.2"));
    QCOMPARE(grid->view()->model()->index(1, 3).data().toString(), QStringLiteral("0.2"));
    // 0.1 + 0.2 + 37.2 in exact money arithmetic.
    QCOMPARE(grid->footerText(0), QStringLiteral("3"));
    // No footer was set on the date column, so its footer text is empty instead of zero.
    QCOMPARE(grid->footerText(1), QString());
    QCOMPARE(grid->footerText(2), QStringLiteral("8"));
    QCOMPARE(grid->footerText(3), QStringLiteral("37.5"));
    // The value behind the footer text is itself a Money, so this compares exact amounts and not
    // their display.
    QCOMPARE(grid->footerValue(3).value<Money>(), Money::parse("37.5"));

    // Rows added through the dataset show at once, footer included.
    ds.append();
    ds.setValue(QStringLiteral("caption"), QStringLiteral("桌子"));
    // The smallest amount Money can hold. The sum has to go from 37.5 to 37.5001, which it would
    // not if footers were rounded to two decimals.
    ds.setValue(QStringLiteral("buymoney"), QStringLiteral("0.0001"));
    ds.post();
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->cellText(3, 0), QStringLiteral("桌子"));
    QCOMPARE(grid->footerText(0), QStringLiteral("4"));
    QCOMPARE(grid->footerText(3), QStringLiteral("37.5001"));

    ds.close();
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(grid->footerText(0), QStringLiteral("0"));
    QCOMPARE(grid->footerText(3), QStringLiteral("0"));

    // Without columns of its own a grid shows every dataset column under its name.
    DataGrid plain;
    // The dataset is closed at this point, so the columns of this grid can only appear when it is
    // opened on the next line.
    plain.setDataset(&ds);
    openAssets(ds);
    QCOMPARE(plain.visibleTitles(), ds.columnNames());
    QCOMPARE(plain.cellText(1, 1), QStringLiteral("打印机"));
    QVERIFY(!plain.hasFooter());
}

// The link between grid and dataset works both ways: moving the dataset moves the grid's current
// row, and moving the current index in the view moves the dataset. Record numbers start at 0, so
// record 1 is the second asset.
void TestQueries::currentRowAndSelection()
{
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    QCOMPARE(grid->currentRow(), 0);

    ds.setRecNo(2);
    QCOMPARE(grid->currentRow(), 2);
    // In the default single-select mode the selection goes along with the current row.
    QCOMPARE(grid->selectedRows(), QVector<int>({2}));
    QTableView* view = grid->view();
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(ds.text(QStringLiteral("caption")), QStringLiteral("打印机"));

    // Selecting all rows must not move the current record: it stays on row 1, where the view put
    // it.
    grid->selectAll();
    QCOMPARE(grid->selectedRows(), QVector<int>({0, 1, 2}));
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(ds.recNo(), 1);
    grid->clearSelection();
    QVERIFY(grid->selectedRows().isEmpty());

    // A multi-select grid keeps the rows the operator picked while the dataset moves.
    grid->setMultiSelect(true);
    // Selecting through the selection model marks row 0 without changing the current index, so the
    // dataset stays where it is. The move to record 2 then has to leave that mark alone.
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ds.setRecNo(2);
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->selectedRows(), QVector<int>({0}));

    // Reopening keeps the column widths the screen set.
    grid->setColumnWidth(0, 123);
    // The width has to survive both a refresh and a full close and open, as either may rebuild the
    // model under the view.
    ds.refresh();
    ds.close();
    openAssets(ds);
    QCOMPARE(grid->columnWidth(0), 123);
}

// Covers edits made through the view's model, the way an item delegate makes them. A grid starts
// out read-only: the editable flag is missing and setData returns false.
void TestQueries::editableGridWritesThroughDataset()
{
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    QAbstractItemModel* model = grid->view()->model();
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("x")));

    grid->setReadOnly(false);
    QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    // A successful setData is also posted: the next query finds the new caption in the database,
    // and the dataset is back in Browse without a call to post.
    QVERIFY(model->setData(model->index(1, 0), QStringLiteral("激光打印机")));
    QVERIFY(model->setData(model->index(1, 3), QStringLiteral("12.5")));
    QCOMPARE(db.scalar(QStringLiteral("select caption from dictionary where buynumber=1")).toString(),
             QStringLiteral("激光打印机"));
    // 0.1 + 12.5 + 37.2, so the footer took in the edited amount.
    QCOMPARE(grid->footerText(3), QStringLiteral("49.8"));
    QCOMPARE(ds.state(), Dataset::Browse);

    // A value that does not convert goes to the general error box and the row stays as it was.
    QString error;
    // The expected message is taken from the parser itself, so the test does not depend on its
    // wording.
    try {
        Money::parse(QStringLiteral("abc"));
    } catch (const ConvertError& e) {
        error = e.message();
    }
    MessageScript script;
    script.expect(error);
    QVERIFY(!model->setData(model->index(0, 3), QStringLiteral("abc")));
    VERIFY_SCRIPT(script);
    // Browse shows that the refused edit was cancelled and not left pending on the row.
    QCOMPARE(ds.state(), Dataset::Browse);
    QCOMPARE(grid->cellText(0, 3), QStringLiteral("0.1"));
}

// The reader column chooses how the file is read back. The xlsx export goes through two unrelated
// readers, so that a file only one of them accepts is noticed. The Chinese file names take
// non-ASCII paths through the writers and readers as well.
void TestQueries::exportWritesTitlesRowsAndFooter_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reader");
    QTest::newRow("xls, xlrd") << "资产清单.xls"
                               << "xlrd";
    QTest::newRow("xlsx, openpyxl") << "资产清单.xlsx"
                                    << "openpyxl";
    QTest::newRow("xlsx, LibreOffice") << "资产清单.xlsx"
                                       << "LibreOffice";
    QTest::newRow("csv, LibreOffice") << "资产清单.csv"
                                      << "LibreOffice";
}

void TestQueries::exportWritesTitlesRowsAndFooter()
{
    QFETCH(QString, file);
    QFETCH(QString, reader);
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    grid->addColumn(QStringLiteral("ID"), QStringLiteral("编号"));
    // Column 4 is the ID column just added. Hidden columns are left out of the export, so the rows
    // below have four cells and not five.
    grid->setColumnHidden(4, true);
    // Moves off the first row, so that an export that walked the dataset and did not come back
    // would show in the checks at the end.
    ds.setRecNo(1);

    const QString path = db.folder() + u'/' + file;
    // The save dialog opens inside exportgrid and takes its answer from this queue. An empty queue
    // afterwards proves that the dialog was really shown.
    queueFileName(path);
    exportgrid(grid.get());
    QVERIFY(!modalActionsPending());

    QJsonArray rows;
    if (reader == QStringLiteral("xlrd"))
        rows = readXlsRows(path);
    else if (reader == QStringLiteral("openpyxl"))
        rows = readWorkbook(QStringLiteral("read_xlsx.py"), path)[QStringLiteral("sheets")]
                   .toArray()
                   .at(0)
                   .toObject()[QStringLiteral("rows")]
                   .toArray();
    else
        rows = libreOfficeRows(path);
    // One row of titles, three assets and the footer.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(cellsOf(rows, 0), QStringList({"text:名称", "text:购买日期", "text:数量", "text:金额"}));
    QCOMPARE(cellsOf(rows, 1),
             QStringList({"text:电脑 ThinkPad", "date:2024-03-05", "number:2", "number:0.1"}));
    QCOMPARE(cellsOf(rows, 2), QStringList({"text:打印机", "date:2024-01-31", "number:1", "number:0.2"}));
    QCOMPARE(cellsOf(rows, 3), QStringList({"text:椅子", "empty:", "number:5", "number:37.2"}));
    // Footers are exported as numbers, not as their display text. The date column has no footer
    // but keeps its place as an empty cell.
    QCOMPARE(cellsOf(rows, 4), QStringList({"number:3", "empty:", "number:8", "number:37.5"}));

    QVERIFY(grid->selectedRows().isEmpty());
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(ds.recNo(), 1);
}

// Checks what the small export cannot show: a row count beyond 65536, the limit on a cell's text,
// number formats and column widths.
void TestQueries::exportXlsxKeepsFormatsWidthsAndLength()
{
    TestDatabase db;
    // More rows than an Excel 97 sheet holds; the first keeps four decimals and a long text.
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 70000) "
                           "insert into dictionary (PID, caption, buydate, buynumber, buymoney) "
                           "select 1, '资产' || i, '2024-02-29', i, 12345 from n"));
    db.exec(QStringLiteral("update dictionary set caption = ? where ID = (select min(ID) from dictionary)"),
            {QString(40000, u'长')});
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    grid->setColumnWidth(0, 210);
    grid->setColumnWidth(3, 70);

    const QString path = db.folder() + QStringLiteral("/all");
    // The typed name has no extension, so the chosen filter supplies it and the file to read back
    // is "all.xlsx".
    queueFileName(path, QStringLiteral("Excel 工作簿 (*.xlsx)"));
    exportgrid(grid.get());

    const QJsonArray sheets =
        readWorkbook(QStringLiteral("read_xlsx.py"), path + QStringLiteral(".xlsx"))[QStringLiteral("sheets")]
            .toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets.at(0).toObject();
    const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
    // 70000 records plus the titles and the footer, all on one sheet.
    QCOMPARE(rows.size(), 70002);
    const QJsonArray first = rows.at(1).toArray();
    // A cell holds at most 32767 characters.
    QCOMPARE(first.at(0).toArray().at(1).toString(), QString(32767, u'长'));
    QCOMPARE(first.at(1).toArray(), QJsonArray({"date", "2024-02-29", "yyyy-mm-dd"}));
    // 12345 units are 1.2345. The cell keeps the full value and only its format limits the display
    // to two decimals, so sums made in the spreadsheet stay exact.
    QCOMPARE(first.at(3).toArray(), QJsonArray({"number", 1.2345, "0.00"}));
    QCOMPARE(cellsOf(rows, 70000),
             QStringList({"text:资产70000", "date:2024-02-29", "number:70000", "number:1.2345"}));
    // 70000 × 70001 / 2 = 2450035000 does not fit a signed 32-bit integer, so this also shows that
    // the quantity is summed in a wider type. The money is 70000 × 1.2345 = 86415.
    QCOMPARE(cellsOf(rows, 70001),
             QStringList({"number:70000", "empty:", "number:2450035000", "number:86415"}));
    // Excel's width units from the grid's pixels: wider columns stay wider, in about the same proportion.
    const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
    const double a = widths[QStringLiteral("A")].toDouble(), d = widths[QStringLiteral("D")].toDouble();
    // At about seven pixels a unit, 210 pixels come to 30 and 70 pixels to 10. The ranges leave
    // some slack around these.
    QVERIFY2(a > 25 && a < 32 && d > 8 && d < 11, qPrintable(QStringLiteral("%1 %2").arg(a).arg(d)));
}

void TestQueries::xlsxCellKinds()
{
    // The kinds the grids above do not give: a time of day, booleans, a number past 32 bits, markup in a
    // text, an empty text and an empty cell between filled ones.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinds.xlsx"));
    // Uses the sheet writer directly, without grid or database. The file is complete only after
    // writeSheetFile returns, so it is read back after the call and not in the callback.
    writeSheetFile(path, SheetWriter::Xlsx, 1, {}, [](SheetWriter& w) {
        // The cast has to come before the shift, since shifting a plain int by 40 bits is
        // undefined. The result is 1099511627776.
        w.addRow({QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30)), true, false, qlonglong(1) << 40,
                  QStringLiteral("<a & b>"), QString(), QVariant(),
                  QVariant::fromValue(Money::fromUnits(-12345)), 2.5});
    });
    const QJsonArray rows = readWorkbook(QStringLiteral("read_xlsx.py"), path)[QStringLiteral("sheets")]
                                .toArray()
                                .at(0)[QStringLiteral("rows")]
                                .toArray();
    // An empty text and a null value both come back as empty cells, and the cells after them keep
    // their columns. The money of -12345 units reads back as -1.2345.
    QCOMPARE(cellsOf(rows, 0),
             QStringList({"date:2024-02-29 13:45:30", "bool:true", "bool:false", "number:1099511627776",
                          "text:<a & b>", "empty:", "empty:", "number:-1.2345", "number:2.5"}));
    // A value with a time of day gets a format that shows it; the plain dates of a grid get
    // "yyyy-mm-dd".
    QCOMPARE(rows.at(0).toArray().at(0).toArray().at(2).toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
}

void TestQueries::xlsxWriteFailureStopsTheExport()
{
    // The library refuses a cell past the last column: the export stops there with the library's reason,
    // and the half-written file is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.xlsx"));
    QVariantList wide;
    // Runs from 0 to 16384 inclusive, which makes 16385 cells, one more than the 16384 columns of
    // an xlsx sheet.
    for (int c = 0; c <= 16384; ++c)
        wide << c;
    const int rows = 5000;
    int added = 0;
    QString message;
    try {
        // The counter lives outside the callback and goes up only after addRow returns, so once
        // the exception is caught it tells how far the export got. Row 10 is the one that is too
        // wide.
        writeSheetFile(path, SheetWriter::Xlsx, rows, {}, [&](SheetWriter& w) {
            for (; added < rows; ++added)
                w.addRow(added == 10 ? wide : QVariantList{added, QStringLiteral("行%1").arg(added)});
        });
    } catch (const FileError& e) {
        message = e.message();
    }
    // The fixed words around the path take 10 characters, so a length above the path's plus 12
    // proves that at least three characters of reason follow the colon.
    QVERIFY2(message.startsWith(QStringLiteral("无法写入文件 '%1'：").arg(path)) &&
                 message.size() > path.size() + 12,
             qPrintable(message));
    QVERIFY2(added < rows, "the export went on after the failure");
    QVERIFY(!QFile::exists(path));
}

// The rows spell out one rule: a typed ending that names a known format wins over the filter, in
// upper or lower case; otherwise the filter's extension is added behind whatever was typed, and
// without a filter that is ".xls". So "report.txt" becomes "report.txt.xls", or "report.txt.xlsx"
// under the xlsx filter.
void TestQueries::exportFileNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
    QTest::newRow("no extension") << "report" << QString() << "report.xls";
    QTest::newRow("extension") << "report.xls" << QString() << "report.xls";
    QTest::newRow("upper case") << "REPORT.XLS" << QString() << "REPORT.XLS";
    QTest::newRow("xls without a dot") << "reportxls" << QString() << "reportxls";
    QTest::newRow("other extension") << "report.txt" << QString() << "report.txt.xls";
    // An empty name stands for a cancelled dialog, after which nothing may be written.
    QTest::newRow("cancel") << "" << QString() << "";
    QTest::newRow("xlsx filter, no extension") << "report" << xlsx << "report.xlsx";
    QTest::newRow("xlsx typed, xls filter") << "REPORT.XLSX" << QString() << "REPORT.XLSX";
    QTest::newRow("xls typed, xlsx filter") << "report.xls" << xlsx << "report.xls";
    QTest::newRow("xlsx filter, other extension") << "report.txt" << xlsx << "report.txt.xlsx";
    QTest::newRow("csv filter") << "report"
                                << "CSV 文件 (*.csv)"
                                << "report.csv";
    QTest::newRow("csv typed") << "Report.CSV" << QString() << "Report.CSV";
}

void TestQueries::exportFileNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    QDir dir(db.folder());
    // The export gets a folder of its own, so the listing afterwards holds only what it wrote.
    QVERIFY(dir.mkdir(QStringLiteral("out")));
    QVERIFY(dir.cd(QStringLiteral("out")));
    // A file of the same name is replaced.
    if (!written.isEmpty()) {
        // The file object ends with this block, which flushes and closes the old file before the
        // export opens the same path. The long filler makes leftovers of it show up when the
        // result is read.
        QFile old(dir.filePath(written));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }

    queueFileName(typed.isEmpty() ? QString() : dir.filePath(typed), filter);
    exportgrid(grid.get());
    QVERIFY(grid->selectedRows().isEmpty());
    if (written.isEmpty()) {
        QVERIFY(dir.isEmpty());
        return;
    }
    // The whole listing is compared, so a second file under another name fails the test as well as
    // a wrong name.
    QCOMPARE(dir.entryList(QDir::Files), QStringList({written}));
    // The reader follows the ending of the written name in any case. Names that are neither csv
    // nor xlsx are read as xls, "reportxls" among them.
    if (written.endsWith(QStringLiteral("csv"), Qt::CaseInsensitive))
        QCOMPARE(readSpreadsheet(dir.filePath(written)).sheets.at(0).rows.size(), 5);
    else if (written.endsWith(QStringLiteral("xlsx"), Qt::CaseInsensitive))
        QCOMPARE(readWorkbook(QStringLiteral("read_xlsx.py"), dir.filePath(written))[QStringLiteral("sheets")]
                     .toArray()
                     .at(0)
                     .toObject()[QStringLiteral("rows")]
                     .toArray()
                     .size(),
                 5);
    else
        QCOMPARE(readXlsRows(dir.filePath(written)).size(), 5);
}

void TestQueries::exportToUncreatableFileShowsErrorBox_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("xls") << QString() << "list.xls";
    QTest::newRow("xlsx") << "Excel 工作簿 (*.xlsx)"
                          << "list.xlsx";
}

void TestQueries::exportToUncreatableFileShowsErrorBox()
{
    QFETCH(QString, filter);
    QFETCH(QString, written);
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    QPushButton button;
    // The export runs inside a click handler installed by onEvent, as it would from a screen's
    // button. The failure has to end in an error box instead of reaching the test as an exception.
    onEvent(&button, &QPushButton::clicked, &button, [&] { exportgrid(grid.get()); });

    // The folder "missing" is not created, so the file cannot be either.
    const QString path = db.folder() + QStringLiteral("/missing/") + written;
    MessageScript script;
    script.expect(QStringLiteral("无法写入导出文件：%1（目录不存在）").arg(path), QStringLiteral("Brimvale"),
                  Messages::Critical);
    // The typed name has no extension while the expected message has one: the name is completed
    // before the failure is reported.
    queueFileName(db.folder() + QStringLiteral("/missing/list"), filter);
    button.click();
    VERIFY_SCRIPT(script);
    QVERIFY(!QFile::exists(path));
    QVERIFY(grid->selectedRows().isEmpty());
}

void TestQueries::printedPdfHoldsHeaderAndEveryRow()
{
    TestDatabase db;
    QVector<Asset> assets;
    // The number is padded to three digits, so 7 gives "资产007号". No caption is then part of
    // another, which the count of exactly one per caption below relies on.
    for (int i = 1; i <= 150; ++i)
        assets.append({QStringLiteral("资产%1号").arg(i, 3, 10, QChar(u'0')), QDate(2023, 1, 1).addDays(i), i,
                       QStringLiteral("1.25")});
    insertAssets(db, assets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    const QString path = db.folder() + QStringLiteral("/list.pdf");
    renderGridPdf(grid.get(), path, QStringLiteral("资产明细清单"), QStringLiteral("使用单位：行政部"),
                  QStringLiteral("制表：张三"), QStringLiteral("审核：李四"));

    const QStringList pages = pdfPages(path);
    // Three pages or more make sure that there is also a page that is neither the first nor the
    // last.
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    const QString today = QStringLiteral("时间：") + chineseShortDate(QDate::currentDate());
    // Heading, date, unit, column titles and signatures have to be repeated on each page. Both
    // sides of the comparison are folded, as the page text already is.
    for (const QString& page : pages) {
        for (const QString& text : {QStringLiteral("资产明细清单"), today, QStringLiteral("使用单位：行政部"),
                                    QStringLiteral("名称"), QStringLiteral("金额"),
                                    QStringLiteral("制表：张三"), QStringLiteral("审核：李四")})
            QVERIFY2(page.contains(folded(text)), qPrintable(text + QStringLiteral(" missing on a page")));
    }
    // Searching the joined pages for exactly one hit finds a row lost at a page break as well as
    // one printed on both sides of it.
    const QString all = pages.join(u'\n');
    for (const Asset& a : assets) {
        QVERIFY2(all.count(folded(a.caption)) == 1, qPrintable(a.caption));
        QVERIFY(all.contains(a.bought.toString(Qt::ISODate)));
    }
    // The footer row closes the last page: count 150, sum of 1..150 and 150 × 1.25.
    QVERIFY(pages.last().contains(QStringLiteral("11325")));
    QVERIFY(pages.last().contains(QStringLiteral("187.5")));
}

void TestQueries::printgridOpensPreview()
{
    TestDatabase db;
    insertAssets(db, ThreeAssets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    // Stays at -1 when the dialog holds no preview widget, so the later comparison with 1 fails in
    // that case too.
    int pages = -1;
    QSize shown;
    queueModalAction([&](QDialog* dialog) {
        QVERIFY(qobject_cast<QPrintPreviewDialog*>(dialog));
        if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
            pages = preview->pageCount();
        shown = dialog->size();
        // Ends the dialog's modal loop. Without it printgrid would not return.
        dialog->reject();
    });
    printgrid(grid.get(), QStringLiteral("资产清单"));
    QVERIFY(!modalActionsPending());
    QCOMPARE(pages, 1);
    // Over most of the screen, not Qt's small default.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Multiplying before dividing matters in integer arithmetic, where 8 / 10 alone is 0. A screen
    // 1920 wide asks for at least 1536.
    QVERIFY2(shown.width() >= area.width() * 8 / 10 && shown.height() >= area.height() * 8 / 10,
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(area.width())
                            .arg(area.height())));
}

// Two states count as no data: a dataset that was never opened, and one that is open but without
// rows.
void TestQueries::noDataGuard_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("print");
    QTest::newRow("no query, print") << false << true;
    QTest::newRow("no query, export") << false << false;
    QTest::newRow("no rows, print") << true << true;
    QTest::newRow("no rows, export") << true << false;
}

// Runs each output twice on an empty grid. By default a warning appears and nothing is output;
// passing NoDataGuard switches the check off, and the empty grid goes out.
void TestQueries::noDataGuard()
{
    QFETCH(bool, opened);
    QFETCH(bool, print);
    TestDatabase db;
    Dataset ds(&db.dm->conn);
    if (opened)
        openAssets(ds);
    auto grid = assetGrid(&ds);
    const QString path = db.folder() + QStringLiteral("/empty.xls");
    {
        MessageScript script;
        script.expect(QStringLiteral("没有数据，不能输出！"), QStringLiteral("信息提示"), Messages::Warning);
        if (print) {
            // Queued as a probe: a preview that did open would take this action and close, while
            // an action still pending shows that none opened.
            queueModalAction([](QDialog* d) { d->reject(); });
            printgrid(grid.get(), QStringLiteral("资产清单"));
            QVERIFY2(modalActionsPending(), "the preview opened");
        } else {
            queueFileName(path);
            exportgrid(grid.get());
            QVERIFY(!QFile::exists(path));
            // Asking for a file name directly returns the one queued above, which proves that the
            // export never opened its dialog. It also empties the queue for the second half.
            QCOMPARE(chooseSaveFile(nullptr, QString()), path); // the save dialog did not take it
        }
        VERIFY_SCRIPT(script);
    }
    // The preview's action was not taken: no preview opened.
    discardModalActions();

    // A screen without the guard outputs the empty grid: titles and a zero footer.
    MessageScript none;
    if (print) {
        queueModalAction([](QDialog* d) { d->reject(); });
        printgrid(grid.get(), QStringLiteral("供应商"), QString(), QString(), QString(),
                  NoDataGuard | StretchRows);
        QVERIFY(!modalActionsPending());
    } else {
        queueFileName(path);
        exportgrid(grid.get(), NoDataGuard);
        const QJsonArray rows = readXlsRows(path);
        // Only the titles and the footer are left. The footer's count and sums are real zeros, not
        // empty cells.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(cellsOf(rows, 1), QStringList({"number:0", "empty:", "number:0", "number:0"}));
    }
    VERIFY_SCRIPT(none);
}

void TestQueries::fitcolumnsFitsWidestValueAndTitle()
{
    TestDatabase db;
    // The W's are the widest text, yet the shortest but one: hundreds of longer, narrower texts of i's and
    // l's and many short ones follow, so ranking by length or losing it while pruning shows.
    QVector<Asset> assets = {{QStringLiteral("WWWWWWWWWWWW"), QDate(2024, 1, 1), 1, QStringLiteral("1")},
                             {QStringLiteral("中文名称"), QDate(), 3, QStringLiteral("123456.7891")}};
    // Writes k in binary over 20 letters, lowest bit first, with l for 1 and i for 0: 5 gives
    // "lil" and then seventeen i's. That makes 200 different texts, each longer than the twelve
    // W's but narrower.
    for (int k = 0; k < 200; ++k) {
        QString narrow;
        for (int bit = 0; bit < 20; ++bit)
            narrow += (k >> bit) & 1 ? u'l' : u'i';
        assets.append({narrow, QDate(), k, QStringLiteral("-0.5")});
    }
    for (int i = 0; i < 1500; ++i)
        assets.append({QStringLiteral("i%1").arg(i), QDate(), i, QStringLiteral("1")});
    insertAssets(db, assets);
    Dataset ds(&db.dm->conn);
    openAssets(ds);
    auto grid = assetGrid(&ds);
    // Starts far too wide, so fitting has to shrink the column and not just widen it where needed.
    grid->setColumnWidth(0, 1000);
    fitcolumns(grid.get());
    // If fitting switches the dataset's controls off while it walks the rows, they have to be on
    // again by now, or the grid would stop following the dataset.
    QVERIFY(!ds.controlsDisabled());

    // Cells and titles may use different fonts, so each text is measured in the font it is drawn
    // with.
    const QFontMetrics cells(grid->view()->font());
    const QFontMetrics titles(grid->view()->horizontalHeader()->font());
    QVERIFY(grid->columnWidth(0) < 1000);
    for (int c = 0; c < grid->columnCount(); ++c) {
        QVERIFY(grid->columnWidth(c) > titles.horizontalAdvance(grid->columnTitle(c)));
        QVERIFY(grid->columnWidth(c) > cells.horizontalAdvance(grid->footerText(c)));
        // Measures all 1702 rows one by one, without any shortcut, as the check on whatever
        // fitcolumns skipped. The strict comparison leaves at least a pixel beside the text.
        for (int row = 0; row < grid->rowCount(); ++row)
            QVERIFY2(grid->columnWidth(c) > cells.horizontalAdvance(grid->cellText(row, c)),
                     qPrintable(grid->cellText(row, c)));
    }
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included here, after the class. The include has to follow if the file is renamed.
BRIMVALE_TEST_MAIN(TestQueries)
#include "test_queries.moc"
