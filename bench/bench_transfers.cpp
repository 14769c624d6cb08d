// Times the asset card of an asset with 10,000 events (a purchase, 2,999 repairs, 2,500 loans lent and
// returned, 2,000 transfers) from its creation until it has painted, and the transfer query "调拨查询" over
// 100,000 transfers from its creation (which runs the query of every transfer) until its grid has painted.
// Each is set against a bare in-process read of the same rows and the sqlcipher shell reading them as a
// whole process. Goals: card < 300 ms, transfer query < 500 ms.
// Usage: bench_transfers
#include "benchdb.h"
#include "memory.h"

#include "assets/cardunit.h"
#include "data/assetcard.h"
#include "data/connection.h"
#include "data/convert.h"
#include "data/dm.h"
#include "data/settings.h"
#include "data/transfer.h"
#include "queries/transquery.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Also sets the day range: at 20 transfers a day, 100,000 of them cover 5,000 days.
constexpr int Transfers = 100000;
constexpr int Assets = 2000;
// Must equal the number generate() builds for asset 1, with seven digits padded by zeros, since
// the purchase, the repairs, the loans and cardStatements() are all tied to the card's asset
// through this text.
const QString Card = QStringLiteral("PC-0000001");

// Fills an empty database with a fixed set of rows, so that runs are comparable. The card's asset
// gets 1 purchase, 2,999 repairs, 2,500 loans and 2,000 transfers: 7,500 rows, but 10,000 events,
// because a returned loan counts as lent and as returned. Changing a loop bound changes these
// totals.
void generate(Connection& conn)
{
    // One transaction holds every insert; without it each of the more than 100,000 statements
    // would commit on its own.
    conn.exec(QStringLiteral("BEGIN"));
    // The IDs are given outright because the assets below name their parent as PID 2.
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    conn.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (2, 1, '电脑', 'PC')"));
    for (int a = 1; a <= Assets; ++a)
        conn.exec(
            QStringLiteral(
                "insert into dictionary (PID, caption, listid, buydate, buynumber, buyprice, buymoney, "
                "buyman, room, usebranch, place, keeper) values "
                "(2, ?, ?, '2000-01-01', 3, 50000000, 150000000, '供应商甲', '部门1', 1, '三楼', '员工1')"),
            {QStringLiteral("联想笔记本%1").arg(a), QStringLiteral("PC-%1").arg(a, 7, 10, QLatin1Char('0'))});
    for (int b = 1; b <= 50; ++b)
        conn.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"),
                  {b, QStringLiteral("部门%1").arg(b)});
    // The day after the purchase, so no later event comes before it. Repairs take days 0, 3, 6 and
    // so on from here, loans go out a day after a repair and come back the day after that: the
    // first repair is on 2 January, its loan runs from the 3rd to the 4th, and the next repair is
    // on the 5th.
    const QDate first(2000, 1, 2);
    conn.exec(
        QStringLiteral("insert into isbuy (DID, name, buydate, buynumber, buyprice, buymoney, memo) values "
                       "(?, '联想笔记本1', '2000-01-01', 3, 50000000, 150000000, '首批')"),
        {Card});
    for (int i = 0; i < 2999; ++i)
        conn.exec(
            QStringLiteral("insert into ismaintain (DID, name, buydate, buynumber, buyprice, buymoney, memo) "
                           "values (?, '联想笔记本1', ?, 1, 1000000, 1000000, '维修')"),
            {Card, dateToText(first.addDays(i * 3))});
    for (int i = 0; i < 2500; ++i)
        conn.exec(
            QStringLiteral("insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, "
                           "borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, borrowstatus) values "
                           "(?, ?, '联想笔记本1', ?, ?, ?, 1, '出差', '王经理', '赵会计', 0)"),
            {i + 1, Card, QStringLiteral("员工%1").arg(i % 500), dateToText(first.addDays(i * 3 + 1)),
             dateToText(first.addDays(i * 3 + 2))});
    // Every 50th transfer is the card's asset: 2,000 of the 100,000.
    for (int i = 0; i < Transfers; ++i) {
        // The other transfers go to assets 2 to 2000 and can't hit asset 1: i = 1 gives 3, i =
        // 1998 gives 2000 and i = 1999 wraps to 2. That keeps the card's share at exactly 2,000.
        const int asset = i % 50 == 0 ? 1 : 2 + i % (Assets - 1);
        // The branches stay within the 50 rows of bra and always differ: i = 0 moves from 1 to 2,
        // and i = 49 from 50 round to 1.
        conn.exec(QStringLiteral(
                      "insert into istransfer (listid, caption, transdate, frombranch, frombranchname, "
                      "tobranch, tobranchname, fromplace, toplace, fromkeeper, tokeeper, reason, approver, "
                      "operator) values (?, ?, ?, ?, ?, ?, ?, '三楼', '四楼', '员工1', '员工2', '调动', "
                      "'王经理', 'Ann')"),
                  {QStringLiteral("PC-%1").arg(asset, 7, 10, QLatin1Char('0')),
                   QStringLiteral("联想笔记本%1").arg(asset), dateToText(first.addDays(i / 20)), i % 50 + 1,
                   QStringLiteral("部门%1").arg(i % 50 + 1), (i + 1) % 50 + 1,
                   QStringLiteral("部门%1").arg((i + 1) % 50 + 1)});
    }
    conn.exec(QStringLiteral("COMMIT"));
}

