#include "data/backup.h"

#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/copydb.h"
#include "data/errors.h"
#include "data/filehold.h"
#include "data/files.h"
#include "data/schemaversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void copyInto(const QString& from, OutputFile& out)
{
    QString problem;
    const int in = openRegularFile(from, &problem);
    if (in < 0)
        throw FileError(
            QStringLiteral("无法读取文件：%1（%2）").arg(QDir::toNativeSeparators(from), problem));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(in);
            throw FileError(QStringLiteral("无法读取文件：%1（%2）")
                                .arg(QDir::toNativeSeparators(from), systemErrorText(error)));
        }
        if (n == 0)
            break;
        try {
            out.writeAll(chunk.constData(), n);
        } catch (...) {
            ::close(in);
            throw;
        }
    }
    ::close(in);
}

} // namespace

ReadSnapshot::ReadSnapshot(Connection& conn) : m_conn(conn)
{
    try {
        m_conn.driver().beginSnapshot();
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("无法读取数据库：%1 (%2)").arg(m_conn.path(), e.message()));
    }
}

ReadSnapshot::~ReadSnapshot()
{
    // A read-only transaction: its end cannot lose anything.
    try {
        m_conn.driver().execScript(QStringLiteral("COMMIT"));
    } catch (const DbError&) {
    }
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

void checkDatabaseCopy(const QString& copy, const QString& key, const QMap<QString, qint64>& expected)
{
    // The engine's integrity check runs over the whole file while a second connection counts the rows (a
    // future from std::async waits for its work on every way out).
    std::future<void> verified = std::async(std::launch::async, [&] { verifyDatabaseFile(copy, key); });
    Connection conn;
    conn.open(copy, key, Connection::ReadOnly);
    const bool sameRows = contentFigures(conn) == expected;
    verified.get();
    if (!sameRows)
        throw DbError(
            QStringLiteral("数据库副本与原文件的内容不一致：%1").arg(QDir::toNativeSeparators(copy)));
}

namespace {
// A server's contents as an encrypted file of ours, from one snapshot of the server: written into a work
// file first (the engine creates its files by name), then copied into the output's partial file, so that the
// output keeps its own guarantees (mode, forced to disk, renamed when complete).
void copyServerInto(Connection& server, OutputFile& out, const QString& key)
{
    QTemporaryDir work;
    if (!work.isValid())
        throw FileError(QStringLiteral("无法建立临时文件夹：%1").arg(work.errorString()));
    const QString file = work.filePath(QStringLiteral("backup.db"));
    createDatabase(file, key, programSchemaSql());
    {
        Connection copy;
        copy.open(file, key);
        copyDatabase(server, copy);
    }
    copyInto(file, out);
}
} // namespace

void backupDatabase(Connection& conn, const QString& target, const QString& key)
{
    if (!conn.isOpen())
        throw DbError(QStringLiteral("数据库没有打开，无法备份"));
    if (conn.isServer()) {
        OutputFile out(target, QStringLiteral("备份文件"), OwnerOnly);
        copyServerInto(conn, out, key);
        verifyDatabaseFile(out.partialPath(), key);
        out.commit();
        return;
    }
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(conn.path()).absoluteFilePath())
        throw FileError(QStringLiteral("不能备份到正在使用的数据库文件：%1").arg(target));
    // Backups hold every record: readable by their owner only, whatever stood there before.
    OutputFile out(target, QStringLiteral("备份文件"), OwnerOnly);
    {
        const ReadSnapshot snapshot(conn);
        copyInto(conn.path(), out);
    }
    verifyDatabaseFile(out.partialPath(), key);
    out.commit();
}

void replaceFile(const QString& source, const QString& target)
{
    // The new file keeps the mode and owner of the one it replaces; a new name is for its owner only.
    struct stat old {};
    const bool replaces = ::lstat(native(target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    OutputFile out(target, QStringLiteral("文件"), replaces ? old.st_mode & 07777 : OwnerOnly);
    // Only root may give the file to its old owner; anyone else's copy stays theirs, which is no error.
    const bool otherOwner = replaces && (old.st_uid != ::geteuid() || old.st_gid != ::getegid());
    if (otherOwner && ::fchown(out.handle(), old.st_uid, old.st_gid) != 0)
        errno = 0;
    copyInto(source, out);
    out.commit();
}

namespace WorkCopy {
QString rekeyed(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".rekey");
}

QString upgraded(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".upgrade");
}

QString restored(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".restore");
}

QString initial(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".init");
}
} // namespace WorkCopy

void removeLeftoversOf(const QString& databaseFile)
{
    if (fileHeldElsewhere(databaseFile))
        return;
    for (const QString& copy : {WorkCopy::rekeyed(databaseFile), WorkCopy::upgraded(databaseFile),
                                WorkCopy::restored(databaseFile), WorkCopy::initial(databaseFile)}) {
        // The copy of a copy: a restored backup is re-encrypted and upgraded before it takes the place.
        for (const QString& file : {copy, copy + QStringLiteral("-journal"), WorkCopy::rekeyed(copy),
                                    WorkCopy::upgraded(copy), copy + QStringLiteral(".part")})
            removeUnlessInUse(file);
    }
    removeUnlessInUse(databaseFile + QStringLiteral(".part")); // a restore's or an initialisation's last copy
}

void removeLeftoverPartialFiles(const QString& folder)
{
    // Only the names this program gives its partial files beside the database; a file still being
    // written by a running copy or backup is locked and stays.
    static const QRegularExpression ours(QStringLiteral(
        R"(^quenmoor(-before-upgrade-\d+)?(-\d{8}-\d{6})?\.DLL\.part$|^quenmoor\.DLL\.(init|new|rekey|restore|upgrade)(\.rekey|\.upgrade|\.part|-journal)?$)"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat info {};
        const QString path = dir.filePath(name);
        if (ours.match(name).hasMatch() && ::lstat(native(path).constData(), &info) == 0 &&
            S_ISREG(info.st_mode))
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
        throw FileError(QStringLiteral("无法替换文件：%1（%2）")
                            .arg(QDir::toNativeSeparators(target), systemErrorText(errno)));
    // The rename itself is durable only once the folder is; a folder that cannot be synced is not an error.
    syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

QString timestampedDatabaseName(const QString& folder, const QDateTime& time, const QString& kind)
{
    const QString stamp = time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir(folder).filePath(
        QStringLiteral("quenmoor-%1.DLL").arg(kind.isEmpty() ? stamp : kind + u'-' + stamp));
}
