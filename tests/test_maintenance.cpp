// System initialisation, backup and restore: the database file is never lost or half replaced.
#include "fixture.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/settings.h"
#include "settings/sysinit.h"
#include "widgets/modal.h"

#include <QProcess>
#include <QThread>
#include <csignal>
#include <sqlite3.h>

class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    void initialisationNoLeavesTheFile();
    void initialisationYesInstallsTheTemplate();
    void initialisationWithoutUsableTemplateChangesNothing_data();
    void initialisationWithoutUsableTemplateChangesNothing();
    void backupIsCheckedEncryptedAndComplete();
    void backupRefusesTheOpenFileAndLeavesNoPartialFile();
    void backupWhileAnotherProcessWrites();
    void restoreRefusesBadFiles_data();
    void restoreRefusesBadFiles();
    void restoreKeepsTheOldFileAndInstallsTheBackup();
    void backupCommandLine();
};

namespace {
const QString Started = QStringLiteral("开始了！");
const QString InitQuestion = QStringLiteral("将进行初始化，以前所有数据将丢失,继续吗？");
const QString InitDone = QStringLiteral("初始化完毕,管理系统关闭！");
const QString BadBackup = QStringLiteral("备份文件无法打开或已损坏！");
const QString RestoreQuestion = QStringLiteral("将用备份文件替换当前数据,继续吗？");

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void addUnit(TestDatabase& db, const QString& name)
{
    db.exec(QStringLiteral("insert into combounit (name, type) values (?, 1)"), {name});
}

int unitsIn(const QString& path, const QString& key = defaultDatabasePassword())
{
    Connection conn;
    conn.open(path, key);
    Dataset q(&conn);
    q.open(QStringLiteral("select count(*) from combounit"));
    return q.valueAt(0, 0).toInt();
}

// Files of the folder whose names a backup or a kept copy would take.
QStringList timestampedCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("quenmoor-*.DLL")}, QDir::Files);
}

// Child mode: appends rows one post at a time and reports each, until killed; a brief pause between
// posts, as between an operator's saves.
int runWriter(const QString& path)
{
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    for (int i = 1;; ++i) {
        conn.exec(QStringLiteral("insert into combounit (name, type) values (?, 3)"), {QStringLiteral("w%1").arg(i)});
        std::printf("%d\n", i);
        std::fflush(stdout);
        QThread::msleep(1);
    }
}
} // namespace

void TestMaintenance::initialisationNoLeavesTheFile()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    const QByteArray before = fileBytes(db.path());
    bool ended = false;
    MessageScript script;
    script.expect(InitQuestion, QStringLiteral("提示"), Messages::NoIcon, Messages::AnswerNo);
    systemInitialise(nullptr, db.path(), QStringLiteral(BRIMVALE_TEMPLATE), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(!ended);
    QVERIFY(db.dm->conn.isOpen());
    QCOMPARE(db.count(QStringLiteral("combounit")), 1);
    QCOMPARE(fileBytes(db.path()), before);
}

void TestMaintenance::initialisationYesInstallsTheTemplate()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    bool ended = false;
    MessageScript script;
    script.expect(InitQuestion, QStringLiteral("提示"), Messages::NoIcon, Messages::AnswerYes)
        .expect(Started, QStringLiteral("信息提示"), Messages::Warning)
        .expect(InitDone, QStringLiteral("信息提示"), Messages::Warning);
    systemInitialise(nullptr, db.path(), QStringLiteral(BRIMVALE_TEMPLATE), [&] {
        // The file is complete before the program is ended.
        QCOMPARE(fileBytes(db.path()), fileBytes(QStringLiteral(BRIMVALE_TEMPLATE)));
        ended = true;
    });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    QVERIFY(!db.dm->conn.isOpen());
    QCOMPARE(fileBytes(db.path()), fileBytes(QStringLiteral(BRIMVALE_TEMPLATE)));
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("quenmoor.DLL")});
}

void TestMaintenance::initialisationWithoutUsableTemplateChangesNothing_data()
{
    QTest::addColumn<QByteArray>("templateBytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a database") << QByteArray(4096, 'x') << true;
    QTest::newRow("cut short") << fileBytes(QStringLiteral(BRIMVALE_TEMPLATE)).left(3000) << true;
}

