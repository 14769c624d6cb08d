/*
 * Runs the operation log through real databases: writes are made under an Operation name, usually
 * inside a Transaction, and the resulting rows of oplog, oplog_head and oplog_part are read back
 * and compared. Each test builds its own TestDatabase, so entry numbers start afresh and can be
 * written into scripts and expected texts. Expected results come partly from OpLog's own readers
 * and partly from outside: plain SQL, the program started as another process, Python's csv module,
 * the screen's grids. Damage is done behind the program's back with a database shell, after which
 * OpLog::verify must name the first bad entry. The same tests serve an encrypted database file or
 * a server, with testsOnServer() choosing the branch.
 */
#include "fixture.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "data/transaction.h"
#include "settings/oplogscreen.h"
#include "shell/frmmain.h"
#include "widgets/datagrid.h"
#include "widgets/gridoutput.h"
#include "widgets/guard.h"
#include "widgets/modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTableWidget>

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table,
// and the slot of the same name without the ending runs once for each row of it, so the two names
// must stay in step.
class TestOpLog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, so the check is charged to
    // the test that has just run.
    void cleanup() { checkModalActionsUsed(); }
    void entriesOfEachKindOfWrite_data();
    void entriesOfEachKindOfWrite();
    void storedTextOfAnEntry();
    void failedOperationLogsNothing();
    void unnamedWriteInAHandlerIsReported();
    void chainCheckFindsTampering_data();
    void chainCheckFindsTampering();
    void commandsAreLoggedAndReadByAnotherProcess();
    void logScreenFindsShowsAndOutputs();
    void largeTransactionIsWrittenInParts_data();
    void largeTransactionIsWrittenInParts();
};

namespace {
// The last entry's changes, each as "table|key|action|field|old|new".
QStringList lastChanges(TestDatabase& db, QString* operation = nullptr)
{
    // Entry numbers grow, so the highest is the newest. With an empty log max(seq) is null and seq
    // becomes 0.
    const qint64 seq = db.scalar(QStringLiteral("select max(seq) from oplog")).toLongLong();
    if (operation)
        *operation = db.scalar(QStringLiteral("select operation from oplog where seq = ?"), {seq}).toString();
    QStringList lines;
    // The row's label, which the stored text has as its third field, is left out here. An update
    // of one name gives a single line such as "employee|7|修改|name|张三|李四"; an added row has nothing
    // between the bars of the old value.
    for (const OpLog::Change& c : OpLog::parseChanges(OpLog::changesOf(db.dm->conn, seq)))
        lines << QStringList{c.table, c.key, c.action, c.field, c.oldValue, c.newValue}.join(u'|');
    return lines;
}

int entries(TestDatabase& db)
{
    return db.count(QStringLiteral("oplog"));
}

// Runs a script on the file with the sqlcipher shell, as someone with the password could.
void sqlcipherShell(const QString& path, const QString& script)
{
    // A failing QVERIFY normally leaves only the function it stands in, and with a bare return.
    // That is why this helper returns void and why the calling test goes on after a failure here,
    // though it is already marked as failed.
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {path});
    QVERIFY(shell.waitForStarted());
    // The key and the cipher settings must come before the first statement that reads the file,
    // and must match those the file was made with, or no page can be decrypted. Both values go in
    // with one arg call, so a percent sign followed by a digit in the password is not taken for
    // the script's place.
    shell.write(
        QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_page_size = 1024;\nPRAGMA kdf_iter = 64000;\n%2\n")
            .arg(defaultDatabasePassword(), script)
            .toUtf8());
    // End of input is what makes the shell quit; without it waitForFinished would sit out its 30
    // seconds and fail.
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(30000));
    // Anything on standard error counts as a failure even when the exit code is 0, so a script
    // with a bad statement cannot pass for damage done.
    QVERIFY2(shell.exitCode() == 0 && shell.readAllStandardError().isEmpty(), qPrintable(script));
}

// The same on either engine: on the server through psql (a script of its own where the dialects differ).
void tamper(const TestDatabase& db, const QString& script, const QString& serverScript = QString())
{
    // An empty serverScript means that one script suits both dialects, which is why rows without a
    // difference pass QString().
    if (testsOnServer())
        psql(db.serverDatabase(), serverScript.isEmpty() ? script : serverScript);
    else
        sqlcipherShell(db.path(), script);
}

