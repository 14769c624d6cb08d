/*
 * Runs a database driver that talks to PostgreSQL side by side with the one that works on a file,
 * and takes the file's behaviour as the standard for rows, types, names, counters and messages.
 * Most tests build a new server database, open a driver on it and read through prepared
 * statements; several load one shared list of inserts into both engines first. What must not be
 * seen through the driver itself, such as uncommitted rows or open sessions, is asked of psql
 * instead. The last test starts a cluster of its own, since it has to halt the server.
 */
#include "fixture.h"

#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/money.h"
#include "data/pgdriver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The server engine against the tests' own PostgreSQL cluster: the program's statements, written for the
// file, give the file's results; its refusals and failures give the file's messages, in Chinese.
class TestServerEngine : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row of that table, so the two belong together and must keep matching names.
    void statementsGiveTheFileEnginesResults_data();
    void statementsGiveTheFileEnginesResults();
    void valuesOfEveryTypeComeBackAsBound();
    void rowidsChangesAndTheNewRow();
    void savepointsBeginAndCommitAsOnTheFile();
    void layoutIsTheFilesLayout();
    void keyCountersAndSnapshotsAsOnTheFile();
    void refusedConnectionsSayWhoAndWhy_data();
    void refusedConnectionsSayWhoAndWhy();
    void databasesNotOursOrNewerAreRefusedUntouched();
    void serverErrorsInTheFilesWords();
    void connectionLostMidTransaction();
};

namespace {
// The caller owns the driver. An open that is refused comes out as an exception, which the refusal
// tests below rely on.
std::unique_ptr<Driver> openDriver(const ServerDatabase& db, bool readOnly = false)
{
    return openServerDriver(db.address, db.password, readOnly);
}

// types[i][j] belongs to rows[i][j]. Types are kept for each cell and not for each column, because
// one column can hold a null in one row and a number in the next.
struct Result {
    QStringList names;
    QVector<QVector<int>> types;
    QVector<QVariantList> rows;
};

// Steps the statement to its end and gathers everything, so the statement is finished and gone
// before the caller uses the connection again. The names are read before the first step and are
// there even when no row comes.
Result run(Driver& driver, const QString& sql, const QVariantList& params = {})
{
    const std::unique_ptr<Statement> s = driver.prepare(sql);
    s->bind(params);
    Result r;
    for (int i = 0; i < s->columnCount(); ++i)
        r.names << s->columnName(i);
    while (s->next()) {
        QVariantList row;
        QVector<int> types;
        for (int i = 0; i < s->columnCount(); ++i) {
            row << s->value(i);
            types << s->type(i);
        }
        r.rows << row;
        r.types << types;
    }
    return r;
}

// Turns a result into text that can be compared and printed when a test fails. Each cell is its
// type number, a colon and its text, so the integer 5 differs from the text '5', and a null from
// an empty text, though their texts look the same.
QString shown(const Result& r)
{
    QStringList lines{r.names.join(u'|')};
    for (int i = 0; i < r.rows.size(); ++i) {
        QStringList cells;
        for (int j = 0; j < r.rows[i].size(); ++j)
            cells << QStringLiteral("%1:%2").arg(r.types[i][j]).arg(r.rows[i][j].toString());
        lines << cells.join(u'|');
    }
    return lines.join(u'\n');
}

// The same rows on both engines, written by the same statements.
const char* const Rows[] = {
    "insert into dictionary (ID, PID, caption, autoid, type) values (1, 0, '办公设备', 'BG', 0)",
    "insert into dictionary (ID, PID, caption, autoid, type) values (2, 1, '电脑', 'BG-PC', 0)",
    "insert into dictionary (PID, caption, listid, type, buydate, buynumber, buyprice, buymoney, badnumber, "
    "borrow, "
    "drate, warranty, servicecycle, lastservice, minstock) values (2, 'Lenovo 台式机', 'BG-PC-001', 0, "
    "'2024-01-31', "
    "2, 123450000, 246900000, 0, 1, 500, '2024-03-01', 1, '2024-01-31', null)",
    "insert into dictionary (PID, caption, listid, type, buydate, buynumber, buyprice, buymoney, badnumber, "
    "borrow, "
    "drate, warranty, servicecycle, lastservice, minstock) values (2, 'lenovo 笔记本', 'bg-pc-002', 0, "
    "'2023-12-15', "
    "1, 99990000, 99990000, 0, 0, 1234, '', 14, '', null)",
    "insert into dictionary (PID, caption, listid, type, buydate, buynumber, buyprice, buymoney, badnumber, "
    "borrow, "
    "drate, minstock) values (2, 'a\\b 纸_100%', 'XH-9', 1, '2024-02-29', 10, 5000, 50000, 1, 0, 0, 20)",
    "insert into dictionary (PID, caption, listid, type) values (2, null, 'Zz', 0)",
    "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, borrownumber, borrowstatus, duedate) "
    "values (1, 'BG-PC-001', 'Lenovo 台式机', '张三', '2024-02-01', 1, 1, '2024-03-01')",
    "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, borrownumber, borrowstatus, duedate) "
    "values (2, 'xh-9', 'a\\b 纸_100%', '李四', '2024-02-05', 3, 1, '')",
    "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, borrownumber, borrowstatus, duedate) "
    "values (3, 'BG-PC-002', 'lenovo 笔记本', '王五', '2024-01-05', 1, 0, '2024-01-20')",
    "insert or replace into options (name, value) values ('ReminderDays', '30')",
    "insert or replace into options (name, value) values ('reminderdays', '45')",
    "insert or replace into deprworkload (month, asset, workload) values (202401, 3, 10000)",
    "insert or replace into deprworkload (month, asset, workload) values (202401, 3, 20000)",
    "insert or ignore into oplog_key (key, seq) values ('BG-PC-001', 1)",
    "insert or ignore into oplog_key (key, seq) values ('bg-pc-001', 1)",
    "insert into dictionary_pic (ID, pic) values (3, x'00ff10')",
    "insert into system (user, password, allow) values ('Admin', 'x', 'admin')",
};
} // namespace