void TestMaintenance::initialisationWithoutUsableTemplateChangesNothing()
{
    QFETCH(QByteArray, templateBytes);
    QFETCH(bool, exists);
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    const QByteArray before = fileBytes(db.path());
    QTemporaryDir other;
    const QString templateFile = other.filePath(QStringLiteral("InitsDll"));
    if (exists)
        writeFile(templateFile, templateBytes);
    bool ended = false;
    MessageScript script;
    script.expect(InitQuestion, Messages::AnswerYes).expect(Started);
    systemInitialise(nullptr, db.path(), templateFile, [&] { ended = true; });
    QCOMPARE(script.seen().size(), 3);
    QVERIFY(script.seen().last().text.startsWith(QStringLiteral("数据库模板文件无法使用")));
    QVERIFY(script.seen().last().text.contains(templateFile) || exists);
    QVERIFY(!ended);
    // The program goes on with its data.
    QVERIFY(db.dm->conn.isOpen());
    QCOMPARE(db.count(QStringLiteral("combounit")), 1);
    QCOMPARE(fileBytes(db.path()), before);
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("quenmoor.DLL")});
}

void TestMaintenance::backupIsCheckedEncryptedAndComplete()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    addUnit(db, QStringLiteral("件"));
    QTemporaryDir out;
    // A name without the extension gets ".DLL".
    queueFileName(out.filePath(QStringLiteral("weekly")));
    MessageScript script;
    script.expect(QStringLiteral("数据备份完毕！"));
    dataBackup(nullptr);
    VERIFY_SCRIPT(script);
    const QString backup = out.filePath(QStringLiteral("weekly.DLL"));
    verifyDatabaseFile(backup, defaultDatabasePassword());
    QCOMPARE(unitsIn(backup), 2);
    // Encrypted: nothing readable without the password, nor with another one.
    QVERIFY(!fileBytes(backup).contains("SQLite format 3"));
    QVERIFY(!fileBytes(backup).contains("combounit"));
    QVERIFY_THROWS_EXCEPTION(DbError, unitsIn(backup, QStringLiteral("wrong")));
    QVERIFY_THROWS_EXCEPTION(DbError, unitsIn(backup, QString()));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("weekly.DLL")});
    // The running database goes on.
    addUnit(db, QStringLiteral("套"));
    QCOMPARE(db.count(QStringLiteral("combounit")), 3);
}

void TestMaintenance::backupRefusesTheOpenFileAndLeavesNoPartialFile()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    const QByteArray before = fileBytes(db.path());
    QTemporaryDir out;
    const QString unwritable = out.filePath(QStringLiteral("missing/folder/x.DLL"));
    for (const QString& target : {db.path(), unwritable}) {
        queueFileName(target);
        MessageScript script;
        dataBackup(nullptr);
        QCOMPARE(script.seen().size(), 1);
        QVERIFY(script.seen().first().text.startsWith(QStringLiteral("数据备份失败：")));
        QVERIFY(script.seen().first().text.contains(QDir::toNativeSeparators(target)));
    }
    QCOMPARE(fileBytes(db.path()), before);
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("quenmoor.DLL")});
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TestMaintenance::backupWhileAnotherProcessWrites()
{
    TestDatabase db;
    // Some megabytes, so the copy takes long enough for the writer to run into it.
    for (int i = 0; i < 200; ++i)
        db.exec(QStringLiteral("insert into combounit (name, memo, type) values ('pad', ?, 9)"), {QString(5000, u'备')});
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), db.path()});
    QVERIFY(writer.waitForStarted());
    int reported = 0;
    QByteArray pending;
    const auto readReports = [&] {
        pending += writer.readAllStandardOutput();
        const QList<QByteArray> lines = pending.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            reported = qMax(reported, lines[i].toInt());
        pending = lines.last();
    };
    QTRY_VERIFY_WITH_TIMEOUT((readReports(), reported >= 50), 30000);
    writer.waitForReadyRead(1000);
    readReports();
    const int postedBefore = reported;
    QTemporaryDir out;
    const QString backup = out.filePath(QStringLiteral("b.DLL"));
    backupDatabase(db.dm->conn, backup, defaultDatabasePassword());
    // The writer waited for the backup's read lock and went on posting.
    QTRY_VERIFY_WITH_TIMEOUT((readReports(), reported > postedBefore + 20), 30000);
    QCOMPARE(writer.state(), QProcess::Running);
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished(10000);
    verifyDatabaseFile(backup, defaultDatabasePassword());
    Connection copy;
    copy.open(backup, defaultDatabasePassword());
    Dataset rows(&copy);
    rows.open(QStringLiteral("select count(*), max(id) - min(id) + 1 from combounit where type = 3"));
    // Every row posted before the backup began, and no gap: one consistent moment.
    QVERIFY(rows.valueAt(0, 0).toInt() >= postedBefore);
    QCOMPARE(rows.valueAt(0, 0).toInt(), rows.valueAt(0, 1).toInt());
}

