#include "data/filedriver.h"

#include "data/convert.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/money.h"

#include <QDate>
#include <sqlite3.h>

QString engineMessage(sqlite3* db)
{
    // Without a handle there is nothing to ask; SQLite gives none when it cannot allocate one.
    if (!db)
        return QStringLiteral("out of memory");
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // "disk I/O error" alone hides what the system said: a full disk, a file size limit, a failing device.
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) != 0)
        message += QStringLiteral("（%1）").arg(systemErrorText(sqlite3_system_errno(db)));
    // The low byte of an extended code is its primary code: a failed write, 778, is 3 * 256 + 10,
    // and 10 is SQLITE_IOERR.
    return message;
}

namespace {

// Owns the compiled statement and finalizes it once, hence no copying; the connection is only
// borrowed, for error messages, and has to outlive it.
class FileStatement final : public Statement {
public:
    FileStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~FileStatement() override { sqlite3_finalize(m_stmt); }
    FileStatement(const FileStatement&) = delete;
    FileStatement& operator=(const FileStatement&) = delete;

    void bind(const QVariantList& params) override;
    bool next() override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        // The statement is not rewound here. SQLite would run it again on a further step, so a
        // caller stops at false and then calls reset() or bind().
        if (rc == SQLITE_DONE)
            return false;
        // Taken before the reset, since later calls on the connection may change the message.
        const QString message = engineMessage(m_db);
        sqlite3_reset(m_stmt);
        throw DbError(message);
    }
    void reset() override { sqlite3_reset(m_stmt); }
    bool busy() const override { return sqlite3_stmt_busy(m_stmt) != 0; }
    bool readOnly() const override { return sqlite3_stmt_readonly(m_stmt) != 0; }
    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
    }
    QString originName(int column) const override
    {
        // An expression has no origin: SQLite returns a null pointer, which fromUtf8() turns into
        // a null QString.
        return QString::fromUtf8(sqlite3_column_origin_name(m_stmt, column));
    }
    QString declaredType(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_decltype(m_stmt, column));
    }
    Type type(int column) const override
    {
        // SQLite types each value, not the column, so the answer may differ from row to row and
        // from declaredType().
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return Integer;
        case SQLITE_FLOAT:
            return Real;
        case SQLITE_TEXT:
            return Text;
        case SQLITE_BLOB:
            return Blob;
        default:
            return Null;
        }
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const override { return sqlite3_column_double(m_stmt, column); }
    QString text(int column) const override
    {
        // With the length given, a text holding a NUL character is not cut there.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray blob(int column) const override { return bytes(column).toByteArray(); }
    QByteArrayView bytes(int column) const override
    {
        // The text or blob first, then its size, as the engine wants it.
        const char* data = sqlite3_column_type(m_stmt, column) == SQLITE_BLOB
                               ? static_cast<const char*>(sqlite3_column_blob(m_stmt, column))
                               : reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        // Numbers come through the text branch, so the integer 42 gives the two bytes "42"; a null
        // gives an empty view.
        return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
    }

private:
    [[noreturn]] void fail() const { throw DbError(engineMessage(m_db)); }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

void FileStatement::bind(const QVariantList& params)
{
    // SQLite refuses to bind while a statement is part way through its rows.
    sqlite3_reset(m_stmt);
    // Bindings survive a reset. Cleared, a statement with three "?" given two values has NULL in
    // the third, not the value of its last run.
    sqlite3_clear_bindings(m_stmt);
    for (int i = 0; i < params.size(); ++i) {
        const BoundValue v = boundValue(params.at(i));
        // The engine counts parameters from 1. A value beyond the last "?" is refused there and
        // ends in fail().
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (v.type) {
        case Null:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case Integer:
            rc = sqlite3_bind_int64(m_stmt, index, v.integer);
            break;
        case Real:
            rc = sqlite3_bind_double(m_stmt, index, v.real);
            break;
        case Text:
            // SQLITE_TRANSIENT makes the engine copy the bytes, because v is gone at the end of
            // this turn of the loop while the statement runs later.
            rc = sqlite3_bind_text(m_stmt, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        case Blob:
            rc = sqlite3_bind_blob64(m_stmt, index, v.bytes.constData(), v.bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            fail();
    }
}

} // namespace

BoundValue boundValue(const QVariant& v)
{
    BoundValue b;
    // Byte arrays pass on to their own case below, where emptiness decides.
    if (v.isNull() && v.metaType().id() != QMetaType::QByteArray)
        return b;
    // Money's type id is only given at run time, so it cannot be a case label. An amount of 12.50
    // is bound as 125000.
    if (v.metaType() == QMetaType::fromType<Money>()) {
        b.type = Statement::Integer;
        b.integer = v.value<Money>().units();
        return b;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        b.type = Statement::Integer;
        b.integer = v.toLongLong();
        break;
    case QMetaType::Double:
        b.type = Statement::Real;
        b.real = v.toDouble();
        break;
    case QMetaType::QDate:
        b.type = Statement::Text;
        b.bytes = dateToText(v.toDate()).toUtf8();
        break;
    case QMetaType::QByteArray:
        b.bytes = v.toByteArray();
        b.type = b.bytes.isEmpty() ? Statement::Null : Statement::Blob;
        break;
    default:
        // Strings come here, and so does a type without a case above, in the form
        // QVariant::toString() gives it.
        b.type = Statement::Text;
        b.bytes = v.toString().toUtf8();
    }
    return b;
}

QVariant Statement::value(int column) const
{
    // The type is asked before the value is read, since SQLite leaves it undefined once a read has
    // converted the column. Money and dates come back as plain integers and texts.
    switch (type(column)) {
    case Integer:
        return QVariant(qlonglong(integer(column)));
    case Real:
        return QVariant(real(column));
    case Text:
        return QVariant(text(column));
    case Blob:
        return QVariant(blob(column));
    case Null:
        break;
    }
    return QVariant();
}

FileDriver::~FileDriver()
{
    // SQLite refuses to close a connection with statements not yet finalized, so those handed out
    // by prepare() have to be destroyed first.
    sqlite3_close(m_db);
}

std::unique_ptr<Statement> FileDriver::prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled, as the pointer to the rest is not asked
    // for; several go through execScript().
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw DbError(errorMessage() + QStringLiteral(" [%1]").arg(sql));
    return std::make_unique<FileStatement>(m_db, stmt);
}

void FileDriver::execScript(const QString& sql)
{
    char* error = nullptr;
    // Stops at the first statement that fails. Those before it stay done unless a transaction
    // around them is rolled back.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : engineMessage(m_db);
        // The engine allocated this text; it is copied above and freed before the throw, which
        // would otherwise leak it.
        sqlite3_free(error);
        throw DbError(message);
    }
}

QString FileDriver::errorMessage() const
{
    return engineMessage(m_db);
}

int FileDriver::changes() const
{
    // Rows changed by triggers are left out here but counted in totalChanges().
    return sqlite3_changes(m_db);
}

qint64 FileDriver::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 FileDriver::totalChanges() const
{
    return sqlite3_total_changes(m_db);
}

bool FileDriver::inTransaction() const
{
    // Autocommit is off from BEGIN to COMMIT or ROLLBACK. It is on again too when the engine
    // itself rolled back after a severe error.
    return sqlite3_get_autocommit(m_db) == 0;
}

void FileDriver::beginSnapshot()
{
    // The read lock is taken by the first read; a busy file is tried again rather than failed, since a
    // writer that posts without pause can keep the lock past one busy wait.
    execScript(QStringLiteral("BEGIN"));
    sqlite3_stmt* read = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "select count(*) from sqlite_master", -1, &read, nullptr);
    // Marks the read as still to be done, so that the loop below makes its first try.
    if (rc == SQLITE_OK)
        rc = SQLITE_BUSY;
    for (int tries = 0; tries < 6 && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++tries) {
        rc = sqlite3_step(read);
        // Rewinds for the next try. After a successful read the snapshot stays, because the
        // transaction is still open.
        sqlite3_reset(read);
    }
    sqlite3_finalize(read);
    if (rc != SQLITE_ROW) {
        // The caller must not be left inside a transaction without its snapshot. The error text
        // comes from rc, as this ROLLBACK replaces the connection's own message.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

namespace {
// The first column of each row of a statement that needs no parameters.
template <class F>
void eachRow(FileDriver& driver, const QString& sql, F visit, const QVariantList& params = {})
{
    // Finalized on leaving, also when a step or visit throws. visit gets the row itself and can
    // read any of its columns.
    const std::unique_ptr<Statement> stmt = driver.prepare(sql);
    stmt->bind(params);
    while (stmt->next())
        visit(*stmt);
}
} // namespace

QStringList FileDriver::tableNames()
{
    QStringList names;
    eachRow(*this,
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                           "ORDER BY rowid"),
            [&](const Statement& row) { names << row.text(0); });
    return names;
}

QVector<TableColumn> FileDriver::tableColumns(const QString& table)
{
    QVector<TableColumn> columns;
    eachRow(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quotedName(table)), [&](const Statement& row) {
        columns.append({row.text(1), row.text(2), row.integer(5) > 0});
    });
    return columns;
}