// The options that make a command of the program use the test database, on either engine.
QStringList databaseOptions(const TestDatabase& db)
{
    // The result is the front part of an argument list; callers append the command and its own
    // options to it.
    if (!testsOnServer())
        return {QStringLiteral("--database"), db.path()};
    const QString passwordFile = db.folder() + QStringLiteral("/server-password");
    QFile f(passwordFile);
    // The function returns a value, so QVERIFY with its bare return cannot be used; qFatal ends
    // the whole run instead.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(passwordFile));
    // The text may still be in the buffer after this call. The file is flushed and closed when f
    // is destroyed on return, before the caller can start a process that reads it.
    f.write(testServer().password.toUtf8() + "\n");
    // A copy, so that putting in this test's database name leaves the shared server address as it
    // was.
    ServerAddress address = testServer().address;
    address.database = db.serverDatabase();
    return {QStringLiteral("--server"), serverUri(address), QStringLiteral("--password-file"), passwordFile};
}

// Rows of a CSV text as Python's csv module reads them.
QJsonArray csvRows(const QByteArray& csv)
{
    QProcess python;
    // The bytes are decoded as UTF-8 explicitly, and json.dumps writes non-ASCII characters as
    // escapes, so the result does not hang on the locale Python runs under. If Python fails, its
    // output is no JSON and an empty array comes back, which the callers' comparisons then reject.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import csv, io, json, sys; "
             "print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.buffer.read().decode('utf-8'))))))")});
    python.waitForStarted();
    python.write(csv);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}
} // namespace

// clang-format off
void TestOpLog::entriesOfEachKindOfWrite_data()
{
    // The statements in setup prepare rows before the counted operation, those in writes run
    // together in one transaction, and changes is what lastChanges must give. The names are those
    // QFETCH asks for.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("changes");
    // The old value is empty in each line of an added row, and purvey's key is the text of inc
    // rather than a number.
    QTest::newRow("added") << QStringList()
        << QStringList{"insert into purvey (inc, type, name) values ('某公司', '电脑', '张三')"}
        << QStringList{"purvey|某公司|新增|inc||某公司", "purvey|某公司|新增|type||电脑", "purvey|某公司|新增|name||张三"};
    // tel is set to the value it already has, '123', so naming a column in the update is not
    // enough to have it logged.
    QTest::newRow("changed: only what differs") << QStringList{"insert into employee (id, name, tel) values (7, '张三', '123')"}
        << QStringList{"update employee set name = '李四', tel = '123' where id = 7"}
        << QStringList{"employee|7|修改|name|张三|李四"};
    QTest::newRow("removed") << QStringList{"insert into bra (branch, name) values (3, '财务部')"}
        << QStringList{"delete from bra where branch = 3"}
        << QStringList{"bra|3|删除|branch|3|", "bra|3|删除|name|财务部|"};
    // Both pictures are 5 bytes long, so comparing lengths would miss the change. The entry holds
    // a note with the size in place of the bytes.
    QTest::newRow("picture of the same size") << QStringList{"insert into dictionary_pic (ID, pic) values (5, x'0102030405')"}
        << QStringList{"update dictionary_pic set pic = x'0504030201' where ID = 5"}
        << QStringList{"dictionary_pic|5|修改|pic||图片已更换（5 字节）"};
    // The note stands where the new value would be and the old value stays empty, so neither hash
    // reaches the log.
    QTest::newRow("password") << QStringList{"insert into system (id, user, password, allow) values (2, 'Bob', 'old-hash', 'read')"}
        << QStringList{"update system set password = 'new-hash' where id = 2"}
        << QStringList{"system|2|修改|password||密码已修改"};
    // Amounts are stored as whole numbers with four implied decimals: 123456 is logged as 12.3456.
    // The lines follow the order of the statements, across both tables.
    QTest::newRow("money, two tables in one operation") << QStringList{"insert into dictionary (ID, listid, buynumber) values (9, 'A001', 1)"}
        << QStringList{"insert into isbuy (ID, DID, buyprice) values (4, 'A001', 123456)", "update dictionary set buynumber = 2 where ID = 9"}
        << QStringList{"isbuy|4|新增|ID||4", "isbuy|4|新增|DID||A001", "isbuy|4|新增|buyprice||12.3456", "dictionary|9|修改|buynumber|1|2"};
    // The new value holds a line feed, quotes, a tab and a backslash. Tabs and line feeds also
    // separate fields and lines in the stored text, so they have to be escaped there and come back
    // unchanged from parseChanges.
    QTest::newRow("text of any content") << QStringList{"insert into combounit (id, name, type) values (1, 'a', 1)"}
        << QStringList{"update combounit set name = '=1+2' || char(10) || '\"q\"' || char(9) || '\\x' where id = 1"}
        << QStringList{"combounit|1|修改|name|a|=1+2\n\"q\"\t\\x"};
}
// clang-format on

