// Times each query screen from the press of its button until the grid has painted its result, on a catalogue
// of 50,000 assets with 100,000 loan records and 50,000 records in each history table, and shows the plan of
// the combined loan query. Each figure is set against a bare in-process read of the statement whose rows the
// grid shows; every action returns rows (asset 2564 has a loan returned, lent in 2010, and one still out).
// Usage: bench_queries [--keep PATH]   (--keep also writes the generated database to PATH)
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"
#include "queries/borquery.h"
#include "queries/buyquery.h"
#include "queries/getquery.h"
#include "queries/listid.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {
// Also the number of records in each of the three history tables, as generate writes one per table
// for every asset.
constexpr int Assets = 50000;
// Twice the assets, so loans l and l + 50000 fall on the same asset.
constexpr int Loans = 100000;
constexpr int Employees = 500;

// Fills an empty database with fixed data that depends only on the loop counters, so row counts
// repeat from run to run. The cases in main rely on its numbering: changing a modulus or a
// constant can leave a searched asset, employee or date range without rows.
void generate(Connection& conn)
{
    // One transaction holds all of the roughly 300,000 inserts; otherwise each would commit on its
    // own.
    conn.exec(QStringLiteral("BEGIN"));
    int id = 0;
    QVector<int> subclasses;
    for (int c = 0; c < 10; ++c) {
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (?, 0, ?)"),
                  {++id, QStringLiteral("类别%1").arg(c)});
        // Kept because id moves on with every subclass: the first class is 1 with subclasses 2 to
        // 11, the second is 12 with 13 to 22. The assets then begin at ID 111.
        const int classId = id;
        for (int s = 0; s < 10; ++s) {
            conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (?, ?, ?, ?)"),
                      {++id, classId, QStringLiteral("小类%1-%2").arg(c).arg(s),
                       QStringLiteral("P%1%2").arg(c).arg(s)});
            subclasses << id;
        }
    }
    for (int a = 0; a < Assets; ++a) {
        // The zeros are a fixed prefix, not padding, so numbers differ in length. The number
        // counts from 1 but the caption from 0: 资产1234 is A-0000001235.
        const QString listid = QStringLiteral("A-000000%1").arg(a + 1);
        // The assets go round the 100 subclasses, which gives each of them 500. The amount is the
        // count times the price, 5 × 100000 = 500000.
        conn.exec(QStringLiteral(
                      "insert into dictionary (ID, PID, caption, listid, config, buyman, buydate, buynumber, "
                      "buyprice, buymoney, purpose, room, unit, sn, memo) "
                      "values (?, ?, ?, ?, '标准配置', '供应商甲', '2020-05-01', 5, 100000, 500000, "
                      "'办公', '行政部', '台', ?, '')"),
                  {++id, subclasses[a % subclasses.size()], QStringLiteral("资产%1").arg(a), listid,
                   QStringLiteral("SN%1").arg(a)});
        for (const char* table : {"isbuy", "ismaintain", "isbad"})
            conn.exec(QStringLiteral("insert into ") + QLatin1String(table) +
                          QStringLiteral(" (DID, name, buydate, buynumber, buyprice, buymoney, memo) "
                                         "values (?, ?, '2021-03-04', 1, 100000, 100000, '')"),
                      {listid, QStringLiteral("资产%1").arg(a)});
    }
    const QDate first(2006, 1, 1);
    for (int l = 0; l < Loans; ++l) {
        const int asset = l % Assets;
        // Lending dates run day by day from 2006-01-01 to 2025-12-26 and then start over.
        const QDate lent = first.addDays(l % 7300);
        // The status cycles through 0, 1 and 2, and as 50000 is no multiple of 3, an asset's two
        // loans differ in it. Asset A-0000002564 has l = 2563 (status 1, lent 2013-01-07) and l =
        // 52563 (status 0, lent 2010-01-03), which the combined queries in main look for.
        conn.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                           "borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, borrowstatus) "
                           "values (?, ?, ?, ?, ?, ?, ?, '办公', '李四', '王五', '', ?, ?)"),
            {l + 1, QStringLiteral("A-000000%1").arg(asset + 1), QStringLiteral("资产%1").arg(asset),
             QStringLiteral("员工%1").arg(l % Employees), lent.toString(Qt::ISODate),
             lent.addDays(30).toString(Qt::ISODate), 1 + l % 4, 1 + l % Employees, l % 3});
    }
    // Names run one behind the ids, to agree with the loans: eid 8 there goes with 员工7, and so
    // does employee 8 here.
    for (int e = 1; e <= Employees; ++e)
        conn.exec(QStringLiteral("insert into employee (id, gid, name, branch) values (?, ?, ?, '行政部')"),
                  {e, QStringLiteral("G%1").arg(e), QStringLiteral("员工%1").arg(e - 1)});
    conn.exec(QStringLiteral("COMMIT"));
}

