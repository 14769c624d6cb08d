#include "data/schemaversion.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "data/text.h"

#include <QHash>
#include <QStringList>
#include <sqlite3.h>

#include <algorithm>

namespace {
// One change of the layout: the version it brings the file to, a short name for the error box, and what
// it does: a script of statements, or a function for work a script cannot decide alone.
struct UpgradeStep {
    int version;
    const char* name;
    const char* sql;
    void (*run)(Connection& conn);
};

void picturesOutOfTheRows(Connection& conn);
void loanDueDates(Connection& conn);
void transfers(Connection& conn);
void reminderColumns(Connection& conn);

// Version 4: stocktakes, their items and their scans.
const char StocktakeTables[] = R"(
CREATE TABLE IF NOT EXISTS stocktake (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    created TEXT NOT NULL,
    closed TEXT,
    scope INTEGER NOT NULL DEFAULT 0,
    scopename TEXT,
    memo TEXT
);
CREATE TABLE IF NOT EXISTS stocktakeitem (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stocktake INTEGER NOT NULL REFERENCES stocktake (id),
    listid TEXT NOT NULL COLLATE NOCASE,
    caption TEXT,
    expected INTEGER NOT NULL,
    onloan INTEGER NOT NULL,
    borrowers TEXT,
    found INTEGER NOT NULL DEFAULT 0,
    UNIQUE (stocktake, listid)
);
CREATE TABLE IF NOT EXISTS stocktakescan (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stocktake INTEGER NOT NULL REFERENCES stocktake (id),
    scanned TEXT NOT NULL COLLATE NOCASE,
    kind INTEGER NOT NULL,
    item INTEGER REFERENCES stocktakeitem (id),
    caption TEXT,
    at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS stocktakescan_stocktake ON stocktakescan (stocktake, kind);
)";

// Version 5: transfers; the asset's department, place and custodian are added by transfers().
const char TransferTable[] = R"(
CREATE TABLE IF NOT EXISTS istransfer (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    listid TEXT NOT NULL COLLATE NOCASE,
    caption TEXT,
    transdate DATE NOT NULL,
    frombranch INTEGER,
    frombranchname TEXT,
    tobranch INTEGER,
    tobranchname TEXT,
    fromplace TEXT,
    toplace TEXT,
    fromkeeper TEXT,
    fromkeeperid INTEGER,
    tokeeper TEXT,
    tokeeperid INTEGER,
    reason TEXT,
    approver TEXT,
    approverid INTEGER,
    operator TEXT
);
CREATE INDEX IF NOT EXISTS istransfer_listid ON istransfer (listid, transdate);
CREATE INDEX IF NOT EXISTS istransfer_transdate ON istransfer (transdate);
)";

void depreciationTerms(Connection& conn);

// Version 6: the months of depreciation booked, their rows, and workloads entered ahead of booking.
const char DepreciationTables[] = R"(
CREATE TABLE IF NOT EXISTS deprmonth (
    month INTEGER PRIMARY KEY,
    booked TEXT NOT NULL,
    operator TEXT,
    assets INTEGER NOT NULL,
    total CURRENCY NOT NULL
);
CREATE TABLE IF NOT EXISTS depreciation (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    month INTEGER NOT NULL,
    asset INTEGER NOT NULL,
    listid TEXT COLLATE NOCASE,
    caption TEXT,
    subclass INTEGER,
    room TEXT,
    method INTEGER NOT NULL,
    cost CURRENCY NOT NULL,
    residual CURRENCY NOT NULL,
    amount CURRENCY NOT NULL,
    accumulated CURRENCY NOT NULL,
    net CURRENCY NOT NULL,
    remaining INTEGER NOT NULL,
    workload CURRENCY,
    used CURRENCY,
    anchor INTEGER NOT NULL,
    anchorsum CURRENCY NOT NULL,
    anchorwork CURRENCY,
    terms TEXT NOT NULL,
    UNIQUE (month, asset)
);
CREATE INDEX IF NOT EXISTS depreciation_asset ON depreciation (asset, month);
CREATE TABLE IF NOT EXISTS deprworkload (
    month INTEGER NOT NULL,
    asset INTEGER NOT NULL,
    workload CURRENCY NOT NULL,
    PRIMARY KEY (month, asset)
);
)";

