// The single-instance guard, with a second copy of the program as a real process.
#include "fixture.h"

#include "data/connection.h"
#include "data/settings.h"
#include "shell/instanceguard.h"
#include "shell/startup.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QProcess>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void secondCopyRefusedWhateverItsTemporaryFolder();
    void plantedLockLinkNeverFollowed();
    void guardThatCannotBeSetUpRefusesToStart();
    void nameComesFromTheEnvironment();
    void refusedWorkingFileEndsTheStart_data();
    void refusedWorkingFileEndsTheStart();
};

namespace {
// Whether some process holds the guard of that name, tested without keeping it.
bool guardTaken(const QString& name)
{
    const QByteArray key = name.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, key.constData(), size_t(key.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken = ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                              socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(key.size()))) != 0 &&
                       errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

// Sets BRIMVALE_INSTANCE for one test, a name of this process's own.
class InstanceName {
public:
    explicit InstanceName(const QString& suffix)
        : m_old(qgetenv("BRIMVALE_INSTANCE")), m_name(QString::fromUtf8(m_old) + u'-' + suffix)
    {
        qputenv("BRIMVALE_INSTANCE", m_name.toUtf8());
    }
    ~InstanceName() { qputenv("BRIMVALE_INSTANCE", m_old); }
    QString name() const { return m_name; }

private:
    QByteArray m_old;
    QString m_name;
};

// Whether a main window exists.
bool anyMainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const QWidget* w) { return w->objectName() == QLatin1String("frmmain"); });
}
} // namespace

void TestGuard::secondCopyRefusedWhateverItsTemporaryFolder()
{
    InstanceName instance(QStringLiteral("second"));
    QVERIFY(!guardTaken(instance.name()));
    QProcess first;
    first.setProgram(QStringLiteral(BRIMVALE_APP));
    first.start();
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(guardTaken(instance.name()), 20000);

    // Another temporary folder (another account, another session) does not make a second guard.
    QTemporaryDir otherTmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", otherTmp.path().toLocal8Bit());
    MessageScript script;
    script.expect(QStringLiteral("程序已经在运行！"), QStringLiteral("信息提示"), Messages::Warning);
    // Refused before the database is opened or a window made: there is no database file here at all.
    const int status = runProgram(*qApp);
    qputenv("TMPDIR", oldTmp);
    VERIFY_SCRIPT(script);
    QCOMPARE(status, 0);
    QVERIFY(!dm);
    QVERIFY(!anyMainWindow());
    QCOMPARE(first.state(), QProcess::Running);

    // A killed copy does not leave the guard taken.
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(!guardTaken(instance.name()));
    QCOMPARE(InstanceGuard::acquire(instance.name()), InstanceGuard::Result::Acquired);
    QVERIFY(guardTaken(instance.name()));
}

void TestGuard::plantedLockLinkNeverFollowed()
{
    InstanceName instance(QStringLiteral("link"));
    // A link planted where a lock file could be expected, pointing at a file of this account.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("private"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    const QString tmp = QDir::tempPath();
    for (const QString& name : {instance.name(), QStringLiteral("Brimvale")})
        QVERIFY(QFile::link(target, QDir(tmp).filePath(name + QStringLiteral(".lock"))));
    const QStringList before = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QVERIFY(!refusedStart());
    QVERIFY(guardTaken(instance.name()));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
}

void TestGuard::guardThatCannotBeSetUpRefusesToStart()
{
    // A name too long for the kernel's socket address: no guard can be made under it.
    InstanceName instance(QString(300, u'x'));
    QVector<Messages::Message> seen;
    Messages::setResponder([&](const Messages::Message& m) {
        seen.append(m);
        return Messages::AnswerOk;
    });
    const int status = runProgram(*qApp);
    Messages::setResponder(nullptr);
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].text.startsWith(QStringLiteral("无法建立单实例保护：")), qPrintable(seen[0].text));
    QVERIFY(seen[0].text.endsWith(QStringLiteral("程序不能启动！")));
    QCOMPARE(seen[0].title, QStringLiteral("信息提示"));
    QCOMPARE(status, 1);
    QVERIFY(!dm);
    QVERIFY(!anyMainWindow());
}

void TestGuard::nameComesFromTheEnvironment()
{
    const QByteArray old = qgetenv("BRIMVALE_INSTANCE");
    qunsetenv("BRIMVALE_INSTANCE");
    QCOMPARE(InstanceGuard::guardName(), QStringLiteral("Brimvale"));
    qputenv("BRIMVALE_INSTANCE", "");
    QCOMPARE(InstanceGuard::guardName(), QStringLiteral("Brimvale"));
    qputenv("BRIMVALE_INSTANCE", old);
    QCOMPARE(InstanceGuard::guardName(), QString::fromUtf8(old));
    // The test programs run under a guard of their own, never the installed program's.
    QVERIFY(InstanceGuard::guardName().contains(QString::number(QCoreApplication::applicationPid())));
}

void TestGuard::refusedWorkingFileEndsTheStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("newer") << "newer"
                           << QStringLiteral("数据库文件由较新版本的程序建立，请使用新版本程序打开。");
    QTest::newRow("foreign") << "foreign" << QStringLiteral("不是 Brimvale 的数据库文件");
}

void TestGuard::refusedWorkingFileEndsTheStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    InstanceName instance(QStringLiteral("refused-") + kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    if (kind == u"newer") {
        QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        conn.exec(QStringLiteral("PRAGMA user_version = 999"));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("SQLite format 3", 16) + QByteArray(1008, '\0'));
    }
    const QByteArray before = fileBytes(path);
    setDatabaseFile(path);
    QVector<Messages::Message> seen;
    Messages::setResponder([&](const Messages::Message& m) {
        seen.append(m);
        return Messages::AnswerOk;
    });
    // A dialog after the refusal (the login on a closed connection) would take this action and be closed.
    inDialog([](QDialog* d) { d->reject(); });
    const int status = runProgram(*qApp);
    Messages::setResponder(nullptr);
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].text.contains(said), qPrintable(seen[0].text));
    QCOMPARE(status, 1);
    QCOMPARE(discardModalActions(), 1);
    QVERIFY(!anyMainWindow());
    QCOMPARE(fileBytes(path), before);
}

BRIMVALE_TEST_MAIN(TestGuard)

#include "test_guard.moc"
