// Several desks on one database at once: each desk a process of its own (tests/deskdriver.cpp) running the
// program's data layer. No number is handed out twice, no stock goes below zero or above what is there,
// every counter equals its rows and every loan is whole or absent.

#include "data/oplog.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "fixture.h"

#include <QDateTime>
#include <QProcess>
#include <QSet>

namespace {

struct Desk {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines;
};

// Starts the desks together (each waits for the same moment) and waits for all; every one must end well.
QVector<QStringList> runDesks(const TestDatabase& db, const QVector<QStringList>& modes)
{
    // The database as a desk opens it: the file, or the server's address (its password in place of the key).
    const Connection& conn = db.dm->conn;
    const QString database = conn.isServer() ? serverUri(conn.server()) : db.path();
    const QByteArray secret = (conn.isServer() ? testServer().password : defaultDatabasePassword()).toUtf8();
    std::vector<Desk> desks(modes.size());
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500;
    for (int i = 0; i < modes.size(); ++i) {
        QProcess& p = *desks[i].process;
        const QStringList mode = modes.at(i);
        p.start(QStringLiteral(BRIMVALE_DESK_DRIVER),
                QStringList{database, mode.value(0), QString::number(start)} + mode.mid(1));
        // Handed over now: a QProcess writes only while it is waited for.
        if (!p.waitForStarted() || p.write(secret + '\n') < 0 || !p.waitForBytesWritten())
            qFatal("a desk did not start");
        p.closeWriteChannel();
    }
    QVector<QStringList> outputs;
    for (Desk& desk : desks) {
        QProcess& p = *desk.process;
        if (!p.waitForFinished(170000))
            qFatal("a desk did not finish");
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qFatal("a desk failed: %s", qPrintable(errors));
        outputs.append(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts));
    }
    return outputs;
}

// The numbers after the word, from every desk's lines.
QVector<qint64> numbersOf(const QVector<QStringList>& outputs, const QString& word)
{
    QVector<qint64> numbers;
    for (const QStringList& lines : outputs)
        for (const QString& line : lines)
            if (line.section(u' ', 0, 0) == word)
                numbers.append(line.section(u' ', 1).toLongLong());
    return numbers;
}

bool allDifferent(const QVector<qint64>& numbers)
{
    return QSet<qint64>(numbers.cbegin(), numbers.cend()).size() == numbers.size();
}

QStringList rows(TestDatabase& db, const QString& sql)
{
    QStringList found;
    Dataset q(&db.dm->conn);
    q.open(sql);
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.columnCount(); ++c)
            cells << q.textAt(r, c);
        found << cells.join(u'|');
    }
    return found;
}

// A class and a subclass (ID 2, prefix "PC"), and employees 1 to 5.
void catalogue(TestDatabase& db)
{
    db.exec(QStringLiteral("insert into dictionary (ID, PID, caption) values (1, 0, '办公设备')"));
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 0)"));
    for (int id = 1; id <= 5; ++id)
        db.exec(QStringLiteral("insert into employee (id, name, status, branch) values (?, ?, 1, 1)"),
                {id, QStringLiteral("员工%1").arg(id)});
}

void asset(TestDatabase& db, int id, int type, int bought, int scrapped = 0, int out = 0)
{
    db.exec(
        QStringLiteral(
            "insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, borrow) "
            "values (?, 2, ?, ?, ?, ?, ?, ?)"),
        {id, QStringLiteral("资产%1").arg(id), QStringLiteral("PC-%1").arg(id), type, bought, scrapped, out});
}

} // namespace

class TestDesks : public QObject {
    Q_OBJECT
private slots:
    void lastUnitGoesToOneDesk();
    void numbersAreTakenOnceAndRollbacksTakeNone();
    void randomMovementsKeepEveryCount();
};

void TestDesks::lastUnitGoesToOneDesk()
{
    TestDatabase db;
    catalogue(db);
    asset(db, 3, 0, 3, 1, 1); // one unit left on site
    const QVector<QStringList> outputs = runDesks(db, QVector<QStringList>(6, {QStringLiteral("last"), "3"}));
    QStringList all;
    for (const QStringList& lines : outputs)
        all << lines;
    all.sort();
    QCOMPARE(all, QStringList({"lent 1", "refused 0", "refused 0", "refused 0", "refused 0", "refused 0"}));
    QCOMPARE(rows(db, "select borrow from dictionary where ID = 3"), QStringList{"2"});
    QCOMPARE(rows(db, "select id, aid, borrownumber, borrowstatus from isborrow"), QStringList{"1|PC-3|1|1"});
    QCOMPARE(rows(db, "select borrownum from endid"), QStringList{"1"});
}