// Version 8: the operation log (data/oplog.h): its entries, the keys its search finds them by, and its head.
const char OperationLog[] = R"(
CREATE TABLE IF NOT EXISTS oplog (
    seq INTEGER PRIMARY KEY,
    at TEXT NOT NULL,
    operator TEXT NOT NULL,
    host TEXT NOT NULL,
    operation TEXT NOT NULL,
    summary TEXT NOT NULL,
    changes TEXT NOT NULL,
    hash TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS oplog_key (
    key TEXT NOT NULL COLLATE NOCASE,
    seq INTEGER NOT NULL,
    PRIMARY KEY (key, seq)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS oplog_head (
    logid TEXT NOT NULL DEFAULT '',
    seq INTEGER NOT NULL DEFAULT 0,
    hash TEXT NOT NULL DEFAULT ''
);
INSERT INTO oplog_head (logid, seq, hash) SELECT '', 0, '' WHERE NOT EXISTS (SELECT 1 FROM oplog_head);
)";

// Version 9: the 汇总表's sums over a range of months read an index instead of the rows.
const char DepreciationSummaryIndex[] =
    "CREATE INDEX IF NOT EXISTS depreciation_amount ON depreciation (month, asset, amount);";

// Version 10: the start of a large entry's changes in parts.
const char OperationLogParts[] = R"(
CREATE TABLE IF NOT EXISTS oplog_part (
    seq INTEGER NOT NULL,
    part INTEGER NOT NULL,
    changes BLOB NOT NULL,
    PRIMARY KEY (seq, part)
);
)";

// The upgrade steps in order. To change the schema: add a row here with the next number, a name and its
// script or function, make the same change in schema.sql and set its PRAGMA user_version to that number.
// The step works on a file of the previous version only; the tests upgrade a file of every earlier
// layout and compare the result with a file made from schema.sql.
const UpgradeStep Steps[] = {
    {2, "图片移入图片表，资产编号不区分大小写，借出日期索引", nullptr, picturesOutOfTheRows},
    {3, "借出记录加应还日期", nullptr, loanDueDates},
    {4, "盘点表", StocktakeTables, nullptr},
    {5, "资产使用部门、存放地点、保管人和调拨记录", TransferTable, transfers},
    {6, "固定资产折旧", DepreciationTables, depreciationTerms},
    {7, "保修、保养、库存下限和共用设置", nullptr, reminderColumns},
    {8, "操作日志", OperationLog, nullptr},
    {9, "折旧汇总索引", DepreciationSummaryIndex, nullptr},
    {10, "操作日志的分段记录", OperationLogParts, nullptr},
};

// Version 1 is the first release's layout; it has no step of its own.
constexpr int FirstVersion = 1;

bool hasColumn(Connection& conn, const QString& table, const QString& column)
{
    for (const TableColumn& c : tableColumns(&conn, table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives a table a new definition, keeping every row with its rowid, the AUTOINCREMENT counter and the
// listed indexes. The columns of the new definition are copied by name: one the old table lacks fails
// the step instead of arriving empty. Columns of the old table that the definition does not name, but
// for those it drops, are kept at the end (a file without a version may have later ones already).
void rebuildTable(Connection& conn, const QString& table, const QString& columns, const QStringList& indexes,
                  const QStringList& dropped = {})
{
    const QString fresh = table + QStringLiteral("_upgrade");
    conn.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedName(fresh), columns));
    QStringList named;
    for (const TableColumn& c : tableColumns(&conn, fresh))
        named << c.name.toLower();
    for (const TableColumn& c : tableColumns(&conn, table))
        if (!named.contains(c.name.toLower()) && !dropped.contains(c.name, Qt::CaseInsensitive))
            conn.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                          .arg(quotedName(fresh), quotedName(c.name), c.type));
    QStringList names{QStringLiteral("_rowid_")};
    for (const TableColumn& c : tableColumns(&conn, fresh))
        names << quotedName(c.name);
    const QString list = names.join(QStringLiteral(", "));
    conn.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                  .arg(quotedName(fresh), list, quotedName(table)));
    const bool counted = columns.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    const QVariant sequence =
        counted
            ? queryValue(conn, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = '%1'").arg(table))
            : QVariant();
    conn.exec(QStringLiteral("DROP TABLE %1").arg(quotedName(table)));
    conn.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedName(fresh), quotedName(table)));
    if (!sequence.isNull()) {
        // The copy set the counter to the highest key left; numbers of deleted rows stay used.
        conn.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(table));
        conn.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('%1', max(?, "
                                 "(SELECT coalesce(max(_rowid_), 0) FROM %2)))")
                      .arg(table, quotedName(table)),
                  {sequence});
    }
    for (const QString& index : indexes)
        conn.exec(index);
}

