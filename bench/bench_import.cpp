// Import and .xlsx export at scale (goals: the preview under 30 MB, the whole import under 100 MB of peak
// memory): an .xlsx of 50,000 assets read, previewed and imported into an empty
// database; 100,000 rows x 14 columns written as .xls and as .xlsx; LibreOffice headless converting the
// same files, for comparison. Time and peak memory of each step. --without-log imports into a file without
// the operation log (the layout before it, where nothing is captured), to show what the log adds.
// Usage: bench_import [--no-libreoffice] [--without-log]

#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/importer.h"
#include "data/money.h"
#include "data/settings.h"
#include "data/sheetwriter.h"
#include "data/spreadsheet.h"
#include "widgets/importdialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
// The labels printed in main spell this number out, so they have to change with it.
constexpr int Assets = 50000;
// More rows than the 65,536 that one .xls worksheet can hold. The labels in main spell out this
// number too.
constexpr int ExportRows = 100000;

// The peak is that of the whole process since the reset, not what the step added, so anything main
// still holds is included. The seconds are returned for the ratio of the two exports.
double timed(const char* what, const std::function<void()>& step)
{
    resetPeak();
    QElapsedTimer t;
    t.start();
    step();
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("%-58s %8.3f s  peak %7ld kB\n", what, s, statusKb("VmHWM"));
    return s;
}

// An asset list as the program exports it: the list's titles, then the rows.
void writeAssetList(const QString& path)
{
    // The titles stand in the order of the values in each row below. main hands this header row to
    // presetMapping, so the import's columns depend on these texts.
    const QStringList titles = {"序号", "资产名称", "资产编号", "配置",     "供应商",   "购买日期",   "数量",
                                "价格", "初次总额", "用途",     "存放部门", "计量单位", "产品原始号", "备注"};
    // The format follows from the path, which lets main write the same list as .xlsx, .csv and
    // .xls. The row count passed includes the header, hence one more than the assets.
    writeSheetFile(path, sheetFormatOf(path), Assets + 1, {}, [&](SheetWriter& w) {
        QVariantList header;
        for (const QString& t : titles)
            header << t;
        w.addRow(header);
        for (int i = 1; i <= Assets; ++i) {
            // Row 1001 has the remainder 4, so a price of 49380 units; its quantity is 1 + 1 = 2
            // and its total 98760 units. Every 997th row has the price zero.
            const Money price = Money::fromUnits(qint64(i % 997) * 12345);
            // The zeros in the asset number are a fixed prefix, not padding: row 1 is PC-0000001
            // and row 50,000 is PC-00000050000. The numbers differ in length but stay unique.
            w.addRow(
                {i, QStringLiteral("笔记本电脑 %1 型").arg(i), QStringLiteral("PC-000000%1").arg(i),
                 QStringLiteral("i7 16G 512G"), QStringLiteral("联想"), QDate(2015, 1, 1).addDays(i % 3650),
                 1 + i % 5, QVariant::fromValue(price), QVariant::fromValue(price * qint64(1 + i % 5)),
                 QStringLiteral("办公"), QStringLiteral("二楼东区"), QStringLiteral("台"),
                 QStringLiteral("SN%1").arg(i, 8, 10, QChar(u'0')), QStringLiteral("备注%1").arg(i % 13)});
        }
    });
}

// Writes the rows straight to the sheet writer, with no grid or database, so the two exports
// compare the file formats alone.
void writeGridRows(const QString& path)
{
    const QStringList names = {"张三", "李四", "王五", "赵六", "孙七"};
    const QStringList places = {"一号仓库", "二号仓库东区", "办公楼三层", "Warehouse B"};
    // The two rows beyond the data are the title row and the closing row; the vector gives each of
    // the 14 columns the width 90.
    writeSheetFile(path, sheetFormatOf(path), ExportRows + 2, QVector<int>(14, 90), [&](SheetWriter& w) {
        QVariantList title;
        for (int c = 0; c < 14; ++c)
            title << QStringLiteral("列%1").arg(c + 1);
        w.addRow(title);
        const QDate base(2015, 1, 1);
        // Mixes text that repeats (names, places) with text unique to its row (codes, remarks),
        // and adds dates, money, booleans and an empty cell in every third row. The cast to
        // qlonglong is needed because the last row's value is 10,000,000,000, too large for an
        // int.
        for (int i = 1; i <= ExportRows; ++i)
            w.addRow({i, QStringLiteral("ZC%1").arg(i, 8, 10, QChar(u'0')), names.at(i % names.size()),
                      places.at(i % places.size()), base.addDays(i % 3650),
                      QVariant::fromValue(Money::fromUnits(qint64(i % 1000) * 123456)), i % 50,
                      QStringLiteral("规格型号-%1").arg(i % 97), base.addDays((i * 7) % 3650),
                      QVariant::fromValue(Money::fromUnits(i * 100)),
                      i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("备注：第%1条记录").arg(i)),
                      qlonglong(i) * 100000, places.at((i / 7) % places.size()), i % 2 == 0});
        // The closing row has a single cell, the row count, like a grid's footer.
        w.addRow({ExportRows});
    });
}