// Finds a control at any depth by object name and type. A missing name or another type ends the
// program through qFatal, so callers use the result unchecked. The screen keeps ownership.
template <class W = QWidget> W* child(QWidget* screen, const char* name)
{
    auto* w = screen->findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// One line per case: the figure against a bare read of the statement whose rows the screen shows.
void report(const char* screen, const char* what, int rows, qint64 ms, const Dataset* shown)
{
    // Read before the bare reads below, so that their memory does not count towards the screen's
    // peak.
    const long peakKb = statusKb("VmHWM");
    const QList<BareStatement> statement = {{shown->sql(), shown->params()}};
    // The result of this first read is dropped; the second one, which counts, finds the caches
    // already warmed.
    bareRead(*shown->connection(), statement);
    const BareRead read = bareRead(*shown->connection(), statement);
    // A reference under one millisecond counts as 1, which avoids a division by zero: 12 ms
    // against 0 gives 12.00. A case with no rows, or with another count than the bare read, is
    // marked at the end of its line.
    std::printf("case=\"%s %s\" rows=%d ms=%lld reference_ms=%lld ratio=%.2f peak_mb=%.1f%s\n", screen, what,
                rows, ms, read.ms, double(ms) / double(qMax<qint64>(read.ms, 1)), peakKb / 1024.0,
                rows > 0 && read.rows == rows ? "" : "  ROWS DIFFER OR NONE");
    std::fflush(stdout);
}

// From the action until the grid has painted.
void measure(const char* screen, const char* what, QWidget* window, const std::function<void()>& action)
{
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    action();
    auto* grid = child<DataGrid>(window, "DBGridEh1");
    // Delivers the events the action left queued; the repaint then paints at once instead of
    // waiting for the event loop. The window must already be shown, as Qt does not repaint a
    // hidden widget.
    QApplication::processEvents();
    grid->view()->viewport()->repaint();
    // The elapsed time is taken as an argument, before report runs its reference reads.
    report(screen, what, grid->rowCount(), timer.elapsed(), grid->dataset());
}

// The button's slots run inside this call when connected directly. Qt ignores a click on a
// disabled button, in which case measure would time the grid as it stood.
void click(QWidget* screen, const char* name)
{
    child<QPushButton>(screen, name)->click();
}

// Prints SQLite's plan without running the query. The values must be listed in the order of the
// statement's placeholders.
void showPlan(Connection& conn, const QString& sql, const QVariantList& params)
{
    std::printf("plan of: %s\n", qPrintable(sql));
    // Column 3, counted from 0, is the plan's readable detail text.
    eachRow(conn, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params,
            [](const Statement& row) { std::printf("    %s\n", qPrintable(row.text(3))); });
}
} // namespace

