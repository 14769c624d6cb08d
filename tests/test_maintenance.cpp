// System initialisation, backup and restore: the database file is never lost or half replaced.
#include "fixture.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/settings.h"
#include "settings/sysinit.h"
#include "shell/startup.h"
#include "widgets/modal.h"

#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Most checks compare whole files byte for byte, because a command that is refused must leave no
// trace, not even an entry in the log kept inside the database. Folder listings are compared as
// well, to catch partial files and needless copies.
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
    void backupTargets_data();
    void backupTargets();
    void leftoversOfAKilledRunGoAtStart();
    void commandsThatReplaceTheFileWaitForTheWindow();
};

namespace {
const QString Started = QStringLiteral("开始了！");
const QString InitQuestion = QStringLiteral("将进行初始化，以前所有数据将丢失,继续吗？");
const QString InitDone = QStringLiteral("初始化完毕,管理系统关闭！");
const QString BadBackup = QStringLiteral("备份文件无法打开或已损坏！");
const QString RestoreQuestion = QStringLiteral("将用备份文件替换当前数据,继续吗？");

// A failed QVERIFY returns from this helper only; the test is marked as failed but goes on with
// its next line. The file is flushed and closed when f goes out of scope.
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

// Opens the file through a connection of its own, so it counts what is really stored there and not
// what the program's connection may hold. A wrong key ends in a DbError, which the backup test
// relies on.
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
    // The dash leaves out quenmoor.DLL itself, and a partial file ending in .DLL.part does not fit
    // the pattern either.
    return QDir(folder).entryList({QStringLiteral("quenmoor-*.DLL")}, QDir::Files);
}

// The result is a temporary, so callers take constData() within the same call and do not keep the
// pointer.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// What stands at a path, without following a link: its type and mode, its bytes or where it points.
struct Standing {
    // Stays 0 when nothing stands at the path. An existing entry has type bits in its mode, so the
    // two cannot be confused.
    unsigned mode = 0;
    QByteArray content;
    // The mode includes the type, so a link replaced by a plain file counts as a change even if
    // the bytes were alike.
    bool operator==(const Standing& o) const { return mode == o.mode && content == o.content; }
};

Standing standingAt(const QString& path)
{
    Standing s;
    struct stat info {};
    // lstat describes a link itself where stat would describe what it points to.
    if (::lstat(native(path).constData(), &info) != 0)
        return s;
    s.mode = info.st_mode;
    // Only plain files are read. Opening a named pipe for reading would wait for a writer and hang
    // the test.
    if (S_ISREG(info.st_mode))
        s.content = fileBytes(path);
    else if (S_ISLNK(info.st_mode))
        s.content = native(QFile::symLinkTarget(path));
    return s;
}

unsigned permissionsOf(const QString& path)
{
    // Drops the type bits: a plain file with mode 0100640 gives 0640.
    return standingAt(path).mode & 07777;
}