void TestOpLog::entriesOfEachKindOfWrite()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, changes);
    TestDatabase db;
    // These writes are logged as well, which is why the entries are counted only after them.
    for (const QString& sql : setup)
        db.exec(sql);
    const int before = entries(db);
    {
        // Declared before the transaction and so destroyed after it: the name is still in force
        // when the commit is made.
        const Operation operation(QStringLiteral("测试操作"));
        Transaction unit(db.dm->conn);
        for (const QString& sql : writes)
            db.exec(sql);
        unit.commit();
    }
    // One entry for the whole transaction, however many statements it held.
    QCOMPARE(entries(db), before + 1);
    QString name;
    QCOMPARE(lastChanges(db, &name), changes);
    QCOMPARE(name, QStringLiteral("测试操作"));
    // Nothing of a password but that it changed.
    QCOMPARE(
        db.count(QStringLiteral("oplog"), QStringLiteral("changes like '%hash%' or summary like '%hash%'")),
        0);
    QVERIFY(OpLog::verify(db.dm->conn).intact);
}

// The stored text itself, labels and summary included: rows changed and added, a label whose name comes
// before its number, a tab in a label, bytes that are not UTF-8, a row without a field to show.
void TestOpLog::storedTextOfAnEntry()
{
    TestDatabase db;
    db.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption, listid) values (9, 0, '笔记本', 'PC-0009')"));
    {
        const Operation operation(QStringLiteral("测试操作"));
        Transaction unit(db.dm->conn);
        db.exec(QStringLiteral("update dictionary set buymoney = 123456 where ID = 9"));
        db.exec(
            QStringLiteral("insert into combounit (id, name, type) values (8, 'a' || char(9) || 'b', 1)"));
        // A server holds only UTF-8 texts: there the name is what the file shows of its bytes.
        db.exec(QStringLiteral("insert into isbad (ID, DID, name) values (3, 'B-1', %1)")
                    .arg(testsOnServer() ? QStringLiteral("'\uFFFDA'")
                                         : QStringLiteral("cast(x'ff41' as text)")));
        db.exec(QStringLiteral("insert into endid default values"));
        unit.commit();
    }
    const qint64 seq = db.scalar(QStringLiteral("select max(seq) from oplog")).toLongLong();
    const QString bad = QStringLiteral("\uFFFDA");
    // One line per changed field, its seven parts separated by tabs: table, key, label, action,
    // field, old value, new value. A tab inside a value is written as a backslash and a t, so
    // splitting stays possible. The invalid byte ff becomes U+FFFD, while 41 is a plain A. The
    // endid row has no field to show, yet keeps one line with the last three parts empty.
    QCOMPARE(OpLog::changesOf(db.dm->conn, seq).split(u'\n'),
             (QStringList{QStringLiteral("dictionary\t9\tPC-0009 / 笔记本\t修改\tbuymoney\t\t12.3456"),
                          QStringLiteral("combounit\t8\ta\\tb\t新增\tid\t\t8"),
                          QStringLiteral("combounit\t8\ta\\tb\t新增\tname\t\ta\\tb"),
                          QStringLiteral("combounit\t8\ta\\tb\t新增\ttype\t\t1"),
                          QStringLiteral("isbad\t3\tB-1 / ") + bad + QStringLiteral("\t新增\tID\t\t3"),
                          QStringLiteral("isbad\t3\tB-1 / ") + bad + QStringLiteral("\t新增\tDID\t\tB-1"),
                          QStringLiteral("isbad\t3\tB-1 / ") + bad + QStringLiteral("\t新增\tname\t\t") + bad,
                          QStringLiteral("endid\t2\t2\t新增\t\t\t")}));
    // The summary names the first three rows and then gives the total. That total counts rows, not
    // lines: the eight lines above belong to 4 rows. Unlike the stored changes, the summary holds
    // the label's tab as a real tab.
    QCOMPARE(db.scalar(QStringLiteral("select summary from oplog where seq = ?"), {seq}).toString(),
             QStringLiteral("修改资产目录 PC-0009 / 笔记本；新增选项 a\tb；新增报废记录 B-1 / ") + bad +
                 QStringLiteral(" 等 4 行"));
    QVERIFY(OpLog::verify(db.dm->conn).intact);
}