bool FileDriver::hasRowid(const QString& table)
{
    // Stays false when no table has this name, which is compared with case.
    bool rowid = false;
    eachRow(*this, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
            [&](const Statement& row) {
                rowid = !row.text(0).contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
            },
            {table});
    return rowid;
}

QMap<QString, qint64> FileDriver::keyCounters()
{
    QMap<QString, qint64> counters;
    if (tableNames().isEmpty())
        return counters;
    // The engine makes its counters' table with the first AUTOINCREMENT table.
    bool present = false;
    eachRow(*this, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"),
            [&](const Statement& row) { present = row.integer(0) > 0; });
    // Preparing a select on a table that does not exist would throw. A table that never had a row
    // inserted has no counter here and is missing from the map.
    if (present)
        eachRow(*this, QStringLiteral("SELECT name, seq FROM sqlite_sequence"),
                [&](const Statement& row) { counters.insert(row.text(0), row.integer(1)); });
    return counters;
}

void FileDriver::setKeyCounter(const QString& table, qint64 last)
{
    const auto run = [this](const QString& sql, const QVariantList& params) {
        eachRow(
            *this, sql, [](const Statement&) {}, params);
    };
    // sqlite_sequence has no unique key on name, so the old row is deleted rather than replaced.
    // With last = 40 the next key is 41, unless the table already holds a larger one.
    run(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
    run(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, last});
}

int FileDriver::schemaCookie()
{
    int cookie = 0;
    // SQLite itself raises this number with each change of the schema.
    eachRow(*this, QStringLiteral("PRAGMA schema_version"),
            [&](const Statement& row) { cookie = int(row.integer(0)); });
    return cookie;
}

int FileDriver::layoutVersion()
{
    int version = 0;
    eachRow(*this, QStringLiteral("PRAGMA user_version"),
            [&](const Statement& row) { version = int(row.integer(0)); });
    return version;
}

void FileDriver::setLayoutVersion(int version)
{
    execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QString FileDriver::integrityVerdict()
{
    // Only the first line; on a file too damaged to check, the engine's own message.
    sqlite3_stmt* check = nullptr;
    // Failures end up in the verdict rather than in an exception, so a caller has to compare it
    // with "ok".
    QString verdict;
    if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    else
        verdict = errorMessage();
    // Only now, since the text read above belongs to the statement and had to be copied first.
    sqlite3_finalize(check);
    return verdict;
}

QString FileDriver::quotedName(const QString& name) const
{
    // Doubling keeps a quote inside the name from ending it: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}