// Adds a column unless a file without a version has it already.
void addColumn(Connection& conn, const QString& table, const QString& column, const QString& type)
{
    if (!hasColumn(conn, table, column))
        conn.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                      .arg(quotedName(table), quotedName(column), type));
}

const char DictionaryColumns[] =
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER, caption TEXT, autoid TEXT COLLATE NOCASE, lastid "
    "INTEGER,"
    "listid TEXT COLLATE NOCASE, config TEXT, type INTEGER, purpose TEXT, buyman TEXT, room TEXT, unit TEXT,"
    "memo TEXT, sn TEXT, buydate DATE, buynumber INTEGER, buyprice CURRENCY, buymoney CURRENCY, borrow "
    "INTEGER,"
    "badnumber INTEGER";
const char HistoryColumns[] =
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, DID TEXT COLLATE NOCASE, name TEXT, buydate DATE,"
    "buynumber INTEGER, buyprice CURRENCY, buymoney CURRENCY, memo TEXT";
const char LoanColumns[] =
    "id INTEGER, aid TEXT COLLATE NOCASE, borcaption TEXT, borrowname TEXT, borrowdate DATE, returndate DATE,"
    "borrownumber INTEGER, borrowuse TEXT, AuthorizeMan1 TEXT, AuthorizeMan2 TEXT, memo TEXT, eid INTEGER,"
    "eid1 INTEGER, borrowstatus INTEGER";
const char EmployeeColumns[] = "id INTEGER, gid TEXT, name TEXT, sfid TEXT, sex TEXT, Birthday DATE, "
                               "Marriage TEXT, Number TEXT, Folk TEXT,"
                               "Native TEXT, School TEXT, Speciality TEXT, Address TEXT, Kultur TEXT, "
                               "HandSet TEXT, tel TEXT, email TEXT,"
                               "Worktype TEXT, duty TEXT, workyear INTEGER, temppay INTEGER, pay INTEGER, "
                               "Jobtime DATE, TempWorktime DATE,"
                               "Worktime DATE, status INTEGER, branch INTEGER, job TEXT, study TEXT, family "
                               "TEXT, baktel TEXT, Card TEXT,"
                               "Award TEXT, Cultivate TEXT, memo TEXT";

// Version 2: pictures leave dictionary and employee for dictionary_pic and employee_pic (the rows that
// lists read stay small), asset numbers compare without regard to case wherever they are stored, and
// loans get an index by status and lending day. A file that carries no version may already have some of
// this; the step looks before it moves.
void picturesOutOfTheRows(Connection& conn)
{
    for (const char* trigger : {"dictionary_pic_delete", "employee_pic_delete", "employee_pic_renumber"})
        conn.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
    conn.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS dictionary_pic (ID INTEGER PRIMARY KEY, pic BLOB)"));
    conn.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS employee_pic (id INTEGER PRIMARY KEY, pic BLOB)"));
    if (hasColumn(conn, QStringLiteral("dictionary"), QStringLiteral("pic")))
        conn.exec(QStringLiteral(
            "INSERT INTO dictionary_pic (ID, pic) SELECT ID, pic FROM dictionary WHERE length(pic) > 0"));
    if (hasColumn(conn, QStringLiteral("employee"), QStringLiteral("pic"))) {
        // A photograph is kept by employee number: one without a number, or two different ones under
        // the same number, would be lost.
        const QVariant clash = queryValue(
            conn, QStringLiteral("SELECT coalesce(id, '（空）') FROM employee WHERE length(pic) > 0 "
                                 "GROUP BY id HAVING id IS NULL OR count(DISTINCT pic) > 1"));
        if (!clash.isNull())
            throw DbError(QStringLiteral("员工编号 %1 的照片无法按编号保存（编号为空或重复，照片不同）")
                              .arg(clash.toString()));
        conn.exec(QStringLiteral(
            "INSERT INTO employee_pic (id, pic) SELECT id, pic FROM employee WHERE length(pic) > 0 "
            "GROUP BY id"));
    }
    rebuildTable(conn, QStringLiteral("dictionary"), QLatin1String(DictionaryColumns),
                 {QStringLiteral("CREATE INDEX dictionary_autoid ON dictionary (autoid)"),
                  QStringLiteral("CREATE INDEX dictionary_listid ON dictionary (listid)")},
                 {QStringLiteral("pic")});
    for (const char* table : {"isbuy", "ismaintain", "isbad"}) {
        const QString name = QLatin1String(table);
        rebuildTable(conn, name, QLatin1String(HistoryColumns),
                     {QStringLiteral("CREATE INDEX %1_did ON %1 (DID)").arg(name)});
    }
    rebuildTable(
        conn, QStringLiteral("isborrow"), QLatin1String(LoanColumns),
        {QStringLiteral("CREATE INDEX isborrow_id ON isborrow (id)"),
         QStringLiteral("CREATE INDEX isborrow_aid_status ON isborrow (aid, borrowstatus)"),
         QStringLiteral("CREATE INDEX isborrow_eid_status ON isborrow (eid, borrowstatus)"),
         QStringLiteral("CREATE INDEX isborrow_status_borrowdate ON isborrow (borrowstatus, borrowdate)")});
    rebuildTable(conn, QStringLiteral("employee"), QLatin1String(EmployeeColumns),
                 {QStringLiteral("CREATE INDEX employee_id ON employee (id)"),
                  QStringLiteral("CREATE INDEX employee_status_branch ON employee (status, branch)")},
                 {QStringLiteral("pic")});
    conn.exec(QStringLiteral("CREATE TRIGGER dictionary_pic_delete AFTER DELETE ON dictionary "
                             "BEGIN DELETE FROM dictionary_pic WHERE ID = old.ID; END"));
    conn.exec(QStringLiteral("CREATE TRIGGER employee_pic_delete AFTER DELETE ON employee "
                             "BEGIN DELETE FROM employee_pic WHERE id = old.id; END"));
    conn.exec(QStringLiteral("CREATE TRIGGER employee_pic_renumber AFTER UPDATE OF id ON employee "
                             "BEGIN UPDATE employee_pic SET id = new.id WHERE id = old.id; END"));
}

