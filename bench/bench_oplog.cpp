// Times the operation log. A lending (counter, asset, loan record in one transaction, committed to the disk)
// with its log entry against the same lending on a file without the log, in rounds that take turns; goal: the
// median of the rounds' ratios at most 1.15 (BENCH_NOSYNC=1: without waiting for the disk). Then a
// log of 1,000,000 entries: the log screen's query for one asset number (goal < 500 ms) and the chain check
// (goal < 5 s), its MB/s beside sha256sum's over the same bytes.
// Usage: bench_oplog [lendings] [entries] [rounds]   (default 100 a round, 1000000 and 21 rounds)
#include "benchdb.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/oplog.h"
#include "data/settings.h"
#include "data/transaction.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>

namespace {
// What the lending dialog writes, through datasets as it does: one file's asset, counter and loan records.
struct Lender {
    explicit Lender(Connection& c) : conn(c), counter(&c), asset(&c), record(&c)
    {
        conn.exec(QStringLiteral("insert into dictionary (ID, PID, listid, caption, buynumber, borrow) "
                                 "values (1, 0, 'PC-0001', '笔记本电脑', 100000, 0)"));
        counter.open(QStringLiteral("select * from endid"));
        asset.open(QStringLiteral("select * from dictionary where ID = 1"));
        record.open(QStringLiteral("select * from isborrow where 1 = 0"));
    }
    // Milliseconds of that many lendings.
    double lend(int count)
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            const Operation operation(QStringLiteral("资产借出"));
            Transaction unit(conn);
            counter.edit();
            const qint64 number = counter.integer(QStringLiteral("borrownum")) + 1;
            counter.setValue(QStringLiteral("borrownum"), number);
            counter.post();
            asset.edit();
            asset.setValue(QStringLiteral("borrow"), asset.integer(QStringLiteral("borrow")) + 1);
            asset.post();
            record.append();
            record.setValue(QStringLiteral("id"), number);
            record.setValue(QStringLiteral("aid"), QStringLiteral("PC-0001"));
            record.setValue(QStringLiteral("borcaption"), QStringLiteral("笔记本电脑"));
            record.setValue(QStringLiteral("borrowname"), QStringLiteral("张三"));
            record.setValue(QStringLiteral("borrowdate"), QStringLiteral("2027-01-03"));
            record.setValue(QStringLiteral("borrownumber"), 1);
            record.setValue(QStringLiteral("borrowstatus"), 1);
            record.setValue(QStringLiteral("eid"), 7);
            record.post();
            unit.commit();
        }
        return timer.nsecsElapsed() / 1e6;
    }
    Connection& conn;
    Dataset counter;
    Dataset asset;
    Dataset record;
};

// The value below which that fraction of the values lie (0: the least, 1: the greatest).
double quantile(QVector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.at(qRound(fraction * double(values.size() - 1)));
}

