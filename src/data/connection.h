#pragma once

#include "data/driver.h"
#include "data/filehold.h"
#include "data/serveraddress.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

class OpLogCapture;
struct sqlite3;

// The one database connection: an encrypted SQLite file opened read-write, never created, through the file's
// driver; what differs between the engines lives in the drivers (data/driver.h).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    enum Mode { ReadWrite, ReadOnly };
    // Throws DbError with the engine's message when the file is missing or the key is wrong, when it is
    // not one of ours, and NewerFileError when a newer program wrote it. Upgrades nothing. While open, the
    // file is held shared (FileHold).
    void open(const QString& path, const QString& key, Mode mode = ReadWrite);
    // Opens a server database (data/pgdriver.h) with its password: the same errors as a file, naming the
    // server. The password is the driver's alone; key() stays empty, path() too.
    void openServer(const ServerAddress& address, const QString& password, Mode mode = ReadWrite);
    void close();
    bool isServer() const { return !m_server.isEmpty(); }
    ServerAddress server() const { return m_server; }
    // What the login dialog and the About box name: the file's path or "服务器 host:port/dbname".
    QString displayName() const { return isServer() ? m_server.display() : m_path; }
    // Takes the open file for this connection alone, before it is replaced by another; false while any
    // other connection (of another process, or of this one) has it open after waitMs.
    bool takeAlone(int waitMs = 0) { return m_hold.takeAlone(waitMs); }
    // Shares it again, when it was not replaced after all.
    void shareAgain() { m_hold.shareAgain(); }
    bool isOpen() const { return m_driver != nullptr; }
    QString path() const { return m_path; }
    // The key the file was last opened with, kept after close so that the same file can be opened again (a
    // restore re-encrypts under it, a password change reads the old pages with it); the connection's own copy
    // is cleansed when another open replaces it and when the connection goes.
    QString key() const { return QString::fromUtf8(m_key); }
    // Differs for every open of any connection: what is learnt about one file is not used for another.
    quint64 generation() const { return m_generation; }
    // The file's schema cookie: changes whenever a table, index or trigger is created, altered or dropped.
    int schemaVersion();

    // Runs a statement that returns no rows, with bound values.
    void exec(const QString& sql, const QVariantList& params = {});
    // The same for a statement that can change only the row of the table with that rowid.
    void execOnRow(const QString& sql, const QVariantList& params, const QString& table, qint64 rowid);
    // Told before a statement that may change rows already in a table runs: the table, and the rowid when
    // only that row can change (-1: any). Datasets that read rows on demand keep their old values so.
    using WriteListener = std::function<void(const QString& table, qint64 rowid)>;
    void setWriteListener(const void* owner, WriteListener listener); // an empty listener removes it
    // Statements are prepared once and kept (the most recently used ones, up to MaxCachedStatements,
    // until the connection closes); the caller binds them (which rewinds), resets them after use and
    // prepares nothing else while it steps one.
    Statement* prepare(const QString& sql);
    static constexpr int MaxCachedStatements = 128;
    int cachedStatements() const { return int(m_statements.size()); }
    // Of the last statement that wrote (the log's own rows left out).
    qint64 lastInsertRowId() const;
    int changes() const { return m_changes; }
    // The operation log's capture of a read-write connection's writes (data/oplog.h); null when read-only.
    OpLogCapture* logCapture() const { return m_log.get(); }
    // A select of rows that the transaction goes on to write, locked against other desks until it ends:
    // FOR UPDATE on a server; a file's writing transaction holds the file's write lock from its start
    // (Transaction), so there the select stays as it is.
    QString forUpdate(const QString& select) const
    {
        return isServer() ? select + QStringLiteral(" FOR UPDATE") : select;
    }
    [[noreturn]] void fail(const QString& context = QString()) const;
    Driver& driver() const;
    // The file engine's own handle, for what only the encrypted file has (its pages, its copy, its
    // triggers); null on a server.
    sqlite3* fileHandle() const { return m_db; }

private:
    void requireOpen() const;
    void dropKey();
    void run(const QString& sql, const QVariantList& params);
    void runWrapped(const QString& sql, const QVariantList& params);
    void notifyWrite(const QString& table, qint64 rowid);

    std::unique_ptr<Driver> m_driver;
    sqlite3* m_db = nullptr; // the file driver's handle
    FileHold m_hold;
    QString m_path;
    ServerAddress m_server;
    QByteArray m_key; // UTF-8, never shared: key() hands out copies
    quint64 m_generation = 0;
    struct Cached {
        std::shared_ptr<Statement> stmt;
        quint64 lastUse = 0;
    };
    QHash<QString, Cached> m_statements;
    quint64 m_uses = 0;
    QHash<const void*, WriteListener> m_writeListeners;
    std::unique_ptr<OpLogCapture> m_log;
    int m_changes = 0;
    qint64 m_lastInsertRowId = 0;
};

// The connection's file held alone for a scope (Connection::takeAlone), then shared again, unless the
// connection was opened anew meanwhile (on the file that replaced it).
class AloneHold {
public:
    AloneHold(Connection& conn, int waitMs) : m_conn(conn), m_alone(conn.takeAlone(waitMs)) {}
    ~AloneHold()
    {
        if (m_alone)
            m_conn.shareAgain();
    }
    AloneHold(const AloneHold&) = delete;
    AloneHold& operator=(const AloneHold&) = delete;
    bool alone() const { return m_alone; }

private:
    Connection& m_conn;
    bool m_alone;
};

// Our tables; a database without them is not one of ours, whatever else it holds.
const QStringList& programTables();

// Keys a handle the engine just opened, with the pinned cipher parameters; returns the engine's code.
int applyKey(sqlite3* db, const QString& key);

// A statement whose last comparison is "=" and a whole number the program appended (no quote and no
// parameter after it) gets a parameter there instead, the number bound last: the same statement for
// every number, prepared once.
void bindTrailingNumber(QString& sql, QVariantList& params);

// Names, declared types and key flags of a table's columns, in order; none when there is no such table.
QVector<TableColumn> tableColumns(Connection* conn, const QString& table);
// A table or column name quoted for a statement.
QString quotedName(const QString& name);
// Steps the statement over its rows, handing each to visit (a const Statement&); the statement is rewound on
// every way out.
template <typename Visit>
void eachRow(Connection& conn, const QString& sql, const QVariantList& params, Visit visit)
{
    Statement* stmt = conn.prepare(sql);
    stmt->bind(params);
    try {
        while (stmt->next())
            visit(static_cast<const Statement&>(*stmt));
    } catch (...) {
        stmt->reset();
        throw;
    }
    stmt->reset();
}

// The first column of a statement's first row: an integer as a number, anything else as text; null when
// there is no row or the value is null.
QVariant queryValue(Connection& conn, const QString& sql);
// The file's tables in the order they were made, the engine's own left out.
QStringList tableNames(Connection& conn);
qint64 rowCount(Connection& conn, const QString& table);

// Every table's number of rows, and the layout version: what a faithful copy of the file keeps.
QMap<QString, qint64> contentFigures(Connection& conn);

// The integrity check's first line ("ok" for a sound file, otherwise what is wrong or the engine's error).
QString integrityVerdict(Connection& conn);
// Throws DbError naming the file and the check's verdict unless it is "ok".
void checkIntegrity(Connection& conn);

// Raised when a file was written by a program newer than this one; the file is left untouched.
QString newerFileMessage();

// Creates a new encrypted database file from a schema script (build-time template and test fixtures).
void createDatabase(const QString& path, const QString& key, const QString& schemaSql);