void TestOpLog::failedOperationLogsNothing()
{
    TestDatabase db;
    const int before = entries(db);
    // The second insert throws before commit is reached, so unit is destroyed uncommitted and the
    // valid first insert is rolled back with its log capture.
    QVERIFY_THROWS_EXCEPTION(DbError, [&] {
        const Operation operation(QStringLiteral("新增供应商"));
        Transaction unit(db.dm->conn);
        db.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)"));
        db.exec(QStringLiteral("insert into purvey (name) values ('缺公司名')")); // inc and type are required
        unit.commit();
    }());
    // Outside a transaction the failing statement takes its capture with it too.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.exec(QStringLiteral("insert into purvey (name) values ('缺公司名')")));
    QCOMPARE(entries(db), before);
    QCOMPARE(db.count(QStringLiteral("combounit"), QStringLiteral("name = '台'")), 0);
    // The next write is logged as usual, as one entry with only its own row.
    db.exec(QStringLiteral("insert into combounit (name, type) values ('件', 1)"));
    QCOMPARE(entries(db), before + 1);
    QString name;
    // The filter keeps only the name field, as the lines for id and type are of no interest here.
    // The database gives out the id, so it is read back instead of being assumed.
    QCOMPARE(lastChanges(db, &name).filter(QStringLiteral("|name|")),
             QStringList{QStringLiteral("combounit|") +
                         db.scalar(QStringLiteral("select max(id) from combounit")).toString() +
                         QStringLiteral("|新增|name||件")});
    // No Operation was alive during that insert, so the entry bears the general name; the one from
    // the failed block must not linger.
    QCOMPARE(name, OpLog::genericName());
}

void TestOpLog::unnamedWriteInAHandlerIsReported()
{
    TestDatabase db;
    QStringList reported;
    // The listener holds a reference to the local list, so another must take its place before this
    // function returns.
    OpLog::setUnnamedWriteListener([&reported](const QString& tables) { reported << tables; });
    runGuarded([&] { db.exec(QStringLiteral("insert into combounit (name, type) values ('台', 1)")); });
    runGuarded([&] {
        const Operation operation(QStringLiteral("新增选项"));
        db.exec(QStringLiteral("insert into combounit (name, type) values ('件', 1)"));
    });
    failOnUnnamedWrites();
    // Both handlers wrote to combounit, but only the write without an Operation may be reported,
    // hence one element and not two.
    QCOMPARE(reported, QStringList{QStringLiteral("combounit")});
    // The unnamed write is reported but still logged, under the general name. Each text is the
    // operation and the summary joined by a bar, and mid keeps the last two.
    QCOMPARE(logEntries(db).mid(entries(db) - 2),
             (QStringList{QStringLiteral("数据修改|新增选项 台"), QStringLiteral("新增选项|新增选项 件")}));
}

void TestOpLog::chainCheckFindsTampering_data()
{
    // The scripts run on a log of exactly five entries, numbered 1 to 5; firstBad is the number
    // the check must name.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("firstBad");
    QTest::newRow("changed") << "update oplog set summary = summary || 'x' where seq = 3;" << 3;
    // Entry 4 is untouched but now comes straight after 2, so the gap itself has to be reported,
    // under the missing number.
    QTest::newRow("removed") << "delete from oplog where seq = 3;" << 3;
    // Makes room at 3 in two steps: 3, 4 and 5 become 13, 14 and 15, then 4, 5 and 6. Adding 1
    // directly could run into a number still in use. The forged entry then takes number 3 with the
    // hash of entry 2.
    QTest::newRow("inserted")
        << "update oplog set seq = seq + 10 where seq >= 3; update oplog set seq = seq - 9 where seq >= 13; "
           "insert into oplog select 3, at, operator, host, operation, '伪造', changes, hash from oplog "
           "where seq = 2;"
        << 3;
    // Entries 1 to 3 still chain to one another; what gives the cut away is that the log ends
    // before the head says it should.
    QTest::newRow("cut off") << "delete from oplog where seq >= 4;" << 4;
    // Here the head agrees with the last entry left, so comparing those two is not enough to find
    // the cut.
    QTest::newRow("cut off, head rewritten") << "delete from oplog where seq >= 4; update oplog_head set seq "
                                                "= 3, hash = (select hash from oplog where seq = 3);"
                                             << 4;
}

