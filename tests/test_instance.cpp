// A kill -9 while posting, with the writer as a second process.
#include "fixture.h"

#include "data/settings.h"

#include <QProcess>
#include <csignal>
#include <unistd.h>

class TestInstance : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesEveryPostedRow();
};

namespace {
// Child mode: append rows one post at a time and report each, until killed.
int runWriter(const QString& path)
{
    Tdm data;
    data.open(path, defaultDatabasePassword());
    Dataset rows(&data.conn);
    rows.open(QStringLiteral("select * from isbuy"));
    for (int i = 1;; ++i) {
        rows.append();
        rows.setValue(QStringLiteral("DID"), QStringLiteral("PC-%1").arg(i));
        rows.setValue(QStringLiteral("memo"), QString(500, u'备'));
        rows.post();
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}
} // namespace

void TestInstance::killedWriterLeavesEveryPostedRow()
{
    TestDatabase db;
    const QString path = db.path();
    delete db.dm;
    db.dm = nullptr;
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), path});
    QVERIFY(writer.waitForStarted());
    int reported = 0;
    QByteArray pending;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            pending += writer.readAllStandardOutput();
            const QList<QByteArray> lines = pending.split('\n');
            for (int i = 0; i + 1 < lines.size(); ++i)
                reported = lines[i].toInt();
            pending = lines.last();
            return reported >= 200;
        }(),
        30000);
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished(10000));
    pending += writer.readAllStandardOutput();
    for (const QByteArray& line : pending.split('\n'))
        if (line.toInt() > reported)
            reported = line.toInt();

    db.dm = new Tdm;
    db.dm->open(path, defaultDatabasePassword());
    QVERIFY(db.scalar(QStringLiteral("pragma integrity_check")).toString() == QStringLiteral("ok"));
    const int stored = db.count(QStringLiteral("isbuy"));
    // Every reported post is there; at most the one in flight may be there too.
    QVERIFY2(stored >= reported && stored <= reported + 1,
             qPrintable(QStringLiteral("%1 stored, %2 reported").arg(stored).arg(reported)));
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestInstance tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_instance.moc"
