#include "data/upgrade.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/filedriver.h"
#include "data/filehold.h"
#include "data/files.h"
#include "data/oplog.h"
#include "data/schemaversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// A handle of the engine on a new file, closed on every way out.
class NewDatabase {
public:
    NewDatabase(const QString& path, const QString& key) : m_path(path)
    {
        QFile::remove(path);
        // Made here for the owner alone, before the engine writes a byte into it.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
            throw FileError(QStringLiteral("无法写入文件：%1（%2）")
                                .arg(QDir::toNativeSeparators(path), systemErrorText(errno)));
        ::close(fd);
        int rc = sqlite3_open_v2(utf8(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc == SQLITE_OK)
            rc = applyKey(m_db, key);
        // A file that is thrown away on any failure needs no journal; it is forced to the disk before the
        // rename.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(m_db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN", nullptr,
                              nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail();
    }
    ~NewDatabase() { sqlite3_close_v2(m_db); }
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const QString& sql)
    {
        if (sqlite3_exec(m_db, utf8(sql).constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail() const
    {
        throw DbError(QStringLiteral("无法写入数据库文件 '%1'：%2")
                          .arg(QDir::toNativeSeparators(m_path), engineMessage(m_db)));
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
};

// A statement of the engine, finalized on every way out.
class EngineStatement {
public:
    EngineStatement(sqlite3* db, const QString& sql)
    {
        if (sqlite3_prepare_v2(db, utf8(sql).constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(engineMessage(db) + QStringLiteral(" [") + sql + u']');
    }
    ~EngineStatement() { sqlite3_finalize(m_stmt); }
    EngineStatement(const EngineStatement&) = delete;
    EngineStatement& operator=(const EngineStatement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Copies every row of table, with its rowid (the datasets know rows by it), from the connection into out.
void copyRows(Connection& from, NewDatabase& out, const QString& table, bool rowid)
{
    QStringList columns;
    for (const TableColumn& c : tableColumns(&from, table))
        columns << quotedName(c.name);
    if (rowid)
        columns.prepend(QStringLiteral("_rowid_"));
    const QString list = columns.join(QStringLiteral(", "));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const EngineStatement read(from.fileHandle(),
                               QStringLiteral("SELECT %1 FROM %2").arg(list, quotedName(table)));
    const EngineStatement write(out.handle(),
                                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quotedName(table), list, marks.join(QStringLiteral(", "))));
    int rc;
    while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
        for (int i = 0; i < int(columns.size()); ++i)
            sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
        if (sqlite3_step(write.get()) != SQLITE_DONE)
            out.fail();
        sqlite3_reset(write.get());
    }
    if (rc != SQLITE_DONE)
        from.fail(QStringLiteral("SELECT FROM %1").arg(table));
}

// Writes the database as the connection sees it (inside its open transaction too) into a new file under
// key: each table with its rows, then the indexes, triggers and views, the AUTOINCREMENT counters and the
// layout version. Written afresh, the file holds no free pages.
void exportDatabase(Connection& from, const QString& target, const QString& key)
{
    NewDatabase out(target, key);
    struct Entry {
        QString type, name, sql;
    };
    QVector<Entry> entries;
    {
        const EngineStatement schema(
            from.fileHandle(), QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT "
                                              "NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
        while (sqlite3_step(schema.get()) == SQLITE_ROW) {
            const auto text = [&](int i) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), i)));
            };
            entries.append({text(0), text(1), text(2)});
        }
    }
    for (const Entry& e : entries) {
        if (e.type != QLatin1String("table"))
            continue;
        out.exec(e.sql);
        copyRows(from, out, e.name, !e.sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive));
    }
    if (queryValue(from, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"))
            .toInt() > 0) {
        out.exec(QStringLiteral("DELETE FROM sqlite_sequence"));
        copyRows(from, out, QStringLiteral("sqlite_sequence"), false);
    }
    // Indexes built once over all the rows, triggers after the rows so that copying fires none.
    for (const Entry& e : entries)
        if (e.type != QLatin1String("table"))
            out.exec(e.sql);
    out.exec(QStringLiteral("PRAGMA user_version = %1")
                 .arg(queryValue(from, QStringLiteral("PRAGMA user_version")).toInt()));
    out.exec(QStringLiteral("COMMIT"));
}

// The upgrade of a file of an older version, holding the change lock; see upgradeDatabase().
UpgradeResult upgradeOlderFile(Connection& conn, const QString& key, bool keepCopy)
{
    const QString path = conn.path();
    UpgradeResult result{fileSchemaVersion(conn), QString()};
    const auto failed = [&](const QString& where) {
        return DbError(QStringLiteral("数据库文件 '%1' 从版本 %2 升级失败，文件未做任何改变。\n失败于%3")
                           .arg(path)
                           .arg(result.from)
                           .arg(where));
    };
    // Another upgrade that waits for this one closes its connection first; a command that reads is soon done.
    const AloneHold alone(conn, 2000);
    if (!alone.alone())
        throw InUseError(
            QStringLiteral("另一个程序正在使用数据库文件 '%1'，现在不能升级：请先关闭它。").arg(path));
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw failed(QStringLiteral("读取文件：%1").arg(path));
    const QString fresh = WorkCopy::upgraded(path);
    try {
        QMap<QString, qint64> figures;
        // The steps free the pages of what they move, and the transaction is never committed: overwriting
        // them, as the engine does by default, would only add writing.
        conn.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
        conn.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            runUpgradeSteps(conn, result.from);
            try {
                checkProgramColumns(conn);
                figures = contentFigures(conn);
                exportDatabase(conn, fresh, key);
            } catch (const AppError& e) {
                throw DbError(QStringLiteral("升级后的检查：%1").arg(e.message()));
            }
        } catch (const AppError& e) {
            sqlite3_exec(conn.fileHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw failed(e.message());
        }
        sqlite3_exec(conn.fileHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        try {
            checkDatabaseCopy(fresh, key, figures);
        } catch (const AppError& e) {
            throw failed(QStringLiteral("升级后的检查：%1").arg(e.message()));
        }
        const QString copy =
            keepCopy ? beforeUpgradeName(path, result.from, QDateTime::currentDateTime()) : QString();
        {
            // The upgraded file's log tells it, as a transaction of its own after the check.
            Connection upgraded;
            upgraded.open(fresh, key);
            OpLog::event(upgraded, QStringLiteral("数据库升级"),
                         QStringLiteral("从结构版本 %1 升级到 %2%3")
                             .arg(result.from)
                             .arg(latestSchemaVersion())
                             .arg(copy.isEmpty() ? QString() : QStringLiteral("，升级前的副本：") + copy));
        }
        if (keepCopy) {
            // The file as it was is the copy: a second name for it, or a copy where the folder takes none.
            result.copy = copy;
            if (::link(QFile::encodeName(path).constData(), QFile::encodeName(result.copy).constData()) != 0)
                replaceFile(path, result.copy);
        }
        moveDurably(fresh, path);
        // The old file's mode only once the upgraded file is in its place: until then it is a copy, for its
        // owner alone (a run killed before the rename leaves nothing another user may read).
        ::chmod(QFile::encodeName(path).constData(), info.st_mode & 07777);
        // Now the kept name's alone, the file as it was is for its owner only, as every copy.
        if (!result.copy.isEmpty())
            ::chmod(QFile::encodeName(result.copy).constData(), S_IRUSR | S_IWUSR);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    conn.open(path, key);
    return result;
}
} // namespace

UpgradeResult upgradeDatabase(Connection& conn, const QString& key, bool keepCopy)
{
    if (fileSchemaVersion(conn) < latestSchemaVersion()) {
        // One upgrade of a file at a time: the second waits, holding nothing, then finds the file current.
        const QString path = conn.path();
        conn.close();
        const ChangeLock lock(path);
        conn.open(path, key);
        if (fileSchemaVersion(conn) < latestSchemaVersion())
            return upgradeOlderFile(conn, key, keepCopy);
    }
    checkProgramColumns(conn);
    return UpgradeResult{fileSchemaVersion(conn), QString()};
}

QString beforeUpgradeName(const QString& databaseFile, int version, const QDateTime& time)
{
    return timestampedDatabaseName(QFileInfo(databaseFile).absolutePath(), time,
                                   QStringLiteral("before-upgrade-%1").arg(version));
}