void TestOpLog::chainCheckFindsTampering()
{
    QFETCH(QString, script);
    QFETCH(int, firstBad);
    TestDatabase db;
    const int before = entries(db);
    // The scripts name entries by fixed numbers, which only fits if a new database starts with an
    // empty log.
    QCOMPARE(before, 0);
    for (int i = 1; i <= 5; ++i) {
        const Operation operation(QStringLiteral("新增选项"));
        db.exec(QStringLiteral("insert into combounit (name, type) values (?, 1)"), {QString::number(i)});
    }
    QCOMPARE(OpLog::verify(db.dm->conn).message(), QStringLiteral("操作日志完整，共 5 条。"));
    {
        // The sound log is tried first, in a block of its own, so that this window is gone before
        // the damage is done and the later one has to find it anew. isVisibleTo asks about the
        // label's own state, whether or not the window itself is on screen.
        Tfrmmain main;
        main.show();
        QVERIFY(!main.findChild<QLabel*>(QStringLiteral("logWarningPane"))->isVisibleTo(&main));
    }
    // The transactions above are closed by now, so the other process can get its write lock while
    // this connection stays open.
    tamper(db, script);
    const QString broken = QStringLiteral("操作日志第 %1 条起被改动或删除！").arg(firstBad);
    QCOMPARE(OpLog::verify(db.dm->conn).message(), broken);
    // The program goes on: a new entry chains to the last one there, and the damage stays found.
    db.exec(QStringLiteral("insert into combounit (name, type) values ('后来', 1)"));
    QCOMPARE(OpLog::verify(db.dm->conn).message(), broken);
    // The command line opens a file only so far.
    if (!testsOnServer()) {
        const ProgramRun check =
            runBrimvale({QStringLiteral("--database"), db.path(), QStringLiteral("--check")});
        // A script can rely on the exit status: 1 for a damaged log, with the same message as
        // verify gives on the output.
        QCOMPARE(check.status, 1);
        QVERIFY2(check.out.contains(broken), qPrintable(check.out));
    }
    // The window opens all the same, and says so in red.
    Tfrmmain main;
    main.show();
    QVERIFY(main.findChild<QLabel*>(QStringLiteral("logWarningPane"))->isVisibleTo(&main));
}

void TestOpLog::commandsAreLoggedAndReadByAnotherProcess()
{
    TestDatabase db;
    {
        const Operation operation(QStringLiteral("修改员工"));
        // The memo starts with an equals sign, so that the CSV output further down has a text that
        // looks like a formula.
        db.exec(QStringLiteral("insert into employee (id, name, memo) values (1, '张三', '=SUM(A1)')"));
    }
    const QStringList database = databaseOptions(db);
    // --backup is a command of a database file; a server's backup is logged by the window's.
    const QString backup = db.folder() + QStringLiteral("/backup.DLL");
    if (testsOnServer()) {
        OpLog::event(db.dm->conn, QStringLiteral("数据备份"), QStringLiteral("备份到：") + backup);
    } else {
        QCOMPARE(runBrimvale(database + QStringList{QStringLiteral("--backup"), backup}).status, 0);
        // The child process has no user signed in to the window, so the operator is the system's
        // user name with a suffix for the command line.
        const QString user = OpLog::systemUser() + QStringLiteral("（命令行）");
        QCOMPARE(db.scalar(QStringLiteral("select operator from oplog order by seq desc limit 1")).toString(),
                 user);
    }
    QCOMPARE(logEntries(db).last(), QStringLiteral("数据备份|备份到：") + backup);

    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Both limits are today and today's entries are expected, so --since and --until each include
    // the day they name.
    const ProgramRun log =
        runBrimvale(database + QStringList{QStringLiteral("--log"), QStringLiteral("--since"), today,
                                           QStringLiteral("--until"), today});
    QCOMPARE(log.status, 0);
    const QJsonArray rows = csvRows(log.out.toUtf8());
    QCOMPARE(rows.at(0).toArray().at(0).toString(), QStringLiteral("序号"));
    QStringList fields;
    // Takes the columns for the operation, the field and the new value. An event such as a backup
    // changes no field, but still gets one line, with the last two empty: "数据备份||".
    for (const QJsonValue& row : rows)
        fields << row.toArray().at(4).toString() + u'|' + row.toArray().at(10).toString() + u'|' +
                      row.toArray().at(12).toString();
    // One line per changed field; a text that a spreadsheet would compute stays text.
    QVERIFY2(fields.contains(QStringLiteral("修改员工|memo|'=SUM(A1)")), qPrintable(fields.join(u'\n')));
    QVERIFY(fields.contains(QStringLiteral("修改员工|name|张三")));
    QVERIFY(fields.contains(QStringLiteral("数据备份||")));
    const ProgramRun none =
        runBrimvale(database + QStringList{QStringLiteral("--log"), QStringLiteral("--until"),
                                           QDate::currentDate().addDays(-1).toString(Qt::ISODate)});
    // Nothing is old enough for this limit, so only the heading line is left; the output is not
    // empty.
    QCOMPARE(csvRows(none.out.toUtf8()).size(), 1);
    if (testsOnServer())
        return; // the rest is about files: an upgrade of one and a change of its password

    // An upgrade is the first entry of the log it brings.
    const QString older = db.folder() + QStringLiteral("/older.DLL");
    // Builds a file from the saved layout of version 6, which has no log yet, so the single entry
    // found afterwards must come from the upgrade itself.
    createDatabase(older, defaultDatabasePassword(),
                   QString::fromUtf8(fileBytes(QStringLiteral(BRIMVALE_TESTS_DIR "/data/schema_v6.sql"))));
    QCOMPARE(runBrimvale({QStringLiteral("--database"), older, QStringLiteral("--upgrade")}).status, 0);
    const QStringList upgraded = logEntries(older);
    QCOMPARE(upgraded.size(), 1);
    QVERIFY2(upgraded.first().startsWith(QStringLiteral("数据库升级|从结构版本 6 升级到 ")),
             qPrintable(upgraded.first()));

    // The command reads both passwords from standard input, the present one first and then the new
    // one, each on its own line.
    const ProgramRun changed =
        runBrimvale({QStringLiteral("--database"), older, QStringLiteral("--change-password")},
                    (defaultDatabasePassword() + QStringLiteral("\nNew-Key-2027\n")).toUtf8());
    QCOMPARE(changed.status, 0);
    // The log can now be read only with the new password, so this also shows that the file was
    // really encrypted again.
    QCOMPARE(logEntries(older, QStringLiteral("New-Key-2027")).last(),
             QStringLiteral("修改数据库密码|数据库文件已用新密码重新加密"));
}