// Each row is a statement and its parameters, with no expected value: what the file driver answers
// is the expectation. A new row has to find something in the shared data, as an empty result fails
// the test.
void TestServerEngine::statementsGiveTheFileEnginesResults_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    // QTest::newRow gives a row that is filled column by column, so the order here must be that of
    // the addColumn calls above. The cast from UTF-8 matters for the Chinese texts in the
    // statements.
    const auto row = [](const char* name, const char* sql, const QVariantList& params = {}) {
        QTest::newRow(name) << QString::fromUtf8(sql) << params;
    };
    // The stored listid is 'bg-pc-002' and the parameter is in capitals, so a row comes back only
    // if the comparison ignores case.
    row("nocase equality", "select listid, caption from dictionary where listid = ? order by ID",
        {"BG-PC-002"});
    // Ignoring case the order is Zz, XH-9, bg-pc-002, BG-PC-001. Compared by bytes, the small b
    // would put bg-pc-002 first.
    row("nocase order", "select listid from dictionary where listid > '' order by listid desc");
    // By bytes 'Lenovo' comes before 'a\b', that before 'lenovo', and the Chinese captions last. A
    // language's collation on the server would put the two Lenovo rows next to each other.
    row("byte order of texts", "select caption from dictionary where caption is not null order by caption");
    row("like without case", "select listid from dictionary where caption like ? order by ID", {"%LENOVO%"});
    // PostgreSQL's LIKE takes a backslash as its escape character, which would make this pattern
    // look for 'ab'. On the file it is a plain letter and finds the caption that begins with
    // 'a\b'.
    row("like: a backslash is a letter", "select listid from dictionary where caption like ? order by ID",
        {"a\\b%"});
    row("like a literal", "select listid from dictionary where listid like 'bg-%' order by ID");
    // PostgreSQL's IS takes fixed words such as NULL and no parameter, so this form needs a
    // null-safe comparison there. The one row without a caption is ID 6.
    row("is with a null", "select ID from dictionary where caption is ? order by ID", {QVariant()});
    // IDs 3 to 6 all come back, 6 with its null caption among them. A plain <> would drop that
    // row, since comparing with a null is neither true nor false.
    row("is not", "select ID from dictionary where caption is not ? and ID > 2 order by ID", {"Zz"});
    // PostgreSQL wants a boolean in WHERE and refuses a bare number, while the file takes 1 as
    // true.
    row("where 1", "select count(*) from dictionary where 1 and listid > ''");
    // Two values serve three places, as ?2 stands twice. Only BG-PC-001 qualifies, with its
    // warranty of 2024-03-01; an empty or null warranty fails the lower bound.
    row("numbered parameters",
        "select listid from dictionary where ?1 <= warranty and warranty < ?2 and buydate < ?2 order by ID",
        {"2024-01-01", "2024-12-31"});
    // The loan due on 2024-03-01 is 14 days late on 2024-03-15. The one with an empty due date
    // gets a null and goes last, since the first sort key is whether there is a date at all. max
    // with two arguments picks the larger value here and is no aggregate.
    row("days overdue",
        "select b.id, case when b.duedate > '' then max(0, cast(julianday(?) - julianday(b.duedate) as "
        "integer)) "
        "end as days from isborrow b where b.borrowstatus = 1 order by b.duedate > '' desc, b.duedate, b.id",
        {"2024-03-15"});
    // Adds months without running over the end of a short one. For 2024-01-31 and 1 month the
    // first date is 2024-02-01 plus 30 days, 2024-03-02, the second the month's last day,
    // 2024-02-29, and min takes the latter. For 2023-12-15 and 14 months, where lastservice is
    // empty and buydate steps in, it is 2025-02-15.
    row("next service",
        "select listid, min(date(date(coalesce(nullif(lastservice, ''), buydate), 'start of month', '+' || "
        "servicecycle || ' months'), '+' || (cast(strftime('%d', coalesce(nullif(lastservice, ''), buydate)) "
        "as "
        "integer) - 1) || ' days'), date(date(coalesce(nullif(lastservice, ''), buydate), 'start of month', "
        "'+' || "
        "servicecycle || ' months'), '+1 month', '-1 day')) as next from dictionary where servicecycle > 0 "
        "order by ID");
    row("subquery without a name",
        "select * from (select listid, caption from dictionary where listid > '') where 1 order by listid");
    // 500 becomes '5.00' and 1234 becomes '12.34'. The -2 counts from the end of the text on the
    // file, which PostgreSQL's own substr does not do.
    row("the rate's text", "select (drate / 100) || '.' || substr('0' || (drate % 100), -2) from dictionary "
                           "where listid > '' order by ID");
    // The open loan is stored under 'xh-9' and the asset under 'XH-9', so how the join treats case
    // decides whether that asset shows its borrower. Assets without an open loan keep their row
    // with 0 and a null.
    row("borrowers per asset",
        "select d.listid, coalesce(l.quantity, 0), l.names from dictionary d left join (select aid, "
        "sum(borrownumber) as quantity, group_concat(borrowname || '(' || borrownumber || ')', '、') as "
        "names "
        "from isborrow where borrowstatus=1 group by aid) as l on l.aid=d.listid where d.listid > '' order "
        "by d.ID");
    // total gives a real number where sum over integers gives an integer; the type numbers in the
    // compared text tell them apart.
    row("sums", "select count(*), sum(buyprice), total(buynumber), max(buydate), min(listid), avg(buynumber) "
                "from dictionary where listid > ''");
    // A column without an alias is named after its own SQL text on the file, while PostgreSQL
    // calls it ?column?. The table bra is empty, yet count(*) still yields one row. Division of
    // integers cuts towards zero: 7 / 2 is 3 and -7 / 2 is -3.
    row("expressions by their text", "select 1 + 1, 'a' || 2, null, 7 / 2, -7 / 2, 7 % 3, count(*) from bra");
    // Joining a number to a text must write it as the file does, giving 'BG-PC-001×2' for the
    // first row.
    row("a number's text", "select listid || '×' || buynumber, caption || buyprice from dictionary "
                           "where buynumber > 1 order by ID");
    // Both halves of a union need matching types, hence the cast of the null. XH-9 has no days,
    // counts as 0 in the order and so stands before the loans with their 5.
    row("a typed null in a union",
        "select * from (select listid, cast(null as integer) as days from dictionary where minstock > 0 "
        "union all "
        "select aid, 5 from isborrow where borrowstatus = 1) order by coalesce(days, 0), listid");
    // The shared inserts write each of these tables twice, with keys that are equal or differ in
    // case only. The counts and sums show whether both engines agree on what a duplicate is and on
    // which value stays.
    row("replaced and ignored rows", "select (select group_concat(name || '=' || value) from options), "
                                     "(select count(*) || ':' || sum(workload) "
                                     "from deprworkload), (select count(*) from oplog_key)");
    row("star without rowid", "select * from options");
    row("rowid and star",
        "select _rowid_ as r, * from isborrow where _rowid_ = (select max(rowid) from isborrow)");
    // length counts bytes for a blob, 3 for x'00ff10'.
    row("a blob", "select ID, pic, length(pic) from dictionary_pic");
    // Unquoted, user is a reserved word in PostgreSQL and yields the name of the login, so the
    // column is reached only if the driver quotes it.
    row("the user column", "select user, allow from system where user = ?", {"Admin"});
    // length counts characters and not bytes: 'Lenovo 台式机' is 10. One of the rows has a null
    // caption, which has to stay null through each function applied to it.
    row("text functions", "select lower(listid), upper(listid), length(caption), replace(caption, 'o', '0'), "
                          "trim('  x  '), ifnull(warranty, 'none'), substr(caption, 2, 3) from dictionary "
                          "where listid > '' order by ID");
    // The file takes a null as smaller than any value, so it leads when ascending and trails when
    // descending. PostgreSQL's defaults are the other way round.
    row("nulls first, last when descending",
        "select ID, warranty, minstock from dictionary order by warranty, minstock desc, ID");
    // The null caption of 'Zz' counts among the two smallest. Sorted last, as PostgreSQL does
    // unless told otherwise, it would fall outside the limit and another row would take its place.
    row("nulls first in a subquery's order", "select listid from dictionary where ID in (select ID from "
                                             "dictionary order by caption limit 2) order by ID");
    // IN has to ignore case just as = does, or the asset 'XH-9' would not be found through the
    // loan's 'xh-9'.
    row("in a subquery", "select caption from dictionary where listid in (select aid from isborrow where "
                         "borrowstatus = 1) order by ID");
}

