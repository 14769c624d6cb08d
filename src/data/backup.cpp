#include "data/backup.h"

#include "data/connection.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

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

// Copies a file and forces it to the disk, so a rename that follows never exposes a file whose
// bytes are still only in memory.
void copyDurably(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件：%1").arg(from));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("无法写入文件：%1").arg(to));
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            throw FileError(QStringLiteral("无法读取文件：%1").arg(from));
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            throw FileError(QStringLiteral("无法写入文件：%1").arg(to));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw FileError(QStringLiteral("无法写入文件：%1").arg(to));
}

// Holds a read transaction on the connection: while it lasts no other process can change the
// file (a hot journal left by a crash is rolled back before the first read), so its bytes are
// one consistent, still encrypted snapshot.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& conn) : m_conn(conn)
    {
        m_conn.exec(QStringLiteral("BEGIN"));
        sqlite3_stmt* read = m_conn.prepare(QStringLiteral("select count(*) from sqlite_master"));
        // A writer that posts without pause can keep the lock past one busy wait; try a few times.
        int rc = SQLITE_BUSY;
        for (int tries = 0; tries < 6 && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++tries) {
            rc = sqlite3_step(read);
            sqlite3_reset(read);
        }
        if (rc != SQLITE_ROW) {
            const QString reason = QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_exec(m_conn.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw DbError(QStringLiteral("无法读取数据库以备份：%1 (%2)").arg(m_conn.path(), reason));
        }
    }
    ~ReadSnapshot() { sqlite3_exec(m_conn.handle(), "COMMIT", nullptr, nullptr, nullptr); }

private:
    Connection& m_conn;
};

// Writes the target through a partial file beside it: whatever fails leaves the target as it was and no
// partial file behind.
template <typename Fill> void throughPartial(const QString& target, Fill fill)
{
    const QString partial = partialName(target);
    QFile::remove(partial);
    try {
        fill(partial);
        renameOver(partial, target);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}
} // namespace

void verifyDatabaseFile(const QString& path, const QString& key)
{
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件：%1").arg(path));
    // Opening checks the key and the program's tables.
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
    throughPartial(target, [&](const QString& partial) {
        {
            const ReadSnapshot snapshot(conn);
            copyDurably(conn.path(), partial);
        }
        verifyDatabaseFile(partial, key);
    });
}

void replaceFile(const QString& source, const QString& target)
{
    throughPartial(target, [&](const QString& partial) { copyDurably(source, partial); });
}

QString timestampedDatabaseName(const QString& folder, const QDateTime& time)
{
    return QDir(folder).filePath(QStringLiteral("quenmoor-%1.DLL").arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}