void TestOpLog::logScreenFindsShowsAndOutputs()
{
    TestDatabase db;
    db.exec(
        QStringLiteral("insert into dictionary (ID, PID, caption, listid) values (3, 2, '笔记本', 'A001')"));
    {
        // A change that leaves the asset number as it was is found by it all the same.
        const Operation operation(QStringLiteral("修改资产"));
        // Only memo changes, so the number A001 appears in this entry through the row's label and
        // not among the changed fields.
        db.exec(QStringLiteral("update dictionary set memo = '外壳完好' where ID = 3"));
    }
    {
        const Operation operation(QStringLiteral("资产借出"));
        db.exec(QStringLiteral("insert into isborrow (id, aid, borrowname, borrownumber, borrowstatus) "
                               "values (1, 'A001', '张三', 1, 1)"));
    }
    {
        const Operation operation(QStringLiteral("新增供应商"));
        db.exec(QStringLiteral("insert into purvey (inc, type) values ('某公司', '电脑')"));
    }
    Tfrmoplog screen;
    // Before a query is made the screen lists the whole log.
    QCOMPARE(child<DataGrid>(&screen, QStringLiteral("DBGridEh1"))->rowCount(), entries(db));
    // The start of an asset number, in any letter case; then an employee's name.
    child<QLineEdit>(&screen, QStringLiteral("edtText"))->setText(QStringLiteral("a00"));
    click(&screen, QStringLiteral("btnQuery"));
    auto* grid = child<DataGrid>(&screen, QStringLiteral("DBGridEh1"));
    // Three of the four entries concern A001: the asset added, its memo changed and the loan. The
    // supplier does not match. The newest comes first, so the loan is row 0 and the memo change
    // row 1.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->cellText(0, 3), QStringLiteral("资产借出"));
    QCOMPARE(grid->cellText(0, 4), QStringLiteral("新增借用记录 A001 / 张三"));
    QCOMPARE(grid->cellText(1, 3), QStringLiteral("修改资产"));
    QCOMPARE(grid->cellText(1, 4), QStringLiteral("修改资产目录 A001 / 笔记本"));
    auto* changes = child<QTableWidget>(&screen, QStringLiteral("gridChanges"));
    // The lower grid shows the fields of the current entry, here the loan. Row 0 is id and row 1
    // aid; column 3 holds the field and column 5 the new value.
    QVERIFY(changes->rowCount() >= 4);
    QCOMPARE(changes->item(1, 3)->text(), QStringLiteral("aid"));
    QCOMPARE(changes->item(1, 5)->text(), QStringLiteral("A001"));
    child<QLineEdit>(&screen, QStringLiteral("edtText"))->setText(QStringLiteral("张三"));
    child<QLineEdit>(&screen, QStringLiteral("edtOperation"))->setText(QStringLiteral("新增供应商"));
    click(&screen, QStringLiteral("btnQuery"));
    // The two conditions are joined by "and": 张三 occurs in the loan and 新增供应商 names another entry,
    // so nothing fits both.
    QCOMPARE(grid->rowCount(), 0);
    child<QLineEdit>(&screen, QStringLiteral("edtText"))->clear();
    click(&screen, QStringLiteral("btnQuery"));
    QCOMPARE(grid->rowCount(), 1);
    // The lower grid has followed the new result to its first row without a click on it.
    QCOMPARE(changes->item(0, 0)->text(), QStringLiteral("purvey"));

    {
        MessageScript script;
        // The expected message has to be set before the click, because the dialog is modal and
        // click would not come back until it is answered. The title and kind are the same whether
        // or not the log is intact.
        script.expect(QStringLiteral("操作日志完整，共 %1 条。").arg(entries(db)), QStringLiteral("信息提示"),
                      Messages::Warning);
        click(&screen, QStringLiteral("btnCheck"));
        VERIFY_SCRIPT(script);
    }
    const QString pdf = db.folder() + QStringLiteral("/log.pdf");
    renderGridPdf(grid, pdf, QStringLiteral("操作日志"));
    QVERIFY(folded(pdfText(pdf)).contains(folded(QStringLiteral("新增供应商"))));
    const QString exported = db.folder() + QStringLiteral("/log.xls");
    // Queued ahead for the same reason: the export asks for a file name while the click is still
    // being handled.
    queueFileName(exported);
    click(&screen, QStringLiteral("btnExport"));
    const QJsonArray rows = readXlsRows(exported);
    // Row 0 is the heading, so row 1 is the one entry the query left. A cell is itself an array
    // with its text as the second element, and column 3 is the operation, as in the grid.
    QCOMPARE(rows.at(1).toArray().at(3).toArray().at(1).toString(), QStringLiteral("新增供应商"));
}

