/*
 * Tests the import of asset and employee lists from spreadsheets, from reading a file to the rows
 * stored in the database. A file or a hand-built sheet becomes a Sheet, an ImportSetup names the
 * header row, the column mapping and the fallback subclass or department, and runImport or
 * checkImport returns an ImportReport that the tests compare along with the tables. The same
 * import is also driven through the --import command and through the dialogs. The tests start from
 * their own TestDatabase, so a number they expect follows from the counters they seeded. Prices
 * and amounts are stored in ten-thousandths: 1999.5 in a file is 19995000 in the table.
 */
#include "fixture.h"

#include "data/errors.h"
#include "data/importer.h"
#include "data/sheetwriter.h"
#include "data/spreadsheet.h"
#include "personnel/emptree.h"
#include "personnel/equery.h"
#include "queries/listid.h"
#include "shell/frmmain.h"
#include "shell/screens.h"
#include "widgets/importdialog.h"
#include "widgets/modal.h"
#include "widgets/registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTreeView>

namespace {
// A class "办公设备" with the subclasses 电脑 (PC, counter at lastid) and 打印机 (PR), and two subclasses
// both named 椅子; the ID of 电脑.
qint64 seedCatalogue(TestDatabase& db, int lastid = 0)
{
    // Insert order matters here: two databases seeded by this function give their subclasses the
    // same IDs, and the round-trip test compares PID across two databases on that ground.
    db.exec(QStringLiteral("insert into dictionary (PID, caption) values (0, '办公设备')"));
    const qint64 top = db.scalar(QStringLiteral("select max(ID) from dictionary")).toLongLong();
    db.exec(
        QStringLiteral("insert into dictionary (PID, caption, autoid, lastid) values (?, '电脑', 'PC', ?)"),
        {top, lastid});
    // Read before the next insert, because max(ID) means 电脑 only while it is the newest row.
    const qint64 pc = db.scalar(QStringLiteral("select max(ID) from dictionary")).toLongLong();
    db.exec(
        QStringLiteral("insert into dictionary (PID, caption, autoid, lastid) values (?, '打印机', 'PR', 0)"),
        {top});
    // The two 椅子 rows differ only in prefix, CA and CB, so a file that gives just the name cannot
    // be resolved to one of them. Their lastid is left unset.
    db.exec(QStringLiteral("insert into dictionary (PID, caption, autoid) values (?, '椅子', 'CA')"), {top});
    db.exec(QStringLiteral("insert into dictionary (PID, caption, autoid) values (?, '椅子', 'CB')"), {top});
    return pc;
}

// Three assets as the asset page files them.
void seedAssets(TestDatabase& db, qint64 subclass)
{
    // Values in the order of the insert below, after PID. Prices are ten-thousandths and the
    // amount is quantity times price: 2 × 12345 = 24690, which is 1.2345 each and 2.469 together.
    // The line break, the comma and the double quotes in the first row are characters a CSV file
    // has to quote, and the nulls in the others check that missing values survive.
    const QVariantList rows[] = {
        {QStringLiteral("PC-0000001"), QStringLiteral("电脑 ThinkPad"), QStringLiteral("i7, 16G\n512G SSD"),
         QStringLiteral("联想"), QStringLiteral("2024-03-05"), 2, 12345, 24690, QStringLiteral("办公"),
         QStringLiteral("二楼 \"东\""), QStringLiteral("台"), QStringLiteral("SN-01"),
         QStringLiteral("备注")},
        {QStringLiteral("PC-0000002"), QStringLiteral("打印机"), QString(), QString(),
         QStringLiteral("2024-01-31"), 1, 25000000, 25000000, QString(), QString(), QString(), QString(),
         QString()},
        {QStringLiteral("PC-0000003"), QStringLiteral("椅子"), QString(), QString(), QVariant(), 5, 74400,
         372000, QString(), QString(), QString(), QString(), QString()},
    };
    for (const QVariantList& r : rows) {
        // PID goes first and the 13 values of the row follow, which fills the 14 placeholders;
        // type is the literal 0.
        QVariantList params = {subclass};
        params << r;
        db.exec(QStringLiteral(
                    "insert into dictionary (PID, listid, caption, config, buyman, buydate, buynumber, "
                    "buyprice, buymoney, purpose, room, unit, sn, memo, type) "
                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                params);
    }
    // The counter holds the last number issued, so it must be 3 once PC-0000001 to PC-0000003
    // exist.
    db.exec(QStringLiteral("update dictionary set lastid=3 where ID=?"), {subclass});
    // What the reminders watch goes out with the list and comes back.
    db.exec(QStringLiteral(
        "update dictionary set warranty='2027-03-05', servicecycle=12, lastservice='2026-06-30' "
        "where listid='PC-0000001'"));
    // Only a service cycle, with no warranty and no last service, so a partly filled set of these
    // columns makes the trip too.
    db.exec(QStringLiteral("update dictionary set servicecycle=240 where listid='PC-0000003'"));
    // Depreciation terms of every kind: the printer in use since before its purchase date, with an opening;
    // the chair by workload.
    db.exec(QStringLiteral("update dictionary set dmethod=1, dlife=36, drate=350, dstart='2024-01-02', "
                           "dopening=12345678 where listid='PC-0000002'"));
    // Method 3 is the workload method. It carries a total and a unit in place of a life in months,
    // so dlife stays null on this row.
    db.exec(QStringLiteral("update dictionary set dmethod=3, dworkload=10000000, dworkunit='小时' "
                           "where listid='PC-0000003'"));
}

// The rows of a table as one text each, so two databases compare at once.
QStringList rowsOf(TestDatabase& db, const QString& sql)
{
    // Null is written as <null> so that it does not compare equal to an empty text. A caller that
    // expects '' fails on a null, which is why the round-trip test fills its empty columns first.
    // The separator is not escaped, so a value containing | would blur the cell borders.
    Dataset q(&db.dm->conn);
    q.open(sql);
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.columnCount(); ++c)
            cells << (q.storedAt(r, c).isNull() ? QStringLiteral("<null>") : q.storedAt(r, c).toString());
        out << cells.join(u'|');
    }
    return out;
}

// Sorted by listid, with ID left out, since the importing database assigns IDs of its own. PID is
// included, so an asset that lands in the wrong subclass shows up as a difference. The condition
// on listid also drops the catalogue rows, whose listid is null.
const QString AssetRows = QStringLiteral("select listid, caption, config, buyman, buydate, buynumber, "
                                         "buyprice, buymoney, purpose, room, unit, sn, "
                                         "memo, type, PID, warranty, servicecycle, lastservice, dmethod, "
                                         "dlife, drate, dstart, dopening, dworkload, "
                                         "dworkunit from dictionary where listid <> '' order by listid");
// The department is compared by name, because the importing database numbers the departments it
// creates. The employee's id is compared as it is, so the import has to number the rows in the
// order the list gives them.
const QString EmployeeRows = QStringLiteral(
    "select id, gid, name, sfid, sex, Birthday, Marriage, Number, Folk, Address, Native, School, Speciality, "
    "Kultur, "
    "tel, HandSet, email, Jobtime, workyear, Worktype, duty, Worktime, temppay, pay, TempWorktime, status, "
    "(select name from bra where bra.branch = employee.branch) from employee order by id");

// One fully filled employee and one with blanks, both in 财务部. The second mixes empty texts with
// null dates, which an import must keep apart.
void seedEmployees(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '财务部')"));
    // The two counters count differently: branch is the next free number, employee is the last one
    // used. With department 1 and employees 1 and 2 in place, both are therefore 2.
    db.exec(QStringLiteral("update endid set branch=2, employee=2"));
    db.exec(QStringLiteral(
        "insert into employee (id, gid, name, sex, Birthday, Marriage, Number, Folk, Address, Native, "
        "School, "
        "Speciality, Kultur, tel, HandSet, email, Jobtime, workyear, Worktype, duty, Worktime, temppay, pay, "
        "TempWorktime, status, branch) values "
        "(1, '007', '张三', '男', '1990-05-06', '是', 'S123', '汉族', '北京, 海淀', '山东', '北大', '会计', "
        "'本科', "
        "'010-1234', '13800000000', 'z@x.cn', '2012-07-01', 12, '正式工', '会计', '2013-01-01', 3000, 5000, "
        "'2012-07-01', 1, 1), "
        "(2, '', '李四', '', NULL, '', '', '', '', '', '', '', '', '', '', '', NULL, 1, '', '', NULL, 0, 0, "
        "NULL, 1, 1)"));
}

