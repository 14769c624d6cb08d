// Times the operation log. A lending (counter, asset, loan record in one transaction, committed to the disk)
// with its log entry against the same lending on a file without the log; goal: at most 1.15 times. Then a
// log of 1,000,000 entries: the log screen's query for one asset number (goal < 500 ms) and the chain check
// (goal < 5 s), its MB/s beside sha256sum's over the same bytes.
// Usage: bench_oplog [lendings] [entries]   (default 100 a round and 1000000)
#include "benchdb.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/oplog.h"
#include "data/schemaversion.h"
#include "data/settings.h"
#include "data/transaction.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
    qint64 lend(int count)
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
        return timer.elapsed();
    }
    Connection& conn;
    Dataset counter;
    Dataset asset;
    Dataset record;
};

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

    // The file without the log: the layout before it, where nothing is captured. The two files take turns,
    // batch by batch, so that the disk's moods fall on both alike; the median of the rounds' ratios counts.
    QTemporaryDir without;
    const QString plain = createEmptyDatabase(without);
    Connection plainConn;
    plainConn.open(plain, defaultDatabasePassword());
    plainConn.exec(QStringLiteral("PRAGMA user_version = %1").arg(latestSchemaVersion() - 1));
    plainConn.close();
    plainConn.open(plain, defaultDatabasePassword());
    QTemporaryDir with;
    const QString logged = createEmptyDatabase(with);
    Connection loggedConn;
    loggedConn.open(logged, defaultDatabasePassword());
    if (qEnvironmentVariableIsSet("BENCH_NOSYNC")) {
        plainConn.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        loggedConn.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    {
        Lender plainLender(plainConn);
        Lender loggedLender(loggedConn);
        QVector<double> ratios;
        qint64 plainMs = 0;
        qint64 loggedMs = 0;
        for (int round = 0; round < 9; ++round) {
            const qint64 p = plainLender.lend(count);
            const qint64 l = loggedLender.lend(count);
            plainMs += p;
            loggedMs += l;
            ratios << double(l) / double(qMax<qint64>(1, p));
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("entries: %lld without the log, %lld with it\n",
                    rowCount(plainConn, QStringLiteral("oplog")),
                    rowCount(loggedConn, QStringLiteral("oplog")));
        std::printf(
            "9 x %d lendings: %lld ms without the log, %lld ms with it; median ratio %.3f (goal <= 1.15)\n",
            count, plainMs, loggedMs, ratios.at(ratios.size() / 2));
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
