/*
 * Keeps desks.session, one row per server connection, and reads it back with the log. signIn()
 * clears dead rows and writes this connection's own in one transaction; connected() joins the rows
 * still live to the newest matching oplog entry. Both do nothing on a file.
 */
#include "data/desks.h"

#include "data/connection.h"
#include "data/transaction.h"

#include <QDateTime>
#include <QSysInfo>

namespace Desks {

namespace {
// The sessions whose server process still serves this database.
const char* const Live = "SELECT pid FROM pg_stat_activity WHERE datname = current_database()";
} // namespace

void signIn(Connection& conn, const QString& account)
{
    if (!conn.isServer())
        return;
    Transaction t(conn);
    // Its own pid goes too, so a second sign-in on the same connection replaces the first row, as
    // does a pid the server hands out again.
    conn.exec(QStringLiteral("DELETE FROM desks.session WHERE pid = pg_backend_pid() OR pid NOT IN (%1)")
                  .arg(QLatin1String(Live)));
    conn.exec(QStringLiteral("INSERT INTO desks.session (pid, machine, account, since) "
                             "VALUES (pg_backend_pid(), ?, ?, ?)"),
              {QSysInfo::machineHostName(), account,
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    t.commit();
}

QVector<Desk> connected(Connection& conn)
{
    QVector<Desk> desks;
    if (!conn.isServer())
        return desks;
    // LEFT JOIN with ON true keeps a desk that has no log entry yet; its operation and time are
    // then null.
    eachRow(
        conn,
        QStringLiteral("SELECT s.machine, s.account, s.since, l.operation, l.at, s.pid = pg_backend_pid() "
                       "FROM desks.session s LEFT JOIN LATERAL (SELECT operation, at FROM oplog "
                       "WHERE host = s.machine AND operator = s.account AND at >= s.since "
                       "ORDER BY seq DESC LIMIT 1) l ON true WHERE s.pid IN (%1) ORDER BY s.since, s.pid")
            .arg(QLatin1String(Live)),
        {}, [&](const Statement& row) {
            desks.append(
                {row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.integer(5) != 0});
        });
    return desks;
}

} // namespace Desks