// The sheet of a file's first sheet, its header found and its columns preset.
struct Loaded {
    // Sheet and setup travel together because headerRow and mapping are positions within this
    // particular sheet.
    Sheet sheet;
    ImportSetup setup;
};

// Follows the steps a user's file goes through: read, find the header, preset the columns from its
// titles. The fallback subclass or department is not set here, so a caller whose rows leave it
// blank must fill it in before runImport.
Loaded load(const QString& path, ImportKind kind)
{
    Loaded l;
    l.sheet = readSpreadsheet(path).sheets.at(0);
    l.setup.kind = kind;
    l.setup.headerRow = findHeaderRow(kind, l.sheet);
    // The mapping depends on the header row just found, so the order of these two lines matters.
    // value() gives an empty row instead of failing if the index is out of range.
    l.setup.mapping = presetMapping(kind, l.sheet.rows.value(l.setup.headerRow));
    return l;
}

// A sheet of text cells: the header, then the rows.
Sheet sheetOf(const QStringList& header, const QVector<QStringList>& rows)
{
    // An empty string becomes a null cell, the way a blank cell is represented here. Rows may be
    // shorter than the header: a row of six cells under eight titles leaves the last two columns
    // blank, and an empty list gives a row with no cells at all.
    Sheet s;
    QVariantList h;
    for (const QString& t : header)
        h << t;
    s.rows << h;
    for (const QStringList& r : rows) {
        QVariantList cells;
        for (const QString& t : r)
            cells << (t.isEmpty() ? QVariant() : QVariant(t));
        s.rows << cells;
    }
    return s;
}

// The counterpart of load() for sheets built in memory. The titles are taken from row 0 and
// headerRow is left at its default, so the header must be the first row of the sheet.
ImportSetup setupFor(ImportKind kind, const Sheet& sheet)
{
    ImportSetup setup;
    setup.kind = kind;
    setup.mapping = presetMapping(kind, sheet.rows.at(0));
    return setup;
}

// Tests address these columns by position, for example index 4 for the quantity and 7 for the
// purchase date, so a change of order has to be carried into the data rows and into those indexes.
const QStringList AssetHeader = {"资产名称", "资产编号", "小类",     "类型",
                                 "数量",     "价格",     "初次总额", "购买日期"};
// The department is at index 1, which employeeRowsAreRefused reads to decide whether missing
// departments may be created.
const QStringList EmployeeHeader = {"姓名", "部门", "工龄", "试用工资", "正式工资", "生日"};
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without the ending. A new test therefore needs its declaration here, and a
// data slot must keep the matching name.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void exportedListsImportBack_data();
    void exportedListsImportBack();
    void independentFilesImport_data();
    void independentFilesImport();
    void assetRowsAreRefused_data();
    void assetRowsAreRefused();
    void depreciationTermsOfAssetRows_data();
    void depreciationTermsOfAssetRows();
    void employeeRowsAreRefused_data();
    void employeeRowsAreRefused();
    void acceptedAssetsAreWrittenAsTheAssetPageWrites();
    void previewReadsUpToItsLimit_data();
    void previewReadsUpToItsLimit();
    void numbersInTheFileAreNotIssuedTwice();
    void missingDepartmentsAreCreatedAndEmployeesNumbered();
    void anErrorWhileWritingLeavesNothing();
    void refusedRowsGoToAFileThatImportsAgain();
    void numbersAndUncomputedFormulasImport();
    void importCommand_data();
    void importCommand();
    void assetImportDialogPreviewsImportsAndReports();
    void employeeImportDialogShowsEncodingAndMakesDepartments();
};

void TestImport::exportedListsImportBack_data()
{
    // Three formats times two kinds of list make six cases, which share one test body.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("employees");
    for (const char* ext : {"xls", "xlsx", "csv"}) {
        QTest::newRow(qPrintable(QStringLiteral("asset list .%1").arg(QLatin1String(ext)))) << ext << false;
        QTest::newRow(qPrintable(QStringLiteral("employee list .%1").arg(QLatin1String(ext)))) << ext << true;
    }
}

// Exports a list through the real screen, imports the file into a second database and compares the
// rows of both. This holds the export and the import to the same titles, number formats and empty
// values.
void TestImport::exportedListsImportBack()
{
    QFETCH(QString, extension);
    QFETCH(bool, employees);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.") + extension);
    // Declared outside the block because the source database is gone by the time its rows are
    // compared; only this list and the file outlive it.
    QStringList before;
    {
        TestDatabase db;
        if (employees) {
            seedEmployees(db);
            // Another department, and numbers that a spreadsheet holds as numbers.
            db.exec(QStringLiteral("insert into bra (branch, name) values (2, '人事部')"));
            // The 18-digit sfid has more digits than a double can hold exactly, so it comes back
            // intact only if the file carries it as text. The seven-digit gid and the mobile
            // number must come back without an exponent or decimals.
            db.exec(QStringLiteral(
                "insert into employee (id, gid, name, sfid, HandSet, workyear, pay, status, branch) values "
                "(3, '1000000', '王五', '110101199003070011', '13912345678', 40, 1000000, 1, 2)"));
            // Employees 4 to 299 are 296 rows, which with the three above gives the 299 checked
            // below. They alternate between the departments: 4 goes to department 1, 5 to
            // department 2.
            for (int i = 4; i < 300; ++i)
                db.exec(QStringLiteral("insert into employee (id, name, status, branch) values (?, ?, 1, ?)"),
                        {i, QStringLiteral("员工%1").arg(i), 1 + i % 2});
            // Empty texts as the entry screens store them.
            for (const char* column :
                 {"gid", "sfid", "sex", "Marriage", "Number", "Folk", "Address", "Native", "School",
                  "Speciality", "Kultur", "tel", "HandSet", "email", "Worktype", "duty"})
                db.exec(
                    QStringLiteral("update employee set %1 = coalesce(%1, '')").arg(QLatin1String(column)));
            // Zeros for nulls, for the same reason as the empty texts above. A blank 工龄 is
            // imported as 1, so a stored 0 has to reach the file as a 0 to come back unchanged.
            db.exec(QStringLiteral(
                "update employee set workyear = coalesce(workyear, 0), temppay = coalesce(temppay, 0), "
                "pay = coalesce(pay, 0)"));
            // Kept in step with the rows inserted directly: department 3 is the next free one and
            // 299 is the last employee.
            db.exec(QStringLiteral("update endid set branch=3, employee=299"));
            Tfrmequery screen;
            screen.btnallClick();
            // The file name has to be queued before the click, because the export asks for it
            // while the click is being handled.
            queueFileName(file);
            screen.btnexcelClick();
            before = rowsOf(db, EmployeeRows);
        } else {
            const qint64 pc = seedCatalogue(db);
            seedAssets(db, pc);
            // A consumable in the second of two subclasses both named 椅子, a large quantity, a tiny price.
            const qint64 cb =
                db.scalar(QStringLiteral("select ID from dictionary where autoid='CB'")).toLongLong();
            // A price of 1 is 0.0001, the smallest that can be stored, and 100000 of them cost
            // 10.0000, stored as 100000. A format that rounds prices to two places would lose it.
            db.exec(QStringLiteral(
                        "insert into dictionary (PID, listid, caption, buynumber, buyprice, buymoney, type) "
                        "values (?, 'CB-0000001', '纸杯', 100000, 1, 100000, 1)"),
                    {cb});
            // An asset number is the prefix, six zeros and the counter, with no padding to a fixed
            // width: 4 gives PC-0000004 and 299 gives PC-000000299. These 296 rows, the three
            // seeded ones and the consumable make 300.
            for (int i = 4; i < 300; ++i)
                db.exec(
                    QStringLiteral(
                        "insert into dictionary (PID, listid, caption, buynumber, buyprice, buymoney, type) "
                        "values (?, ?, ?, 1, ?, ?, 0)"),
                    {pc, QStringLiteral("PC-000000%1").arg(i), QStringLiteral("电脑%1").arg(i), i * 10000,
                     i * 10000});
            // The import stores a blank text as '', so nulls left in these columns would show up
            // as differences in rowsOf.
            for (const char* column : {"config", "buyman", "purpose", "room", "unit", "sn", "memo"})
                db.exec(QStringLiteral("update dictionary set %1 = coalesce(%1, '') where listid <> ''")
                            .arg(QLatin1String(column)));
            db.exec(QStringLiteral("update dictionary set lastid=299 where ID=?"), {pc});
            // The consumable was inserted directly, so the counter of its subclass is raised by
            // hand to match CB-0000001.
            db.exec(QStringLiteral("update dictionary set lastid=1 where ID=?"), {cb});
            TFRMLISTID screen;
            screen.btnallClick();
            queueFileName(file);
            screen.btnexportClick();
            before = rowsOf(db, AssetRows);
        }
    }
    QVERIFY(QFile::exists(file));
    // Checks the size first, so that two empty results cannot pass as equal.
    QCOMPARE(before.size(), employees ? 299 : 300);

    // Into a new database, with no subclass or department chosen: the list names them itself.
    TestDatabase empty;
    const ImportKind kind = employees ? ImportKind::Employees : ImportKind::Assets;
    Loaded l = load(file, kind);
    // Departments may be created during an import, subclasses may not. The asset case therefore
    // needs the catalogue in place, and seeding it the same way makes the PIDs comparable.
    if (employees)
        l.setup.createDepartments = true;
    else
        seedCatalogue(empty);
    const ImportReport report = runImport(empty.dm->conn, l.sheet, l.setup);
    QVERIFY2(report.refused() == 0, qPrintable(report.text()));
    QCOMPARE(report.imported, before.size());
    // For assets, equal PIDs also show that the consumable returned to CB although CA has the same
    // name.
    QCOMPARE(rowsOf(empty, employees ? EmployeeRows : AssetRows), before);
    if (!employees) {
        // The counter was 0 in the new catalogue, so 299 can only come from the highest number in
        // the file. Without that step the asset page would issue numbers already in use.
        QCOMPARE(empty.scalar(QStringLiteral("select lastid from dictionary where autoid='PC'")).toInt(),
                 299);
        // An imported asset also gets a purchase record in isbuy, with its number, name, date,
        // quantity and amounts. The two queries list the same facts from both tables, so a missing
        // or doubled record fails here.
        QCOMPARE(
            rowsOf(empty,
                   QStringLiteral(
                       "select DID, name, buydate, buynumber, buyprice, buymoney from isbuy order by DID")),
            rowsOf(empty,
                   QStringLiteral("select listid, caption, buydate, buynumber, buyprice, buymoney from "
                                  "dictionary where listid <> '' order by listid")));
    }
}

