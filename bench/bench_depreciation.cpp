// Times depreciation over 50,000 fixed assets (年限平均法, 双倍余额递减法, 年数总和法, 工作量法 and 不提折旧
// mixed, in use from dates over the last six years, 20 departments): booking each of twelve months, the
// list of the month after them, the 汇总表 over the twelve months by subclass and by department, the CSV
// of a month in the process and as a whole process, and the sqlcipher shell reading and summing the same rows
// (for the list: every fixed asset with its subclass, department, workload and row of the month before).
// The bookings are also timed on a file without the operation log.
// Goals: list < 300 ms, booking < 2 s, 12-month summary < 500 ms.
// Usage: bench_depreciation [path/to/brimvale]
#include "benchdb.h"

#include "data/connection.h"
#include "data/convert.h"
#include "data/dataset.h"
#include "data/depreciationbook.h"
#include "data/settings.h"
#include "data/transaction.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Depreciation;

namespace {
constexpr int Assets = 50000;
constexpr int Subclasses = 20;

void generate(Connection& conn)
{
    const QDate today = QDate::currentDate();
    Transaction unit(conn);
    conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    for (int s = 0; s < Subclasses; ++s)
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, caption, autoid) values (?, 1, ?, ?)"),
                  {s + 2, QStringLiteral("小类%1").arg(s), QStringLiteral("S%1").arg(s)});
    for (int b = 1; b <= 20; ++b)
        conn.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"),
                  {b, QStringLiteral("部门%1").arg(b)});
    for (int a = 0; a < Assets; ++a) {
        const int kind = a % 20; // 12 straight line, 3 double-declining, 3 sum of years, 1 workload, 1 none
        const int method = kind < 12 ? 0 : kind < 15 ? 1 : kind < 18 ? 2 : kind < 19 ? 3 : 4;
        const QDate bought = today.addDays(-(a * 37 % 2190) - 1);
        const qint64 cost = (1000 + a % 997 * 137) * qint64(10000) + a % 100 * 100;
        conn.exec(
            QStringLiteral(
                "insert into dictionary (PID, caption, listid, type, room, buydate, buynumber, buyprice, "
                "buymoney, dmethod, dlife, drate, dworkload, dworkunit) "
                "values (?, ?, ?, 0, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)"),
            {a % Subclasses + 2, QStringLiteral("资产%1").arg(a),
             QStringLiteral("S%1-%2").arg(a % Subclasses).arg(a), QStringLiteral("部门%1").arg(a % 20 + 1),
             dateToText(bought), cost, cost, method, QList<int>{36, 60, 96, 120}.at(a % 4),
             a % 3 == 0 ? 0 : 500, method == 3 ? QVariant(qint64(200000) * 10000) : QVariant(),
             method == 3 ? QStringLiteral("公里") : QString()});
    }
    unit.commit();
}

void enterWorkloads(Connection& conn, int month)
{
    Transaction unit(conn);
    conn.exec(
        QStringLiteral("insert or replace into deprworkload (month, asset, workload) "
                       "select ?, ID, 1500 * 10000 + ID % 1000 * 10000 from dictionary where dmethod = 3"),
        {monthKey(month)});
    unit.commit();
}