// The statements whose rows the card shows.
QList<BareStatement> cardStatements()
{
    // Each statement carries its own parameter list, in the order of its question marks. main runs
    // them one by one for the bare read and joined into one script for the shell, so both read the
    // same rows.
    return {
        {QStringLiteral("select buydate, buynumber, buymoney, memo from isbuy where DID = ?"), {Card}},
        {QStringLiteral("select buydate, buynumber, buymoney, memo from ismaintain where DID = ?"), {Card}},
        {QStringLiteral("select borrowstatus, borrowdate, returndate, borrownumber, borrowname, borrowuse, "
                        "AuthorizeMan1, AuthorizeMan2, id from isborrow where aid = ?"),
         {Card}},
        {QStringLiteral(
             "select transdate, frombranchname, tobranchname, fromplace, toplace, fromkeeper, tokeeper, "
             "reason, operator, id from istransfer where listid = ?"),
         {Card}}};
}
} // namespace

// Measures the events alone, then the card, then the transfer query, each three times with every
// run printed rather than averaged, and follows the screens with their reference reads.
int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    {
        // The scope closes the generating connection before the measured one opens the file.
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        generate(conn);
    }
    // VmHWM is a high-water mark and doesn't fall when memory is freed, so this line gives the
    // level from which the card peaks below have to be read.
    std::printf("peak after generating the rows: %.1f MB\n", statusKb("VmHWM") / 1024.0);
    Tdm data;
    data.open(path, defaultDatabasePassword());
    QElapsedTimer timer;

    for (int run = 0; run < 3; ++run) {
        timer.start();
        const int events = int(AssetCard::events(&data.conn, Card).size());
        std::printf("card events %d: %lld ms (%d events)\n", run + 1, timer.elapsed(), events);
    }
    for (int run = 0; run < 3; ++run) {
        timer.start();
        // A new card for each run, so creation is part of every figure.
        auto* card = new Tfrmcard(Card);
        card->FormShow();
        card->show();
        // repaint() draws at once instead of queueing the work for the event loop, which never
        // runs here; without it the time would leave out the painting.
        card->repaint();
        // Read before the row count and the printing, which are not part of the goal.
        const qint64 ms = timer.elapsed();
        std::printf("asset card %d: %lld ms (%d lines), peak %.1f MB\n", run + 1, ms,
                    card->findChild<QTableWidget*>(QStringLiteral("tblHistory"))->rowCount(),
                    statusKb("VmHWM") / 1024.0);
        // Deleted only after the print, which still reads the table, and outside the timed
        // stretch.
        delete card;
    }
    const BareRead cardRead = bareRead(data.conn, cardStatements());
    std::printf("card rows, bare read: %lld ms (%lld rows)\n", cardRead.ms, cardRead.rows);

    for (int run = 0; run < 3; ++run) {
        timer.start();
        auto* query = new Tfrmtransquery;
        query->resize(1000, 600);
        query->show();
        query->repaint();
        // The grid is asked to paint by itself too, as the time is meant to end with the grid
        // drawn.
        query->grid()->repaint();
        const qint64 ms = timer.elapsed();
        std::printf("transfer query %d: %lld ms (%d rows), peak %.1f MB\n", run + 1, ms,
                    query->grid()->rowCount(), statusKb("VmHWM") / 1024.0);
        delete query;
    }
    // The name before :: is looked up among types and namespaces only, so this finds the type
    // Transfers and not the constant of that name above. The empty argument sets no filter, and
    // the resulting SQL serves both the bare read and the shell.
    const Transfers::Query all = Transfers::query({});
    const BareRead queryRead = bareRead(data.conn, {{all.sql, all.params}});
    std::printf("transfer rows, bare read: %lld ms (%lld rows)\n", queryRead.ms, queryRead.rows);

    QByteArray out;
    QStringList cardSql;
    QVariantList cardParams;
    for (const BareStatement& s : cardStatements()) {
        cardSql << s.sql;
        // Appended in the same order as the statements, so the nth question mark of the joined
        // script still meets the nth value.
        cardParams += s.params;
    }
    const QByteArray cardScript = shellScript(cardSql.join(QStringLiteral(";\n")), cardParams);
    for (int run = 0; run < 3; ++run) {
        // The script is built before runProcess is entered. The count printed below is of newlines
        // in the output, not of rows.
        qint64 ms = runProcess(QStringLiteral("sqlcipher"), {path}, shellScript(all.sql, all.params), &out);
        std::printf("sqlcipher shell, transfers %d: %lld ms (%d lines)\n", run + 1, ms, int(out.count('\n')));
        ms = runProcess(QStringLiteral("sqlcipher"), {path}, cardScript, &out);
        std::printf("sqlcipher shell, card rows %d: %lld ms (%d lines)\n", run + 1, ms, int(out.count('\n')));
    }
    return 0;
}