void TestImport::independentFilesImport_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx by openpyxl") << "openpyxl";
    QTest::newRow("xls by LibreOffice") << "xls";
    QTest::newRow("csv by LibreOffice") << "csv";
}

// Reads files written by other programs, whose cell types and layout differ from those of the
// application's own export.
void TestImport::independentFilesImport()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    // A title above the header, a date cell, a number cell as the asset number's tail, another subclass by
    // name.
    const QJsonObject sheet{
        {"name", "导入"},
        {"rows",
         QJsonArray{QJsonValue(QJsonArray{"固定资产清单"}),
                    QJsonValue(QJsonArray{"名称", "数量", "单价", "购买日期", "类型", "小类", "序列号"}),
                    QJsonValue(QJsonArray{"投影仪", 2, 1999.5, QJsonObject{{"date", "2023-11-30"}},
                                          "固定资产", QJsonValue(), 778899}),
                    QJsonValue(QJsonArray{"墨盒", 10, 45, "2024/2/1", "消耗品", "打印机"})}}};
    // The file is made as .xlsx first. The other two cases convert that one, so the three formats
    // hold the same content and share one expected result.
    QString path = dir.filePath(QStringLiteral("in.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(path, QJsonArray{sheet}));
    if (format != QStringLiteral("openpyxl")) {
        QTemporaryDir out;
        const QString filter = format == QStringLiteral("csv")
                                   ? QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1")
                                   : format;
        path = convertWithLibreOffice(path, filter, dir.path());
        QVERIFY(!path.isEmpty());
    }
    TestDatabase db;
    Loaded l = load(path, ImportKind::Assets);
    // Zero-based: the title takes row 0, so the header is row 1, although a spreadsheet shows it
    // as row 2.
    QCOMPARE(l.setup.headerRow, 1);
    // Used only where 小类 is blank. The projector falls back to 电脑 and gets a PC number, while the
    // cartridge names 打印机 and gets a PR number.
    l.setup.subclassId = seedCatalogue(db);
    const ImportReport report = runImport(db.dm->conn, l.sheet, l.setup);
    QVERIFY2(report.refused() == 0, qPrintable(report.text()));
    // Traced for the projector: 1999.5 is stored as 19995000, and the missing total becomes 2 ×
    // 19995000 = 39990000. The serial number cell 778899 arrives as text without decimals,
    // 2024/2/1 is normalised to 2024-02-01, and 固定资产 and 消耗品 become type 0 and 1.
    QCOMPARE(
        rowsOf(db, QStringLiteral("select listid, caption, buynumber, buyprice, buymoney, buydate, type, sn, "
                                  "(select autoid from dictionary s where s.ID = d.PID) from dictionary d "
                                  "where listid <> '' order by ID")),
        QStringList({"PC-0000001|投影仪|2|19995000|39990000|2023-11-30|0|778899|PC",
                     "PR-0000001|墨盒|10|450000|4500000|2024-02-01|1||PR"}));
}

void TestImport::assetRowsAreRefused_data()
{
    // One faulty row per case with the exact reason reported for it. The texts are compared in
    // full, so a reworded message has to be changed here as well.
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("reason");
    // 资产名称, 资产编号, 小类, 类型, 数量, 价格, 初次总额, 购买日期
    QTest::newRow("no name") << QStringList{"", "", "", "", "1", "1", "", ""} << "资产名称为空";
    QTest::newRow("no quantity") << QStringList{"笔", "", "", "", "", "1", "", ""} << "数量为空";
    QTest::newRow("quantity 0") << QStringList{"笔", "", "", "", "0", "1", "", ""} << "数量不能小于 1";
    QTest::newRow("quantity not whole")
        << QStringList{"笔", "", "", "", "2.5", "1", "", ""} << "数量“2.5”不是整数";
    QTest::newRow("quantity text") << QStringList{"笔", "", "", "", "两个", "1", "", ""}
                                   << "数量“两个”不是整数";
    // Four decimals are the limit because amounts are stored as whole ten-thousandths: 1.2345 is
    // 12345, but 1.23456 has no exact stored value. It is refused, not rounded.
    QTest::newRow("price five places")
        << QStringList{"笔", "", "", "", "1", "1.23456", "", ""} << "价格“1.23456”超过四位小数";
    QTest::newRow("price text") << QStringList{"笔", "", "", "", "1", "一元", "", ""} << "价格“一元”不是数字";
    QTest::newRow("price negative") << QStringList{"笔", "", "", "", "1", "-1", "", ""} << "价格不能为负数";
    QTest::newRow("amount five places")
        << QStringList{"笔", "", "", "", "1", "1", "1.00001", ""} << "初次总额“1.00001”超过四位小数";
    // 2023 is not a leap year. The date is refused, not moved on to 1 March.
    QTest::newRow("no such day")
        << QStringList{"笔", "", "", "", "1", "1", "", "2023-02-29"}
        << "购买日期“2023-02-29”不是日期（可写作 2024-03-05、2024/3/5 或 2024年3月5日）";
    // Only orders that begin with the year are accepted, since 5/3/2024 could mean 5 March or 3
    // May.
    QTest::newRow("day first") << QStringList{"笔", "", "", "", "1", "1", "", "5/3/2024"}
                               << "购买日期“5/3/2024”不是日期（可写作 2024-03-05、2024/3/5 或 2024年3月5日）";
    QTest::newRow("unknown type") << QStringList{"笔", "", "", "设备", "1", "1", "", ""}
                                  << "类型“设备”应为固定资产或消耗品";
    // The test puts PC-0000001 into the database beforehand. The lower-case spelling counts as the
    // same number.
    QTest::newRow("number taken, other case")
        << QStringList{"笔", "pc-0000001", "", "", "1", "1", "", ""} << "资产编号“pc-0000001”已经存在";
    // 小类 is blank, so the row belongs to the fallback subclass 电脑 and its number must start with
    // PC-.
    QTest::newRow("number of another prefix") << QStringList{"笔", "PR-0000009", "", "", "1", "1", "", ""}
                                              << "资产编号“PR-0000009”不以小类的前缀“PC-”开头";
    // Matches both CA and CB. The message asks for the prefix because that is what tells the two
    // apart.
    QTest::newRow("subclass name twice")
        << QStringList{"笔", "", "椅子", "", "1", "1", "", ""} << "小类“椅子”不唯一，请填写小类的编号前缀";
    QTest::newRow("no such subclass")
        << QStringList{"笔", "", "桌子", "", "1", "1", "", ""} << "没有小类“桌子”";
    // The long text is a ninth cell, beyond the eight titles, so the limit counts the whole row
    // and not only the columns being imported.
    QTest::newRow("row of 100000 characters")
        << QStringList{"笔", "", "", "", "1", "1", "", "", QString(100000, u'长')} << "该行超过 32767 个字符";
}

void TestImport::assetRowsAreRefused()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, reason);
    TestDatabase db;
    // The counter starts at 5, so the next numbers to issue are 6 and 7, clear of the existing
    // PC-0000001.
    const qint64 pc = seedCatalogue(db, 5);
    db.exec(QStringLiteral(
                "insert into dictionary (PID, listid, caption, buynumber) values (?, 'PC-0000001', '旧', 1)"),
            {pc});
    // The refused row between two good ones: it is named by the row the spreadsheet shows (header = 1).
    const Sheet sheet =
        sheetOf(AssetHeader, {{"好", "", "", "", "1", "1"}, cells, {"也好", "", "", "", "1", "1"}});
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;
    const int before = db.count(QStringLiteral("dictionary"));

    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    // The report lists accepted rows as well as refused ones, in sheet order, so index 1 is the
    // faulty row between the two good ones.
    QCOMPARE(report.rows.size(), 3);
    QCOMPARE(report.rows[1].row, 3);
    QCOMPARE(report.rows[1].reason, reason);
    QCOMPARE(report.imported, 2);
    // A refused row adds a line to the summary, built from the row number and the reason.
    QVERIFY(report.text().endsWith(QStringLiteral("\n第 3 行：") + reason));
    // runImport skips the refused row and still writes the others. The command, by contrast,
    // writes nothing once a row is refused.
    QCOMPARE(db.count(QStringLiteral("dictionary")), before + 2);
    QCOMPARE(db.count(QStringLiteral("isbuy")), 2);
    // A refused row takes no number: the good ones get the next two.
    QCOMPARE(rowsOf(db, QStringLiteral("select listid from dictionary where caption like '%好' order by ID")),
             QStringList({"PC-0000006", "PC-0000007"}));
}