// Loads both engines afresh for each statement, so no row of the table depends on what an earlier
// one left behind. The order in the shared list matters too, since rows without an ID are numbered
// as they come and later inserts refer to those numbers.
void TestServerEngine::statementsGiveTheFileEnginesResults()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    TestDatabase file;
    ServerDatabase db;
    const std::unique_ptr<Driver> server = openDriver(db);
    for (const char* statement : Rows) {
        file.dm->conn.driver().execScript(QString::fromUtf8(statement));
        server->execScript(QString::fromUtf8(statement));
    }
    const Result expected = run(file.dm->conn.driver(), sql, params);
    const Result got = run(*server, sql, params);
    // Two empty results would be equal and prove nothing.
    QVERIFY2(!expected.rows.isEmpty(), qPrintable(shown(expected)));
    QCOMPARE(shown(got), shown(expected));
}

void TestServerEngine::valuesOfEveryTypeComeBackAsBound()
{
    ServerDatabase db;
    const std::unique_ptr<Driver> server = openDriver(db);
    // The length is given because the array holds zero bytes, at which a plain C string would end.
    // After them come a byte above 0x7f and a backslash followed by the letters x0, which must not
    // be read as an escape on the way to the server or back.
    const QByteArray picture("\x89PNG\r\n\x1a\n\x00\x00\xff\\x00", 14);
    const std::unique_ptr<Statement> insert = server->prepare(
        QStringLiteral("insert into dictionary (ID, caption, buynumber, buyprice, buydate, listid, "
                       "lastid, config, sn) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // true is to come back as 1, the date as ISO text, and 2.5 as text, since its column is one.
    // 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold, so a detour
    // through floating point would show. The last value is an empty string that is not a null
    // QString.
    insert->bind({7, QStringLiteral("引号'和\\反斜杠"), true,
                  QVariant::fromValue(Money::parse(QStringLiteral("-12.3456"))), QDate(2024, 2, 29),
                  QVariant(), qlonglong(9007199254740993LL), 2.5, QString(QLatin1String(""))});
    // next() is what runs the statement; it returns false as an insert yields no rows.
    QVERIFY(!insert->next());
    const std::unique_ptr<Statement> pic =
        server->prepare(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"));
    pic->bind({7, picture});
    QVERIFY(!pic->next());
    // The same prepared statement is bound and run again. ID 8 has no row in dictionary, which
    // makes it the second row of the left join below.
    pic->bind({8, QByteArray()});
    QVERIFY(!pic->next());

    // The checks go by position: 7 is the picture, 8 an expression that belongs to no column, and
    // 9 the empty text. The order by p.ID brings ID 7 first and ID 8 second.
    const std::unique_ptr<Statement> read = server->prepare(QStringLiteral(
        "select d.caption, d.buynumber, d.buyprice, d.buydate, d.listid, d.lastid, d.config, p.pic, "
        "d.caption || '', d.sn from dictionary_pic p left join dictionary d on d.ID = p.ID order by p.ID"));
    read->bind({});
    QVERIFY(read->next());
    QCOMPARE(read->text(0), QStringLiteral("引号'和\\反斜杠"));
    QCOMPARE(read->integer(1), 1);
    QCOMPARE(read->type(2), Statement::Integer);
    QCOMPARE(read->integer(2), Money::parse(QStringLiteral("-12.3456")).units());
    QCOMPARE(read->text(3), QStringLiteral("2024-02-29"));
    QCOMPARE(read->type(4), Statement::Null);
    QCOMPARE(read->integer(5), 9007199254740993LL);
    QCOMPARE(read->text(6), QStringLiteral("2.5"));
    QCOMPARE(read->type(7), Statement::Blob);
    QCOMPARE(read->blob(7), picture);
    QCOMPARE(read->bytes(7).toByteArray(), picture);
    QCOMPARE(read->type(9), Statement::Text); // an empty text is no NULL
    QCOMPARE(read->text(9), QString());
    // What the datasets go by: the schema's names and the file's declared types, nothing for an expression.
    const QStringList declared{"TEXT", "INTEGER", "CURRENCY", "DATE", "TEXT", "INTEGER", "TEXT", "BLOB"};
    for (int i = 0; i < declared.size(); ++i)
        QCOMPARE(read->declaredType(i), declared[i]);
    QCOMPARE(read->originName(1), QStringLiteral("buynumber"));
    QVERIFY(read->originName(8).isNull());
    QVERIFY(read->declaredType(8).isNull());
    QVERIFY(read->next());
    QCOMPARE(read->type(7), Statement::Null); // an empty blob is NULL, as on the file
    QVERIFY(!read->next());
}

// Follows the row numbers and change counts through one chain of statements, each resting on the
// rows the former left. Inserting or moving one shifts the counts checked later.
void TestServerEngine::rowidsChangesAndTheNewRow()
{
    ServerDatabase db;
    const std::unique_ptr<Driver> server = openDriver(db);
    const auto exec = [&](const QString& sql, const QVariantList& params = {}) {
        const std::unique_ptr<Statement> s = server->prepare(sql);
        s->bind(params);
        while (s->next()) {
        }
    };
    // Taken as a baseline, so the sum below does not depend on what opening the driver may have
    // counted.
    const qint64 before = server->totalChanges();
    exec(QStringLiteral("insert into dictionary (caption) values ('a')"));
    const qint64 first = server->lastInsertRowId();
    // ID and _rowid_ are two names for one number in this table, and it is the number
    // lastInsertRowId reports.
    QCOMPARE(run(*server, QStringLiteral("select ID, _rowid_ from dictionary")).rows,
             (QVector<QVariantList>{{first, first}}));
    // A number given explicitly moves the next one past it, as the file's AUTOINCREMENT does.
    exec(QStringLiteral("insert into dictionary (ID, caption) values (?, 'b')"), {first + 10});
    QCOMPARE(server->lastInsertRowId(), first + 10);
    exec(QStringLiteral("insert into dictionary (caption) values ('c')"));
    QCOMPARE(server->lastInsertRowId(), first + 11);
    // A table without a key of its own numbers its rows too; several rows at once: the last one.
    exec(QStringLiteral("insert into bra (branch, name) select ID, caption from dictionary order by ID"));
    QCOMPARE(server->changes(), 3);
    // The copy is ordered by ID, so 'c' goes in last and its number is the one kept.
    const qint64 lastBra = server->lastInsertRowId();
    QCOMPARE(run(*server, QStringLiteral("select name from bra where rowid = ?"), {lastBra}).rows,
             (QVector<QVariantList>{{QStringLiteral("c")}}));
    exec(QStringLiteral("update bra set name = upper(name) where _rowid_ <> ?"), {lastBra});
    QCOMPARE(server->changes(), 2);
    QCOMPARE(server->lastInsertRowId(), lastBra); // not an insert
    // Writing to rowid changes ID itself, since they are the same number.
    exec(QStringLiteral("update dictionary set rowid = 100 where caption = 'c'"));
    QCOMPARE(run(*server, QStringLiteral("select ID from dictionary where caption = 'c'")).rows,
             (QVector<QVariantList>{{qlonglong(100)}}));
    exec(QStringLiteral("delete from bra"));
    QCOMPARE(server->changes(), 3);
    // Three single inserts, the three copied rows, two updated names, one new rowid and three
    // deletions make 12. Selects add nothing.
    QCOMPARE(server->totalChanges() - before, 1 + 1 + 1 + 3 + 2 + 1 + 3);
    // "*" gives the file's columns, without the server's rowid.
    QCOMPARE(run(*server, QStringLiteral("select * from bra")).names, (QStringList{"branch", "name"}));
    // A table the program makes is known by rowid too, and "temp." is the session's own.
    server->execScript(QStringLiteral("create temp table if not exists deprrun (asset INTEGER, note TEXT, "
                                      "cost CURRENCY, day DATE)"));
    exec(QStringLiteral("insert into temp.deprrun values (?, ?, ?, ?)"),
         {1, QStringLiteral("x"), 5, QDate(2024, 1, 2)});
    const qint64 row = server->lastInsertRowId();
    // Kept as a statement and not read through run(), because the declared types are asked of it.
    // With the row number in front, the four columns sit at 1 to 4: cost at 3 and day at 4.
    const std::unique_ptr<Statement> temp =
        server->prepare(QStringLiteral("select _rowid_ as r, * from temp.deprrun"));
    temp->bind({});
    QVERIFY(temp->next());
    QCOMPARE(temp->integer(0), row);
    QCOMPARE(temp->columnCount(), 5);
    QCOMPARE(temp->declaredType(3), QStringLiteral("CURRENCY"));
    QCOMPARE(temp->declaredType(4), QStringLiteral("DATE"));
}

// The outermost savepoint acts as BEGIN and its release as COMMIT, the way nested units of work
// use it on the file. PostgreSQL itself allows a savepoint only inside a transaction, so the
// driver has to open and close that one.
void TestServerEngine::savepointsBeginAndCommitAsOnTheFile()
{
    ServerDatabase db;
    const std::unique_ptr<Driver> server = openDriver(db);
    const auto exec = [&](const QString& sql) {
        const std::unique_ptr<Statement> s = server->prepare(sql);
        s->bind({});
        while (s->next()) {
        }
    };
    // Asks through psql, outside the driver's own session, and so sees committed rows only. With
    // no rows string_agg is null, which arrives as an empty text.
    const auto others = [&] {
        return psql(db.name(), QStringLiteral("select string_agg(name, ',' order by name) from bra"));
    };
    QVERIFY(!server->inTransaction());
    exec(QStringLiteral("SAVEPOINT brimvale_unit"));
    QVERIFY(server->inTransaction());
    exec(QStringLiteral("insert into bra (name) values ('outer')"));
    // The same name again nests; from here ROLLBACK TO and RELEASE mean the inner one.
    exec(QStringLiteral("SAVEPOINT brimvale_unit"));
    exec(QStringLiteral("insert into bra (name) values ('inner')"));
    // Undoes 'inner' but leaves the savepoint standing, which is why a release must still follow
    // for it.
    exec(QStringLiteral("ROLLBACK TO brimvale_unit"));
    exec(QStringLiteral("RELEASE brimvale_unit"));
    QVERIFY(server->inTransaction());
    QCOMPARE(others(), QString()); // nothing is seen before the commit
    exec(QStringLiteral("RELEASE brimvale_unit"));
    QVERIFY(!server->inTransaction());
    QCOMPARE(others(), QStringLiteral("outer"));

    // A statement that fails as it runs fails the server's whole transaction: its commit must not look like
    // one.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    exec(QStringLiteral("insert into bra (name) values ('lost')"));
    // Preparing succeeds because the value is still open; the text 'x' for a number is refused
    // only when the statement runs.
    const std::unique_ptr<Statement> bad =
        server->prepare(QStringLiteral("insert into bra (branch) values (?)"));
    bad->bind({QStringLiteral("x")});
    QVERIFY_THROWS_EXCEPTION(DbError, bad->next());
    try {
        // PostgreSQL answers COMMIT in a failed transaction with a silent rollback and no error.
        // The driver has to turn that into an exception, or the caller would believe 'lost' was
        // saved.
        exec(QStringLiteral("COMMIT"));
        QFAIL("a failed transaction committed");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("修改都已撤销")), qPrintable(e.message()));
    }
    QVERIFY(!server->inTransaction());
    QCOMPARE(others(), QStringLiteral("outer"));
    // A statement the server refuses to prepare leaves the transaction as it was, as on the file.
    exec(QStringLiteral("SAVEPOINT brimvale_unit"));
    exec(QStringLiteral("insert into bra (name) values ('kept')"));
    // The bad column name is found while preparing. An ordinary error inside a PostgreSQL
    // transaction spoils all of it, so the release below commits 'kept' only if the driver shields
    // the transaction from this one.
    QVERIFY_THROWS_EXCEPTION(DbError, server->prepare(QStringLiteral("select nosuchcolumn from bra")));
    exec(QStringLiteral("RELEASE brimvale_unit"));
    QCOMPARE(others(), QStringLiteral("kept,outer"));
    QVERIFY_THROWS_EXCEPTION(DbError, exec(QStringLiteral("RELEASE nosuchsavepoint")));
}

// Compares the two layouts table by table from what the databases report, so a column added,
// renamed, retyped or moved on one side only shows up here.
void TestServerEngine::layoutIsTheFilesLayout()
{
    TestDatabase file;
    ServerDatabase db;
    const std::unique_ptr<Driver> server = openDriver(db);
    Driver& fileDriver = file.dm->conn.driver();
    // schema_server.sql is the same layout as schema.sql: a step of the one belongs in the other too.
    QCOMPARE(server->layoutVersion(), latestSchemaVersion());
    QCOMPARE(server->tableNames(), fileDriver.tableNames());
    for (const QString& table : fileDriver.tableNames()) {
        QStringList expected, got;
        // Each column becomes a text such as 'caption TEXT', with ' key' added for a key column.
        // The file's VARCHAR types are taken as TEXT, whatever their length; the server's types
        // are compared as they are.
        for (const TableColumn& c : fileDriver.tableColumns(table))
            expected << QStringLiteral("%1 %2%3").arg(
                c.name, c.type.startsWith(QLatin1String("VARCHAR")) ? QStringLiteral("TEXT") : c.type,
                c.key ? QStringLiteral(" key") : QString());
        for (const TableColumn& c : server->tableColumns(table))
            got << QStringLiteral("%1 %2%3").arg(c.name, c.type, c.key ? QStringLiteral(" key") : QString());
        QCOMPARE(got.join(u", "), expected.join(u", "));
    }
    QVERIFY(server->tableColumns(QStringLiteral("nosuchtable")).isEmpty());
    QCOMPARE(server->integrityVerdict(), QStringLiteral("ok"));
    // Only a difference counts: the value has to change with the schema, by how much does not
    // matter.
    const int cookie = server->schemaCookie();
    server->execScript(QStringLiteral("create index bra_name on bra (name)"));
    QVERIFY(server->schemaCookie() != cookie);
    // A database that has tables already is not laid out again.
    try {
        createServerDatabase(db.address, db.password);
        QFAIL("laid out twice");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("不是空的")), qPrintable(e.message()));
    }
}

