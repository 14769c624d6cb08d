// Opens a result grid over 100,000 and 200,000 rows × 14 columns, exports it to .xls and fits its columns,
// printing the times and the memory used above the loaded dataset; then deletes and locates rows one by one
// under the grid and its footer. Goals: export < 2 s and < 100 MB, fitcolumns < 200 ms at 100,000 rows and
// growing linearly, deleting and locating a row near-constant.
#include "benchdb.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "memory.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// main sets this before each run, and fill, the scroll step and the search for the last row all
// read it, so it has to stay the same from filling the table to the end of run.
int Rows = 100000;

// The thirteen columns after ID stand in the order of the insert in fill, which leaves ID out
// because SQLite numbers it. With ID they make the 14 columns the grid lists by name.
const char* Schema = R"(
CREATE TABLE assets (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT, name TEXT, dept TEXT, person TEXT,
    qty INTEGER, price CURRENCY, amount CURRENCY,
    buydate DATE, returndate DATE,
    room TEXT, purpose TEXT, status INTEGER, memo TEXT
);
)";

// Each value is worked out from the row number with remainders, so two runs of the same size write
// the same rows and their times can be compared.
void fill(Connection& conn)
{
    const QStringList names = {QStringLiteral("联想笔记本电脑"), QStringLiteral("激光打印机"),
                               QStringLiteral("办公椅"),         QStringLiteral("投影仪"),
                               QStringLiteral("交换机 24 口"),   QStringLiteral("文件柜")};
    const QStringList depts = {QStringLiteral("行政部"), QStringLiteral("财务部"),
                               QStringLiteral("技术研发中心"), QStringLiteral("销售部")};
    const QStringList people = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王小五"),
                                QStringLiteral("欧阳明")};
    // One transaction around all the inserts. Without it SQLite would commit each row separately,
    // and filling would mostly wait for the disk.
    conn.exec(QStringLiteral("BEGIN"));
    const QDate start(2015, 1, 1);
    for (int i = 0; i < Rows; ++i) {
        // Row 5003 gets 10000 * 3 + 5 * 1250 = 36250. The product has to be 64 bits wide: row
        // 34999 has the price 49,997,500 and the quantity 50, so its amount is 2,499,875,000, more
        // than a 32-bit int holds.
        const qlonglong price = 10000LL * (i % 5000) + (i % 7) * 1250;
        // Codes are padded to six digits (row 42 is A-000042), which keeps them unique and equally
        // long up to 200,000 rows. Two rows in three have no return date, and the memo runs from
        // empty to 24 characters, so the column fitting meets nulls and uneven widths.
        conn.exec(
            QStringLiteral("INSERT INTO assets (code, name, dept, person, qty, price, amount, buydate, "
                           "returndate, room, purpose, status, memo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {QStringLiteral("A-%1").arg(i, 6, 10, QChar(u'0')), names[i % names.size()],
             depts[i % depts.size()], people[i % people.size()], i % 50 + 1, price, price * (i % 50 + 1),
             start.addDays(i % 3000).toString(Qt::ISODate),
             i % 3 ? QVariant() : QVariant(start.addDays(i % 3000 + 30).toString(Qt::ISODate)),
             QStringLiteral("%1楼%2室").arg(i % 9 + 1).arg(i % 40), QStringLiteral("日常办公"), i % 3,
             QStringLiteral("备注").repeated(i % 13)});
    }
    conn.exec(QStringLiteral("COMMIT"));
}

// Counts whole milliseconds of the one call to f. Work that f only posts to the event loop is left
// out unless f processes the events itself.
qint64 timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}