void TestImport::depreciationTermsOfAssetRows_data()
{
    QTest::addColumn<QStringList>(
        "cells"); // 折旧方法, 预计使用月数, 预计净残值率, 开始使用日期, 期初累计折旧
    // A single column serves both outcomes: the test compares it with the stored values if the row
    // was accepted and with the reason if it was refused.
    QTest::addColumn<QString>("stored"); // dmethod|dlife|drate|dstart|dopening, or the reason refused
    // Empty: the subclass's defaults (双倍余额递减法, 48 months, 3.00 % on 电脑), the purchase date, no
    // opening.
    QTest::newRow("subclass defaults") << QStringList{"", "", "", "", ""} << "1|48|300|<null>|<null>";
    // Rates are stored in hundredths of a percent, so 5 becomes 500. The opening of 0 is stored as
    // 0, whereas a blank one stays null.
    QTest::newRow("rate 5") << QStringList{"年限平均法", "60", "5", "2024-01-31", "0"}
                            << "0|60|500|2024-01-31|0";
    // The percent sign does not change the value: 5, 5% and 5.00% are stored as 500. The opening
    // of 100 becomes 1000000 ten-thousandths.
    QTest::newRow("rate 5%") << QStringList{"年数总和法", "12", "5%", "", "100"} << "2|12|500|<null>|1000000";
    // The life is left blank and comes from the subclass, 48 months, even though this method does
    // not depreciate.
    QTest::newRow("rate 5.00%") << QStringList{"不提折旧", "", "5.00%", "", ""} << "4|48|500|<null>|<null>";
    QTest::newRow("unknown method")
        << QStringList{"直线法", "", "", "", ""}
        << "折旧方法“直线法”应为年限平均法、双倍余额递减法、年数总和法、工作量法、不提折旧之一";
    // This case and the next lie just outside both ends of the range, 1 to 600 months.
    QTest::newRow("life 0") << QStringList{"", "0", "", "", ""} << "预计使用月数必须在 1 到 600 之间";
    QTest::newRow("life 601") << QStringList{"", "601", "", "", ""} << "预计使用月数必须在 1 到 600 之间";
    QTest::newRow("rate 100%") << QStringList{"", "", "100%", "", ""}
                               << "预计净残值率必须不小于 0 且小于 100%";
    QTest::newRow("rate words") << QStringList{"", "", "五", "", ""}
                                << "预计净残值率“五”不是百分数（可写作 5、5% 或 5.00%）";
    // Computed from the current date, since a fixed date would stop being in the future.
    QTest::newRow("start tomorrow") << QStringList{"", "", "",
                                                   QDate::currentDate().addDays(1).toString(Qt::ISODate), ""}
                                    << "开始使用日期不能晚于今天";
    // 1,000.00 at 3.00 % leaves 970.00 to depreciate.
    QTest::newRow("opening above") << QStringList{"", "", "", "", "970.01"}
                                   << "期初累计折旧不能大于应计折旧额 ¥970.00";
    QTest::newRow("工作量法 without total")
        << QStringList{"工作量法", "", "", "", ""} << "预计总工作量必须大于 0";
}

// The subclass holds depreciation defaults, and the cells of the row override them one by one; a
// blank cell takes the default.
void TestImport::depreciationTermsOfAssetRows()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, stored);
    TestDatabase db;
    const qint64 pc = seedCatalogue(db);
    db.exec(QStringLiteral("update dictionary set dmethod=1, dlife=48, drate=300 where ID=?"), {pc});
    const QStringList header = {"资产名称",     "数量",         "价格",         "购买日期",    "折旧方法",
                                "预计使用月数", "预计净残值率", "开始使用日期", "期初累计折旧"};
    // Four fixed cells plus the five of the case fill the nine columns. The price of 1000 is what
    // the limit on the opening is worked out from.
    const Sheet sheet = sheetOf(header, {QStringList{"服务器", "1", "1000", "2024-02-10"} + cells});
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;
    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    // The outcome picks the comparison. A case that ends the wrong way still fails, because a
    // reason never equals the stored values and the other way round.
    if (report.refused() > 0) {
        QCOMPARE(report.rows[0].reason, stored);
        QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("listid <> ''")), 0);
    } else {
        QCOMPARE(rowsOf(db, QStringLiteral("select dmethod, dlife, drate, dstart, dopening from dictionary "
                                           "where listid <> ''")),
                 QStringList{stored});
    }
}

void TestImport::employeeRowsAreRefused_data()
{
    // The employee counterpart of assetRowsAreRefused_data, with the same full comparison of the
    // message.
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("reason");
    // 姓名, 部门, 工龄, 试用工资, 正式工资, 生日
    QTest::newRow("no name") << QStringList{"", "财务部", "", "", "", ""} << "员工姓名为空";
    // The setup names no fallback department, so a blank cell has nothing to fall back on.
    QTest::newRow("no department") << QStringList{"王五", "", "", "", "", ""} << "部门为空";
    QTest::newRow("no such department")
        << QStringList{"王五", "销售部", "", "", "", ""} << "没有部门“销售部”（可选“新建缺少的部门”）";
    // This name is reserved for employees who have left and is refused as a department. The test
    // turns department creation on for this case alone.
    QTest::newRow("departed employees")
        << QStringList{"王五", "离职员工", "", "", "", ""} << "“离职员工”不是部门";
    QTest::newRow("years not whole") << QStringList{"王五", "财务部", "1.5", "", "", ""}
                                     << "工龄“1.5”不是整数";
    QTest::newRow("pay negative") << QStringList{"王五", "财务部", "", "", "-3", ""} << "正式工资不能小于 0";
    QTest::newRow("probation pay text")
        << QStringList{"王五", "财务部", "", "三千", "", ""} << "试用工资“三千”不是整数";
    // Month 13 fails although the Chinese way of writing a date is accepted as such.
    QTest::newRow("no such birthday")
        << QStringList{"王五", "财务部", "", "", "", "1990年13月1日"}
        << "生日“1990年13月1日”不是日期（可写作 2024-03-05、2024/3/5 或 2024年3月5日）";
}

