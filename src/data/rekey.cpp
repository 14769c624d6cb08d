#include "data/rekey.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"

#include <QFile>
#include <QMap>
#include <sqlite3.h>

namespace {
const char RekeyedSchema[] = "rekeyed";

// Runs one statement with bound texts, outside the connection's statement cache: a key bound to a kept
// statement would stay in memory for the rest of the run.
void runOnce(Connection& conn, const char* sql, const QStringList& texts = {})
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(conn.handle(), sql, -1, &stmt, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < texts.size(); ++i) {
        const QByteArray text = texts.at(i).toUtf8();
        rc = sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK)
        conn.fail(QString::fromLatin1(sql).left(40));
}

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

// Writes the copy under newKey at partial; the attachment is undone whatever happens.
void exportUnderKey(Connection& conn, const QString& partial, const QString& newKey, qint64 userVersion)
{
    // The connection may not create files, so the empty file that the copy fills is made here, with the
    // database's own mode.
    QFile empty(partial);
    if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate) || !empty.setPermissions(QFile::permissions(conn.path())))
        throw FileError(QStringLiteral("无法写入文件：%1").arg(partial));
    empty.close();
    runOnce(conn, "ATTACH DATABASE ?1 AS rekeyed KEY ?2", {partial, newKey});
    try {
        if (applyCipherSettings(conn.handle(), QLatin1String(RekeyedSchema)) != SQLITE_OK)
            conn.fail(QStringLiteral("cipher settings"));
        runOnce(conn, "SELECT sqlcipher_export('rekeyed')");
        // The export copies the schema and the rows, not the layout version.
        runOnce(conn,
                QStringLiteral("PRAGMA rekeyed.user_version = %1").arg(userVersion).toUtf8().constData());
    } catch (...) {
        sqlite3_exec(conn.handle(), "DETACH DATABASE rekeyed", nullptr, nullptr, nullptr);
        throw;
    }
    runOnce(conn, "DETACH DATABASE rekeyed");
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
        exportUnderKey(conn, partial, newKey, figures.value(QStringLiteral("PRAGMA user_version")));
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