void TestServerEngine::keyCountersAndSnapshotsAsOnTheFile()
{
    TestDatabase file;
    ServerDatabase db;
    const std::unique_ptr<Driver> server = openDriver(db);
    Driver& fileDriver = file.dm->conn.driver();
    for (const QString& table : fileDriver.tableNames())
        QVERIFY2(server->hasRowid(table) == fileDriver.hasRowid(table), qPrintable(table));
    // Sends the same SQL to both engines, so any later difference comes from the driver and not
    // from the data.
    const auto both = [&](const QString& sql) {
        fileDriver.execScript(sql);
        server->execScript(sql);
    };
    for (const char* statement : Rows)
        both(QString::fromUtf8(statement));
    // This is the newest row, ID 6. Its number stays used up after the deletion, so a counter
    // worked out from the highest ID left, 5, would be wrong.
    both(QStringLiteral("delete from dictionary where listid = 'Zz'"));
    both(QStringLiteral(
        "insert into istransfer (id, listid, transdate) values (40, 'BG-PC-001', '2024-05-01')"));
    QCOMPARE(server->keyCounters(), fileDriver.keyCounters());
    // A copy sets them as the source has them.
    for (Driver* d : {&fileDriver, static_cast<Driver*>(server.get())}) {
        d->execScript(QStringLiteral("BEGIN"));
        // 90 lies well past the highest ID left, so the insert that follows shows whether the
        // counter really took effect. It is set within a transaction on both engines.
        d->setKeyCounter(QStringLiteral("dictionary"), 90);
        d->execScript(QStringLiteral("COMMIT"));
    }
    QCOMPARE(server->keyCounters(), fileDriver.keyCounters());
    both(QStringLiteral("insert into dictionary (caption) values ('after the counter')"));
    QCOMPARE(server->lastInsertRowId(), fileDriver.lastInsertRowId());

    // A snapshot sees the database as it stood when it began.
    server->beginSnapshot();
    // A second snapshot is refused while one is open, and the refusal leaves the first in force,
    // as the count below shows.
    QVERIFY_THROWS_EXCEPTION(DbError, server->beginSnapshot());
    psql(db.name(), QStringLiteral("insert into bra (name) values ('meanwhile')"));
    // PostgreSQL fixes the view of a repeatable read at the first query and not at BEGIN. This is
    // the first query the test makes after the outside insert, so it finds 0 only if beginSnapshot
    // has already settled the view.
    QCOMPARE(run(*server, QStringLiteral("select count(*) from bra")).rows,
             (QVector<QVariantList>{{qlonglong(0)}}));
    server->execScript(QStringLiteral("COMMIT"));
    QCOMPARE(run(*server, QStringLiteral("select count(*) from bra")).rows,
             (QVector<QVariantList>{{qlonglong(1)}}));
}