void run()
{
    std::printf("--- %d rows\n", Rows);
    // Declared before the connection, the dataset and the grid, so it is destroyed after them and
    // the directory goes only once nothing here uses the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    const QString key = QStringLiteral("bench");
    // The program's own tables too: a file without them is not opened.
    createDatabase(path, key, programSchema() + QString::fromUtf8(Schema));
    Connection conn;
    conn.open(path, key);
    std::printf("filling %d rows: %lld ms\n", Rows, timed([&] { fill(conn); }));

    Dataset ds(&conn);
    std::printf("dataset open: %lld ms\n", timed([&] { ds.open(QStringLiteral("select * from assets")); }));
    // Read after loading and before the grid exists: the base for the grid's own share of memory
    // printed further down.
    const long datasetKb = statusKb("VmRSS");

    DataGrid grid;
    // Fields and titles are paired by position, so a column added to one list needs its title at
    // the same place in the other.
    const QStringList fields = {"ID",     "code",    "name",       "dept", "person",  "qty",    "price",
                                "amount", "buydate", "returndate", "room", "purpose", "status", "memo"};
    const QStringList titles = {"序号", "编号",     "名称",     "部门",     "使用人", "数量", "单价",
                                "金额", "购买日期", "归还日期", "存放地点", "用途",   "状态", "备注"};
    grid.setColumns(fields, titles);
    grid.setFooterCount(QStringLiteral("code"));
    grid.setFooterSum(QStringLiteral("qty"));
    grid.setFooterSum(QStringLiteral("amount"));
    grid.resize(1200, 700);
    // Showing the grid only queues its layout and painting. Processing the events inside the timed
    // step makes them count.
    std::printf("grid open: %lld ms\n", timed([&] {
                    grid.setDataset(&ds);
                    grid.show();
                    QApplication::processEvents();
                }));
    // Events are processed after each of the three moves; otherwise they could merge into a single
    // repaint of the last position.
    std::printf("scroll to the end and back: %lld ms\n", timed([&] {
                    grid.view()->scrollToBottom();
                    QApplication::processEvents();
                    ds.setRecNo(Rows / 2);
                    QApplication::processEvents();
                    grid.view()->scrollToTop();
                    QApplication::processEvents();
                }));

    // Memory with the grid open, subtracted from the peaks of both exports and of the fitting. The
    // peak so far has to be read before resetPeak, which discards it.
    const long beforeKb = statusKb("VmRSS");
    const long openPeakKb = statusKb("VmHWM");
    resetPeak();
    const QString xls = dir.filePath(QStringLiteral("bench.xls"));
    // exportgrid is passed only the grid, so the target is queued beforehand. Its ending differs
    // between the two exports, and the file size is read from the same path.
    queueFileName(xls);
    const qint64 exportMs = timed([&] { exportgrid(&grid); });
    const long exportPeakKb = statusKb("VmHWM");
    std::printf(
        "exportgrid: %lld ms, file %lld KB, peak %ld KB above the open grid (goal < 2000 ms, < 100 MB)\n",
        exportMs, QFileInfo(xls).size() / 1024, exportPeakKb - beforeKb);
    // Without this reset the .xlsx figure could still be the peak of the .xls export. Memory that
    // an earlier step has kept still counts, as a peak is never below what is in use.
    resetPeak();
    const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
    queueFileName(xlsx);
    const qint64 xlsxMs = timed([&] { exportgrid(&grid); });
    std::printf(
        "exportgrid .xlsx: %lld ms (%.2f times the .xls), file %lld KB, peak %ld KB above the open grid "
        "(goal within 3 times the .xls)\n",
        xlsxMs, double(xlsxMs) / qMax<qint64>(1, exportMs), QFileInfo(xlsx).size() / 1024,
        statusKb("VmHWM") - beforeKb);

    resetPeak();
    const qint64 fitMs = timed([&] { fitcolumns(&grid); });
    std::printf("fitcolumns: %lld ms, peak %ld KB above (goal < 200 ms at 100,000 rows)\n", fitMs,
                statusKb("VmHWM") - beforeKb);
    std::printf(
        "memory: dataset loaded %ld KB RSS, grid open %ld KB (+%ld KB), peak VmHWM before export %ld KB, "
        "during export %ld KB\n",
        datasetKb, beforeKb, beforeKb - datasetKb, openPeakKb, exportPeakKb);

    // Rows deleted one by one under the grid and its footer, and rows found by value.
    const int times = 1000;
    // Has to be read before the deletions, after which row Rows - 1 no longer exists. Rows are
    // counted from 0 here, so this is row 99,999 of 100,000.
    const QString lastCode = ds.textAt(Rows - 1, ds.columnIndex(QStringLiteral("code")));
    std::printf("locate the last row's code %d times: %lld ms\n", times, timed([&] {
                    for (int i = 0; i < times; ++i)
                        ds.locate(QStringLiteral("code"), lastCode);
                }));
    std::printf(
        "delete %d rows from the middle, one by one, each then found by its mark: %lld ms (footer sum %s)\n",
        times, timed([&] {
            // The mark is taken after the removal, so it belongs to a row that is still there.
            // With 100,000 rows the first pass leaves 99,999 and goes to row 99,998, the second
            // leaves 99,998 and goes to row 99,996: each pass jumps from the middle to near the
            // end.
            for (int i = 0; i < times; ++i) {
                ds.setRecNo(ds.recordCount() / 2);
                ds.remove();
                ds.gotoBookmark(ds.markAt(ds.recordCount() - 1 - i));
            }
        }),
        qPrintable(grid.footerText(7)));
}
} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin; the grid
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Two sizes, one double the other, show whether a time grows linearly. Each run builds its own
    // database, dataset and grid.
    for (int rows : {100000, 200000}) {
        Rows = rows;
        run();
    }
    return 0;
}