// A million entries as lendings leave them, chained, in one transaction.
void fillLog(Connection& conn, int entries)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-20);
    conn.exec(QStringLiteral("BEGIN"));
    QByteArray previous(64, '0');
    for (int i = 1; i <= entries; ++i) {
        const QString asset = QStringLiteral("PC-%1").arg(i % 20000, 6, 10, QChar(u'0'));
        const QString name = QStringLiteral("员工%1").arg(i % 500);
        OpLog::Entry e;
        e.seq = i;
        e.at = start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e.operatorName = QStringLiteral("admin");
        e.host = QStringLiteral("office-pc");
        e.operation = QStringLiteral("资产借出");
        e.summary = QStringLiteral("新增借用记录 %1；修改资产目录 %1；修改编号计数").arg(asset);
        const QString one = QStringLiteral("1");
        e.changes =
            OpLog::changesText({{QStringLiteral("endid"), one, QString(), QStringLiteral("修改"),
                                 QStringLiteral("borrownum"), QString::number(i - 1), QString::number(i)},
                                {QStringLiteral("dictionary"), QStringLiteral("12"), asset,
                                 QStringLiteral("修改"), QStringLiteral("borrow"), QStringLiteral("0"), one},
                                {QStringLiteral("isborrow"), QString::number(i), asset,
                                 QStringLiteral("新增"), QStringLiteral("aid"), QString(), asset},
                                {QStringLiteral("isborrow"), QString::number(i), asset,
                                 QStringLiteral("新增"), QStringLiteral("borrowname"), QString(), name}});
        e.hash = QString::fromLatin1(OpLog::entryHash(previous, e));
        previous = e.hash.toLatin1();
        conn.exec(
            QStringLiteral("INSERT INTO oplog (seq, at, operator, host, operation, summary, changes, hash) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {e.seq, e.at, e.operatorName, e.host, e.operation, e.summary, e.changes, e.hash});
    }
    // A log of its own: what an earlier run left in this machine's settings is another log's.
    conn.exec(QStringLiteral("UPDATE oplog_head SET logid = ?, seq = ?, hash = ?"),
              {QUuid::createUuid().toString(QUuid::Id128), entries, QString::fromLatin1(previous)});
    conn.exec(QStringLiteral("COMMIT"));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
    const int entries = argc > 2 ? QByteArray(argv[2]).toInt() : 1000000;
    const int rounds = argc > 3 ? QByteArray(argv[3]).toInt() : 21;

    // The file without the log: the layout before it, where nothing is captured. Both files are on the same
    // disk and take turns, round by round and each going first every other round, so that the disk's moods
    // (the machine is shared) fall on both alike; the median of the rounds' ratios counts.
    QTemporaryDir without;
    Connection plainConn;
    createDatabaseWithoutLog(without, plainConn);
    QTemporaryDir with;
    const QString logged = createEmptyDatabase(with);
    Connection loggedConn;
    loggedConn.open(logged, defaultDatabasePassword());
    const bool synced = !qEnvironmentVariableIsSet("BENCH_NOSYNC");
    if (!synced) {
        plainConn.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        loggedConn.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    {
        const QStorageInfo disk(with.path());
        const QString device = QFileInfo(QString::fromLocal8Bit(disk.device())).fileName();
        QFile rotational(QStringLiteral("/sys/block/%1/queue/rotational").arg(device));
        rotational.open(QIODevice::ReadOnly);
        std::printf("disk: %s (%s, %s, rotational flag %s) at %s; synchronous=%s\n",
                    disk.device().constData(), disk.fileSystemType().constData(),
                    qPrintable(QStringLiteral("%1 GB free").arg(disk.bytesAvailable() >> 30)),
                    rotational.isOpen() ? rotational.readAll().trimmed().constData() : "unknown",
                    qPrintable(with.path()), synced ? "FULL" : "OFF");
    }
    {
        Lender plainLender(plainConn);
        Lender loggedLender(loggedConn);
        // A first round each, not counted: the first lendings make the pages and statements the others use.
        plainLender.lend(count);
        loggedLender.lend(count);
        QVector<double> ratios;
        QVector<double> plainMs;
        QVector<double> loggedMs;
        for (int round = 0; round < rounds; ++round) {
            double ms[2];
            for (int turn = 0; turn < 2; ++turn) {
                const bool log = (turn == 0) == (round % 2 == 0);
                ms[log ? 1 : 0] = (log ? loggedLender : plainLender).lend(count);
            }
            plainMs << ms[0];
            loggedMs << ms[1];
            ratios << ms[1] / ms[0];
        }
        std::printf("entries: %lld without the log, %lld with it\n",
                    rowCount(plainConn, QStringLiteral("oplog")),
                    rowCount(loggedConn, QStringLiteral("oplog")));
        std::printf("%d rounds x %d lendings, in turns: a round %.1f ms without the log, %.1f ms with it "
                    "(medians)\n",
                    rounds, count, quantile(plainMs, 0.5), quantile(loggedMs, 0.5));
        std::printf("with/without per round: median %.3f, quartiles %.3f to %.3f, range %.3f to %.3f "
                    "(goal: median <= 1.15)\n",
                    quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75),
                    quantile(ratios, 0), quantile(ratios, 1));
    }

    QTemporaryDir big;
    const QString path = createEmptyDatabase(big);
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    QElapsedTimer timer;
    timer.start();
    fillLog(conn, entries);
    std::printf("%d entries written in %lld ms, file %lld MB\n", entries, timer.elapsed(),
                QFile(path).size() >> 20);

    // The keys of the entries written since the last search, as the first search after them indexes them.
    timer.start();
    OpLog::indexKeys(conn);
    std::printf("keys of %d entries indexed in %lld ms (once, by the first search after them)\n", entries,
                timer.elapsed());
    // Lendings since: the search indexes their keys first.
    {
        Lender later(conn);
        later.lend(100);
    }

    // The screen's query as it runs it: the default 30 days and an asset number, every row read.
    for (int run = 0; run < 3; ++run) {
        OpLog::Filter filter;
        filter.since = QDate::currentDate().addDays(-30);
        filter.until = QDate::currentDate();
        filter.text = QStringLiteral("pc-012345");
        timer.start();
        const OpLog::Query q = OpLog::listQuery(conn, filter);
        Dataset result(&conn);
        result.open(q.sql, q.params);
        const int rows = result.recordCount();
        std::printf("filter by asset number %d (keys of the entries since indexed first): %lld ms, %d "
                    "entries (goal < "
                    "500 ms)\n",
                    run + 1, timer.elapsed(), rows);
    }

    timer.start();
    const OpLog::Verdict v = OpLog::verify(conn);
    const qint64 checkMs = timer.elapsed();
    std::printf("chain check: %s %lld ms (goal < 5000 ms), %.1f MB hashed, %.0f MB/s\n",
                qPrintable(v.message()), checkMs, v.bytes / 1e6,
                v.bytes / 1e3 / double(qMax<qint64>(1, checkMs)));

    // sha256sum over the same bytes, written to a file first.
    const QString bytesFile = big.filePath(QStringLiteral("serialised"));
    {
        QFile out(bytesFile);
        out.open(QIODevice::WriteOnly);
        QByteArray previous(64, '0');
        OpLog::forEachEntry(conn, QDate(), QDate(), [&](const OpLog::Entry& e) {
            out.write(OpLog::serialise(previous, e));
            previous = e.hash.toLatin1();
        });
    }
    QProcess sum;
    timer.start();
    sum.start(QStringLiteral("sha256sum"), {bytesFile});
    sum.waitForFinished(-1);
    const qint64 sumMs = timer.elapsed();
    const qint64 size = QFile(bytesFile).size();
    std::printf("sha256sum over the same %.1f MB: %lld ms, %.0f MB/s\n", size / 1e6, sumMs,
                size / 1e3 / double(qMax<qint64>(1, sumMs)));
    return 0;
}