qint64 median(QVector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = createEmptyDatabase(dir);
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    generate(conn);
    const int thisMonth = monthOf(QDate::currentDate());
    const int first = thisMonth - 12;
    QElapsedTimer timer;

    // Twelve months booked one after the other, each with its workloads entered first (not timed). Each
    // month is booked on a second file too, of the layout before the operation log (nothing is captured
    // there), the two in turns so that the disk's moods fall on both alike.
    QTemporaryDir plainDir;
    Connection plain;
    createDatabaseWithoutLog(plainDir, plain);
    generate(plain);
    QVector<qint64> bookings;
    QVector<qint64> plainBookings;
    QVector<double> ratios;
    for (int m = first; m < thisMonth; ++m) {
        qint64 ms[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const bool logged = (turn == 0) == (m % 2 == 0);
            Connection& c = logged ? conn : plain;
            enterWorkloads(c, m);
            timer.start();
            const QString refused = book(c, m, QStringLiteral("bench"));
            ms[logged ? 0 : 1] = timer.elapsed();
            if (!refused.isEmpty()) {
                std::printf("booking %s refused: %s\n", qPrintable(monthText(m)), qPrintable(refused));
                return 1;
            }
        }
        bookings << ms[0];
        plainBookings << ms[1];
        ratios << double(ms[0]) / double(qMax<qint64>(1, ms[1]));
    }
    plain.close();
    std::printf("booking a month of %d assets: median %lld ms, first %lld ms (opening figures worked out), "
                "slowest %lld ms\n",
                Assets, median(bookings), bookings.first(),
                *std::max_element(bookings.begin(), bookings.end()));
    std::sort(ratios.begin(), ratios.end());
    std::printf("the same without the operation log: median %lld ms, first %lld ms, slowest %lld ms; "
                "with/without per month: median %.2f (%.2f to %.2f)\n",
                median(plainBookings), plainBookings.first(),
                *std::max_element(plainBookings.begin(), plainBookings.end()), ratios.at(ratios.size() / 2),
                ratios.first(), ratios.last());
    std::printf("rows booked: %lld\n", rowCount(conn, QStringLiteral("depreciation")));

    // The list of the month after them, as the run shows it (computed, then written for the grid).
    enterWorkloads(conn, thisMonth);
    for (int run = 0; run < 3; ++run) {
        timer.start();
        const QVector<Line> lines = monthLines(conn, thisMonth);
        const qint64 computed = timer.elapsed();
        fillRun(conn, thisMonth);
        Dataset rows(&conn);
        rows.open(QStringLiteral("select * from temp.deprrun"));
        std::printf("month list %d: %lld ms computed (%d lines), %lld ms with the grid's table and dataset\n",
                    run + 1, computed, int(lines.size()), timer.elapsed());
    }

    // The 汇总表 over the twelve months.
    for (const Grouping g : {Grouping::Subclass, Grouping::Department}) {
        for (int run = 0; run < 3; ++run) {
            timer.start();
            fillSummary(conn, first, thisMonth - 1, g);
            Dataset rows(&conn);
            rows.open(QStringLiteral("select * from temp.deprsummary"));
            std::printf("12-month summary by %s %d: %lld ms (%d rows)\n",
                        g == Grouping::Subclass ? "subclass" : "department", run + 1, timer.elapsed(),
                        rows.recordCount());
        }
    }

    // A month's CSV in this process.
    for (int run = 0; run < 3; ++run) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        timer.start();
        writeMonthCsv(conn, thisMonth - 1, &buffer);
        std::printf("month CSV in process %d: %lld ms (%lld bytes)\n", run + 1, timer.elapsed(),
                    qlonglong(buffer.size()));
    }
    conn.close();

    // The sqlcipher shell summing the same rows as the 汇总表 by subclass, and reading a month's rows.
    QByteArray out;
    const QByteArray sum =
        shellScript(QStringLiteral("select subclass, sum(amount) from depreciation where month "
                                   "between ? and ? group by subclass"),
                    {monthKey(first), monthKey(thisMonth - 1)});
    for (int run = 0; run < 3; ++run) {
        const qint64 ms = runProcess(QStringLiteral("sqlcipher"), {path}, sum, &out);
        std::printf("sqlcipher shell summing 12 months %d: %lld ms (%d lines)\n", run + 1, ms,
                    int(out.count('\n')));
    }
    const QByteArray month =
        shellScript(QStringLiteral("select * from depreciation where month = ?"), {monthKey(thisMonth - 1)});
    for (int run = 0; run < 3; ++run) {
        const qint64 ms = runProcess(QStringLiteral("sqlcipher"), {path}, month, &out);
        std::printf("sqlcipher shell reading a month %d: %lld ms (%d lines)\n", run + 1, ms,
                    int(out.count('\n')));
    }
    // What the month list is computed from, in 资产编号 order, and summed.
    const QString listFrom = QStringLiteral(
        "from dictionary d left join dictionary s on s.ID = d.PID left join bra u on u.branch = d.usebranch "
        "left join depreciation p on p.month = ? and p.asset = d.ID "
        "left join deprworkload w on w.asset = d.ID and w.month = ? where d.listid > '' and d.type = 0");
    const QVariantList listParams{monthKey(thisMonth - 1), monthKey(thisMonth)};
    const QByteArray listRows = shellScript(
        QStringLiteral(
            "select d.ID, d.listid, d.caption, coalesce(s.caption, ''), coalesce(u.name, d.room, ''), "
            "d.buymoney, coalesce(d.dstart, d.buydate), d.dmethod, d.dlife, d.drate, d.dopening, "
            "d.dworkload, w.workload, p.accumulated, p.used, p.anchor, p.anchorsum, p.anchorwork, "
            "p.terms ") +
            listFrom + QStringLiteral(" order by d.listid"),
        listParams);
    const QByteArray listSum = shellScript(
        QStringLiteral("select count(*), sum(d.buymoney), sum(p.accumulated), sum(w.workload) ") + listFrom,
        listParams);
    for (const auto& [what, script] : {std::pair{"reading", listRows}, std::pair{"summing", listSum}}) {
        for (int run = 0; run < 3; ++run) {
            const qint64 ms = runProcess(QStringLiteral("sqlcipher"), {path}, script, &out);
            std::printf("sqlcipher shell %s the month list's rows %d: %lld ms (%d lines)\n", what, run + 1,
                        ms, int(out.count('\n')));
        }
    }
    if (argc > 1) {
        const QString program = QString::fromLocal8Bit(argv[1]);
        for (int run = 0; run < 3; ++run) {
            const qint64 ms = runProcess(program,
                                         {QStringLiteral("--database"), path,
                                          QStringLiteral("--depreciation"), monthText(thisMonth - 1)},
                                         {}, &out);
            std::printf("brimvale --depreciation %d: %lld ms (%d lines)\n", run + 1, ms,
                        int(out.count('\n')));
        }
    }
    return 0;
}
