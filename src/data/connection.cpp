/*
 * Opens an encrypted SQLite file or a server session and runs SQL on it through one driver
 * interface. A connection starts closed; open() or openServer() sets the driver, and calls that
 * need it throw DbError before that. Statements come from a bounded cache in prepare(), and writes
 * pass through exec() or execOnRow(), which tell the write listeners, and then through run(),
 * which works with the operation log. The free functions below read figures, names and integrity
 * through the same driver, while createDatabase() makes a new file with a handle of its own.
 */
#include "data/connection.h"

#include "data/buildinfo.h"
#include "data/convert.h"
#include "data/errors.h"
#include "data/filedriver.h"
#include "data/files.h"
#include "data/money.h"
#include "data/oplogcapture.h"
#include "data/pagecipher.h"
#include "data/pgdriver.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <openssl/crypto.h>
#include <sqlite3.h>
#include <unistd.h>

Connection::Connection() = default;

// close() leaves m_key in place, so the key is wiped here as a separate step.
Connection::~Connection()
{
    close();
    dropKey();
}

void Connection::dropKey()
{
    // The bytes are overwritten before clear(), which would only release the memory with the key
    // still in it.
    OPENSSL_cleanse(m_key.data(), size_t(m_key.size()));
    m_key.clear();
}

namespace {

// The encryption parameters of the files (pagecipher.h), set at every open so that a library whose
// defaults differ still reads them. Unknown pragmas are ignored: cipher_compatibility and the two algorithm
// settings exist from SQLCipher 4 on, and fix what 3 did without asking.
QByteArray cipherSettings()
{
    using namespace pagefile;
    // The marker %4 stands twice, and one arg() call fills both, so page authentication and key
    // derivation use the same digest.
    return QStringLiteral(
               "PRAGMA cipher_compatibility = %1; PRAGMA cipher_page_size = %2; PRAGMA kdf_iter = %3; "
               "PRAGMA cipher_use_hmac = ON; PRAGMA cipher_hmac_algorithm = HMAC_%4; "
               "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_%4;")
        .arg(Compatibility)
        .arg(PageSize)
        .arg(KdfIterations)
        .arg(QLatin1String(Digest))
        .toLatin1();
}

} // namespace

const QStringList& programTables()
{
    // The names must be in lower case: missingTable() compares them with lower(name).
    static const QStringList tables{
        QStringLiteral("dictionary"), QStringLiteral("isbuy"),    QStringLiteral("ismaintain"),
        QStringLiteral("isbad"),      QStringLiteral("isborrow"), QStringLiteral("endid"),
        QStringLiteral("bra"),        QStringLiteral("employee"), QStringLiteral("combounit"),
        QStringLiteral("purvey"),     QStringLiteral("corpname"), QStringLiteral("system")};
    return tables;
}

int applyKey(sqlite3* db, const QString& key)
{
    // The settings follow the key and must come before the first read of the file, which already
    // needs them. SQLCipher does not test the key here, so SQLITE_OK does not mean that it fits;
    // the caller learns that from its first read.
    static const QByteArray settings = cipherSettings();
    QByteArray secret = key.toUtf8();
    int rc = sqlite3_key(db, secret.constData(), int(secret.size()));
    // The UTF-8 copy of the key is wiped whether or not the engine accepted it.
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, settings.constData(), nullptr, nullptr, nullptr);
    return rc;
}

namespace {

DbError openError(const QString& path, const QString& reason)
{
    return DbError(QStringLiteral("无法打开数据库文件 '%1'：%2").arg(path, reason));
}

DbError notOurs(const QString& path, const QString& why)
{
    return DbError(QStringLiteral("'%1' 不是 Brimvale 的数据库文件（%2）").arg(path, why));
}

// Our files are encrypted from the first byte; a plain SQLite header means some other program's file.
bool plainSqliteFile(const QString& path)
{
    QFile file(path);
    // The header is 15 characters and a closing zero byte, hence 16. A file that cannot be read or
    // is shorter gives false, and the engine's own open then reports on it.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

QString missingTable(sqlite3* db)
{
    QSet<QString> present;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT lower(name) FROM sqlite_master WHERE type='table'", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return QString();
    while (sqlite3_step(stmt) == SQLITE_ROW)
        present.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    for (const QString& table : programTables())
        if (!present.contains(table))
            return table;
    return QString();
}

// One count for every open of any connection, of either engine.
quint64 nextGeneration()
{
    // The first open gets 1 and no number comes back while the process runs, so a changed
    // generation tells a holder of older results that the connection was reopened.
    static quint64 opened = 0;
    return ++opened;
}

int userVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}
} // namespace

