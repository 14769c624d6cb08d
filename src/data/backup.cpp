#include "data/backup.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/files.h"
#include "data/schemaversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

// The name beside target, on the same file system, so the final rename is atomic.
QString partialName(const QString& target)
{
    return target + QStringLiteral(".part");
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Removes a partial file unless another process is still writing it (the writer holds a lock on it).
// Returns false when it is in use.
bool removeUnlessInUse(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || ::unlink(native(path).constData()) == 0 || errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free)
        ::unlink(native(path).constData());
    ::close(fd);
    return free;
}

// A file being written beside its target: created new with the given mode, locked while it is written,
// and either renamed over the target or removed. Messages name the target, never the partial file.
class PartialFile {
public:
    PartialFile(const QString& target, const QString& what, mode_t mode)
        : m_target(target), m_what(what), m_path(partialName(target))
    {
        const QString folder = QFileInfo(target).absolutePath();
        if (!QFileInfo(folder).isDir())
            throw failure(QStringLiteral("目录不存在"));
        if (!removeUnlessInUse(m_path))
            throw failure(QStringLiteral("另一个程序正在写入这个文件"));
        // O_EXCL: a link planted under the partial name is never followed.
        m_fd = ::open(native(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd < 0)
            throw failure(systemErrorText(errno));
        ::flock(m_fd, LOCK_EX | LOCK_NB);
        // The mode asked for, whatever the umask took away.
        ::fchmod(m_fd, mode);
    }
    ~PartialFile()
    {
        if (m_fd >= 0) {
            ::unlink(native(m_path).constData());
            ::close(m_fd);
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    QString path() const { return m_path; }
    int handle() const { return m_fd; }

    FileError failure(const QString& reason) const
    {
        return FileError(QStringLiteral("无法写入%1：%2（%3）").arg(m_what, QDir::toNativeSeparators(m_target), reason));
    }

    void write(const char* data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw failure(systemErrorText(n < 0 ? errno : ENOSPC));
            data += n;
            size -= n;
        }
    }

    // Forces the bytes to the disk, so the rename never exposes a file whose bytes are only in memory, then
    // renames over the target (rename(2) replaces an existing target in one step).
    void commit()
    {
        if (::fsync(m_fd) != 0)
            throw failure(systemErrorText(errno));
        if (::rename(native(m_path).constData(), native(m_target).constData()) != 0)
            throw failure(systemErrorText(errno));
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_target;
    QString m_what;
    QString m_path;
    int m_fd = -1;
};

void copyInto(const QString& from, PartialFile& out)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(from)));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            throw FileError(QStringLiteral("无法读取文件：%1").arg(QDir::toNativeSeparators(from)));
        if (n == 0)
            break;
        out.write(chunk.constData(), n);
    }
}

// A backup goes only where nothing stands yet or over a regular file the operator may write: a device, a
// pipe, a folder or a link is left as it is, and so is a read-only file, also for root, who may write
// anything (the mode bits still say the file is not to be changed).
void checkBackupTarget(const QString& target)
{
    const auto refuse = [&target](const QString& reason) {
        return FileError(QStringLiteral("无法写入备份文件：%1（%2）").arg(QDir::toNativeSeparators(target), reason));
    };
    if (target.isEmpty())
        throw FileError(QStringLiteral("没有指定备份文件"));
    struct stat info {};
    if (::lstat(native(target).constData(), &info) != 0) {
        if (errno != ENOENT)
            throw refuse(systemErrorText(errno));
        return;
    }
    const QString kind = specialFileKind(info.st_mode);
    if (!kind.isEmpty())
        throw refuse(QStringLiteral("这是%1，不能用作备份文件").arg(kind));
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(native(target).constData(), W_OK) != 0)
        throw refuse(QStringLiteral("文件是只读的"));
}

} // namespace

ReadSnapshot::ReadSnapshot(Connection& conn) : m_conn(conn)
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
        throw DbError(QStringLiteral("无法读取数据库：%1 (%2)").arg(m_conn.path(), reason));
    }
}

