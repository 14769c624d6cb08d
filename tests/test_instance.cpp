// Kills -9 at random moments while a second process posts, then checks the file and every reported post.
#include "fixture.h"

#include "data/errors.h"
#include "data/settings.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <csignal>
#include <cstdio>
#include <unistd.h>

// Checks that the database file survives a process killed in the middle of a write. The test
// starts its own executable again with --writer, and that child logs each change to stdout before
// it posts and confirms it afterwards. The parent replays the log over the set of entries it
// expects, reopens the file and accepts either that set or the set with the one unconfirmed change
// applied. One file goes through all the runs, so the expected set follows what each run really
// left.
class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesEveryReportedPost();
};

namespace {
// What the file holds, one entry per row that a writer changes: "isbuy|DID|memo hash",
// "pic|caption|picture hash" and "endid|borrownum".
using State = QSet<QString>;

// Cuts a memo or picture of any length to 32 hex digits, which keeps a log line short and free of
// tabs and line breaks that would upset the parsing.
QString hashOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Must give exactly the string that runWriter logs for an append, down to hashing the memo as
// UTF-8; otherwise a stored row would count as missing.
QString buyEntry(const Dataset& d)
{
    return QStringLiteral("isbuy|%1|%2")
        .arg(d.text(QStringLiteral("DID")), hashOf(d.text(QStringLiteral("memo")).toUtf8()));
}

QString picEntry(const Dataset& d)
{
    return QStringLiteral("pic|%1|%2")
        .arg(d.text(QStringLiteral("caption")), hashOf(d.blob(QStringLiteral("pic"))));
}

// The result is a set, so two rows with equal entries would count once; the writer's names carry
// seed and step to stay distinct.
State readState(Connection* conn)
{
    State state;
    Dataset d(conn);
    for (d.open(QStringLiteral("select * from isbuy")); !d.eof(); d.next())
        state.insert(buyEntry(d));
    for (d.open(QStringLiteral("select * from dictionary")); !d.eof(); d.next())
        state.insert(picEntry(d));
    d.open(QStringLiteral("select * from endid"));
    state.insert(QStringLiteral("endid|%1").arg(d.integer(QStringLiteral("borrownum"))));
    return state;
}

QByteArray pictureBytes(QRandomGenerator& rng)
{
    QByteArray bytes(int(rng.bounded(1000, 120000)), Qt::Uninitialized);
    for (char& c : bytes)
        c = char(rng.generate());
    return bytes;
}

// The flush matters: output to a pipe is buffered, and SIGKILL would lose a D still sitting in the
// buffer, though its post was done.
void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Child mode: appends, counter updates, picture writes and deletes, one post at a time, until killed.
// Before each post it tells the entries the post removes and adds ("B\t-entry\t+entry"), after it "D".
int runWriter(const QString& path, quint32 seed)
{
    Tdm data;
    data.open(path, defaultDatabasePassword());
    QRandomGenerator rng(seed);
    Dataset buys(&data.conn);
    buys.open(QStringLiteral("select * from isbuy"));
    Dataset assets(&data.conn);
    assets.open(QStringLiteral("select * from dictionary"));
    Dataset* counter = data.endid;
    counter->open(QStringLiteral("select * from endid"));
    // Sent once the datasets are open, because the parent starts its random delay here and
    // start-up must not eat into it.
    say(QStringLiteral("ready"));
    const auto begin = [](const QStringList& removed, const QStringList& added) {
        QStringList line{QStringLiteral("B")};
        for (const QString& e : removed)
            line << u'-' + e;
        for (const QString& e : added)
            line << u'+' + e;
        say(line.join(u'\t'));
    };
    for (int i = 0;; ++i) {
        // Seeds differ from run to run, so seed 7 at step 12 gives R7-12 and no other run can
        // repeat it.
        const QString name = QStringLiteral("R%1-%2").arg(seed).arg(i);
        switch (rng.bounded(4)) {
        case 0: { // append
            const QString memo = QString(int(rng.bounded(1, 2000)), QChar(u'备' + int(rng.bounded(50))));
            begin({}, {QStringLiteral("isbuy|%1|%2").arg(name, hashOf(memo.toUtf8()))});
            buys.append();
            buys.setValue(QStringLiteral("DID"), name);
            buys.setValue(QStringLiteral("memo"), memo);
            buys.post();
            break;
        }
        case 1: { // counter update
            const qint64 n = counter->integer(QStringLiteral("borrownum"));
            // With n at 5 the line reads B, -endid|5, +endid|6, parted by tabs.
            begin({QStringLiteral("endid|%1").arg(n)}, {QStringLiteral("endid|%1").arg(n + 1)});
            counter->edit();
            counter->setValue(QStringLiteral("borrownum"), n + 1);
            counter->post();
            break;
        }
        case 2: { // picture written into a new row or over an old one
            const QByteArray bytes = pictureBytes(rng);
            if (assets.recordCount() < 8 || rng.bounded(2) == 0) {
                begin({}, {QStringLiteral("pic|%1|%2").arg(name, hashOf(bytes))});
                assets.append();
                assets.setValue(QStringLiteral("caption"), name);
            } else {
                // The row must be current before picEntry reads it: its old hash is what this post
                // removes, while the caption stays.
                assets.setRecNo(int(rng.bounded(assets.recordCount())));
                begin(
                    {picEntry(assets)},
                    {QStringLiteral("pic|%1|%2").arg(assets.text(QStringLiteral("caption")), hashOf(bytes))});
                assets.edit();
            }
            assets.setValue(QStringLiteral("pic"), bytes);
            assets.post();
            break;
        }
        default: { // delete a purchase row, or a picture row once there are many
            Dataset& from = assets.recordCount() > 12 && rng.bounded(2) == 0 ? assets : buys;
            // Goes straight to the next step of the for loop and so skips the D as well, since no
            // B was sent.
            if (from.isEmpty())
                continue;
            from.setRecNo(int(rng.bounded(from.recordCount())));
            begin({&from == &assets ? picEntry(assets) : buyEntry(buys)}, {});
            from.remove();
        }
        }
        say(QStringLiteral("D"));
    }
}

} // namespace