// Child mode: appends rows one post at a time and reports each, until killed; a brief pause between
// posts, as between an operator's saves.
int runWriter(const QString& path)
{
    Connection conn;
    conn.open(path, defaultDatabasePassword());
    for (int i = 1;; ++i) {
        // Type 3 marks the writer's rows, so the test can count them apart from its own padding,
        // which has type 9.
        conn.exec(QStringLiteral("insert into combounit (name, type) values (?, 3)"),
                  {QStringLiteral("w%1").arg(i)});
        // Printed after the insert has returned, so a reported number stands for a row already in
        // the file.
        std::printf("%d\n", i);
        // Output to a pipe is buffered in blocks; without the flush the test would see the reports
        // late and in bulk.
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
    // The callback takes the place of ending the program. Here it only sets a flag, so the test
    // can go on and tell whether it was called.
    bool ended = false;
    MessageScript script;
    script.expectConfirm(InitQuestion, QStringLiteral("提示"), Messages::NoIcon, Messages::AnswerNo);
    systemInitialise(nullptr, db.path(), QStringLiteral(BRIMVALE_TEMPLATE), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(!ended);
    QVERIFY(db.dm->conn.isOpen());
    QCOMPARE(db.count(QStringLiteral("combounit")), 1);
    // The comparison covers the log too, so answering No must not even leave an entry there.
    QCOMPARE(fileBytes(db.path()), before);
}

void TestMaintenance::initialisationYesInstallsTheTemplate()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    // The office shares the file with its group; the new one is shared the same way.
    QCOMPARE(::chmod(native(db.path()).constData(), 0640), 0);
    // Taken after the unit was added, so the kept copy must contain that unit to match.
    const QByteArray before = fileBytes(db.path());
    bool ended = false;
    MessageScript script;
    script.expectConfirm(InitQuestion, QStringLiteral("提示"), Messages::NoIcon, Messages::AnswerYes)
        .expect(Started, QStringLiteral("信息提示"), Messages::Warning)
        .expect(InitDone, QStringLiteral("信息提示"), Messages::Warning);
    systemInitialise(nullptr, db.path(), QStringLiteral(BRIMVALE_TEMPLATE), [&] {
        // The file is complete before the program is ended.
        QCOMPARE(unitsIn(db.path()), unitsIn(QStringLiteral(BRIMVALE_TEMPLATE)));
        // Set after the comparison, which leaves the lambda when it fails, so the flag also stands
        // for a complete file.
        ended = true;
    });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    // The program's connection must be closed, since the path now holds another file than the one
    // it had opened.
    QVERIFY(!db.dm->conn.isOpen());
    QCOMPARE(unitsIn(db.path()), unitsIn(QStringLiteral(BRIMVALE_TEMPLATE)));
    QCOMPARE(permissionsOf(db.path()), 0640u);
    // The old file, its log with it, is kept as it was; the new log starts with the entry naming it.
    const QStringList kept = timestampedCopies(db.folder());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(QDir(db.folder()).filePath(kept.first())), before);
    // The whole log is compared, so the template's file may carry this one entry and no others.
    QCOMPARE(logEntries(db.path()), QStringList{QStringLiteral("系统初始化|原数据保存在：") +
                                                QDir(db.folder()).filePath(kept.first())});
}

