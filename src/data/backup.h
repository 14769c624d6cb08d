#pragma once

#include <QDateTime>
#include <QString>

class Connection;

// Checks that a file is a sound Brimvale database: it opens with the key, passes the integrity check
// and holds the program's tables. Throws DbError saying what is wrong.
void verifyDatabaseFile(const QString& path, const QString& key);

// Writes a consistent snapshot of the open database to target, encrypted as the database is. The
// copy is made in a temporary file beside target, checked with key, and only then renamed into
// place; on any failure no temporary file is left and target itself is untouched.
void backupDatabase(Connection& conn, const QString& target, const QString& key);

// Puts a copy of source in place of target in one rename, so target is always either the old
// file or the new one. Throws FileError.
void replaceFile(const QString& source, const QString& target);

// "quenmoor-20261222-154501.DLL" in folder: the name of a backup or a kept copy made at time.
QString timestampedDatabaseName(const QString& folder, const QDateTime& time);
