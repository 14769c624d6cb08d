#pragma once

#include <QString>

#include "data/errors.h"

class Connection;

// The file was replaced by its re-encrypted copy, but opening it again under the new key failed: the
// connection is closed, and the file is under the new key.
class ReopenError : public DbError {
    using DbError::DbError;
};

// Whether key opens the database file at path as one of ours.
bool keyOpens(const QString& path, const QString& key);
// Whether the file is refused for its key alone: another key may open it. False for a missing file, a plain
// SQLite file and one without the program's tables.
bool keyRefused(const QString& path, const QString& key);

// Re-encrypts the open database under newKey: a copy under the new key is written beside the file, checked
// (it opens with the new key, passes the integrity check and holds the same tables with the same numbers of
// rows), forced to the disk and renamed over the file in one step; then the connection is opened on it with
// the new key. The connection must have the file alone (InUseError otherwise). On any failure before the
// rename no copy is left, and the file and the connection stay as they were; after it, ReopenError.
void rekeyDatabase(Connection& conn, const QString& newKey);

// The check a re-encrypted copy passes before it may replace the file open on conn: it opens with key, passes
// the engine's integrity check and holds the program's tables with the same numbers of rows and the same
// layout version as conn's database. Throws DbError saying what is wrong.
void checkRekeyedCopy(Connection& conn, const QString& copy, const QString& key);

// The same for a database file that is not open; oldKey must open it. Throws DbError when it does not.
void rekeyDatabaseFile(const QString& path, const QString& oldKey, const QString& newKey);