// reason is the beginning of the expected message, and an empty one means the connection must
// succeed. wrongKey tells which exception the same failure has to raise when opening.
void TestServerEngine::refusedConnectionsSayWhoAndWhy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("sslMode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("wrongKey");
    const TestServer& s = testServer();
    // A port on which nothing listens: taken and let go again.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    // Binding to port 0 lets the system choose a free port, and getsockname tells which it was.
    // Since listen is never called and the socket is closed, a connection there is refused.
    QVERIFY(::bind(probe, reinterpret_cast<sockaddr*>(&local), size) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0);
    ::close(probe);
    const int closed = ntohs(local.sin_port);
    QTest::newRow("wrong password") << s.address.host << s.address.port << "disable"
                                    << "not the password"
                                    << "postgres"
                                    << "数据库服务器拒绝了用户名或密码。" << true;
    // An empty password gets the same message and the same exception as a wrong one.
    QTest::newRow("no password") << s.address.host << s.address.port << "disable"
                                 << ""
                                 << "postgres"
                                 << "数据库服务器拒绝了用户名或密码。" << true;
    QTest::newRow("no such database")
        << s.address.host << s.address.port << "disable" << s.password << "nosuchdatabase"
        << "数据库服务器上没有这个数据库。" << false;
    QTest::newRow("nothing listening") << "127.0.0.1" << closed << "require" << s.password << "postgres"
                                       << "无法连接数据库服务器。" << false;
    QTest::newRow("certificate of another name")
        << "127.0.0.1" << s.address.port << "verify-full" << s.password << "postgres"
        << "数据库服务器的证书没有通过验证" << false;
    QTest::newRow("certificate verified")
        << "localhost" << s.address.port << "verify-full" << s.password << "postgres"
        << "" << false;
}

