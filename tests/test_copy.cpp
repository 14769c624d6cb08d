// Copying a whole database into an empty one: every table, picture and counter, checked, all or nothing.
#include "fixture.h"

#include "data/backup.h"
#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/copydb.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/restore.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "settings/sysinit.h"
#include "widgets/modal.h"

// Each slot whose name ends in _data() fills a table of cases, and Qt Test runs the slot of the
// same name once per row. Most tests seed a database with fillSource() and compare
// contentDigests() maps taken from two databases, or from one database at two moments. The
// digestsSeeEveryKindOfChange pair is what gives those comparisons their weight: it shows that a
// small change does alter the map.
class TestCopy : public QObject {
    Q_OBJECT
private slots:
    void copyKeepsEveryTableAndCounter();
    void replacingTakesThePlaceOfEverything();
    void refusedCopyLeavesTheTargetAsItWas_data();
    void refusedCopyLeavesTheTargetAsItWas();
    void backupAndRestoreKeepEverything();
    void commandsCopyToAServerAndBack();
    void windowRestoreOnAServerKeepsItsDataAside();
    void digestsSeeEveryKindOfChange_data();
    void digestsSeeEveryKindOfChange();
};

namespace {
// A few rows in the tables where a copy can go wrong: pictures, a text key, a counter past the last row
// (a removed asset keeps its number taken), rows without an integer key.
void fillSource(TestDatabase& db)
{
    // memo is left out here on purpose of the "null to empty" case, which later sets it to '' on
    // this same row 7.
    db.exec("insert into dictionary (ID, PID, caption, listid, type, buymoney) values (7, 0, 'x', 'A-7', 1, "
            "12345)");
    db.exec("insert into dictionary (ID, PID, caption, listid, type) values (9, 7, ?, 'A-9', 1)",
            {QStringLiteral("打印机 \"HP\"\n第二行")});
    // The length is spelled out because the picture holds a zero byte: built from the literal
    // alone, the array would end after "BM". Two letters, three control bytes and "picture" make
    // 12, the length the copy test asks for.
    db.exec("insert into dictionary_pic (ID, pic) values (9, ?)", {QByteArray("BM\0\1\2picture", 12)});
    // Inserting and deleting row 20 moves the table's counter to 20 while the highest row left is
    // 9.
    db.exec("insert into dictionary (ID, PID, caption) values (20, 0, 'gone')");
    db.exec("delete from dictionary where ID = 20");
    db.exec("insert into employee (id, gid, name, branch, status) values (3, 'E3', '王五', 1, 1)");
    db.exec("insert into options (name, value) values ('k', 'v')");
    db.exec("update endid set borrownum = 41");
}

QString scratchFile(TestDatabase& db)
{
    // The path is the same on each call for one TestDatabase, so a test can have one scratch file
    // at a time. It gets the program's tables before a copy is tried.
    const QString path = db.folder() + QStringLiteral("/copy.db");
    createDatabase(path, defaultDatabasePassword(), programSchemaSql());
    return path;
}
} // namespace

void TestCopy::copyKeepsEveryTableAndCounter()
{
    TestDatabase db;
    fillSource(db);
    Connection target;
    target.open(scratchFile(db), defaultDatabasePassword());
    // Called without a CopyInto value, the copy accepts only a target without data; the refused
    // cases below rely on the same call.
    copyDatabase(db.dm->conn, target);

    QCOMPARE(contentDigests(target), contentDigests(db.dm->conn));
    QCOMPARE(queryValue(target, "select count(*) from dictionary").toInt(), 2);
    QCOMPARE(queryValue(target, "select length(pic) from dictionary_pic where ID = 9").toInt(), 12);
    QCOMPARE(queryValue(target, "select borrownum from endid").toInt(), 41);
    // The next asset takes the number after the removed one, as it would have in the source.
    target.exec("insert into dictionary (PID, caption) values (0, 'next')");
    // The counter stood at 20, so the next number is 21. A copy that carried over the rows alone
    // would give 10 here, one past the highest row.
    QCOMPARE(target.lastInsertRowId(), 21);
}

