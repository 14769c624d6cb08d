#include "data/copydb.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/filedriver.h"
#include "data/schemaversion.h"
#include "data/sha256.h"

#include <cstdio>
#include <future>
#include <sqlite3.h>

namespace {

// A table as one engine has it: its columns in an order both engines share (by name, without letter case).
struct Shape {
    QString table;
    QStringList columns;
    bool rowid = false;
    QStringList keys;
};

Shape shapeOf(Connection& conn, const QString& table)
{
    Shape s;
    s.table = table;
    s.rowid = conn.driver().hasRowid(table);
    QVector<TableColumn> columns = tableColumns(&conn, table);
    std::sort(columns.begin(), columns.end(), [](const TableColumn& a, const TableColumn& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const TableColumn& c : std::as_const(columns)) {
        s.columns << c.name;
        if (c.key)
            s.keys << c.name;
    }
    return s;
}

QString quotedList(Connection& conn, const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << conn.driver().quotedName(n);
    return quoted.join(QStringLiteral(", "));
}

// Every row in key order: the rowid first where the table has one, then the columns.
QString readAll(Connection& conn, const Shape& s)
{
    const QString items = (s.rowid ? QStringLiteral("_rowid_, ") : QString()) + quotedList(conn, s.columns);
    const QString order =
        s.rowid ? QStringLiteral("_rowid_") : quotedList(conn, s.keys.isEmpty() ? s.columns : s.keys);
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(items, conn.driver().quotedName(s.table), order);
}

// One value, tagged and length-prefixed so that no two rows digest alike by accident: a number as its decimal
// text, so that a number and its text are the same value (the file keeps either in any column); an empty
// blob is no blob. Texts and blobs are hashed as the engine holds them, without a copy.
void addValue(Sha256& hash, const Statement& row, int column)
{
    const auto tagged = [&hash](char tag, QByteArrayView bytes) {
        char head[32];
        const int n = std::snprintf(head, sizeof head, "%c%lld:", tag, static_cast<long long>(bytes.size()));
        hash.add(QByteArrayView(head, n));
        hash.add(bytes);
    };
    switch (row.type(column)) {
    case Statement::Null:
        hash.add(QByteArrayView("N", 1));
        return;
    case Statement::Blob:
        if (row.bytes(column).isEmpty())
            hash.add(QByteArrayView("N", 1));
        else
            tagged('B', row.bytes(column));
        return;
    case Statement::Real:
        tagged('V', QByteArray::number(row.real(column), 'g', 17));
        return;
    case Statement::Integer:
        tagged('V', QByteArray::number(row.integer(column)));
        return;
    case Statement::Text:
        tagged('V', row.bytes(column));
        return;
    }
}

TableDigest digestOf(Connection& conn, const Shape& s)
{
    TableDigest d;
    Sha256 hash;
    hash.add(s.columns.join(u',').toLower().toUtf8());
    eachRow(conn, readAll(conn, s), {}, [&](const Statement& row) {
        ++d.rows;
        for (int i = 0; i < row.columnCount(); ++i)
            addValue(hash, row, i);
        hash.add(QByteArrayView("\n", 1));
    });
    d.sha256 = hash.hex();
    return d;
}

// The rows that the layout's own script puts into a new database, by table (the counters' first row and the
// like): a database that holds only these counts as empty.
const QMap<QString, qint64>& schemaRows()
{
    static const QMap<QString, qint64> rows = [] {
        QMap<QString, qint64> counts;
        sqlite3* db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK)
            throw DbError(QStringLiteral("out of memory"));
        FileDriver layout(db);
        layout.execScript(programSchemaSql());
        for (const QString& table : layout.tableNames()) {
            const std::unique_ptr<Statement> count =
                layout.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(layout.quotedName(table)));
            count->bind({});
            if (count->next() && count->integer(0) > 0)
                counts.insert(table.toLower(), count->integer(0));
        }
        return counts;
    }();
    return rows;
}