void TestServerEngine::refusedConnectionsSayWhoAndWhy()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, sslMode);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QFETCH(QString, reason);
    QFETCH(bool, wrongKey);
    // A copy, so the shared server's address stays as it is for the other tests. The fields not
    // set below, such as the user, come from it.
    ServerAddress address = testServer().address;
    address.host = host;
    address.port = port;
    address.sslMode = sslMode;
    address.sslRootCert = testServer().caFile;
    address.database = database;
    QElapsedTimer clock;
    clock.start();
    const QString problem = serverConnectProblem(address, password);
    // A refusal has to come within about ten seconds; a connect that hangs fails the test even if
    // its message is right.
    QVERIFY(clock.elapsed() < 10500);
    if (reason.isEmpty()) {
        QCOMPARE(problem, QString());
        return;
    }
    QVERIFY2(problem.startsWith(reason), qPrintable(problem));
    QVERIFY2(problem.contains(address.display()), qPrintable(problem));
    // Opening the driver must fail with exactly the text the probe gave, so both ways of asking
    // tell the user the same.
    try {
        openServerDriver(address, password, false);
        QFAIL("opened");
    } catch (const WrongKeyError& e) {
        // The wrong key is caught ahead of DbError, so that it is not taken for a general failure.
        // Each clause also checks that the other kind was not expected.
        QVERIFY(wrongKey);
        QCOMPARE(e.message(), problem);
    } catch (const DbError& e) {
        QVERIFY(!wrongKey);
        QCOMPARE(e.message(), problem);
    }
}