void TestMaintenance::initialisationWithoutUsableTemplateChangesNothing_data()
{
    QTest::addColumn<QByteArray>("templateBytes");
    // Tells a missing template from one that exists.
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a database") << QByteArray(4096, 'x') << true;
    // The first 3000 bytes are genuine: the file begins like the template and simply ends too
    // soon.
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
    // Only the question and the start message are fixed here. The third message carries a reason
    // that differs by row, so it is looked at through seen() below.
    script.expectConfirm(InitQuestion, Messages::AnswerYes).expect(Started);
    systemInitialise(nullptr, db.path(), templateFile, [&] { ended = true; });
    QCOMPARE(script.seen().size(), 3);
    QVERIFY(script.seen().last().text.startsWith(QStringLiteral("数据库模板文件无法使用")));
    // The path is required only in the row where the template is missing; with an existing file
    // the other side of the condition is true.
    QVERIFY(script.seen().last().text.contains(templateFile) || exists);
    QVERIFY(!ended);
    // The program goes on with its data.
    QVERIFY(db.dm->conn.isOpen());
    QCOMPARE(db.count(QStringLiteral("combounit")), 1);
    QCOMPARE(fileBytes(db.path()), before);
    // Nothing but the database: no prepared new file and no kept copy may be left behind by a
    // failed run.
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
    // The partial file used while writing must be gone once the backup has its final name.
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
    // Two targets that cannot work: the database in use, which the backup would overwrite, and a
    // file in a folder that does not exist.
    for (const QString& target : {db.path(), unwritable}) {
        queueFileName(target);
        MessageScript script;
        // No message is announced to the script, since the reason differs between the targets. The
        // checks below ask for exactly one message, with the common opening and the path.
        dataBackup(nullptr);
        QCOMPARE(script.seen().size(), 1);
        QVERIFY(script.seen().first().text.startsWith(QStringLiteral("数据备份失败：")));
        QVERIFY(script.seen().first().text.contains(QDir::toNativeSeparators(target)));
    }
    QCOMPARE(fileBytes(db.path()), before);
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("quenmoor.DLL")});
    // Folders are listed too, so the missing one must not have been created on the way.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TestMaintenance::backupWhileAnotherProcessWrites()
{
    TestDatabase db;
    // Some megabytes, so the copy takes long enough for the writer to run into it.
    for (int i = 0; i < 200; ++i)
        db.exec(QStringLiteral("insert into combounit (name, memo, type) values ('pad', ?, 9)"),
                {QString(5000, u'备')});
    QProcess writer;
    // The test program starts itself again, and main turns the --writer argument into runWriter. A
    // second process meets the backup through the locks on the file, as another running copy of
    // the program would.
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), db.path()});
    QVERIFY(writer.waitForStarted());
    int reported = 0;
    QByteArray pending;
    const auto readReports = [&] {
        pending += writer.readAllStandardOutput();
        // The output may arrive cut in the middle of a number. From "12\n13\n1" the loop takes 12
        // and 13, and the last piece, 1, waits in pending for its remaining digits. Text ending in
        // a line break leaves an empty last piece.
        const QList<QByteArray> lines = pending.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            reported = qMax(reported, lines[i].toInt());
        pending = lines.last();
    };
    // The comma expression fetches new output at each try before it compares. Fifty rows make sure
    // that the writer is well under way.
    QTRY_VERIFY_WITH_TIMEOUT((readReports(), reported >= 50), 30000);
    writer.waitForReadyRead(1000);
    readReports();
    // Reports may still be on their way, so this is a lower bound for what was posted before the
    // backup.
    const int postedBefore = reported;
    QTemporaryDir out;
    const QString backup = out.filePath(QStringLiteral("b.DLL"));
    // Runs in this thread, so the writer's reports pile up unread until it returns.
    backupDatabase(db.dm->conn, backup, defaultDatabasePassword());
    // The writer waited for the backup's read lock and went on posting.
    QTRY_VERIFY_WITH_TIMEOUT((readReports(), reported > postedBefore + 20), 30000);
    // A writer that had given up on a locked file would have ended by now.
    QCOMPARE(writer.state(), QProcess::Running);
    ::kill(pid_t(writer.processId()), SIGKILL);
    writer.waitForFinished(10000);
    verifyDatabaseFile(backup, defaultDatabasePassword());
    Connection copy;
    copy.open(backup, defaultDatabasePassword());
    Dataset rows(&copy);
    // With unbroken ids the span equals the number of rows: ids 201 to 260 give 60 for both. If
    // one row between them were missing, the count would be 59 against a span of 60.
    rows.open(QStringLiteral("select count(*), max(id) - min(id) + 1 from combounit where type = 3"));
    // Every row posted before the backup began, and no gap: one consistent moment.
    QVERIFY(rows.valueAt(0, 0).toInt() >= postedBefore);
    QCOMPARE(rows.valueAt(0, 0).toInt(), rows.valueAt(0, 1).toInt());
}

