// The database key in a real Secret Service: a session bus and a keyring daemon of the test's own.
#include "fixture.h"

#include "data/connection.h"
#include "data/keystore.h"
#include "data/rekey.h"
#include "data/settings.h"
#include "shell/startup.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <csignal>

class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void changeKeepsTheKeyInTheKeyringOnly();
    void keyringThatDoesNotAnswerFallsBackToTheQuestion();
    void commandLineKeepsTheKeyInTheKeyring();

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
};

namespace {
const QString NewKey = QStringLiteral("keyring-key-2026");
const QByteArray UnlockPassword = "unlock-the-test-keyring";

// Whether any file under folder holds the bytes.
bool anyFileHolds(const QString& folder, const QByteArray& bytes)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
            return true;
    }
    return false;
}
} // namespace

void TestKeyring::initTestCase()
{
    // A bus of our own: the tests never see the user's keyring.
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
        QSKIP("no D-Bus session bus can be started here (dbus-daemon): the keyring tests are skipped");
    const QByteArray address = m_bus.readLine().trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), m_home.path());
    m_keyring.setProcessEnvironment(env);
    m_keyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (!m_keyring.waitForStarted(5000))
        QSKIP("gnome-keyring-daemon cannot be started here: the keyring tests are skipped");
    m_keyring.write(UnlockPassword);
    m_keyring.closeWriteChannel();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // Asked before the daemon has its name, the bus would start a keyring of its own (and ours would quit).
    QTRY_VERIFY_WITH_TIMEOUT(
        QProcess::execute(QStringLiteral("dbus-send"),
                          {QStringLiteral("--bus=") + QString::fromLatin1(address),
                           QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                           QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus.GetNameOwner"),
                           QStringLiteral("string:org.freedesktop.secrets")}) == 0 ||
            m_keyring.state() != QProcess::Running,
        10000);
    // The daemon takes its name on the bus a moment after it starts.
    QTemporaryDir probe;
    const QString probePath = probe.filePath(QStringLiteral("probe.DLL"));
    bool answers = false;
    for (int i = 0; i < 50 && !answers && m_keyring.state() == QProcess::Running; ++i) {
        KeyStore::setKeyringTimeout(2000);
        answers = KeyStore::store(probePath, QStringLiteral("probe"), false) == KeyStore::Place::Keyring;
        if (!answers)
            QTest::qWait(100);
    }
    if (!answers)
        QSKIP(qPrintable(
            QStringLiteral("the test's gnome-keyring does not answer (%1): the keyring tests are skipped")
                .arg(QString::fromLocal8Bit(m_keyring.readAllStandardError()).trimmed())));
}

void TestKeyring::cleanupTestCase()
{
    // The engine of the bus connection ends the process when its bus goes away.
    std::signal(SIGTERM, SIG_IGN);
    for (QProcess* p : {&m_keyring, &m_bus}) {
        if (p->state() == QProcess::Running) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

void TestKeyring::changeKeepsTheKeyInTheKeyringOnly()
{
    TestDatabase db;
    QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    const QString configFolder = QFileInfo(settings.fileName()).absolutePath();
    settings.setValue(QStringLiteral("database/password"), defaultDatabasePassword());
    settings.sync();
    KeyStore::setKeyringTimeout(5000);
    // "在本机记住密码" ticked: with a keyring that answers, the settings hold nothing anyway.
    KeyStore::changeKey(db.dm->conn, NewKey, true);
    KeyStore::Place place = KeyStore::Place::Nowhere;
    QCOMPARE(KeyStore::kept(db.path(), &place), NewKey);
    QCOMPARE(place, KeyStore::Place::Keyring);
    settings.sync();
    QVERIFY(!settings.contains(QStringLiteral("database/password")));
    QVERIFY(!anyFileHolds(configFolder, NewKey.toUtf8()));
    QVERIFY(!anyFileHolds(configFolder, defaultDatabasePassword().toUtf8()));
    // The next start finds it there and opens the file without a question.
    db.dm->close();
    QVERIFY(openProgramDatabase(*db.dm, db.path()));
    QCOMPARE(db.dm->conn.key(), NewKey);

    // Another change replaces it; the old key opens nothing any more.
    KeyStore::changeKey(db.dm->conn, NewKey + u'2', false);
    QCOMPARE(KeyStore::kept(db.path()), NewKey + u'2');
    QCOMPARE(KeyStore::findKey(db.path()), NewKey + u'2');
    QVERIFY(!keyOpens(db.path(), NewKey));
}

void TestKeyring::keyringThatDoesNotAnswerFallsBackToTheQuestion()
{
    TestDatabase db;
    KeyStore::setKeyringTimeout(5000);
    KeyStore::changeKey(db.dm->conn, NewKey, false);
    QCOMPARE(KeyStore::kept(db.path()), NewKey);
    db.dm->close();
    // A stopped daemon keeps its name on the bus and never replies.
    QCOMPARE(::kill(pid_t(m_keyring.processId()), SIGSTOP), 0);
    KeyStore::setKeyringTimeout(300);
    // The wait for the keyring runs no events of the caller's thread: a screen's timer or click cannot
    // come in while it waits.
    bool eventRan = false;
    QTimer::singleShot(0, [&] { eventRan = true; });
    QCOMPARE(KeyStore::kept(db.path()), QString());
    QVERIFY(!eventRan);
    QVERIFY(KeyStore::keyringSilent());
    bool asked = false;
    inDialog([&](QDialog* d) {
        asked = d->objectName() == QLatin1String("dbkeyprompt");
        d->findChild<QLineEdit*>(QStringLiteral("editKey"))->setText(NewKey);
        d->accept();
    });
    QElapsedTimer clock;
    clock.start();
    const bool opened = openProgramDatabase(*db.dm, db.path());
    const qint64 waited = clock.elapsed();
    ::kill(pid_t(m_keyring.processId()), SIGCONT);
    QVERIFY(opened);
    QVERIFY(asked);
    QCOMPARE(db.dm->conn.key(), NewKey);
    // One timeout, not one per look-up, and far from the bus's own 25 seconds.
    QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
}

void TestKeyring::commandLineKeepsTheKeyInTheKeyring()
{
    // A program of the test's own, whose own database is the one beside it; it reaches the test's keyring.
    QTemporaryDir folder;
    const QString program = programIn(folder.path());
    const QString path = QDir(QFileInfo(program).canonicalPath()).filePath(QStringLiteral("quenmoor.DLL"));
    QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const ProgramRun change =
        runBrimvale({QStringLiteral("--change-password")},
                    defaultDatabasePassword().toUtf8() + "\n" + NewKey.toUtf8() + "\n", program);
    QVERIFY2(change.status == 0, qPrintable(change.err));
    QVERIFY(!keyOpens(path, defaultDatabasePassword()));
    QVERIFY(keyOpens(path, NewKey));
    KeyStore::setKeyringTimeout(5000);
    KeyStore::Place place = KeyStore::Place::Nowhere;
    QCOMPARE(KeyStore::kept(path, &place), NewKey);
    QCOMPARE(place, KeyStore::Place::Keyring);
    const QSettings settings(QStringLiteral("Brimvale"), QStringLiteral("Brimvale"));
    QVERIFY(!anyFileHolds(QFileInfo(settings.fileName()).absolutePath(), NewKey.toUtf8()));
    // Its next start finds the key there and opens the file without a question.
    const ProgramRun next = runBrimvale({QStringLiteral("--check")}, QByteArray(), program);
    QVERIFY2(next.status == 0, qPrintable(next.err));
}

BRIMVALE_TEST_MAIN(TestKeyring)
#include "test_keyring.moc"
