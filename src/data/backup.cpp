#include "data/backup.h"

#include "data/connection.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace {
// A unique temporary name beside target, on the same file system, so the final rename is atomic.
QString partialName(const QString& target)
{
    return target + QStringLiteral(".part");
}

void renameOver(const QString& from, const QString& to)
{
    // QFile::rename refuses an existing target; rename(2) replaces it in one step.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw FileError(QStringLiteral("无法替换文件：%1").arg(to));
}

// Copies every page of the source in one read transaction, so writers in other processes either
// finished before or wait until after; a busy source is retried for a while.
void copyPages(sqlite3* source, const QString& target, const QString& key)
{
    sqlite3* dest = nullptr;
    const QByteArray file = QFile::encodeName(target);
    int rc = sqlite3_open_v2(file.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const QByteArray secret = key.toUtf8();
    if (rc == SQLITE_OK)
        rc = sqlite3_key(dest, secret.constData(), int(secret.size()));
    QString error;
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
        if (backup) {
            for (int tries = 0; tries < 200; ++tries) {
                rc = sqlite3_backup_step(backup, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                QThread::msleep(50);
            }
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
            else
                error = QString::fromUtf8(sqlite3_errstr(rc));
        } else {
            rc = SQLITE_ERROR;
        }
    }
    if (rc != SQLITE_OK && error.isEmpty())
        error = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QStringLiteral("out of memory");
    if (sqlite3_close(dest) != SQLITE_OK && rc == SQLITE_OK)
        error = QStringLiteral("close failed");
    if (!error.isEmpty())
        throw DbError(QStringLiteral("无法写入备份文件：%1 (%2)").arg(target, error));
}
} // namespace

void verifyDatabaseFile(const QString& path, const QString& key)
{
    // Opening checks the key and the program's tables.
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件：%1").arg(path));
    Connection conn;
    conn.open(path, key);
    sqlite3_stmt* check = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
    const int rc = sqlite3_step(check);
    const QString verdict = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)))
                                             : QString::fromUtf8(sqlite3_errmsg(conn.handle()));
    sqlite3_reset(check);
    if (verdict != QLatin1String("ok"))
        throw DbError(QStringLiteral("数据库文件已损坏：%1 (%2)").arg(path, verdict));
}

void backupDatabase(Connection& conn, const QString& target, const QString& key)
{
    if (!conn.isOpen())
        throw DbError(QStringLiteral("数据库没有打开，无法备份"));
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(conn.path()).absoluteFilePath())
        throw FileError(QStringLiteral("不能备份到正在使用的数据库文件：%1").arg(target));
    const QString partial = partialName(target);
    QFile::remove(partial);
    try {
        copyPages(conn.handle(), partial, key);
        verifyDatabaseFile(partial, key);
        renameOver(partial, target);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

void replaceFile(const QString& source, const QString& target)
{
    const QString partial = partialName(target);
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        QFile::remove(partial);
        throw FileError(QStringLiteral("无法复制文件：%1 → %2").arg(source, partial));
    }
    QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner);
    try {
        renameOver(partial, target);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

QString timestampedDatabaseName(const QString& folder, const QDateTime& time)
{
    return QDir(folder).filePath(QStringLiteral("quenmoor-%1.DLL").arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}