void TestMaintenance::restoreRefusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    // The name of a row is also its kind, from which the test builds the file. For "missing" no
    // file is made.
    for (const char* kind :
         {"damaged", "cut short", "plain sqlite", "foreign tables", "other password", "missing"})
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
        // The start of the file is left alone and every seventh byte after it is changed. An
        // exclusive or with a value other than zero alters each byte it touches.
        for (int i = 2048; i < bytes.size(); i += 7)
            bytes[i] = char(bytes[i] ^ 0x5a);
        writeFile(file, bytes);
    } else if (kind == QLatin1String("cut short")) {
        writeFile(file, fileBytes(db.path()).left(5000));
    } else if (kind == QLatin1String("plain sqlite")) {
        sqlite3* plain = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &plain);
        // The table has a name the program uses, so what sets this file apart is that it was
        // written without a key.
        sqlite3_exec(plain, "create table combounit (name text)", nullptr, nullptr, nullptr);
        sqlite3_close(plain);
        QVERIFY(fileBytes(file).startsWith("SQLite format 3"));
    } else if (kind == QLatin1String("foreign tables")) {
        // Opens with the right key, so only a look at its tables can refuse it.
        createDatabase(file, defaultDatabasePassword(), QStringLiteral("create table notes (text text);"));
    } else if (kind == QLatin1String("other password")) {
        QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), file);
        // Declared inside this branch, so the connection is closed before the restore opens the
        // file.
        Connection other;
        other.open(file, defaultDatabasePassword());
        other.exec(QStringLiteral("PRAGMA rekey = 'another password'"));
    }
    queueFileName(file);
    // Only a backup refused for its key asks for that backup's password; three wrong ones are a bad backup.
    QStringList asked;
    // The kind is part of the loop condition, so for the other files no answer is queued.
    for (int i = 0; kind == QLatin1String("other password") && i < 3; ++i)
        inDialog([&](QDialog* d) {
            asked << d->objectName();
            // The dialog's name is noted before the wrong password goes in, so the length of the
            // list tells how often it was asked for.
            d->findChild<QLineEdit*>(QStringLiteral("editKey"))->setText(QStringLiteral("not the password"));
            d->accept();
        });
    bool ended = false;
    MessageScript script;
    script.expect(BadBackup, QStringLiteral("信息提示"), Messages::Warning);
    dataRestore(nullptr, db.path(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QCOMPARE(asked.size(), kind == QLatin1String("other password") ? 3 : 0);
    // Together with the count above, this shows that each queued answer was used.
    QVERIFY(!modalActionsPending());
    QVERIFY(!ended);
    QVERIFY(db.dm->conn.isOpen());
    QCOMPARE(fileBytes(db.path()), before);
    // The file is checked before the old one is put aside, so a refused backup leaves no copy of
    // it.
    QCOMPARE(timestampedCopies(db.folder()), QStringList());
}

void TestMaintenance::restoreKeepsTheOldFileAndInstallsTheBackup()
{
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    QTemporaryDir out;
    const QString backup = out.filePath(QStringLiteral("backup.DLL"));
    backupDatabase(db.dm->conn, backup, defaultDatabasePassword());
    // Added after the backup, this unit tells the files apart: one unit means the backup, two mean
    // the data it replaced.
    addUnit(db, QStringLiteral("件"));
    const QByteArray current = fileBytes(db.path());
    // Differs from the 0600 of a backup, so the check at the end can tell whose mode the restored
    // file has.
    QCOMPARE(::chmod(native(db.path()).constData(), 0644), 0);

    // No to the question changes nothing.
    queueFileName(backup);
    {
        // In a block of its own, so this script is finished before the one for the second run is
        // set up.
        MessageScript script;
        script.expectConfirm(RestoreQuestion, Messages::AnswerNo);
        dataRestore(nullptr, db.path(), [] { QFAIL("ended after No"); });
        VERIFY_SCRIPT(script);
    }
    QCOMPARE(fileBytes(db.path()), current);

    queueFileName(backup);
    bool ended = false;
    MessageScript script;
    script.expectConfirm(RestoreQuestion, Messages::AnswerYes)
        .expect(QStringLiteral("数据恢复完毕,管理系统关闭！"), QStringLiteral("信息提示"), Messages::Warning);
    dataRestore(nullptr, db.path(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    QCOMPARE(unitsIn(db.path()), 1);
    const QStringList kept = timestampedCopies(db.folder());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(QDir(db.folder()).filePath(kept.first())), current);
    // The backup's log goes on with the restore, which names the backup and the kept copy.
    const QStringList log = logEntries(db.path());
    QCOMPARE(log.size(), logEntries(backup).size() + 1);
    QCOMPARE(log.last(), QStringLiteral("数据恢复|从备份 %1 恢复，原数据保存在：%2")
                             .arg(backup, QDir(db.folder()).filePath(kept.first())));
    QCOMPARE(unitsIn(QDir(db.folder()).filePath(kept.first())), 2);
    // The restored file keeps the mode of the one it replaced; the kept copy, like a backup, is the owner's.
    QCOMPARE(permissionsOf(db.path()), 0644u);
    QCOMPARE(permissionsOf(QDir(db.folder()).filePath(kept.first())), 0600u);
}

void TestMaintenance::backupCommandLine()
{
    // The build folder's program works on the build folder's database, here held by a running copy.
    QProcess running;
    running.start(QStringLiteral(BRIMVALE_APP), {});
    QVERIFY(running.waitForStarted());
    // Waits until the program has the database open. A backup started earlier might not meet a
    // second user of the file at all.
    QTRY_VERIFY_WITH_TIMEOUT(
        processHoldsOpen(running.processId(), QStringLiteral(BRIMVALE_BUILD_DIR "/quenmoor.DLL")), 20000);
    QTemporaryDir out;
    const QString good = out.filePath(QStringLiteral("nightly.DLL"));
    QProcess p;
    p.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--backup"), good});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    verifyDatabaseFile(good, defaultDatabasePassword());

    // An empty name is a usage error, not a file that cannot be written.
    p.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--backup"), QString()});
    QVERIFY(p.waitForFinished(60000));
    // Status 2 is kept for wrong usage, apart from the 1 given when a backup cannot be written.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("用法")));

    const QString bad = out.filePath(QStringLiteral("no/such/folder/x.DLL"));
    p.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--backup"), bad});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(bad));
    // Neither a partial file nor the missing folder may appear beside the good backup.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("nightly.DLL")});
    // The backups ran beside the open program and must not have brought it down.
    QCOMPARE(running.state(), QProcess::Running);
    // Killed and waited for, so that it does not hold the build folder's database any longer.
    running.kill();
    running.waitForFinished();
}

void TestMaintenance::backupTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the backup is written
    QTest::newRow("new name") << "new" << QString();
    // The digits at the end of the kind are the mode the existing file gets.
    QTest::newRow("writable file, readable by all") << "file 0644" << QString();
    QTest::newRow("character device") << "device" << QStringLiteral("这是设备文件，不能用作备份文件");
    QTest::newRow("named pipe") << "fifo" << QStringLiteral("这是命名管道，不能用作备份文件");
    QTest::newRow("folder") << "folder" << QStringLiteral("这是目录，不能用作备份文件");
    QTest::newRow("link to a writable file") << "link" << QStringLiteral("这是符号链接，不能用作备份文件");
    QTest::newRow("read-only file") << "file 0444" << QStringLiteral("文件是只读的");
    QTest::newRow("folder missing") << "no folder" << QStringLiteral("目录不存在");
}

void TestMaintenance::backupTargets()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestDatabase db;
    addUnit(db, QStringLiteral("台"));
    QTemporaryDir out;
    const QString target = out.filePath(kind == QLatin1String("no folder") ? QStringLiteral("gone/x.DLL")
                                                                           : QStringLiteral("x.DLL"));
    const QString elsewhere = out.filePath(QStringLiteral("other.txt"));
    if (kind.startsWith(QLatin1String("file"))) {
        writeFile(target, "old");
        // The file gets its bytes before its mode, because one with 0444 could not be opened for
        // writing by an ordinary user.
        QCOMPARE(::chmod(native(target).constData(), kind.endsWith(QLatin1String("0444")) ? 0444 : 0644), 0);
    } else if (kind == QLatin1String("device")) {
        if (::mknod(native(target).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            QSKIP("making a device file needs root");
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native(target).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (kind == QLatin1String("link")) {
        writeFile(elsewhere, "keep");
        // The link points at a file holding "keep", so a backup written through the link would
        // show in that file.
        QVERIFY(QFile::link(elsewhere, target));
    }
    const Standing before = standingAt(target);
    // Without QDir::System the listing would leave out pipes and device files.
    const QStringList entries =
        QDir(out.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Both ways share this sentence; the dialog and the command line each put their own beginning
    // before it.
    const QString message = QStringLiteral("无法写入备份文件：%1（%2）").arg(target, reason);

    // The menu command and the command line go through the same checks.
    queueFileName(target);
    MessageScript script;
    if (reason.isEmpty())
        script.expect(QStringLiteral("数据备份完毕！"));
    else
        script.expect(QStringLiteral("数据备份失败：%1\n%2").arg(target, message));
    dataBackup(nullptr);
    VERIFY_SCRIPT(script);
    QProcess p;
    // Where the menu command has succeeded, this run finds the fresh backup at the target, so it
    // also covers replacing one.
    p.start(QStringLiteral(BRIMVALE_APP), {QStringLiteral("--backup"), target});
    QVERIFY(p.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());

    if (reason.isEmpty()) {
        QVERIFY2(p.exitCode() == 0, qPrintable(errors));
        verifyDatabaseFile(target, defaultDatabasePassword());
        // A backup holds every record: for its owner only, whatever mode the file it replaced had.
        QCOMPARE(permissionsOf(target), 0600u);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.DLL")});
        return;
    }
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(errors.trimmed(), QStringLiteral("brimvale: ") + message);
    // Compares type, mode and content, so a refused target must not have been swapped for a new
    // file of the same name.
    QVERIFY(standingAt(target) == before);
    if (kind == QLatin1String("link"))
        QCOMPARE(fileBytes(elsewhere), QByteArray("keep"));
    // No partial file beside it, named or not.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entries);
}

void TestMaintenance::leftoversOfAKilledRunGoAtStart()
{
    TestDatabase db;
    const QDir folder(db.folder());
    // The names the program gives its own temporary files: the database or a time-stamped copy
    // with .part, and the database with .init or .new.
    const QStringList ours = {QStringLiteral("quenmoor.DLL.part"),
                              QStringLiteral("quenmoor-20261222-154501.DLL.part"),
                              QStringLiteral("quenmoor.DLL.init"), QStringLiteral("quenmoor.DLL.new")};
    // Near misses that have to stay: more text after .part, a foreign name, a word where the time
    // stamp belongs, and .init after another file.
    const QStringList others = {QStringLiteral("quenmoor.DLL.part.txt"), QStringLiteral("notes.part"),
                                QStringLiteral("quenmoor-weekly.DLL.part"), QStringLiteral("InitsDll.init")};
    for (const QString& name : ours + others)
        writeFile(folder.filePath(name), "partial");
    // One still being written by a backup running beside the program, and a link under one of our names.
    const QString busy = folder.filePath(QStringLiteral("quenmoor-20261223-101010.DLL.part"));
    writeFile(busy, "partial");
    QFile writing(busy);
    QVERIFY(writing.open(QIODevice::ReadWrite));
    // The lock marks the file as in use. It belongs to this opening of the file, so it also holds
    // against another opening in the same process, and it lasts until writing is closed at the end
    // of the test.
    QCOMPARE(::flock(writing.handle(), LOCK_EX), 0);
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("kept")), "kept");
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("kept")),
                        folder.filePath(QStringLiteral("quenmoor-20261224-000000.DLL.part"))));

    // The tidying is part of the check made at the start, which must still let the program run.
    QVERIFY(!refusedStart());
    QStringList expected = others + QStringList{QStringLiteral("quenmoor.DLL"), QFileInfo(busy).fileName(),
                                                QStringLiteral("quenmoor-20261224-000000.DLL.part")};
    expected.sort();
    // The link is among the names that stay, and the file it points to must be untouched as well.
    QCOMPARE(folder.entryList(QDir::Files | QDir::System), expected);
    QCOMPARE(fileBytes(outside.filePath(QStringLiteral("kept"))), QByteArray("kept"));
    QVERIFY(db.dm->conn.isOpen());
}