// Q_OBJECT in a .cpp file needs the generated .moc included after the class. Test functions may
// still be defined below it, since they are declared in the class.
BRIMVALE_TEST_MAIN(TestOpLog)
#include "test_oplog.moc"

void TestOpLog::largeTransactionIsWrittenInParts_data()
{
    // Each script leaves entry 1 as it was, so the test expects the damage to be reported at entry
    // 2 in all rows.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("serverScript"); // where the server's SQL differs
    // changes is stored as bytes, so it is turned into text for the replacement and back again.
    // This alters something only if part 2 holds a name from 选项0000 to 选项0999; parts of a very
    // different size could leave the script without effect.
    QTest::newRow("part changed")
        << "update oplog_part set changes = cast(replace(cast(changes as text), '选项0', '选项9') as blob) "
           "where part = 2;"
        << "update oplog_part set changes = convert_to(replace(convert_from(changes, 'UTF8'), '选项0', "
           "'选项9'), 'UTF8') where part = 2;";
    QTest::newRow("part removed") << "delete from oplog_part where part = 2;" << QString();
    // The added part repeats text that is already there, under the number 99, which has to be one
    // the entry does not use.
    QTest::newRow("part added")
        << "insert into oplog_part select seq, 99, changes from oplog_part where part = 1;" << QString();
    // The script does not touch oplog_part itself, and the head is made to agree with entry 1, the
    // only one left.
    QTest::newRow("entry cut off, head rewritten")
        << "delete from oplog where seq = 2; update oplog_head set seq = 1, hash = (select hash from oplog "
           "where seq = 1);"
        << QString();
}

