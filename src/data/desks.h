#pragma once

#include <QString>
#include <QVector>

class Connection;

// The desks signed in on a server database. Each desk's connection notes its machine, account and the time
// of its login in desks.session, keyed by the server's process for that connection; a row counts while
// that process lives (pg_stat_activity), so a desk that went without a word drops out by itself. What a
// desk did last is the log's last entry of that machine and account since it signed in.
namespace Desks {
struct Desk {
    QString machine;
    QString account;
    QString since;         // "yyyy-MM-dd HH:mm:ss", as the log writes its times
    QString lastOperation; // empty when the log has none since
    QString lastAt;
    bool own = false; // this connection's
};

// Notes this connection's desk for the account just signed in (the rows of desks gone are dropped); does
// nothing on a file, which has one desk.
void signIn(Connection& conn, const QString& account);
// The desks connected now, the longest signed in first; none on a file.
QVector<Desk> connected(Connection& conn);
} // namespace Desks