// Closes what was open, then tests the file step by step; the driver is set only after the last
// test, so a refused file leaves the connection closed. Each refusal must give back the hold and,
// once it exists, the engine's handle.
void Connection::open(const QString& path, const QString& key, Mode mode)
{
    close();
    // The engine opens the file by name and would wait on a pipe or a device.
    if (QFileInfo::exists(path))
        requireRegularFile(path, QStringLiteral("数据库文件"));
    // Taken before the engine touches the file and kept until close(): removeLeftoversOf() leaves
    // the work copies alone while another holder has the database.
    m_hold.share(path);
    if (plainSqliteFile(path)) {
        m_hold.release();
        throw notOurs(path, QStringLiteral("文件没有加密"));
    }
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    // Without the create flag a mistyped path fails instead of leaving an empty file. NOMUTEX
    // drops the engine's own locking, so two threads must not use one connection at the same time.
    const int flags = (mode == ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    // SQLite may hand out a handle even when opening fails, so it is closed here in that case too.
    // The error is built before the call, while engineMessage() can still read the handle, and the
    // generic parameter keeps its exact type: as a plain DbError, a NewerFileError would lose its
    // kind when thrown.
    const auto refuse = [&](const auto& error) {
        sqlite3_close(db);
        m_hold.release();
        throw error;
    };
    if (rc != SQLITE_OK)
        refuse(openError(path, engineMessage(db)));
    // A backup or an upgrade by another process holds a lock for a moment; reading the schema and every
    // save wait for it.
    sqlite3_busy_timeout(db, 5000);
    // The engine quietly falls back to reading when it may not write; every save would fail later.
    if (mode == ReadWrite && sqlite3_db_readonly(db, "main") == 1)
        refuse(
            DbError(QStringLiteral("数据库文件 '%1' 只能以只读方式打开，修改将无法保存：请检查文件的写入权限")
                        .arg(path)));
    // Every save writes its journal beside the file first; a folder that takes none fails the first save.
    const QString folder = QFileInfo(path).absolutePath();
    // Creating a journal needs write permission on the folder and, to reach names inside it,
    // search permission.
    if (mode == ReadWrite && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        refuse(DbError(QStringLiteral("数据库文件夹 '%1' 不能写入，修改将无法保存：请检查文件夹的写入权限")
                           .arg(folder)));
    rc = applyKey(db, key);
    // Reading the schema is the first access that needs the key.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The engine reports a wrong key this way, because the wrongly decrypted first page does not
    // look like a database. It gets its own exception type, so callers can tell it from other
    // failures.
    if (rc == SQLITE_NOTADB) {
        const QString reason =
            QStringLiteral("数据库密码不对，或者文件不是 Brimvale 的数据库（%1）").arg(engineMessage(db));
        sqlite3_close(db);
        m_hold.release();
        throw WrongKeyError(openError(path, reason).message());
    }
    if (rc == SQLITE_OK) {
        // Whatever a newer program changed, this one must not write to it.
        if (userVersion(db) > latestSchemaVersion())
            refuse(NewerFileError(newerFileMessage()));
        const QString missing = missingTable(db);
        if (!missing.isEmpty())
            refuse(notOurs(path, QStringLiteral("缺少表 %1").arg(missing)));
        // SQLite keeps both settings per connection, not in the file, so they are set at each
        // open.
        rc = sqlite3_exec(db, "PRAGMA foreign_keys=OFF; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        refuse(openError(path, engineMessage(db)));
    m_driver = std::make_unique<FileDriver>(db);
    // A second pointer to the handle given to the driver; close() just forgets it and leaves the
    // handle to the driver.
    m_db = db;
    m_path = path;
    m_server = ServerAddress();
    dropKey();
    m_key = key.toUtf8();
    // A read-only connection has no log, and run() skips the log's steps when this pointer is
    // null.
    if (mode == ReadWrite)
        m_log = std::make_unique<OpLogCapture>();
    m_generation = nextGeneration();
}

// The server counterpart of open(). The password is passed on and not kept, and a file key from an
// earlier open is wiped. If the driver cannot be made, the connection stays closed.
void Connection::openServer(const ServerAddress& address, const QString& password, Mode mode)
{
    close();
    dropKey();
    m_driver = openServerDriver(address, password, mode == ReadOnly);
    m_server = address;
    m_path.clear();
    if (mode == ReadWrite)
        m_log = std::make_unique<OpLogCapture>();
    m_generation = nextGeneration();
}

void Connection::close()
{
    // The order matters: prepared statements must go before the driver whose session they belong
    // to, and the hold is released last, when the file is no longer in use. Write listeners are
    // kept, so they also hear of writes after a reopen.
    m_statements.clear();
    m_log.reset();
    m_driver.reset();
    m_db = nullptr;
    m_hold.release();
}

void Connection::requireOpen() const
{
    if (!m_driver)
        throw DbError(QStringLiteral("Operation not allowed when the database connection is closed"));
}

Driver& Connection::driver() const
{
    requireOpen();
    return *m_driver;
}

// Never returns: it throws the driver's last error, followed by the context in brackets if there
// is one.
void Connection::fail(const QString& context) const
{
    QString message = m_driver ? m_driver->errorMessage() : QStringLiteral("database not open");
    if (!context.isEmpty())
        message += QStringLiteral(" [%1]").arg(context);
    throw DbError(message);
}

// The cache keeps ownership. The pointer is good until the statement is evicted or the connection
// closed, so callers should fetch it again after running other SQL instead of storing it.
Statement* Connection::prepare(const QString& sql)
{
    requireOpen();
    const auto cached = m_statements.find(sql);
    if (cached != m_statements.end()) {
        cached->lastUse = ++m_uses;
        return cached->stmt.get();
    }
    std::shared_ptr<Statement> stmt = m_driver->prepare(sql);
    // Bounded: the statement used longest ago goes, unless it is stepping.
    if (m_statements.size() >= MaxCachedStatements) {
        // end() means that no candidate has been found yet. With last uses 5, 2 and 3, where 2 is
        // stepping, the one with 3 goes. If all are busy none goes, and the cache grows past its
        // limit for a while.
        auto oldest = m_statements.end();
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
            if (!it->stmt->busy() && (oldest == m_statements.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest != m_statements.end())
            m_statements.erase(oldest);
    }
    // Taken before the move below, which empties stmt.
    Statement* const handed = stmt.get();
    m_statements.insert(sql, Cached{std::move(stmt), ++m_uses});
    return handed;
}

void Connection::setWriteListener(const void* owner, WriteListener listener)
{
    // One listener per owner: a second call replaces the first, and an empty function removes it.
    // The pointer serves as a key and is not followed.
    if (listener)
        m_writeListeners.insert(owner, std::move(listener));
    else
        m_writeListeners.remove(owner);
}

void Connection::execOnRow(const QString& sql, const QVariantList& params, const QString& table, qint64 rowid)
{
    // Listeners are told before the write, so they can still read the old row. The call then goes
    // to run() and not exec(), which would tell them a second time without the row.
    notifyWrite(table, rowid);
    run(sql, params);
}

void Connection::notifyWrite(const QString& table, qint64 rowid)
{
    // A copy: a listener may take itself off.
    const auto listeners = m_writeListeners;
    for (const WriteListener& l : listeners)
        l(table, rowid);
}

// Moves a number out of the SQL into a parameter, so that statements differing only in it share
// one cache entry: "where ID = 42" becomes "where ID =?" with 42 appended.
void bindTrailingNumber(QString& sql, QVariantList& params)
{
    // Eighteen digits always fit a qint64. No question mark may follow the number, as its value is
    // appended last and would otherwise bind out of order. The leftmost fitting number is taken:
    // in "a = 1 and b = 2" the 1 is bound and the 2 stays.
    static const QRegularExpression trailing(QStringLiteral("=\\s*(-?\\d{1,18})(?![\\w.])([^'\"?]*)$"));
    const QRegularExpressionMatch m = trailing.match(sql);
    // Only outside a quoted text: an even number of quotes before it.
    if (!m.hasMatch() || sql.left(m.capturedStart()).count(u'\'') % 2 != 0)
        return;
    params.append(m.captured(1).toLongLong());
    sql = sql.left(m.capturedStart()) + QStringLiteral("=?") + m.captured(2);
}

void Connection::exec(const QString& sql, const QVariantList& params)
{
    // Statements that can change rows already there; inserts only add rows.
    static const QRegularExpression changes(QStringLiteral("^\\s*(?:update(?:\\s+or\\s+\\w+)?|delete\\s+from|"
                                                           "replace\\s+into|insert\\s+or\\s+replace\\s+into)"
                                                           "\\s+[\\[\"`]?(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!m_writeListeners.isEmpty()) {
        const QRegularExpressionMatch m = changes.match(sql);
        // The text names the table but not the rows, so listeners get -1 in place of a row ID:
        // "update isbuy set ..." reports isbuy and -1.
        if (m.hasMatch())
            notifyWrite(m.captured(1), -1);
    }
    run(sql, params);
}

// Runs one statement to its end, with the log asked before and told after. Rows that it returns
// are dropped.
void Connection::run(const QString& sql, const QVariantList& params)
{
    Statement* stmt = prepare(sql);
    OpLogCapture::Before log;
    if (m_log) {
        log = m_log->before(*this, stmt, sql);
        // The log wants a savepoint around this statement; runWrapped() opens one and calls run()
        // again, so nothing more is done here.
        if (log.step == OpLogCapture::Step::Wrap) {
            runWrapped(sql, params);
            return;
        }
        if (log.step == OpLogCapture::Step::Ending)
            m_log->flush(*this);
        // The log's own statements may have pushed this one out of the cache.
        stmt = prepare(sql);
    }
    stmt->bind(params);
    // Stepping to the end is what completes the statement.
    while (stmt->next()) {
    }
    // Reading statements leave the last figures alone. They are fetched before the log is told,
    // since its own writes would replace them in the driver.
    if (!stmt->readOnly()) {
        m_changes = m_driver->changes();
        m_lastInsertRowId = m_driver->lastInsertRowId();
    }
    // Ends the statement, so that it holds no lock and no longer counts as busy in the cache. If a
    // step throws, the lines from here on are skipped, and the log is not told of a success.
    stmt->reset();
    if (m_log) {
        m_log->after(log, true);
        m_log->statementEnded(*this);
    }
}

// Makes a statement and what the log adds to it one unit: both are kept or both undone.
void Connection::runWrapped(const QString& sql, const QVariantList& params)
{
    exec(QStringLiteral("SAVEPOINT oplog_auto"));
    try {
        run(sql, params);
        // RELEASE also passes through run(), and log statements on the way may change both
        // figures, so those of the caller's statement are saved and put back.
        const int changed = m_changes;
        const qint64 rowid = m_lastInsertRowId;
        exec(QStringLiteral("RELEASE oplog_auto"));
        m_changes = changed;
        m_lastInsertRowId = rowid;
    } catch (...) {
        try {
            // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
            // A failure of either is swallowed, so that the caller sees the first error.
            exec(QStringLiteral("ROLLBACK TO oplog_auto"));
            exec(QStringLiteral("RELEASE oplog_auto"));
        } catch (...) {
        }
        throw;
    }
}

int Connection::schemaVersion()
{
    return driver().schemaCookie();
}

QVector<TableColumn> tableColumns(Connection* conn, const QString& table)
{
    return conn->driver().tableColumns(table);
}

QString quotedName(const QString& name)
{
    // Quotes inside the name are doubled, as SQL asks: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QVariant queryValue(Connection& conn, const QString& sql)
{
    Statement* stmt = conn.prepare(sql);
    stmt->bind({});
    QVariant value;
    // No row and a null both give an invalid QVariant, which toLongLong() turns into 0. Integers
    // stay numbers; any other type is read as text.
    if (stmt->next() && !stmt->isNull(0))
        value = stmt->type(0) == Statement::Integer ? QVariant(qlonglong(stmt->integer(0)))
                                                    : QVariant(stmt->text(0));
    // Needed because just the first row was fetched; without it the statement would stay in
    // mid-step.
    stmt->reset();
    return value;
}

QStringList tableNames(Connection& conn)
{
    return conn.driver().tableNames();
}

qint64 rowCount(Connection& conn, const QString& table)
{
    return queryValue(conn, QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(table))).toLongLong();
}

qint64 Connection::lastInsertRowId() const
{
    requireOpen();
    // The figure saved by run(), not a fresh question to the driver, so that an insert of the log
    // does not show up here.
    return m_lastInsertRowId;
}

QMap<QString, qint64> contentFigures(Connection& conn)
{
    QMap<QString, qint64> figures;
    for (const QString& table : tableNames(conn))
        figures.insert(table, rowCount(conn, table));
    // Stored beside the row counts under a key that is no table's name, so comparing two maps also
    // compares the layout versions.
    figures.insert(QStringLiteral("PRAGMA user_version"), conn.driver().layoutVersion());
    return figures;
}

QString integrityVerdict(Connection& conn)
{
    return conn.driver().integrityVerdict();
}

void checkIntegrity(Connection& conn)
{
    const QString verdict = integrityVerdict(conn);
    // "ok" is the one verdict that passes; any other text describes the damage and goes into the
    // message.
    if (verdict != QLatin1String("ok"))
        throw DbError(QStringLiteral("数据库文件已损坏：%1 (%2)").arg(conn.path(), verdict));
}

QString newerFileMessage()
{
    return QStringLiteral("数据库文件由较新版本的程序建立，请使用新版本程序打开。");
}

void createDatabase(const QString& path, const QString& key, const QString& schemaSql)
{
    // Whatever stands at path is deleted first, so callers must pass a name whose file may be
    // lost.
    QFile::remove(path);
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const QByteArray script = schemaSql.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The key is set before the script runs, so the file is encrypted from its first page.
    if (rc == SQLITE_OK)
        rc = applyKey(db, key);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // Read before the close, which ends the handle that holds the message. The half-made file
        // is then removed, so a failure leaves nothing that looks like a database.
        const QString message = engineMessage(db);
        sqlite3_close(db);
        QFile::remove(path);
        throw DbError(QStringLiteral("无法创建数据库文件 '%1'：%2").arg(path, message));
    }
    sqlite3_close(db);
}
