#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class Connection;

// A table's contents as both engines give them: its rows, and a SHA-256 over every row (rowid included) in
// key order, each value as text, so that equal contents digest alike on the file and on a server.
struct TableDigest {
    qint64 rows = 0;
    QByteArray sha256;
    bool operator==(const TableDigest& o) const { return rows == o.rows && sha256 == o.sha256; }
    bool operator!=(const TableDigest& o) const { return !(*this == o); }
};
QMap<QString, TableDigest> contentDigests(Connection& conn);

// Copies every table's rows (pictures and the log included) and the key counters from one database into
// another of the same layout, as one transaction of the target, reading the source from one snapshot; then
// compares every table's digest on both sides before the commit. Into an empty database (one that holds only
// what its layout's script puts there) or in place of everything the target holds (a restore). Throws
// DbError, the target left as it was, when the layouts differ, an empty target has rows, a row does not fit
// or a table differs after the copy.
enum class CopyInto { Empty, Replace };
void copyDatabase(Connection& from, Connection& to, CopyInto into = CopyInto::Empty);