// Version 3: a loan's due date, and the index that the overdue list reads. Until now the planned return
// date was kept in returndate only, so the due date starts from it.
void loanDueDates(Connection& conn)
{
    addColumn(conn, QStringLiteral("isborrow"), QStringLiteral("duedate"), QStringLiteral("DATE"));
    conn.exec(QStringLiteral("UPDATE isborrow SET duedate = returndate WHERE duedate IS NULL"));
    conn.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS isborrow_status_duedate ON isborrow (borrowstatus, duedate)"));
}

// Version 5: each asset's department, place and custodian. The department starts from the free text of
// room where that names exactly one department; the rest stay empty (--check counts them).
void transfers(Connection& conn)
{
    for (const char* column : {"usebranch INTEGER", "place TEXT", "keeper TEXT", "keeperid INTEGER"}) {
        const QStringList parts = QString::fromLatin1(column).split(u' ');
        addColumn(conn, QStringLiteral("dictionary"), parts.at(0), parts.at(1));
    }
    QHash<QString, QVariant> byName; // null where two departments share the name
    Dataset departments(&conn);
    departments.open(QStringLiteral("select branch, name from bra"));
    for (departments.first(); !departments.eof(); departments.next()) {
        const QString name = trimmed(departments.text(QStringLiteral("name")));
        if (!name.isEmpty())
            byName.insert(name,
                          byName.contains(name) ? QVariant() : departments.value(QStringLiteral("branch")));
    }
    Dataset assets(&conn);
    assets.open(QStringLiteral("select ID, room from dictionary where listid > '' and usebranch is null"));
    for (assets.first(); !assets.eof(); assets.next()) {
        const QVariant branch = byName.value(trimmed(assets.text(QStringLiteral("room"))));
        if (!branch.isNull())
            conn.exec(QStringLiteral("update dictionary set usebranch = ? where ID = ?"),
                      {branch, assets.value(QStringLiteral("ID"))});
    }
}

// Version 6: each asset's depreciation terms and each subclass's defaults for its new assets; existing
// rows take 年限平均法, 60 months and 5.00 %, as new rows do.
void depreciationTerms(Connection& conn)
{
    const QString table = QStringLiteral("dictionary");
    addColumn(conn, table, QStringLiteral("dmethod"), QStringLiteral("INTEGER DEFAULT 0"));
    addColumn(conn, table, QStringLiteral("dlife"), QStringLiteral("INTEGER DEFAULT 60"));
    addColumn(conn, table, QStringLiteral("drate"), QStringLiteral("INTEGER DEFAULT 500"));
    addColumn(conn, table, QStringLiteral("dstart"), QStringLiteral("DATE"));
    addColumn(conn, table, QStringLiteral("dopening"), QStringLiteral("CURRENCY"));
    addColumn(conn, table, QStringLiteral("dworkload"), QStringLiteral("CURRENCY"));
    addColumn(conn, table, QStringLiteral("dworkunit"), QStringLiteral("TEXT"));
}