// Each refusal has its own reason in the message: an empty database, tables of another program, a
// layout from a later program.
void TestServerEngine::databasesNotOursOrNewerAreRefusedUntouched()
{
    ServerDatabase empty(ServerDatabase::Empty);
    try {
        openDriver(empty);
        QFAIL("an empty database opened");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("%1 上的数据库不是 Brimvale 的数据库（数据库是空的）")
                                  .arg(empty.address.display()));
    }
    // With a table in it the database is no longer empty, so the reason changes to the first table
    // found missing.
    psql(empty.name(), QStringLiteral("create table invoices (id int)"));
    try {
        openDriver(empty);
        QFAIL("another program's database opened");
    } catch (const DbError& e) {
        QVERIFY2(e.message().endsWith(QStringLiteral("（缺少表 dictionary）")), qPrintable(e.message()));
    }

    ServerDatabase newer;
    psql(newer.name(), QStringLiteral("update brimvale_layout set version = version + 1"));
    // Takes the layout version together with the number of sessions on the database. Psql's own
    // session counts in both readings, so a difference can only come from the attempts in between.
    const QString before =
        psql(newer.name(), QStringLiteral("select version, (select count(*) from pg_stat_activity "
                                          "where datname = current_database()) from brimvale_layout"));
    QVERIFY_THROWS_EXCEPTION(NewerFileError, openDriver(newer));
    // Reading only is refused as well: a newer layout may not be opened in either mode.
    QVERIFY_THROWS_EXCEPTION(NewerFileError, openDriver(newer, true));
    // Equal readings mean the version was not written and neither refused attempt left a
    // connection open.
    QCOMPARE(psql(newer.name(),
                  QStringLiteral("select version, (select count(*) from pg_stat_activity where datname "
                                 "= current_database()) from brimvale_layout")),
             before);
}

void TestServerEngine::serverErrorsInTheFilesWords()
{
    ServerDatabase db;
    const std::unique_ptr<Driver> reader = openDriver(db, true);
    // Gives the message of the first DbError, whether it comes from preparing or from running, and
    // an empty text if the statement went through. An empty text then fails the startsWith checks.
    const auto failure = [](Driver& driver, const QString& sql) {
        try {
            const std::unique_ptr<Statement> s = driver.prepare(sql);
            s->bind({});
            while (s->next()) {
            }
        } catch (const DbError& e) {
            return e.message();
        }
        return QString();
    };
    QVERIFY(failure(*reader, QStringLiteral("insert into bra (name) values ('x')"))
                .startsWith(QStringLiteral("数据库只能读取，不能修改。")));

    // A row that another desk holds.
    const std::unique_ptr<Driver> writer = openDriver(db);
    const std::unique_ptr<Driver> other = openDriver(db);
    // The insert has to be committed on its own before the savepoint opens a transaction, or the
    // other session would see no row at all. The update then holds that row until the ROLLBACK
    // below.
    writer->execScript(QStringLiteral("insert into bra (name) values ('x'); SAVEPOINT a; "
                                      "update bra set name = 'y'"));
    // nowait makes the server report the lock at once; without it the statement would wait for the
    // writer, which is idle in this same thread.
    QVERIFY(failure(*other, QStringLiteral("select * from bra for update nowait"))
                .startsWith(QStringLiteral("数据库正被其他程序使用，请稍后再试。")));
    writer->execScript(QStringLiteral("ROLLBACK"));

    // An account with rights on nothing but its own login.
    psql(db.name(),
         QStringLiteral("drop role if exists brimvale_clerk; create role brimvale_clerk login password 'c'"));
    // Only the user changes. The database is one the program can open, so what fails is the right
    // to read it and not the login or the layout.
    ServerAddress clerk = db.address;
    clerk.user = QStringLiteral("brimvale_clerk");
    try {
        openServerDriver(clerk, QStringLiteral("c"), false);
        QFAIL("opened without rights");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("没有访问权限。")), qPrintable(e.message()));
    }
    // A role belongs to the whole cluster and not to one database, so it would outlast this test's
    // database. The drop before the creation clears one left by a run that stopped early.
    psql(db.name(), QStringLiteral("drop role brimvale_clerk"));
}