void libreOffice(const QString& file, const QString& filter, const QString& outDir)
{
    // A profile apart from the user's own, so that an office already running does not take over
    // the job. Being static, it is shared by all conversions: the first one also pays for setting
    // it up.
    static QTemporaryDir profile;
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                  QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                  filter, QStringLiteral("--outdir"), outDir, file});
    // Without the -1 the wait would end after Qt's default of 30 seconds and cut the measurement
    // short.
    office.waitForFinished(-1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool office = !args.contains(QStringLiteral("--no-libreoffice"));
    const bool logged = !args.contains(QStringLiteral("--without-log"));
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("assets.xlsx"));
    timed("write the .xlsx of 50,000 assets", [&] { writeAssetList(xlsx); });
    std::printf("  file size %lld kB\n", QFileInfo(xlsx).size() / 1024);

    Connection conn;
    // createDatabaseWithoutLog is given the connection and leaves it ready for use, so only the
    // file with the log is opened in the next step.
    const QString dbPath = logged ? createEmptyDatabase(dir) : createDatabaseWithoutLog(dir, conn);
    if (logged)
        conn.open(dbPath, defaultDatabasePassword());
    // In the empty table this class gets ID 1, which the next insert names as its parent. The
    // subclass becomes ID 2, the value set as setup.subclassId below, so the order of the two
    // inserts matters.
    conn.exec(QStringLiteral("insert into dictionary (PID, caption) values (0, '电脑设备')"));
    conn.exec(QStringLiteral(
        "insert into dictionary (PID, caption, autoid, lastid) values (1, '笔记本', 'PC', 0)"));

    // Declared outside the timed steps because they build on each other: the setup worked out in
    // the preview also serves the full check and the import.
    Spreadsheet book;
    ImportSetup setup;
    // Reads no more than PreviewReadRows rows and checks 20, so its cost should not depend on the
    // length of the file. The header row has to be found first, since the mapping is made from its
    // titles.
    timed("preview: read the file's first rows, find the header, check 20", [&] {
        book = readSpreadsheet(xlsx, QString(), Tfrmimport::PreviewReadRows);
        setup.kind = ImportKind::Assets;
        setup.headerRow = findHeaderRow(setup.kind, book.sheets[0]);
        setup.mapping = presetMapping(setup.kind, book.sheets[0].rows.value(setup.headerRow));
        setup.subclassId = 2;
        checkImport(conn, book.sheets[0], setup, 20);
    });
    // Replaces the preview's few rows with the whole sheet for the check that follows. It is the
    // same file, so the header row found in the preview still holds.
    timed("read the whole .xlsx alone (streamed from the zip)", [&] { book = readSpreadsheet(xlsx); });
    // Runs before the import, while the database has none of these assets yet. Without the limit
    // of 20 it covers the whole sheet.
    timed("check the 50,000 rows alone (the file read before)",
          [&] { checkImport(conn, book.sheets[0], setup); });
    // Lets go of the sheet read before. Otherwise the old copy would stay in memory while the
    // import reads the new one, and the import's peak would count both.
    book = Spreadsheet();
    ImportReport report;
    // Reading is part of this step because the memory goal is for the whole import, with the sheet
    // and the database work together.
    timed(logged ? "import: read the whole file, check and write 50,000 assets"
                 : "import without the log: read, check and write 50,000 assets",
          [&] {
              book = readSpreadsheet(xlsx);
              report = runImport(conn, book.sheets[0], setup);
          });
    std::printf("  imported %d, refused %d\n", report.imported, report.refused());

    // Writing the comparison files is not timed, only reading them. The imported sheet is still
    // held in book, so it is part of every peak from here on.
    const QString csv = dir.filePath(QStringLiteral("assets.csv"));
    writeAssetList(csv);
    timed("read the same list as CSV (UTF-8)", [&] { readSpreadsheet(csv); });
    const QString xlsList = dir.filePath(QStringLiteral("assets.xls"));
    writeAssetList(xlsList);
    timed("read the same list as .xls (FreeXL and the formula pass)", [&] { readSpreadsheet(xlsList); });

    const QString xls = dir.filePath(QStringLiteral("grid.xls"));
    const QString xlsxOut = dir.filePath(QStringLiteral("grid.xlsx"));
    const double tXls = timed("export 100,000 rows x 14 columns as .xls", [&] { writeGridRows(xls); });
    const double tXlsx = timed("export 100,000 rows x 14 columns as .xlsx", [&] { writeGridRows(xlsxOut); });
    std::printf("  .xlsx / .xls = %.2f; sizes %lld kB / %lld kB\n", tXlsx / tXls,
                QFileInfo(xlsxOut).size() / 1024, QFileInfo(xls).size() / 1024);

    if (office) {
        // A directory of its own for the results: the .xls is converted to grid.xlsx and the .xlsx
        // to grid.xls, which in the first directory would overwrite the files being compared.
        QTemporaryDir out;
        timed("LibreOffice: the 50,000-asset .xlsx to CSV",
              [&] { libreOffice(xlsx, QStringLiteral("csv"), out.path()); });
        timed("LibreOffice: the 100,000-row .xls to .xlsx",
              [&] { libreOffice(xls, QStringLiteral("xlsx"), out.path()); });
        timed("LibreOffice: the 100,000-row .xlsx to .xls",
              [&] { libreOffice(xlsxOut, QStringLiteral("xls"), out.path()); });
    }
    return 0;
}