// Builds the database once and runs all cases on it. Within a screen the order matters: texts and
// conditions set for one case remain for the next unless replaced.
int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString keep;
    // Stops one short of the end so that argv[i + 1] exists; a final --keep without a path is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--keep") == 0)
            keep = QString::fromLocal8Bit(argv[i + 1]);

    // Declared before data and therefore destroyed after it: the database is closed before its
    // directory is removed.
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    Tdm data;
    data.open(path, defaultDatabasePassword());
    QElapsedTimer made;
    made.start();
    generate(data.conn);
    std::printf("generated %d assets, %d loans, %d records per history in %lld ms\n\n", Assets, Loans, Assets,
                made.elapsed());
    if (!keep.isEmpty()) {
        // QFile::copy does not overwrite, so an older file at that path has to go first.
        QFile::remove(keep);
        QFile::copy(path, keep);
    }
    std::printf("# each action until its grid has painted, against a bare read of the grid's statement\n");

    {
        Tfrmborquery loans;
        loans.resize(1024, 700);
        loans.show();
        measure("frmborquery", "全部在借查询", &loans, [&] { click(&loans, "btnAllQuery"); });
        // Name and number belong to the same employee: id 8 is 员工7, with 200 of the loans.
        child<QLineEdit>(&loans, "edtEmpName")->setText(QStringLiteral("员工7"));
        child<QLineEdit>(&loans, "edtEmpId")->setText(QStringLiteral("8"));
        measure("frmborquery", "按员工查询", &loans, [&] { click(&loans, "btnEmpQuery"); });
        measure("frmborquery", "开始查询 (fresh: status 1)", &loans, [&] { click(&loans, "btnStart"); });
        child<QComboBox>(&loans, "cmbType")->setCurrentIndex(0);
        click(&loans, "btnType");
        child<QDateEdit>(&loans, "dtpBorrowFrom")->setDate(QDate(2010, 1, 1));
        child<QDateEdit>(&loans, "dtpBorrowTo")->setDate(QDate(2012, 12, 31));
        click(&loans, "btnBorrowDate");
        measure("frmborquery", "开始查询 (returned, lent 2010-12)", &loans,
                [&] { click(&loans, "btnStart"); });
        showPlan(data.conn, loans.result()->sql(),
                 {0, QStringLiteral("2010-01-01"), QStringLiteral("2012-12-31")});
        // Narrows the returned loans of 2010 to 2012 to one asset, whose loan of 2010-01-03 meets
        // all three conditions.
        child<QLineEdit>(&loans, "edtAid")->setText(QStringLiteral("A-0000002564"));
        click(&loans, "btnAid");
        measure("frmborquery", "开始查询 (+ asset number)", &loans, [&] { click(&loans, "btnStart"); });
        showPlan(
            data.conn, loans.result()->sql(),
            {0, QStringLiteral("2010-01-01"), QStringLiteral("2012-12-31"), QStringLiteral("A-0000002564")});
        child<QLineEdit>(&loans, "edtBorrowName")->setText(QStringLiteral("员工3"));
        click(&loans, "btnBorrowName");
        child<QComboBox>(&loans, "cmbType")->setCurrentIndex(1);
        click(&loans, "btnType");
        click(&loans, "btnBorrowName");
        measure("frmborquery", "开始查询 (on loan, by name)", &loans, [&] { click(&loans, "btnStart"); });
        // Only a status and a name are bound here: the dates and the asset number of the earlier
        // cases are no longer among the conditions.
        showPlan(data.conn, loans.result()->sql(), {1, QStringLiteral("员工3")});
        click(&loans, "btnType");
        click(&loans, "btnAid");
        measure("frmborquery", "开始查询 (on loan, asset number)", &loans,
                [&] { click(&loans, "btnStart"); });
        showPlan(data.conn, loans.result()->sql(), {1, QStringLiteral("A-0000002564")});
    }
    {
        Tfrmgetquery taken;
        taken.resize(1024, 700);
        taken.show();
        measure("frmgetquery", "全部查询", &taken, [&] { click(&taken, "btnAllQuery"); });
        child<QLineEdit>(&taken, "edtEmpName")->setText(QStringLiteral("员工7"));
        child<QLineEdit>(&taken, "edtEmpId")->setText(QStringLiteral("8"));
        measure("frmgetquery", "查询 (one employee)", &taken, [&] { click(&taken, "btnQuery"); });
    }
    {
        TFRMLISTID assets;
        assets.resize(1024, 700);
        assets.show();
        measure("FRMLISTID", "全部查询 (with fitcolumns)", &assets, [&] { click(&assets, "btnAll"); });
        // 1111 captions begin with this text: 12, 120 to 129, 1200 to 1299 and 12000 to 12999.
        child<QLineEdit>(&assets, "edtName")->setText(QStringLiteral("资产12"));
        measure("FRMLISTID", "资产名称 查询", &assets, [&] { click(&assets, "btnName"); });
        measure("FRMLISTID", "资产编号 查询 (empty box)", &assets, [&] { click(&assets, "btnListid"); });
    }
    for (const HistoryKind* kind : {&HistoryKinds::Purchase, &HistoryKinds::Repair, &HistoryKinds::Scrap}) {
        // Holds the bytes that constData points to for all the reports of this kind.
        const QByteArray name = kind->objectName.toLatin1();
        // Timed by hand instead of through measure, because the window's construction belongs to
        // the figure and the rows to compare are the catalogue's, not the grid's.
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        THistoryQuery history(*kind);
        history.FormShow();
        history.show();
        QApplication::processEvents();
        auto* tree = child<QTreeWidget>(&history, "TreeView1");
        tree->viewport()->repaint();
        const qint64 ms = timer.elapsed();
        report(name.constData(), "open (catalogue tree)", history.catalogue()->recordCount(), ms,
               history.catalogue());
        measure(name.constData(), "全部查询", &history, [&] { click(&history, "btnAll"); });
        // The search must be recursive, as the assets lie below the top level, and exact, or
        // 资产12340 would match too.
        QTreeWidgetItem* asset =
            tree->findItems(QStringLiteral("资产1234"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        tree->setCurrentItem(asset);
        // Selecting an item in code does not emit itemClicked, so the signal is sent as a mouse
        // click would send it.
        emit tree->itemClicked(asset, 0);
        measure(name.constData(), "查询 (chosen asset)", &history, [&] { click(&history, "btnQuery"); });
        // The full number of asset 12 and also the beginning of 1110 longer ones, such as
        // A-000000120.
        child<QLineEdit>(&history, "edtListidSearch")->setText(QStringLiteral("A-00000012"));
        measure(name.constData(), "产品编号 查询", &history, [&] { click(&history, "btnListid"); });
    }
    std::printf("\npeak memory %.1f MB\n", statusKb("VmHWM") / 1024.0);
    return 0;
}