void TestImport::employeeRowsAreRefused()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, reason);
    TestDatabase db;
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '财务部')"));
    // The good second row shows that a refused row does not stop the ones after it.
    const Sheet sheet = sheetOf(EmployeeHeader, {cells, {"赵六", "财务部"}});
    ImportSetup setup = setupFor(ImportKind::Employees, sheet);
    // "离职员工" is refused even where missing departments are made.
    setup.createDepartments = cells.value(1) == QStringLiteral("离职员工");

    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    QCOMPARE(report.rows.size(), 2);
    QCOMPARE(report.rows[0].row, 2);
    QCOMPARE(report.rows[0].reason, reason);
    // 赵六 gets id 1, so the refused row before it used up no employee number.
    QCOMPARE(rowsOf(db, QStringLiteral("select id, name, branch from employee")), QStringList({"1|赵六|1"}));
    // No department was added, not even in the case that allows creating them.
    QCOMPARE(db.count(QStringLiteral("bra")), 1);
}

void TestImport::acceptedAssetsAreWrittenAsTheAssetPageWrites()
{
    TestDatabase db;
    // The counter is one short of a million, so the first number issued is 1000000, one digit
    // longer than the usual ones.
    const qint64 pc = seedCatalogue(db, 999999);
    // The first name has a space and a tab around it, which must be trimmed. The second row finds
    // its subclass by a lower-case prefix and the third by name; both mean PR. The second row also
    // states its own total.
    Sheet sheet = sheetOf(AssetHeader, {{" 笔\t", "", "", "", "3", "2.5", "", "2024-3-5"},
                                        {"纸", "", "pr", "消耗品", "10", "0.3333", "3.3", "2024年12月1日"},
                                        {"墨", "", "打印机", "固定资产", "1", "", "", ""},
                                        {}, // an empty row is no row
                                        {"桌", "", "", "", "1", "1", "", ""}});
    // Cells as Excel holds them: a date cell and numbers.
    sheet.rows[5][4] = 1.0;
    sheet.rows[5][7] = QDate(2020, 2, 29);
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;

    // The last argument limits how many rows are checked. checkImport applies the same rules as
    // runImport but writes nothing, as the count after it confirms.
    const ImportReport preview = checkImport(db.dm->conn, sheet, setup, 2);
    QCOMPARE(preview.rows.size(), 2);
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("listid <> ''")), 0);

    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    QVERIFY2(report.refused() == 0, qPrintable(report.text()));
    // Four rows, not five: the empty one counts neither as imported nor as refused.
    QCOMPARE(report.text(), QStringLiteral("已导入 4 行，未导入 0 行。"));
    // A blank total is worked out, 3 × 25000 = 75000, while a stated one is kept: 3.3 gives 33000,
    // although 10 × 0.3333 would be 33330. A blank price is stored as 0 and a blank date as null.
    // The six zeros stand in front of the counter whatever its length, hence PC-0000001000000. An
    // asset's lastid and borrow stay null.
    QCOMPARE(
        rowsOf(db, QStringLiteral("select listid, caption, type, buynumber, buyprice, buymoney, buydate, "
                                  "coalesce(lastid, 'null'), coalesce(borrow, 'null') from dictionary "
                                  "where listid <> '' order by ID")),
        QStringList({"PC-0000001000000|笔|0|3|25000|75000|2024-03-05|null|null",
                     "PR-0000001|纸|1|10|3333|33000|2024-12-01|null|null",
                     "PR-0000002|墨|0|1|0|0|<null>|null|null",
                     "PC-0000001000001|桌|0|1|10000|10000|2020-02-29|null|null"}));
    // PC rose from 999999 by the two numbers issued, and PR from 0 by two.
    QCOMPARE(
        rowsOf(db, QStringLiteral(
                       "select autoid, lastid from dictionary where autoid in ('PC', 'PR') order by autoid")),
        QStringList({"PC|1000001", "PR|2"}));
    QCOMPARE(
        rowsOf(db,
               QStringLiteral(
                   "select DID, name, buydate, buynumber, buyprice, buymoney, memo from isbuy order by ID")),
        QStringList({"PC-0000001000000|笔|2024-03-05|3|25000|75000|<null>",
                     "PR-0000001|纸|2024-12-01|10|3333|33000|<null>", "PR-0000002|墨|<null>|1|0|0|<null>",
                     "PC-0000001000001|桌|2020-02-29|1|10000|10000|<null>"}));
}

void TestImport::previewReadsUpToItsLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("previewed");
    // Taken from the dialog's constant, so the three cases stay on either side of the limit if it
    // is changed.
    const int limit = Tfrmimport::PreviewRows;
    QTest::newRow("one short of the limit") << limit - 1 << limit - 1;
    QTest::newRow("exactly the limit") << limit << limit;
    QTest::newRow("one past the limit") << limit + 1 << limit;
}

// The preview checks the rows up to its limit, the last of them too (the last row of a sheet is where a
// footer would be), and not one more.
void TestImport::previewReadsUpToItsLimit()
{
    // Builds a sheet of the given number of good rows, so that only the limit can make the report
    // shorter than the sheet.
    QFETCH(int, rows);
    QFETCH(int, previewed);
    TestDatabase db;
    const qint64 pc = seedCatalogue(db);
    QVector<QStringList> lines;
    for (int i = 1; i <= rows; ++i)
        lines << QStringList{QStringLiteral("资产%1").arg(i), "", "", "", "1", "1", "", ""};
    const Sheet sheet = sheetOf(AssetHeader, lines);
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;
    const ImportReport preview = checkImport(db.dm->conn, sheet, setup, Tfrmimport::PreviewRows);
    QCOMPARE(preview.rows.size(), previewed);
    // Also checks that the rows were accepted, so a last row that is listed but misjudged would
    // fail.
    QCOMPARE(preview.accepted(), previewed);
    QCOMPARE(preview.rows.last().row, previewed + 1); // the header is row 1
    QCOMPARE(db.count(QStringLiteral("dictionary"), QStringLiteral("listid <> ''")), 0);
}

// Mixes rows that bring a number with rows that need one, where a number could be handed out
// twice.
void TestImport::numbersInTheFileAreNotIssuedTwice()
{
    TestDatabase db;
    const qint64 pc = seedCatalogue(db, 0);
    const Sheet sheet = sheetOf(AssetHeader, {{"甲", "", "", "", "1", "1"},
                                              {"乙", "PC-0000001", "", "", "1", "1"},
                                              {"丙", "pc-0000001", "", "", "1", "1"},
                                              {"丁", "PC-0000007", "", "", "1", "1"}});
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;
    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    // 丙 repeats the number of 乙 in another case. The message names row 3, since the header is row
    // 1 and 甲 is row 2.
    QCOMPARE(report.rows[2].reason, QStringLiteral("资产编号“pc-0000001”与第 3 行重复"));
    // 甲 comes first but gets PC-0000002, because PC-0000001 is claimed by a later row. The numbers
    // given in the file therefore have to be known before the first one is issued.
    QCOMPARE(
        rowsOf(db, QStringLiteral("select caption, listid from dictionary where listid <> '' order by ID")),
        QStringList({"甲|PC-0000002", "乙|PC-0000001", "丁|PC-0000007"}));
    // The counter stays ahead of every number now in use, so the asset page issues PC-0000008 next.
    QCOMPARE(db.scalar(QStringLiteral("select lastid from dictionary where ID=?"), {pc}).toInt(), 7);
}

