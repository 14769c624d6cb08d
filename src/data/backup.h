#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

class Connection;

// Checks that a file is a sound Brimvale database: it opens with the key, passes the integrity check,
// holds the program's tables and, when it is of the latest version, all their columns; a file of a
// newer version is refused (NewerFileError). Throws DbError saying what is wrong. Changes nothing.
void verifyDatabaseFile(const QString& path, const QString& key);

// The check a copy passes before it may take the place of the file it was made from: verifyDatabaseFile(),
// while its rows are counted, which must give the figures of the file (contentFigures()). Throws DbError.
void checkDatabaseCopy(const QString& copy, const QString& key, const QMap<QString, qint64>& expected);

// Holds a read transaction on the connection: while it lasts no other process can change the file (a hot
// journal left by a crash is rolled back before the first read), so its bytes are one consistent, still
// encrypted snapshot. Throws DbError when the file stays locked.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& conn);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection& m_conn;
};

// Writes a consistent snapshot of the open database to target, encrypted as the database is, readable by
// its owner only. target must not exist yet or be a regular file the operator may write; a device, pipe,
// socket, folder, link or read-only file is refused (FileError) and left as it is. The copy is made in a
// partial file beside target, checked with key, and only then renamed into place; on any failure no
// partial file is left and target itself is untouched.
void backupDatabase(Connection& conn, const QString& target, const QString& key);

// Puts a copy of source in place of target in one rename, so target is always either the old
// file or the new one; the new file keeps the old one's mode. Throws FileError naming target.
void replaceFile(const QString& source, const QString& target);

// The copies that work on a database file writes beside it before one of them takes its place.
namespace WorkCopy {
QString rekeyed(const QString& databaseFile);  // a re-encryption's
QString upgraded(const QString& databaseFile); // an upgrade's
QString restored(const QString& databaseFile); // a restore's
QString initial(const QString& databaseFile);  // the template's, at initialisation
} // namespace WorkCopy

// Removes what a killed re-encryption, upgrade, restore, initialisation or backup left beside the
// database file (those copies, their journals and partial files), unless a connection has the file open:
// work on it may then be under way. Every command does this first, as the window does at start.
void removeLeftoversOf(const QString& databaseFile);

// Removes the partial files that a killed run left beside the database in folder (only the names this
// program gives them, and none that a running process is still writing).
void removeLeftoverPartialFiles(const QString& folder);

// Forces source to the disk and renames it over target in one step, then forces the folder's entry, so
// after a crash target is either the old file or the whole new one. Throws FileError.
void moveDurably(const QString& source, const QString& target);

// "quenmoor-20261222-154501.DLL" in folder: the name of a backup or a kept copy made at time; with a
// kind, "quenmoor-<kind>-20261222-154501.DLL".
QString timestampedDatabaseName(const QString& folder, const QDateTime& time,
                                const QString& kind = QString());