void TestMaintenance::restoreRefusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"damaged", "cut short", "plain sqlite", "foreign tables", "other password", "missing"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestMaintenance::restoreRefusesBadFiles()
{
    QFETCH(QString, kind);
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    const QByteArray before = fileBytes(db.path());
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("backup.DLL"));
    if (kind == QLatin1String("damaged")) {
        QByteArray bytes = fileBytes(db.path());
        for (int i = 2048; i < bytes.size(); i += 7)
            bytes[i] = char(bytes[i] ^ 0x5a);
        writeFile(file, bytes);
    } else if (kind == QLatin1String("cut short")) {
        writeFile(file, fileBytes(db.path()).left(5000));
    } else if (kind == QLatin1String("plain sqlite")) {
        sqlite3* plain = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &plain);
        sqlite3_exec(plain, "create table combounit (name text)", nullptr, nullptr, nullptr);
        sqlite3_close(plain);
        QVERIFY(fileBytes(file).startsWith("SQLite format 3"));
    } else if (kind == QLatin1String("foreign tables")) {
        createDatabase(file, defaultDatabasePassword(), QStringLiteral("create table notes (text text);"));
    } else if (kind == QLatin1String("other password")) {
        QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), file);
        Connection other;
        other.open(file, defaultDatabasePassword());
        other.exec(QStringLiteral("PRAGMA rekey = 'another password'"));
    }
    queueFileName(file);
    bool ended = false;
    MessageScript script;
    script.expect(BadBackup, QStringLiteral("信息提示"), Messages::Warning);
    dataRestore(nullptr, db.path(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(!ended);
    QVERIFY(db.dm->conn.isOpen());
    QCOMPARE(fileBytes(db.path()), before);
    QCOMPARE(timestampedCopies(db.folder()), QStringList());
}

void TestMaintenance::restoreKeepsTheOldFileAndInstallsTheBackup()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    QTemporaryDir out;
    const QString backup = out.filePath(QStringLiteral("backup.DLL"));
    backupDatabase(db.dm->conn, backup, defaultDatabasePassword());
    addUnit(db, QStringLiteral("件"));
    const QByteArray current = fileBytes(db.path());

    // No to the question changes nothing.
    queueFileName(backup);
    {
        MessageScript script;
        script.expect(RestoreQuestion, Messages::AnswerNo);
        dataRestore(nullptr, db.path(), [] { QFAIL("ended after No"); });
        VERIFY_SCRIPT(script);
    }
    QCOMPARE(fileBytes(db.path()), current);

    queueFileName(backup);
    bool ended = false;
    MessageScript script;
    script.expect(RestoreQuestion, Messages::AnswerYes)
        .expect(QStringLiteral("数据恢复完毕,管理系统关闭！"), QStringLiteral("信息提示"), Messages::Warning);
    dataRestore(nullptr, db.path(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    QCOMPARE(fileBytes(db.path()), fileBytes(backup));
    QCOMPARE(unitsIn(db.path()), 1);
    const QStringList kept = timestampedCopies(db.folder());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(QDir(db.folder()).filePath(kept.first())), current);
    QCOMPARE(unitsIn(QDir(db.folder()).filePath(kept.first())), 2);
}

void TestMaintenance::backupCommandLine()
{
    // The build folder's program works on the build folder's database, here held by a running copy.
    QProcess running;
    running.start(QStringLiteral(BRIMVALE_APP), {});
    QVERIFY(running.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(processHoldsOpen(running.processId(), QStringLiteral(BRIMVALE_BUILD_DIR "/quenmoor.DLL")),
                             20000);
    QTemporaryDir out;
    const QString good = out.filePath(QStringLiteral("nightly.DLL"));
    QProcess p;
    p.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--backup"), good});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    verifyDatabaseFile(good, defaultDatabasePassword());

    const QString bad = out.filePath(QStringLiteral("no/such/folder/x.DLL"));
    p.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--backup"), bad});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(bad));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("nightly.DLL")});
    QCOMPARE(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

int main(int argc, char** argv)
{
    prepareTestEnvironment();
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TestMaintenance tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_maintenance.moc"