// Two cases with opposite rules: a connection lost inside a transaction must not be replaced
// unnoticed, as half the work is gone, while outside one the driver may simply connect again.
void TestServerEngine::connectionLostMidTransaction()
{
    // A cluster of this test's own, so that stopping it stops no other test.
    QTemporaryDir folder(QStringLiteral("/tmp/brimvale-pg-lost.XXXXXX"));
    const QString script = QStringLiteral(BRIMVALE_TESTS_DIR "/../scripts/pgcluster.sh");
    const auto cluster = [&](const QString& action) {
        QCOMPARE(QProcess::execute(QStringLiteral("bash"), {script, action, folder.path()}), 0);
    };
    cluster(QStringLiteral("start"));
    stopClusterWithProcess(folder.path());
    // Runs on every way out of the function, a failed check included. It is declared after the
    // temporary folder and so runs before the folder is deleted, while the script can still find
    // the cluster in it.
    const auto stop = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("stop"), folder.path()});
    });
    QFile env(folder.filePath(QStringLiteral("env")));
    QVERIFY(env.open(QIODevice::ReadOnly));
    const QString vars = QString::fromUtf8(env.readAll());
    const auto var = [&](const QString& name) {
        // The file holds lines in shell form, NAME='value', and the text between the quotes is
        // taken. A name that is not there gives an empty text.
        return QRegularExpression(QStringLiteral("%1='([^']*)'").arg(name)).match(vars).captured(1);
    };
    ServerAddress address;
    // libpq takes a host that begins with a slash as the folder of a Unix socket, so the
    // connection stays off the network.
    address.host = folder.path();
    address.port = var(QStringLiteral("BRIMVALE_PG_PORT")).toInt();
    address.user = var(QStringLiteral("BRIMVALE_PG_USER"));
    address.database = QStringLiteral("postgres");
    address.sslMode = QStringLiteral("disable");
    const QString password = var(QStringLiteral("BRIMVALE_PG_PASSWORD"));
    createServerDatabase(address, password);
    const std::unique_ptr<Driver> server = openServerDriver(address, password, false);
    const auto exec = [&](const QString& sql) {
        const std::unique_ptr<Statement> s = server->prepare(sql);
        s->bind({});
        while (s->next()) {
        }
    };
    const auto names = [&] {
        return run(*server, QStringLiteral("select group_concat(name) from bra")).rows;
    };
    const QString lost = QStringLiteral("与数据库服务器的连接已断开");

    // The transaction is open and holds one uncommitted row when the server goes down. Halt and
    // resume come right after each other, so the server is back before the driver's next
    // statement.
    exec(QStringLiteral("SAVEPOINT brimvale_unit"));
    exec(QStringLiteral("insert into bra (name) values ('half')"));
    cluster(QStringLiteral("halt"));
    cluster(QStringLiteral("resume"));
    // The server took the transaction back: what follows in it fails until the program ends it.
    for (const QString& next :
         {QStringLiteral("insert into bra (name) values ('rest')"), QStringLiteral("select 1")}) {
        try {
            exec(next);
            QFAIL("went on in a transaction the server rolled back");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(lost), qPrintable(e.message()));
        }
    }
    // The driver still counts itself in the transaction, although the server has none any more.
    // That keeps later writes from being committed one by one until the caller rolls back.
    QVERIFY(server->inTransaction());
    // Rolling back to the outermost savepoint clears the failure, and the unit can start over
    // under the same savepoint. After the release only 'again' is there; 'half' went with the old
    // connection.
    exec(QStringLiteral("ROLLBACK TO brimvale_unit"));
    exec(QStringLiteral("insert into bra (name) values ('again')"));
    exec(QStringLiteral("RELEASE brimvale_unit"));
    QCOMPARE(names(), (QVector<QVariantList>{{QStringLiteral("again")}}));

    // A server gone: the statement fails at once, and so does the next one, saying so, until it is back.
    cluster(QStringLiteral("halt"));
    // This time no transaction is open. The first statement meets the broken connection, so any
    // DbError will do; the second has to try a new connection and must name the address it could
    // not reach.
    QVERIFY_THROWS_EXCEPTION(DbError, exec(QStringLiteral("insert into bra (name) values ('gone')")));
    try {
        exec(QStringLiteral("insert into bra (name) values ('gone')"));
        QFAIL("wrote to a stopped server");
    } catch (const DbError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("无法连接数据库服务器。")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(address.display()), qPrintable(e.message()));
    }
    // The list is unchanged afterwards, so neither failed insert of 'gone' was kept and sent once
    // the server was back.
    cluster(QStringLiteral("resume"));
    // Reading reconnects by itself.
    QCOMPARE(names(), (QVector<QVariantList>{{QStringLiteral("again")}}));
}

// The class with Q_OBJECT is defined in this source and not in a header, so the moc output has to
// be included after it.
BRIMVALE_TEST_MAIN(TestServerEngine)
#include "test_server.moc"