// A transaction of thousands of rows: its entry leaves the capture for oplog_part as it goes, and reads,
// hashes and searches as one entry would.
void TestOpLog::largeTransactionIsWrittenInParts()
{
    QFETCH(QString, script);
    QFETCH(QString, serverScript);
    TestDatabase db;
    // Must be large enough for the entry to be split, also for the half written inside the
    // savepoint; the count of parts below checks the first of these.
    const int rows = 3000;
    const auto insert = [&db](const QString& name) {
        db.exec(QStringLiteral("insert into combounit (name, type) values (?, 1)"), {name});
    };
    {
        const Operation operation(QStringLiteral("新增选项"));
        Transaction unit(db.dm->conn);
        // There is no commit in this block, so leaving it rolls back the 3000 rows. Parts already
        // written must go with them, which the two counts after the block check.
        for (int i = 0; i < rows; ++i)
            insert(QStringLiteral("撤销%1").arg(i));
    }
    QCOMPARE(entries(db), 0);
    QCOMPARE(db.count(QStringLiteral("oplog_part")), 0);

    QStringList names;
    {
        const Operation operation(QStringLiteral("新增选项"));
        Transaction unit(db.dm->conn);
        for (int i = 0; i < rows; ++i) {
            if (i == rows / 2) {
                // Rolled back after its rows went out to the file: they leave the entry again.
                db.exec(QStringLiteral("SAVEPOINT inner"));
                for (int j = 0; j < rows / 2; ++j)
                    insert(QStringLiteral("撤销%1").arg(j));
                // ROLLBACK TO undoes the rows but keeps the savepoint open; the RELEASE after it
                // is what removes it.
                db.exec(QStringLiteral("ROLLBACK TO inner"));
                db.exec(QStringLiteral("RELEASE inner"));
                // An event after the first parts: it takes the first number, the rows the next.
                OpLog::event(db.dm->conn, QStringLiteral("数据备份"), QStringLiteral("备份到 X"));
            }
            // Padding to four digits, from 选项0000 to 选项2999, keeps one name from being the start
            // of another, so the search for 选项0001 further down can match only that name.
            names << QStringLiteral("选项%1").arg(i, 4, 10, QChar(u'0'));
            insert(names.last());
        }
        // Changes a row added in the same transaction. It is logged as a change of its own after
        // the inserts, not merged into the first of them.
        db.exec(QStringLiteral("update combounit set memo = '改过' where name = '选项0000'"));
        unit.commit();
    }
    QCOMPARE(entries(db), 2);
    // Without more than one part the rest of the test would say nothing about splitting.
    QVERIFY(db.count(QStringLiteral("oplog_part"), QStringLiteral("seq = 2")) > 1);
    const QString changes = OpLog::changesOf(db.dm->conn, 2);
    QStringList logged;
    for (const OpLog::Change& c : OpLog::parseChanges(changes))
        if (c.field == QLatin1String("name"))
            logged << c.newValue;
    // Comparing the whole list checks the order across the joins between parts, and that no row
    // was lost or written twice there.
    QCOMPARE(logged, names);
    QVERIFY(!changes.contains(QStringLiteral("撤销")));
    QVERIFY(changes.endsWith(QStringLiteral("\t选项0000\t修改\tmemo\t\t改过")));
    // 3000 added rows and one update make 3001. The first three names are kept although their part
    // left the capture long before the commit.
    QCOMPARE(db.scalar(QStringLiteral("select summary from oplog where seq = 2")).toString(),
             QStringLiteral("新增选项 选项0000；新增选项 选项0001；新增选项 选项0002 等 3001 行"));

    // The hash is that of the serialisation of the whole entry; --log and the search see all of it.
    QVector<OpLog::Entry> all;
    // Invalid dates stand for no limit on either side.
    OpLog::forEachEntry(db.dm->conn, QDate(), QDate(), [&all](const OpLog::Entry& e) { all << e; });
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(1).changes, changes);
    // Entry 2 is hashed together with the hash of entry 1, which is what chains them. The entry
    // passed in carries the joined changes, so how the text was cut into parts does not affect the
    // hash.
    QCOMPARE(all.at(1).hash.toLatin1(), OpLog::entryHash(all.at(0).hash.toLatin1(), all.at(1)));
    OpLog::Filter filter;
    filter.text = QStringLiteral("选项0001");
    const OpLog::Query q = OpLog::listQuery(db.dm->conn, filter);
    // Wraps the query of the log screen to collect the numbers it finds: "2" means that the large
    // entry was found once, though several parts are stored for it, and that the event was not.
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(seq) from (%1)").arg(q.sql), q.params).toString(),
             QStringLiteral("2"));
    QCOMPARE(OpLog::verify(db.dm->conn).message(), QStringLiteral("操作日志完整，共 2 条。"));

    tamper(db, script, serverScript);
    QCOMPARE(OpLog::verify(db.dm->conn).message(), QStringLiteral("操作日志第 2 条起被改动或删除！"));

    // A file of the layout before the parts (as --log and --check read it) has none to look for.
    const QString older = db.folder() + QStringLiteral("/older.DLL");
    createDatabase(older, defaultDatabasePassword(),
                   QString::fromUtf8(fileBytes(QStringLiteral(BRIMVALE_TESTS_DIR "/data/schema_v9.sql"))));
    Connection conn;
    // Opened for reading only, so a missing table cannot be created on the way: verify and
    // changesOf have to manage without it.
    conn.open(older, defaultDatabasePassword(), Connection::ReadOnly);
    QCOMPARE(OpLog::verify(conn).message(), QStringLiteral("操作日志完整，共 0 条。"));
    // The log is empty, so there is no entry 1; an unknown number gives an empty text and not an
    // error.
    QCOMPARE(OpLog::changesOf(conn, 1), QString());
}