void TestCopy::replacingTakesThePlaceOfEverything()
{
    TestDatabase db;
    fillSource(db);
    TestDatabase other;
    // Row 9 and its picture clash with the source's row 9, and combounit gets a row the source
    // does not have. Equal digests therefore need old rows overwritten as well as extra rows gone.
    other.exec("insert into dictionary (ID, PID, caption) values (9, 0, 'older')");
    other.exec("insert into dictionary_pic (ID, pic) values (9, x'00')");
    other.exec("insert into combounit (id, name) values (1, 'x')");
    copyDatabase(db.dm->conn, other.dm->conn, CopyInto::Replace);
    QCOMPARE(contentDigests(other.dm->conn), contentDigests(db.dm->conn));
}

void TestCopy::refusedCopyLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("message");
    QTest::newRow("target has rows") << "insert into combounit (id, name) values (1, 'x')"
                                     << "目标数据库的表 combounit 已有数据";
    // This changes no row, only the layout number kept in the database, so the refusal has to come
    // from comparing versions and not from finding data.
    QTest::newRow("another layout") << "pragma user_version = 3"
                                    << "两个数据库的版本不同";
}

void TestCopy::refusedCopyLeavesTheTargetAsItWas()
{
    QFETCH(QString, prepare);
    QFETCH(QString, message);
    TestDatabase db;
    fillSource(db);
    Connection target;
    target.open(scratchFile(db), defaultDatabasePassword());
    target.exec(prepare);
    // Taken after the preparing statement, so the row it added is part of what must survive the
    // refusal.
    const QMap<QString, TableDigest> before = contentDigests(target);
    try {
        copyDatabase(db.dm->conn, target);
        // QFAIL returns from the test, so the checks after the try block are reached only when
        // copyDatabase() threw.
        QFAIL("copied");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QCOMPARE(contentDigests(target), before);
    // A refusal must also end the transactions on both connections: one left open would go on
    // holding its locks.
    QVERIFY(!target.driver().inTransaction());
    QVERIFY(!db.dm->conn.driver().inTransaction());
}

// On either engine: the backup is an encrypted file that holds every table as the database did, and putting
// it back takes the place of what was changed since.
void TestCopy::backupAndRestoreKeepEverything()
{
    TestDatabase db;
    fillSource(db);
    const QMap<QString, TableDigest> saved = contentDigests(db.dm->conn);
    const QString backup = db.folder() + QStringLiteral("/backup.db");
    backupDatabase(db.dm->conn, backup, defaultDatabasePassword());
    // Only the read bits of group and others are kept by the mask. Mode 0600 leaves nothing and
    // passes, while 0644 leaves both bits and fails.
    QCOMPARE(QFile::permissions(backup) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    {
        Connection file;
        file.open(backup, defaultDatabasePassword(), Connection::ReadOnly);
        QCOMPARE(contentDigests(file), saved);
    }
    // One table loses its rows and another gains one, so the restore has to bring rows back and
    // also take rows away.
    db.exec("delete from employee");
    db.exec("insert into combounit (id, name) values (5, 'later')");
    restoreIntoServer(db.dm->conn, backup, defaultDatabasePassword());
    QCOMPARE(contentDigests(db.dm->conn), saved);
}

// An office moving its file onto a server and back with the commands: every table equal at each step, a
// second copy into the same database refused with nothing changed, an existing target file refused.
void TestCopy::commandsCopyToAServerAndBack()
{
    TestDatabase db;
    fillSource(db);
    const QString file = db.folder() + QStringLiteral("/office.db");
    backupDatabase(db.dm->conn, file, defaultDatabasePassword());
    const QMap<QString, TableDigest> original = contentDigests(db.dm->conn);
    // The target starts without anything in it, since --copy-to refuses a database that is already
    // filled, as the second run shows.
    ServerDatabase bare(ServerDatabase::Empty);
    const QString uri = serverUri(bare.address);
    const QByteArray password = bare.password.toUtf8() + '\n';

    const ProgramRun copied = runBrimvale({"--database", file, "--copy-to", uri}, password);
    QVERIFY2(copied.status == 0, qPrintable(copied.err));
    Connection server;
    // This one read-only connection serves both comparisons, after the successful copy and after
    // the refused one.
    server.openServer(bare.address, bare.password, Connection::ReadOnly);
    QCOMPARE(contentDigests(server), original);

    const ProgramRun again = runBrimvale({"--database", file, "--copy-to", uri}, password);
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains(QStringLiteral("只能复制到空的数据库")), qPrintable(again.err));
    QCOMPARE(contentDigests(server), original);

    const QString passwordFile = db.folder() + QStringLiteral("/server.pw");
    writeUserFile(passwordFile, QStringLiteral("密码文件"), password);
    const QString back = db.folder() + QStringLiteral("/back.db");
    const QStringList copyFrom{"--server", uri, "--password-file", passwordFile, "--copy-from", "--to", back};
    // No password is handed over here as in the runs above; it has to come from the file named by
    // --password-file.
    const ProgramRun fetched = runBrimvale(copyFrom);
    QVERIFY2(fetched.status == 0, qPrintable(fetched.err));
    {
        Connection returned;
        returned.open(back, defaultDatabasePassword(), Connection::ReadOnly);
        QCOMPARE(contentDigests(returned), original);
    }
    // The same command again now finds back.db in place and must end with status 1.
    QCOMPARE(runBrimvale(copyFrom).status, 1);
}

// On a server the window's restore puts the backup's contents into the server's database, keeps what it held
// in a backup file in the home folder and leaves this computer's file alone.
void TestCopy::windowRestoreOnAServerKeepsItsDataAside()
{
    if (!testsOnServer())
        QSKIP("the file's restore is test_maintenance's");
    TestDatabase db;
    fillSource(db);
    const QString backup = db.folder() + QStringLiteral("/backup.DLL");
    backupDatabase(db.dm->conn, backup, defaultDatabasePassword());
    const QMap<QString, TableDigest> saved = contentDigests(db.dm->conn);
    db.exec("insert into combounit (id, name) values (5, 'later')");
    const QMap<QString, TableDigest> changed = contentDigests(db.dm->conn);
    const QString home = QDir::homePath();
    // Listed before the restore, so that files from earlier runs are not mistaken for the one this
    // restore creates.
    const QStringList before = QDir(home).entryList({QStringLiteral("quenmoor-server-*.DLL")});

    // Queued first because dataRestore() is not given the backup's path; it asks for a file name
    // while it runs.
    queueFileName(backup);
    bool ended = false;
    MessageScript script;
    script.expectConfirm(QStringLiteral("将用备份文件替换当前数据,继续吗？"), Messages::AnswerYes)
        .expect(QStringLiteral("数据恢复完毕,管理系统关闭！"), QStringLiteral("信息提示"), Messages::Warning);
    dataRestore(nullptr, databasePath(), [&] { ended = true; });
    VERIFY_SCRIPT(script);
    QVERIFY(ended);
    QMap<QString, TableDigest> now = contentDigests(db.dm->conn);
    // The row 'later' was added after the backup, so matching the saved digest shows that it is
    // gone.
    QCOMPARE(now.value("combounit"), saved.value("combounit"));
    QCOMPARE(now.value("employee"), saved.value("employee"));
    QStringList kept = QDir(home).entryList({QStringLiteral("quenmoor-server-*.DLL")});
    for (const QString& old : before)
        kept.removeAll(old);
    QCOMPARE(kept.size(), 1);
    Connection copy;
    // The file kept aside must hold the state just before the restore, with the row 'later' in it,
    // hence the comparison with changed and not with saved.
    copy.open(QDir(home).filePath(kept.first()), defaultDatabasePassword(), Connection::ReadOnly);
    QCOMPARE(contentDigests(copy).value("combounit"), changed.value("combounit"));
    QFile::remove(QDir(home).filePath(kept.first()));
}

void TestCopy::digestsSeeEveryKindOfChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a text") << "update dictionary set caption = 'y' where ID = 7";
    QTest::newRow("null to empty") << "update dictionary set memo = '' where ID = 7";
    // These are the first five bytes of the 12-byte picture, so what remains is equal and only the
    // tail is missing.
    QTest::newRow("a picture byte") << "update dictionary_pic set pic = x'424d000102' where ID = 9";
    // No column of the table changes here, only the hidden row number, which the digest must cover
    // as well.
    QTest::newRow("a rowid") << "update options set rowid = rowid + 5";
    QTest::newRow("a row removed") << "delete from employee";
}

void TestCopy::digestsSeeEveryKindOfChange()
{
    QFETCH(QString, change);
    TestDatabase db;
    fillSource(db);
    const QMap<QString, TableDigest> before = contentDigests(db.dm->conn);
    db.exec(change);
    QVERIFY(contentDigests(db.dm->conn) != before);
}

BRIMVALE_TEST_MAIN(TestCopy)
#include "test_copy.moc"
