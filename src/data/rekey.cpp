#include "data/rekey.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <sqlite3.h>

namespace {
qint64 integerOf(Connection& conn, const QString& sql)
{
    sqlite3_stmt* stmt = conn.prepare(sql);
    conn.bind(stmt, {});
    const int rc = sqlite3_step(stmt);
    const qint64 value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW)
        conn.fail(sql);
    return value;
}

// Every table's number of rows, and the layout version: what a faithful copy keeps.
QMap<QString, qint64> contentFigures(Connection& conn)
{
    QStringList tables;
    sqlite3_stmt* stmt = conn.prepare(
        QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
    conn.bind(stmt, {});
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_reset(stmt);
    QMap<QString, qint64> figures;
    for (const QString& table : std::as_const(tables))
        figures.insert(table, integerOf(conn, QStringLiteral("select count(*) from \"%1\"")
                                                  .arg(QString(table).replace(u'"', QLatin1String("\"\"")))));
    figures.insert(QStringLiteral("PRAGMA user_version"),
                   integerOf(conn, QStringLiteral("PRAGMA user_version")));
    return figures;
}

// Copies the open database page by page into a new file at partial under newKey: the engine decrypts each
// page with the old key and encrypts it with the new one, and the header (the layout version) comes along.
void copyUnderKey(Connection& conn, const QString& partial, const QString& newKey)
{
    // Made here first, with the database's own mode.
    QFile empty(partial);
    if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !empty.setPermissions(QFile::permissions(conn.path())))
        throw FileError(QStringLiteral("无法写入文件：%1").arg(partial));
    empty.close();
    sqlite3* copy = nullptr;
    const QByteArray file = QFile::encodeName(partial);
    int rc = sqlite3_open_v2(file.constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = applyKey(copy, newKey);
    // The copy counts only once it is checked, forced to the disk and renamed: no journal is needed on the
    // way.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(copy, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr,
                          nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", conn.handle(), "main");
        if (backup) {
            rc = sqlite3_backup_step(backup, -1);
            const int finished = sqlite3_backup_finish(backup);
            rc = rc == SQLITE_DONE ? finished : rc;
        } else {
            rc = sqlite3_errcode(copy);
        }
    }
    const QString reason = copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QStringLiteral("out of memory");
    sqlite3_close(copy);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("无法写入重新加密的数据库副本：%1（%2）")
                          .arg(QDir::toNativeSeparators(partial), reason));
}

void checkCopy(const QString& partial, const QString& newKey, const QMap<QString, qint64>& expected)
{
    verifyDatabaseFile(partial, newKey);
    Connection copy;
    copy.open(partial, newKey);
    if (contentFigures(copy) != expected)
        throw DbError(QStringLiteral("重新加密的数据库副本与原文件的内容不一致：%1").arg(partial));
}
} // namespace

namespace {
enum class KeyFit { Opens, Refused, NotOurs };

KeyFit tryKey(const QString& path, const QString& key)
{
    try {
        Connection conn;
        conn.open(path, key);
        return KeyFit::Opens;
    } catch (const WrongKeyError&) {
        return KeyFit::Refused;
    } catch (const DbError&) {
        return KeyFit::NotOurs;
    }
}
} // namespace

bool keyOpens(const QString& path, const QString& key)
{
    return tryKey(path, key) == KeyFit::Opens;
}

bool keyRefused(const QString& path, const QString& key)
{
    return tryKey(path, key) == KeyFit::Refused;
}

void rekeyDatabase(Connection& conn, const QString& newKey)
{
    if (!conn.isOpen())
        throw DbError(QStringLiteral("数据库没有打开，无法修改密码"));
    const QString path = conn.path();
    const QString partial = path + QStringLiteral(".rekey");
    QFile::remove(partial);
    try {
        const QMap<QString, qint64> figures = contentFigures(conn);
        copyUnderKey(conn, partial, newKey);
        checkCopy(partial, newKey, figures);
        moveDurably(partial, path);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    conn.open(path, newKey);
}

void rekeyDatabaseFile(const QString& path, const QString& oldKey, const QString& newKey)
{
    Connection conn;
    conn.open(path, oldKey);
    rekeyDatabase(conn, newKey);
}