// Covers the ways a row gets its department: one that is missing and created, one that exists, one
// created just before, and the fallback.
void TestImport::missingDepartmentsAreCreatedAndEmployeesNumbered()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into bra (branch, name) values (4, '财务部')"));
    // Department 5 is the next free number and 41 the last employee, so the first new ones are 5
    // and 42.
    db.exec(QStringLiteral("update endid set branch=5, employee=41"));
    const Sheet sheet = sheetOf(EmployeeHeader, {{"王五", "销售部", "", "", "", "1990/5/6"},
                                                 {"赵六", " 财务部 ", "3", "2000", "4000", ""},
                                                 {"孙七", "销售部", "", "", "", ""},
                                                 {"周八", "", "", "", "", ""}});
    ImportSetup setup = setupFor(ImportKind::Employees, sheet);
    setup.createDepartments = true;
    setup.department = QStringLiteral("研发部"); // for rows without one
    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    QVERIFY2(report.refused() == 0, qPrintable(report.text()));
    // New departments are listed once, in the order the rows first need them. 孙七 reuses the 销售部
    // made for 王五, and 研发部 comes last, for 周八.
    QCOMPARE(report.newDepartments, QStringList({"销售部", "研发部"}));
    QCOMPARE(rowsOf(db, QStringLiteral("select branch, name from bra order by branch")),
             QStringList({"4|财务部", "5|销售部", "6|研发部"}));
    // The spaces around 财务部 are trimmed, so 赵六 joins department 4 instead of creating another. A
    // blank 工龄 becomes 1 and blank wages become 0.
    QCOMPARE(rowsOf(db, QStringLiteral(
                            "select id, name, branch, status, workyear, temppay, pay, coalesce(Birthday, '') "
                            "from employee order by id")),
             QStringList({"42|王五|5|1|1|0|0|1990-05-06", "43|赵六|4|1|3|2000|4000|", "44|孙七|5|1|1|0|0|",
                          "45|周八|6|1|1|0|0|"}));
    // Two departments and four employees later, the next department is 7 and the last employee is
    // 45.
    QCOMPARE(rowsOf(db, QStringLiteral("select branch, employee from endid")), QStringList({"7|45"}));
}

void TestImport::anErrorWhileWritingLeavesNothing()
{
    TestDatabase db;
    const qint64 pc = seedCatalogue(db, 0);
    // Makes the database reject the second asset only. The first is already written by then, so
    // the checks below pass only if the import undoes it.
    db.refuse(QStringLiteral("insert"), QStringLiteral("dictionary"), QStringLiteral("disk full"),
              QStringLiteral("new.caption = '坏'"));
    const Sheet sheet = sheetOf(AssetHeader, {{"好", "", "", "", "1", "1"}, {"坏", "", "", "", "1", "1"}});
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;
    const int rows = db.count(QStringLiteral("dictionary"));
    // A database error is thrown to the caller, unlike a faulty row, which is only noted in the
    // report.
    QVERIFY_THROWS_EXCEPTION(DbError, runImport(db.dm->conn, sheet, setup));
    QCOMPARE(db.count(QStringLiteral("dictionary")), rows);
    QCOMPARE(db.count(QStringLiteral("isbuy")), 0);
    // The counter and the purchase records must go back together with the assets, or a number
    // would be lost or a purchase left without its asset.
    QCOMPARE(db.scalar(QStringLiteral("select lastid from dictionary where ID=?"), {pc}).toInt(), 0);
}

// Follows a refused row through the whole cycle: it is written to a file with its reason,
// corrected there and imported again.
void TestImport::refusedRowsGoToAFileThatImportsAgain()
{
    TestDatabase db;
    const qint64 pc = seedCatalogue(db, 0);
    const Sheet sheet =
        sheetOf(AssetHeader, {{"好", "", "", "", "1", "1"}, {"错", "", "", "", "0", "1", "", "2024-01-02"}});
    ImportSetup setup = setupFor(ImportKind::Assets, sheet);
    setup.subclassId = pc;
    const ImportReport report = runImport(db.dm->conn, sheet, setup);
    QCOMPARE(report.refused(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("未导入.xlsx"));
    // The header followed by the refused rows, with the reason added as a last column. The
    // accepted row is left out, so importing the file again does not file it twice.
    const QVector<QVariantList> table = refusedRowsTable(sheet.rows[0], report);
    writeSheetFile(path, sheetFormatOf(path), int(table.size()), {}, [&](SheetWriter& w) {
        for (const QVariantList& row : table)
            w.addRow(row);
    });
    Loaded again = load(path, ImportKind::Assets);
    QCOMPARE(again.sheet.rows.size(), 2);
    QCOMPARE(again.sheet.rows[0].last().toString(), QStringLiteral("未导入原因"));
    QCOMPARE(again.sheet.rows[1].last().toString(), QStringLiteral("数量不能小于 1"));
    // Corrected, the row goes in; the reason column is ignored.
    again.sheet.rows[1][4] = 2.0;
    // The file does not carry the subclass chosen for the first import, so it has to be set again.
    again.setup.subclassId = pc;
    const ImportReport second = runImport(db.dm->conn, again.sheet, again.setup);
    QCOMPARE(second.imported, 1);
    // The purchase date passed through the written file and must arrive as the same day.
    QCOMPARE(db.scalar(QStringLiteral("select buydate from dictionary where caption='错'")).toString(),
             QStringLiteral("2024-01-02"));
}

// Number cells import as the numbers they are (a quantity of 100000, a price of 0.0001, a mobile number);
// a formula without a computed value is an empty cell, and the report says so on its row.
void TestImport::numbersAndUncomputedFormulasImport()
{
    // Two files, one for assets and one for employees, go into the same database one after the
    // other.
    QTemporaryDir dir;
    const QString assets = dir.filePath(QStringLiteral("assets.xlsx"));
    // openpyxl stores a formula without a result, which is the case wanted here. The second sheet
    // has such a formula too, but load() takes only the first sheet, so the report must not
    // mention it.
    QVERIFY(writeXlsxWithOpenpyxl(
        assets,
        {QJsonObject{{"name", "S"},
                     {"rows", QJsonArray{QJsonValue(QJsonArray{"名称", "数量", "价格", "备注"}),
                                         QJsonValue(QJsonArray{"纸杯", 100000, 0.0001,
                                                               QJsonObject{{"formula", "=B2*C2"}}})}}},
         QJsonObject{{"name", "T"},
                     {"rows", QJsonArray{QJsonValue(QJsonArray{QJsonObject{{"formula", "=1"}}})}}}}));
    const QString staff = dir.filePath(QStringLiteral("staff.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(
        staff, {QJsonObject{{"name", "S"},
                            {"rows", QJsonArray{QJsonValue(QJsonArray{"姓名", "手机", "工号"}),
                                                QJsonValue(QJsonArray{"张三", 13800000000.0, 1000000})}}}}));
    TestDatabase db;
    Loaded a = load(assets, ImportKind::Assets);
    a.setup.subclassId = seedCatalogue(db);
    ImportReport report = runImport(db.dm->conn, a.sheet, a.setup);
    // The notice stands under a row that was imported, so it is not counted as a refusal.
    QCOMPARE(
        report.text(),
        QStringLiteral("已导入 1 行，未导入 0 行。\n第 2 行（提示）：D 列的公式没有计算结果，按空白读入"));
    // 0.0001 is stored as 1, and 100000 × 1 = 100000, an amount of 10. The remark is an empty
    // text, since its formula had no result.
    QCOMPARE(rowsOf(db, QStringLiteral(
                            "select buynumber, buyprice, buymoney, memo from dictionary where listid <> ''")),
             QStringList{"100000|1|100000|"});

    Loaded e = load(staff, ImportKind::Employees);
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '财务部')"));
    db.exec(QStringLiteral("update endid set branch=2"));
    e.setup.department = QStringLiteral("财务部");
    report = runImport(db.dm->conn, e.sheet, e.setup);
    QVERIFY2(report.refused() == 0, qPrintable(report.text()));
    // Both columns hold text, so the numbers have to turn into plain digits, without an exponent
    // or a decimal point.
    QCOMPARE(rowsOf(db, QStringLiteral("select HandSet, gid from employee")),
             QStringList{"13800000000|1000000"});
}