void TestDesks::numbersAreTakenOnceAndRollbacksTakeNone()
{
    TestDatabase db;
    catalogue(db);
    db.exec(QStringLiteral("update endid set branch = 2, employee = 5"));
    // 4 desks × 12 rounds, every third one rolled back: 32 of each number committed.
    const QVector<QStringList> outputs =
        runDesks(db, QVector<QStringList>(4, {QStringLiteral("numbers"), "0", "12"}));
    const struct {
        const char* word;
        qint64 first;
        const char* taken;
        const char* counter;
        qint64 counterAfter;
    } kinds[] = {
        {"department", 2, "select branch from bra order by branch", "select branch from endid", 2 + 32},
        {"employee", 6, "select id from employee where id > 5 order by id", "select employee from endid",
         5 + 32},
        {"serial", 1, nullptr, "select lastid from dictionary where ID = 2", 32},
    };
    for (const auto& k : kinds) {
        QVector<qint64> numbers = numbersOf(outputs, QLatin1String(k.word));
        std::sort(numbers.begin(), numbers.end());
        QVector<qint64> expected;
        for (qint64 n = k.first; n < k.first + 32; ++n)
            expected << n;
        // No number twice and none lost to a rolled-back round: the committed ones run without a gap.
        QCOMPARE(numbers, expected);
        if (k.taken) {
            QStringList stored;
            for (qint64 n : expected)
                stored << QString::number(n);
            QCOMPARE(rows(db, QLatin1String(k.taken)), stored);
        }
        QCOMPARE(rows(db, QLatin1String(k.counter)), QStringList{QString::number(k.counterAfter)});
    }
}

void TestDesks::randomMovementsKeepEveryCount()
{
    TestDatabase db;
    catalogue(db);
    // 20 assets: 10 fixed ones of 1 to 4 units (some scrapped), 10 consumables of 3 to 12.
    for (int i = 0; i < 20; ++i)
        asset(db, 10 + i, i % 2, i % 2 ? 3 + i / 2 : 1 + i % 4, i % 4 == 2 ? 1 : 0);
    const int desks = 8;
    const int each = 500;
    QVector<QStringList> modes;
    for (int d = 0; d < desks; ++d)
        modes.append({QStringLiteral("mixed"), QString::number(1000 + d), QString::number(each)});
    const QVector<QStringList> outputs = runDesks(db, modes);

    // No loan number twice, and the counter equal to the loans written: none lost to a refusal.
    const QVector<qint64> lent = numbersOf(outputs, QStringLiteral("lent"));
    QVERIFY(allDifferent(lent));
    QVERIFY2(lent.size() > desks * each / 8, qPrintable(QString::number(lent.size())));
    QCOMPARE(rows(db, "select count(*), count(distinct id), coalesce(max(id), 0), min(id) from isborrow"),
             QStringList{QStringLiteral("%1|%1|%1|1").arg(lent.size())});
    QCOMPARE(rows(db, "select borrownum from endid"), QStringList{QString::number(lent.size())});
    // No loan returned twice.
    QVERIFY(allDifferent(numbersOf(outputs, QStringLiteral("returned"))));
    QCOMPARE(qint64(numbersOf(outputs, QStringLiteral("returned")).size()),
             db.scalar("select count(*) from isborrow where borrowstatus = 0").toLongLong());
    // Every asset's out-count is the sum of its loans and requisitions still out, and its stock between 0
    // and what was bought less scrapped.
    QCOMPARE(rows(db, "select d.listid, d.borrow, coalesce(sum(b.borrownumber), 0) from dictionary d "
                      "left join isborrow b on b.aid = d.listid and b.borrowstatus in (1, 2) "
                      "where d.listid > '' group by d.ID, d.listid, d.borrow "
                      "having d.borrow <> coalesce(sum(b.borrownumber), 0) "
                      "or d.buynumber - d.badnumber - d.borrow not between 0 and d.buynumber - d.badnumber"),
             QStringList());
    // Every loan whole: its asset, quantity, borrower and kind.
    QCOMPARE(rows(db, "select id from isborrow b where borrownumber < 1 or borrowstatus not in (0, 1, 2) "
                      "or (borrowstatus = 2) <> (select type = 1 from dictionary d where d.listid = b.aid) "
                      "or eid not between 1 and 5 or borrowname <> '员工' || eid"),
             QStringList());
    // Each movement logged once, in one unbroken chain (where the connection keeps the log).
    if (!db.dm->conn.logCapture())
        return;
    const OpLog::Verdict verdict = OpLog::verify(db.dm->conn);
    QVERIFY2(verdict.intact, qPrintable(verdict.message()));
    QCOMPARE(db.scalar("select count(*) from oplog where operation in ('资产借出', '资产领用')").toLongLong(),
             qint64(lent.size()));
}

BRIMVALE_TEST_MAIN(TestDesks)
#include "test_desks.moc"
