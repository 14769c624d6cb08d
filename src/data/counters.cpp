#include "data/counters.h"

#include "data/connection.h"
#include "data/errors.h"

namespace {
// The counter's value after advancing it by `by`. The counter row of a subclass is named by its rowid, so
// that a catalogue cursor keeps only that row as it stood rather than reading all of its rows first.
qint64 advance(Connection& conn, const QString& table, const QString& column, qint64 by, qint64 rowid = -1)
{
    if (!conn.driver().inTransaction())
        throw DbError(QStringLiteral("counter %1.%2 advanced outside a transaction").arg(table, column));
    const QString where = rowid < 0 ? QString() : QStringLiteral(" WHERE ID = ?");
    const QVariantList params = rowid < 0 ? QVariantList() : QVariantList{rowid};
    const QString update =
        QStringLiteral("UPDATE %1 SET %2 = coalesce(%2, 0) + ?%3").arg(table, column, where);
    if (rowid < 0)
        conn.exec(update, QVariantList{by} + params);
    else
        conn.execOnRow(update, QVariantList{by} + params, table, rowid);
    if (conn.changes() != 1)
        throw DbError(QStringLiteral("no single counter row %1.%2%3").arg(table, column, where));
    qint64 value = 0;
    eachRow(conn, QStringLiteral("SELECT %1 FROM %2%3").arg(column, table, where), params,
            [&](const Statement& row) { value = row.integer(0); });
    return value;
}
} // namespace

qint64 takeLoanNumber(Connection& conn)
{
    return advance(conn, QStringLiteral("endid"), QStringLiteral("borrownum"), 1);
}

qint64 takeEmployeeNumbers(Connection& conn, qint64 count)
{
    return advance(conn, QStringLiteral("endid"), QStringLiteral("employee"), count) - count + 1;
}

qint64 takeDepartmentNumber(Connection& conn)
{
    return advance(conn, QStringLiteral("endid"), QStringLiteral("branch"), 1) - 1;
}

qint64 takeAssetSerials(Connection& conn, qint64 subclassId, qint64 count)
{
    return advance(conn, QStringLiteral("dictionary"), QStringLiteral("lastid"), count, subclassId) - count +
           1;
}