// The exit status is 0 if the rows were or could be imported, 1 if the file or its data prevents
// it, and 2 if the arguments are wrong. The column written counts rows added to the three tables
// the test sums up.
void TestImport::importCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("written");
    QTest::newRow("assets") << QStringList{"assets", "good.csv", "--into", "pc"} << 0
                            << "已导入 2 行，未导入 0 行。\n"
                            << "" << 2;
    QTest::newRow("dry run") << QStringList{"assets", "good.csv", "--dry-run", "--into", "PC"} << 0
                             << "可导入 2 行，未导入 0 行。\n"
                             << "" << 0;
    // One bad row keeps the good one out as well. The summary therefore says 可导入, could be
    // imported, and written is 0.
    QTest::newRow("a row refused")
        << QStringList{"assets", "bad.csv", "--into", "PC"} << 1
        << "可导入 1 行，未导入 1 行。\n第 3 行：数量为空\n有不能导入的行，没有写入任何一行。\n"
        << "" << 0;
    // Without --into, and with no 小类 column in the file, no row has a subclass, so both are
    // refused for the same reason.
    QTest::newRow("no subclass")
        << QStringList{"assets", "good.csv"} << 1
        << "可导入 0 行，未导入 2 行。\n第 2 行：没有指定小类\n第 3 行：没有指定小类\n"
           "有不能导入的行，没有写入任何一行。\n"
        << "" << 0;
    QTest::newRow("employees") << QStringList{"employees", "good.csv", "--into", "财务部"} << 0
                               << "已导入 2 行，未导入 0 行。\n"
                               << "" << 2;
    // staff.csv: one row in 财务部, two in the missing 人事部 (written counts the department too).
    QTest::newRow("departments created") << QStringList{"employees", "staff.csv", "--create-departments"} << 0
                                         << "已导入 3 行，未导入 0 行。\n新建部门：人事部\n"
                                         << "" << 4;
    QTest::newRow("departments named on a dry run")
        << QStringList{"employees", "staff.csv", "--create-departments", "--dry-run"} << 0
        << "可导入 3 行，未导入 0 行。\n新建部门：人事部\n"
        << "" << 0;
    QTest::newRow("department missing without the switch")
        << QStringList{"employees", "staff.csv"} << 1
        << "可导入 1 行，未导入 2 行。\n第 3 行：没有部门“人事部”（可选“新建缺少的部门”）\n"
           "第 4 行：没有部门“人事部”（可选“新建缺少的部门”）\n有不能导入的行，没有写入任何一行。\n"
        << "" << 0;
    // Two employees and the new department make three rows. The department given with --into need
    // not exist if creating is allowed.
    QTest::newRow("--into department created")
        << QStringList{"employees", "good.csv", "--into", "总务部", "--create-departments"} << 0
        << "已导入 2 行，未导入 0 行。\n新建部门：总务部\n"
        << "" << 3;
    QTest::newRow("departments for assets")
        << QStringList{"assets", "good.csv", "--into", "PC", "--create-departments"} << 2 << ""
        << "brimvale: --create-departments 只用于导入员工" << 0;
    // The three cases from here have a spreadsheet's extension but other content, so the extension
    // alone must not decide what a file is.
    QTest::newRow("not a spreadsheet") << QStringList{"assets", "picture.xls", "--into", "PC"} << 1 << ""
                                       << "brimvale: 文件 'picture.xls' 不是电子表格" << 0;
    QTest::newRow("web page saved as .xls") << QStringList{"assets", "page.xls", "--into", "PC"} << 1 << ""
                                            << "brimvale: 文件 'page.xls' 不是电子表格" << 0;
    QTest::newRow("empty .xlsx") << QStringList{"assets", "empty.xlsx", "--into", "PC"} << 1 << ""
                                 << "brimvale: 文件 'empty.xlsx' 不是电子表格" << 0;
    // The columns x and y match no known title, so no row can be taken as the header.
    QTest::newRow("no header row") << QStringList{"assets", "nohead.csv", "--into", "PC"} << 1 << ""
                                   << "brimvale: 文件 'nohead.csv' 的第一个工作表没有标题行" << 0;
    QTest::newRow("unknown prefix") << QStringList{"assets", "good.csv", "--into", "XX"} << 1 << ""
                                    << "brimvale: 没有编号前缀为“XX”的小类" << 0;
    QTest::newRow("unknown kind") << QStringList{"things", "good.csv"} << 2 << ""
                                  << "brimvale: --import 后面应是 assets 或 employees，而不是“things”" << 0;
    QTest::newRow("unknown option") << QStringList{"assets", "good.csv", "--fast"} << 2 << ""
                                    << "brimvale: 不认识的参数：--fast" << 0;
    QTest::newRow("no file") << QStringList{"assets"} << 2 << ""
                             << "brimvale: --import 的参数不对。" << 0;
}