void TestInstance::killedWriterLeavesEveryReportedPost()
{
    TestDatabase db;
    const QString path = db.path();
    State expected = readState(&db.dm->conn);
    // The parent lets go of the database before the first child opens it; the pointer is cleared
    // so that it does not dangle.
    delete db.dm;
    db.dm = nullptr;
    const quint32 base = QRandomGenerator::global()->generate();
    const int runs = 40;
    int hot = 0;
    int posts = 0;
    for (int run = 0; run < runs; ++run) {
        const quint32 seed = base + quint32(run);
        const QString where = QStringLiteral("run %1, seed %2").arg(run).arg(seed);
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--writer"), path, QString::number(seed)});
        QVERIFY2(writer.waitForStarted(), qPrintable(where));
        QByteArray output;
        // Stops early if the child dies, so a failed start shows its error output at the next
        // check and does not use up the 20 seconds.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         output += writer.readAllStandardOutput();
                         return output.startsWith("ready\n") || writer.state() != QProcess::Running;
                     },
                     20000),
                 qPrintable(where));
        QVERIFY2(writer.state() == QProcess::Running,
                 qPrintable(where + u' ' + writer.readAllStandardError()));
        // A random moment within the writing: a few posts in, or many.
        QElapsedTimer clock;
        clock.start();
        const int delay = int(QRandomGenerator::global()->bounded(1, 150));
        // Waiting this way also drains the pipe, which could otherwise fill up and block the
        // writer.
        while (clock.elapsed() < delay)
            writer.waitForReadyRead(1);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY2(writer.waitForFinished(10000), qPrintable(where));
        // Picks up lines sent just before the kill; without them finished posts would look
        // unexpected.
        output += writer.readAllStandardOutput();

        // Every post reported done is applied; the one in flight may or may not have been written.
        QStringList removed;
        QStringList added;
        bool inFlight = false;
        for (const QByteArray& raw : output.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(u'B')) {
                const QStringList parts = line.split(u'\t');
                removed.clear();
                added.clear();
                for (const QString& p : parts.mid(1))
                    (p.startsWith(u'-') ? removed : added) << p.mid(1);
                inFlight = true;
            } else if (line == u"D") {
                for (const QString& e : removed)
                    expected.remove(e);
                for (const QString& e : added)
                    expected.insert(e);
                inFlight = false;
                ++posts;
            }
        }
        // If the last line was D, the lists still hold that finished change, and applying it twice
        // alters nothing, so both sets are equal.
        State withInFlight = expected;
        for (const QString& e : removed)
            withInFlight.remove(e);
        for (const QString& e : added)
            withInFlight.insert(e);

        // Has to be looked at before the file is opened, since recovery takes the journal away.
        if (hotJournal(path))
            ++hot;
        // Opening plays the journal back.
        State actual;
        QString integrity;
        try {
            Tdm data;
            data.open(path, defaultDatabasePassword());
            Dataset check(&data.conn);
            check.open(QStringLiteral("pragma integrity_check"));
            integrity = check.textAt(0, 0);
            actual = readState(&data.conn);
        } catch (const AppError& e) {
            QFAIL(qPrintable(where + QStringLiteral(": ") + e.message()));
        }
        QVERIFY2(!hotJournal(path), qPrintable(where));
        QVERIFY2(integrity == QStringLiteral("ok"), qPrintable(where + u' ' + integrity));
        if (actual != expected) {
            QVERIFY2(inFlight && actual == withInFlight,
                     qPrintable(QStringLiteral("%1: missing %2, unexpected %3")
                                    .arg(where, QStringList((expected - actual).values()).join(u' '),
                                         QStringList((actual - expected).values()).join(u' '))));
            // The change in flight did reach the file, for example a counter at 6 where 5 was
            // confirmed, so the next run starts from there.
            expected = actual;
        }
    }
    qInfo("%d posts reported in %d runs, %d of which left a hot journal", posts, runs, hot);
    // The runs must have really interrupted writes, not only landed between them.
    QVERIFY2(hot > 0, "no run left a journal to recover");
    QVERIFY(posts > runs);
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    // Four arguments are the program, --writer, the path and the seed; the child returns from here
    // without running tests, so it starts no children of its own.
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toUInt());
    }
    QApplication app(argc, argv);
    return execTests<TestInstance>(argc, argv);
}

#include "test_instance.moc"