ReadSnapshot::~ReadSnapshot()
{
    sqlite3_exec(m_conn.handle(), "COMMIT", nullptr, nullptr, nullptr);
}

QString integrityVerdict(Connection& conn)
{
    sqlite3_stmt* check = conn.prepare(QStringLiteral("PRAGMA integrity_check"));
    conn.bind(check, {});
    const int rc = sqlite3_step(check);
    const QString verdict = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)))
                                             : QString::fromUtf8(sqlite3_errmsg(conn.handle()));
    sqlite3_reset(check);
    return verdict;
}

void checkIntegrity(Connection& conn)
{
    const QString verdict = integrityVerdict(conn);
    if (verdict != QLatin1String("ok"))
        throw DbError(QStringLiteral("数据库文件已损坏：%1 (%2)").arg(conn.path(), verdict));
}

void verifyDatabaseFile(const QString& path, const QString& key)
{
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("找不到数据库文件：%1").arg(path));
    // Opening checks the key and the program's tables. Only read: a backup on read-only media or in a
    // folder the operator may not write is as good as any.
    Connection conn;
    conn.open(path, key, Connection::ReadOnly);
    checkIntegrity(conn);
    // An older file is checked against the latest layout once it is upgraded.
    if (fileSchemaVersion(conn) == latestSchemaVersion())
        checkProgramColumns(conn);
}

void backupDatabase(Connection& conn, const QString& target, const QString& key)
{
    if (!conn.isOpen())
        throw DbError(QStringLiteral("数据库没有打开，无法备份"));
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(conn.path()).absoluteFilePath())
        throw FileError(QStringLiteral("不能备份到正在使用的数据库文件：%1").arg(target));
    checkBackupTarget(target);
    // Backups hold every record: readable by their owner only, whatever stood there before.
    PartialFile out(target, QStringLiteral("备份文件"), OwnerOnly);
    {
        const ReadSnapshot snapshot(conn);
        copyInto(conn.path(), out);
    }
    verifyDatabaseFile(out.path(), key);
    out.commit();
}

void replaceFile(const QString& source, const QString& target)
{
    // The new file keeps the mode and owner of the one it replaces; a new name is for its owner only.
    struct stat old {};
    const bool replaces = ::lstat(native(target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    PartialFile out(target, QStringLiteral("文件"), replaces ? old.st_mode & 07777 : OwnerOnly);
    // Only root may give the file to its old owner; anyone else's copy stays theirs, which is no error.
    const bool otherOwner = replaces && (old.st_uid != ::geteuid() || old.st_gid != ::getegid());
    if (otherOwner && ::fchown(out.handle(), old.st_uid, old.st_gid) != 0)
        errno = 0;
    copyInto(source, out);
    out.commit();
}

void removeLeftoverPartialFiles(const QString& folder)
{
    // Only the names this program gives its partial files beside the database; a file still being
    // written by a running copy or backup is locked and stays.
    static const QRegularExpression ours(QStringLiteral(
        R"(^quenmoor(-before-upgrade-\d+)?(-\d{8}-\d{6})?\.DLL\.part$|^quenmoor\.DLL\.(init|new|rekey|restore)(\.rekey|\.part|-journal)?$)"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat info {};
        const QString path = dir.filePath(name);
        if (ours.match(name).hasMatch() && ::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
            removeUnlessInUse(path);
    }
}

namespace {
bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
} // namespace

void moveDurably(const QString& source, const QString& target)
{
    if (!syncPath(source, O_RDONLY))
        throw FileError(QStringLiteral("无法写入文件：%1").arg(source));
    if (::rename(native(source).constData(), native(target).constData()) != 0)
        throw FileError(QStringLiteral("无法替换文件：%1（%2）").arg(QDir::toNativeSeparators(target), systemErrorText(errno)));
    // The rename itself is durable only once the folder is; a folder that cannot be synced is not an error.
    syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

QString timestampedDatabaseName(const QString& folder, const QDateTime& time, const QString& kind)
{
    const QString stamp = time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(folder).filePath(QStringLiteral("quenmoor-%1.DLL").arg(kind.isEmpty() ? stamp : kind + u'-' + stamp));
}