// Version 7: what the reminders watch (warranty end, service cycle and last service, a consumable's
// minimum stock), a repair's kind (0 or empty: repair, 1: service), and the settings that every operator
// of the file shares. A file without a version may have them already.
void reminderColumns(Connection& conn)
{
    const QString dictionary = QStringLiteral("dictionary");
    addColumn(conn, dictionary, QStringLiteral("warranty"), QStringLiteral("DATE"));
    addColumn(conn, dictionary, QStringLiteral("servicecycle"), QStringLiteral("INTEGER"));
    addColumn(conn, dictionary, QStringLiteral("lastservice"), QStringLiteral("DATE"));
    addColumn(conn, dictionary, QStringLiteral("minstock"), QStringLiteral("INTEGER"));
    addColumn(conn, QStringLiteral("ismaintain"), QStringLiteral("maintaintype"), QStringLiteral("INTEGER"));
    conn.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS options (name TEXT PRIMARY KEY COLLATE NOCASE, value TEXT)"));
    conn.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS dictionary_warranty ON dictionary "
                             "(warranty, listid, buynumber, badnumber) WHERE warranty > ''"));
    conn.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS dictionary_servicecycle ON dictionary "
        "(servicecycle, lastservice, buydate, listid, buynumber, badnumber) WHERE servicecycle > 0"));
    conn.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS dictionary_minstock ON dictionary "
                             "(minstock, type, listid, buynumber, badnumber, borrow) WHERE minstock > 0"));
}

void runScript(Connection& conn, const char* sql)
{
    conn.driver().execScript(QString::fromUtf8(sql));
}

// The tables and columns of the latest layout, read once from schema.sql built in memory.
const QVector<QPair<QString, QStringList>>& latestLayout()
{
    static const QVector<QPair<QString, QStringList>> layout = [] {
        QVector<QPair<QString, QStringList>> tables;
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        const QByteArray schema = programSchemaSql().toUtf8();
        sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt* names = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid",
            -1, &names, nullptr);
        while (sqlite3_step(names) == SQLITE_ROW) {
            const QString table =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
            QStringList columns;
            sqlite3_stmt* info = nullptr;
            sqlite3_prepare_v2(
                db, QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(table)).toUtf8().constData(), -1,
                &info, nullptr);
            while (sqlite3_step(info) == SQLITE_ROW)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
            sqlite3_finalize(info);
            tables.append({table, columns});
        }
        sqlite3_finalize(names);
        sqlite3_close(db);
        return tables;
    }();
    return layout;
}

} // namespace

int fileSchemaVersion(Connection& conn)
{
    // The engine's own record of it: the file's user_version, the server's table.
    return qMax(FirstVersion, conn.driver().layoutVersion());
}

void requireLatestLayout(Connection& conn)
{
    const int version = fileSchemaVersion(conn);
    if (version > latestSchemaVersion())
        throw DbError(newerFileMessage());
    if (version < latestSchemaVersion())
        throw DbError(
            QStringLiteral("数据库文件的结构版本 %1 较旧，请先用 brimvale --upgrade 升级。").arg(version));
}

void checkProgramColumns(Connection& conn)
{
    for (const auto& [table, columns] : latestLayout()) {
        const QVector<TableColumn> present = tableColumns(&conn, table);
        if (present.isEmpty())
            throw DbError(QStringLiteral("数据库文件 '%1' 缺少表 %2").arg(conn.path(), table));
        for (const QString& column : columns) {
            const bool found = std::any_of(present.begin(), present.end(), [&](const TableColumn& c) {
                return c.name.compare(column, Qt::CaseInsensitive) == 0;
            });
            if (!found)
                throw DbError(
                    QStringLiteral("数据库文件 '%1' 的表 %2 缺少列 %3").arg(conn.path(), table, column));
        }
    }
}

void runUpgradeSteps(Connection& conn, int from)
{
    if (std::end(Steps)[-1].version != latestSchemaVersion())
        throw DbError(QStringLiteral("程序的升级步骤到版本 %1，schema.sql 是版本 %2")
                          .arg(std::end(Steps)[-1].version)
                          .arg(latestSchemaVersion()));
    for (const UpgradeStep& step : Steps) {
        if (step.version <= from)
            continue;
        try {
            if (step.sql)
                runScript(conn, step.sql);
            if (step.run)
                step.run(conn);
        } catch (const AppError& e) {
            throw DbError(QStringLiteral("第 %1 步（%2）：%3")
                              .arg(step.version)
                              .arg(QString::fromUtf8(step.name), e.message()));
        }
    }
    conn.exec(QStringLiteral("PRAGMA user_version = %1").arg(latestSchemaVersion()));
}
