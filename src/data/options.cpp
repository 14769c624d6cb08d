/*
 * Reads and writes single rows of the options table by name; only a name without a row gives the
 * caller's fallback, not a stored empty value.
 */
#include "data/options.h"

#include "data/connection.h"
#include "data/dataset.h"

QString storedOption(Connection& conn, const QString& name, const QString& fallback)
{
    Dataset row(&conn);
    row.open(QStringLiteral("SELECT value FROM options WHERE name = ?"), {name});
    return row.isEmpty() ? fallback : row.textAt(0, 0);
}

void storeOption(Connection& conn, const QString& name, const QString& value)
{
    conn.exec(QStringLiteral("INSERT OR REPLACE INTO options (name, value) VALUES (?, ?)"), {name, value});
}