// Runs the program itself with --import on files placed in the database's folder, then checks exit
// status, both outputs and the tables.
void TestImport::importCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, written);
    TestDatabase db;
    seedCatalogue(db);
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '财务部')"));
    db.exec(QStringLiteral("update endid set branch=2"));
    // A QVERIFY that fails in here leaves only this lambda, not the test, and the failure is still
    // recorded.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(db.folder() + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Has both 名称 and 姓名 as titles, so the same file serves the asset cases and the employee
    // cases.
    write(QStringLiteral("good.csv"),
          QStringLiteral("名称,姓名,数量,价格\n笔,张三,2,1.5\n纸,李四,10,0.1\n").toUtf8());
    write(QStringLiteral("bad.csv"), QStringLiteral("名称,数量,价格\n笔,2,1.5\n纸,,0.1\n").toUtf8());
    write(QStringLiteral("staff.csv"),
          QStringLiteral("姓名,部门\n张三,财务部\n李四,人事部\n王五,人事部\n").toUtf8());
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end.
    write(QStringLiteral("picture.xls"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    write(QStringLiteral("page.xls"),
          "<html><body><table><tr><td>名称</td><td>数量</td></tr></table></body></html>");
    write(QStringLiteral("empty.xlsx"), QByteArray());
    write(QStringLiteral("nohead.csv"), "x,y\n1,2\n");
    // Starts at 1 to skip the kind. An argument with a dot is taken for a file name and gets the
    // folder in front; a new option or value containing a dot would be changed by mistake.
    for (int i = 1; i < args.size(); ++i)
        if (args[i].contains(u'.'))
            args[i] = db.folder() + u'/' + args[i];
    // Sums three tables so that one expected number covers assets, employees and created
    // departments.
    const auto rows = [&] {
        return db.count(QStringLiteral("dictionary")) + db.count(QStringLiteral("employee")) +
               db.count(QStringLiteral("bra"));
    };
    const int before = rows();

    const ProgramRun r = runBrimvale(db.commandOptions() + QStringList{"--import"} + args);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    // With no error expected, stderr must be empty. Otherwise only its beginning is compared, so
    // further text may follow the message.
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
    QCOMPARE(rows(), before + written);
    // An imported asset brings one purchase record, so for assets the count equals written;
    // employees must leave none.
    QCOMPARE(db.count(QStringLiteral("isbuy")), args.first() == QStringLiteral("assets") ? written : 0);
}

// Takes the dialog from the menu action to the closed report, with more rows than the preview
// shows and one faulty row among them.
void TestImport::assetImportDialogPreviewsImportsAndReports()
{
    TestDatabase db;
    seedCatalogue(db);
    QTemporaryDir dir;
    // A title row, the header, 230 assets (more than the preview reads) of which the fourth has no quantity.
    QJsonArray rows{QJsonValue(QJsonArray{"资产清单"}),
                    QJsonValue(QJsonArray{"资产名称", "数量", "价格", "备注", "其他"})};
    // Asset i stands on sheet row i + 2, below the title and the header, so the fourth asset, the
    // one without a quantity, is row 6.
    for (int i = 1; i <= 230; ++i)
        rows.append(
            QJsonValue(QJsonArray{QStringLiteral("资产%1").arg(i), i == 4 ? QJsonValue() : QJsonValue(i), 1.5,
                                  QStringLiteral("备注%1").arg(i), "x"}));
    const QString path = dir.filePath(QStringLiteral("assets.xlsx"));
    QVERIFY(writeXlsxWithOpenpyxl(path, {QJsonObject{{"name", "清单"}, {"rows", rows}}}));

    Tfrmmain main;
    main.FormShow();
    const QModelIndexList found = treeNodes(main.TreeView1, QStringLiteral("打印机"));
    QVERIFY(!found.isEmpty());
    // The node selected in the tree becomes the fallback subclass, which the dialog names in
    // lblTarget.
    main.TreeView1->setCurrentIndex(found.first());
    main.TreeView1Click();
    auto* action = main.findChild<QAction*>(QStringLiteral("actImportAssets"));
    QVERIFY(action && action->isEnabled());

    // Has no extension on purpose: the chosen CSV filter must add .csv, and the file is read back
    // under that name.
    const QString refused = dir.filePath(QStringLiteral("fix"));
    // Set on the last line of the dialog steps. A failed check inside the lambda returns from the
    // lambda only, and the dialog might not open at all; either way this stays false and stops the
    // test.
    bool checked = false;
    queueFileName(path);
    // Registered before the action is triggered, because trigger() does not return until the modal
    // dialog has been closed.
    inDialog([&](QDialog* d) {
        QCOMPARE(child<QLabel>(d, "lblTarget")->text(),
                 QStringLiteral("没有“小类”的行导入到小类：打印机（PR）"));
        // The dialog counts rows from 1, so the header at index 1 is shown as 2.
        QCOMPARE(child<QSpinBox>(d, "spHeader")->value(), 2);
        // Only a text file has an encoding to choose, so the box is disabled for .xlsx.
        QVERIFY(!child<QComboBox>(d, "cbEncoding")->isEnabled());
        QCOMPARE(child<QComboBox>(d, "cbField0")->currentText(), QStringLiteral("资产名称"));
        QCOMPARE(child<QComboBox>(d, "cbField3")->currentText(), QStringLiteral("备注"));
        QCOMPARE(child<QComboBox>(d, "cbField4")->currentText(), QStringLiteral("（不导入）"));
        auto* preview = child<QTableWidget>(d, "gridPreview");
        QCOMPARE(preview->rowCount(), Tfrmimport::PreviewRows);
        QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("3"));
        QCOMPARE(preview->item(0, 1)->text(), QStringLiteral("可导入"));
        QCOMPARE(preview->item(3, 1)->text(), QStringLiteral("数量为空"));
        // The total counts the whole sheet, while the accepted and refused counts cover the 20
        // previewed rows only: 19 and 1.
        QCOMPARE(child<QLabel>(d, "lblSummary")->text(),
                 QStringLiteral("标题行以下共 230 行；预览 20 行：可导入 19 行，不能导入 1 行。"));
        // The remarks are left out of the import.
        child<QComboBox>(d, "cbField3")->setCurrentIndex(0);
        click(d, "btnImport");
        QCOMPARE(child<QStackedWidget>(d, "pages")->currentIndex(), 1);
        // Now all 230 rows have been read: 229 imported, with asset 4 named by its sheet row, 6.
        QCOMPARE(child<QPlainTextEdit>(d, "memoReport")->toPlainText(),
                 QStringLiteral("已导入 229 行，未导入 1 行。\n第 6 行：数量为空"));
        MessageScript script;
        script.expect(QStringLiteral("未导入的 1 行已写入文件“%1.csv”。").arg(refused),
                      QStringLiteral("信息提示"), Messages::Warning);
        // Queued after the script is set up and before the click, since the click asks for the
        // file and then shows the message.
        queueFileName(refused, QStringLiteral("CSV 文件 (*.csv)"));
        click(d, "btnExportRefused");
        VERIFY_SCRIPT(script);
        click(d, "btnClose");
        checked = true;
    });
    action->trigger();
    QVERIFY(checked);
    // The file had a remark on each asset, so empty memos show that the column was switched off in
    // the dialog and not only in the preview.
    QCOMPARE(db.count(QStringLiteral("dictionary"),
                      QStringLiteral("listid like 'PR-%' and coalesce(memo, '') = ''")),
             229);
    // The tree was rebuilt with the new assets.
    QCOMPARE(treeNodes(main.TreeView1, QStringLiteral("资产230")).size(), 1);
    const Spreadsheet back = readSpreadsheet(refused + QStringLiteral(".csv"));
    // The header and the one refused row, with the reason in the last column.
    QCOMPARE(back.sheets[0].rows.size(), 2);
    QCOMPARE(back.sheets[0].rows[1].value(0).toString(), QStringLiteral("资产4"));
    QCOMPARE(back.sheets[0].rows[1].last().toString(), QStringLiteral("数量为空"));
}

void TestImport::employeeImportDialogShowsEncodingAndMakesDepartments()
{
    TestDatabase db;
    db.exec(QStringLiteral("insert into bra (branch, name) values (1, '财务部')"));
    db.exec(QStringLiteral("update endid set branch=2"));
    Tfrmmain main;
    // The personnel tree, looked up in the Registry further down, has to exist before the import
    // can be started from its menu.
    createLongLivedScreens(&main);
    main.FormShow();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("员工.csv"));
    {
        // The block closes the file, so its contents are on disk before the dialog reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder gb("GB18030");
        // Semicolons, CRLF line ends and GB18030 together, so separator and encoding both have to
        // be detected. 赵六 has no department and depends on the fallback.
        f.write(gb(QStringLiteral("姓名;部门;工龄\r\n王五;销售部;3\r\n赵六;;2\r\n")));
    }
    const QModelIndex found = treeNode(main.TreeView2, QStringLiteral("财务部"));
    QVERIFY(found.isValid());
    // The selected department is the fallback for rows without one, which is why 赵六 shows as
    // importable in the preview.
    main.TreeView2->setCurrentIndex(found);

    bool checked = false;
    queueFileName(path);
    inDialog([&](QDialog* d) {
        auto* encoding = child<QComboBox>(d, "cbEncoding");
        QVERIFY(encoding->isEnabled());
        QCOMPARE(encoding->currentText(), QStringLiteral("GB18030"));
        auto* preview = child<QTableWidget>(d, "gridPreview");
        QCOMPARE(preview->item(0, 1)->text(), QStringLiteral("没有部门“销售部”（可选“新建缺少的部门”）"));
        QCOMPARE(preview->item(1, 1)->text(), QStringLiteral("可导入"));
        // Read as UTF-8 the file does not decode: the error box, and the detected encoding stays.
        MessageScript script;
        script.expect(QStringLiteral("文件 '员工.csv' 的第 1 行不是 UTF-8 编码的文字。"));
        encoding->setCurrentText(QStringLiteral("UTF-8"));
        VERIFY_SCRIPT(script);
        // The box has to return to the encoding that was in use, or it would show one the
        // previewed rows were not read with.
        QCOMPARE(encoding->currentText(), QStringLiteral("GB18030"));
        // The switch re-checks the preview at once: the row of 王五 changes from refused to
        // importable without the file being chosen again.
        child<QCheckBox>(d, "chkNewDepartments")->setChecked(true);
        QCOMPARE(preview->item(0, 1)->text(), QStringLiteral("可导入"));
        click(d, "btnImport");
        QCOMPARE(child<QPlainTextEdit>(d, "memoReport")->toPlainText(),
                 QStringLiteral("已导入 2 行，未导入 0 行。\n新建部门：销售部"));
        // No row was refused, so there is nothing to export.
        QVERIFY(!child<QPushButton>(d, "btnExportRefused")->isEnabled());
        click(d, "btnClose");
        checked = true;
    });
    Registry::find<PersonnelTree>()->N_empimport->trigger();
    QVERIFY(checked);
    // 王五 is in the department created from the file and 赵六 in the one selected in the tree. The
    // ids follow the order of the rows.
    QCOMPARE(rowsOf(db, QStringLiteral("select e.id, e.name, b.name, e.workyear from employee e join bra b "
                                       "on b.branch = e.branch order by e.id")),
             QStringList({"1|王五|销售部|3", "2|赵六|财务部|2"}));
    QVERIFY(treeNode(main.TreeView2, QStringLiteral("销售部")).isValid());
    // Undoes createLongLivedScreens before main goes out of scope, because those screens were
    // created with a pointer to it.
    destroyLongLivedScreens();
}

// The moc file included below is needed because TestImport declares Q_OBJECT in a .cpp file and
// not in a header.
BRIMVALE_TEST_MAIN(TestImport)
#include "test_import.moc"