void TestMaintenance::commandsThatReplaceTheFileWaitForTheWindow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("office.DLL"));
    QVERIFY(QFile::copy(QStringLiteral(BRIMVALE_TEMPLATE), path));
    // The copy takes over the template's permissions, which may not allow writing.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        // Closed at the end of the block, so the backup command finds the file without another
        // user.
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        conn.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
    }
    const QString backup = dir.filePath(QStringLiteral("backup.DLL"));
    QCOMPARE(runBrimvale({QStringLiteral("--database"), path, QStringLiteral("--backup"), backup}).status, 0);
    {
        Connection conn;
        conn.open(path, defaultDatabasePassword());
        // A second unit the backup does not have; after the restore the count must be back to one.
        conn.exec(QStringLiteral("insert into combounit (name, type) values ('把', 1)"));
    }
    const QByteArray before = fileBytes(path);
    const QStringList database{QStringLiteral("--database"), path};
    // Standard input for the password change: the current password on the first line, the new one
    // on the second.
    const QByteArray passwords = defaultDatabasePassword().toUtf8() + "\nanother-key-2027\n";

    QProcess window;
    // A guard of its own: this test program may hold its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The window gets a value of its own for the variable, so it does not take this test program
    // for a copy already running.
    env.insert(QStringLiteral("BRIMVALE_INSTANCE"),
               env.value(QStringLiteral("BRIMVALE_INSTANCE")) + QStringLiteral("-window"));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(BRIMVALE_APP), database);
    QVERIFY(window.waitForStarted());
    // The refusals below depend on the window really having the file open, and not merely on its
    // process having started.
    QTRY_VERIFY_WITH_TIMEOUT(processHoldsOpen(window.processId(), path), 20000);
    // What a killed re-encryption left: a copy for the owner alone.
    const QString leftover = path + QStringLiteral(".rekey");
    QVERIFY(QFile::copy(path, leftover));
    QFile::setPermissions(leftover, QFile::ReadOwner | QFile::WriteOwner);
    // Both commands would put another file in place of the one the window is working on, so each
    // is refused with status 1 and its own text.
    const struct {
        QStringList args;
        QString said;
    } refused[] = {
        {{QStringLiteral("--change-password")},
         QStringLiteral("brimvale: 程序正在使用这个数据库，请在程序的“数据库密码”中修改。\n")},
        {{QStringLiteral("--restore"), backup}, QStringLiteral("不能恢复：请先关闭它。")},
    };
    for (const auto& r : refused) {
        const ProgramRun run = runBrimvale(database + r.args, passwords);
        QVERIFY2(run.status == 1 && run.err.contains(r.said), qPrintable(run.err));
        QCOMPARE(fileBytes(path), before);
    }
    // The window's file keeps what work on it may still need.
    const ProgramRun check = runBrimvale(database + QStringList{QStringLiteral("--check")});
    QVERIFY2(check.status == 0, qPrintable(check.out + check.err));
    QVERIFY(QFileInfo::exists(leftover));
    // The database, its backup and the leftover; the refused commands have added nothing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    QCOMPARE(window.state(), QProcess::Running);
    window.kill();
    // The restore needs the file to be free, so the end of the process is waited for.
    window.waitForFinished();

    // Closed, the file is the command's: the leftover goes first, then the backup takes the file's place.
    const ProgramRun restore = runBrimvale(database + QStringList{QStringLiteral("--restore"), backup});
    QVERIFY2(restore.status == 0, qPrintable(restore.err));
    QVERIFY(restore.err.startsWith(QStringLiteral("数据恢复完毕；原数据库文件保存为 ")));
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(unitsIn(path), 1);
    // The kept copy is named quenmoor- with a time stamp even though this database is called
    // office.DLL.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("quenmoor-*.DLL")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(fileBytes(dir.filePath(kept.first())), before);
    QCOMPARE(permissionsOf(dir.filePath(kept.first())), 0600u);
    // The same command that was refused while the window was open now works. It changes the key of
    // the restored file, so the count below has to open it with the new one.
    const ProgramRun change =
        runBrimvale(database + QStringList{QStringLiteral("--change-password")}, passwords);
    QVERIFY2(change.status == 0, qPrintable(change.err));
    QCOMPARE(unitsIn(path, QStringLiteral("another-key-2027")), 1);
}

int main(int argc, char** argv)
{
    // Comes before the application object and before the writer branch, so the child process is
    // prepared in the same way.
    prepareTestEnvironment();
    // The child needs no windows and runs no tests, so it makes do with a QCoreApplication. The
    // tests themselves open dialogs and need the QApplication below.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    return execTests<TestMaintenance>(argc, argv);
}

#include "test_maintenance.moc"