// Empties the target's table, which must be there; a copy into an empty database finds only the rows its
// layout's own script put there.
void clearTable(Connection& to, const QString& table, CopyInto into)
{
    if (tableColumns(&to, table).isEmpty())
        throw DbError(QStringLiteral("目标数据库没有表 %1，不是同一版本的 Brimvale 数据库。").arg(table));
    const QString name = to.driver().quotedName(table);
    if (into == CopyInto::Empty &&
        queryValue(to, QStringLiteral("SELECT count(*) FROM %1").arg(name)).toLongLong() !=
            schemaRows().value(table.toLower()))
        throw DbError(QStringLiteral("目标数据库的表 %1 已有数据，只能复制到空的数据库。").arg(table));
    const std::unique_ptr<Statement> clear = to.driver().prepare(QStringLiteral("DELETE FROM %1").arg(name));
    clear->bind({});
    while (clear->next()) {
    }
}

void copyTable(Connection& from, Connection& to, const QString& table)
{
    const Shape source = shapeOf(from, table);
    QStringList marks;
    for (int i = 0; i < source.columns.size() + (source.rowid ? 1 : 0); ++i)
        marks << QStringLiteral("?");
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(to.driver().quotedName(table),
                 (source.rowid ? QStringLiteral("_rowid_, ") : QString()) + quotedList(to, source.columns),
                 marks.join(QStringLiteral(", ")));
    // Straight through the target's engine: a copy is not an operation of the target's own to log.
    const std::unique_ptr<Statement> write = to.driver().prepare(insert);
    qint64 n = 0;
    QVariantList values;
    eachRow(from, readAll(from, source), {}, [&](const Statement& row) {
        ++n;
        values.clear();
        for (int i = 0; i < row.columnCount(); ++i)
            values << row.value(i);
        try {
            write->bind(values);
            while (write->next()) {
            }
        } catch (const DbError& e) {
            throw DbError(
                QStringLiteral("复制表 %1 的第 %2 行时出错：%3").arg(table).arg(n).arg(e.message()));
        }
    });
    write->reset();
    // A table keyed by its columns alone has no keys the engine hands out.
    if (source.rowid)
        to.driver().syncKeys(table);
}

void rollBack(Connection& conn)
{
    try {
        if (conn.driver().inTransaction())
            conn.driver().execScript(QStringLiteral("ROLLBACK"));
    } catch (const DbError&) {
    }
}

} // namespace

QMap<QString, TableDigest> contentDigests(Connection& conn)
{
    QMap<QString, TableDigest> digests;
    for (const QString& table : tableNames(conn))
        digests.insert(table.toLower(), digestOf(conn, shapeOf(conn, table)));
    return digests;
}

void copyDatabase(Connection& from, Connection& to, CopyInto into)
{
    const int version = from.driver().layoutVersion();
    if (to.driver().layoutVersion() != version)
        throw DbError(QStringLiteral("两个数据库的版本不同（%1 和 %2），不能复制。")
                          .arg(version)
                          .arg(to.driver().layoutVersion()));
    from.driver().beginSnapshot();
    try {
        to.driver().execScript(QStringLiteral("BEGIN"));
        // Every table emptied before any is filled: emptying one may empty another (an asset's picture).
        const QStringList tables = tableNames(from);
        for (const QString& table : tables)
            clearTable(to, table, into);
        for (const QString& table : tables)
            copyTable(from, to, table);
        const QMap<QString, qint64> counters = from.driver().keyCounters();
        for (auto it = counters.cbegin(); it != counters.cend(); ++it)
            to.driver().setKeyCounter(it.key(), it.value());
        // Both sides read at once, each connection on a thread of its own.
        std::future<QMap<QString, TableDigest>> reading =
            std::async(std::launch::async, [&from] { return contentDigests(from); });
        const QMap<QString, TableDigest> copied = contentDigests(to);
        const QMap<QString, TableDigest> source = reading.get();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            const TableDigest there = copied.value(it.key());
            if (there != it.value())
                throw DbError(
                    QStringLiteral("复制后表 %1 的内容不一致（原有 %2 行，复制后 %3 行），没有复制任何数据。")
                        .arg(it.key())
                        .arg(it.value().rows)
                        .arg(there.rows));
        }
        const QMap<QString, qint64> kept = to.driver().keyCounters();
        for (auto it = counters.cbegin(); it != counters.cend(); ++it)
            if (kept.value(it.key()) != it.value())
                throw DbError(
                    QStringLiteral("复制后表 %1 的编号计数不一致，没有复制任何数据。").arg(it.key()));
        to.driver().execScript(QStringLiteral("COMMIT"));
    } catch (...) {
        rollBack(to);
        rollBack(from);
        throw;
    }
    from.driver().execScript(QStringLiteral("COMMIT"));
}
