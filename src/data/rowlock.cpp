/*
 * Locks a record's row through a select and, in one transaction, deletes the record only when a
 * second select finds no row using it.
 */
#include "data/rowlock.h"

#include "data/connection.h"
#include "data/transaction.h"

namespace {
bool anyRow(Connection& conn, const QString& select, const QVariant& key)
{
    bool found = false;
    eachRow(conn, select, {key}, [&](const Statement&) { found = true; });
    return found;
}
} // namespace

bool lockRow(Connection& conn, const QString& select, const QVariant& key)
{
    return anyRow(conn, conn.forUpdate(select), key);
}

bool deleteUnlessUsed(Connection& conn, const RecordUse& use, const std::function<void()>& remove)
{
    Transaction unit(conn);
    if (!lockRow(conn, use.record, use.recordKey))
        return true;
    if (anyRow(conn, use.use, use.useKey))
        return false;
    // Runs inside unit, so remove() must work through conn and leave the commit to the next line.
    remove();
    unit.commit();
    return true;
}
