#include "data/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString specialFileKind(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return QString();
    case S_IFDIR:
        return QStringLiteral("目录");
    case S_IFIFO:
        return QStringLiteral("命名管道");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("设备文件");
    case S_IFSOCK:
        return QStringLiteral("套接字");
    case S_IFLNK:
        return QStringLiteral("符号链接");
    default:
        return QStringLiteral("特殊文件");
    }
}

QString systemErrorText(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("文件或目录不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是目录");
    case EISDIR:
        return QStringLiteral("是一个目录");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("读写错误");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case ENXIO:
        return QStringLiteral("设备或地址不存在");
    case ESPIPE:
        return QStringLiteral("这个文件不能定位读写");
    case EEXIST:
        return QStringLiteral("文件已经存在");
    case EBUSY:
        return QStringLiteral("文件正被使用");
    case ELOOP:
        return QStringLiteral("符号链接太多");
    default:
        return QStringLiteral("系统错误 %1").arg(code);
    }
}

int openRegularFile(const QString& path, QString* problem)
{
    // A socket cannot be opened at all; say what it is rather than why open failed.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        *problem = QStringLiteral("不是普通文件（%1）").arg(specialFileKind(info.st_mode));
        return -1;
    }
    // Without O_NONBLOCK opening a pipe waits for a writer, and a device may wait for its hardware.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = QStringLiteral("无法打开（%1）").arg(systemErrorText(errno));
        return -1;
    }
    // The kind is judged on what was opened, so a file swapped in after the first look changes nothing.
    if (::fstat(fd, &info) != 0)
        *problem = QStringLiteral("无法打开（%1）").arg(systemErrorText(errno));
    else if (!S_ISREG(info.st_mode))
        *problem = QStringLiteral("不是普通文件（%1）").arg(specialFileKind(info.st_mode));
    else
        return fd;
    ::close(fd);
    return -1;
}

QString readRegularFile(const QString& path, qint64 limit, QByteArray* bytes)
{
    bytes->clear();
    QString problem;
    const int fd = openRegularFile(path, &problem);
    if (fd < 0)
        return problem;
    QByteArray content;
    while (problem.isEmpty() && content.size() <= limit) {
        const qint64 chunk = qMin<qint64>(1 << 20, limit + 1 - content.size());
        const qsizetype at = content.size();
        content.resize(at + chunk);
        const ssize_t n = ::read(fd, content.data() + at, size_t(chunk));
        if (n < 0 && errno == EINTR) {
            content.resize(at);
            continue;
        }
        if (n < 0)
            problem = QStringLiteral("读取失败（%1）").arg(systemErrorText(errno));
        content.resize(at + qMax<ssize_t>(n, 0));
        if (n <= 0)
            break;
    }
    ::close(fd);
    if (problem.isEmpty())
        *bytes = content;
    return problem;
}

namespace {
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString readFailure(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("无法读取%1：%2（%3）").arg(what, QDir::toNativeSeparators(path), reason);
}
} // namespace

QByteArray readUserFile(const QString& path, qint64 limit, const QString& what, OverLimit over)
{
    QByteArray bytes;
    const QString problem = readRegularFile(path, limit, &bytes);
    if (!problem.isEmpty())
        throw FileError(readFailure(what, path, problem));
    if (bytes.size() > limit && over == OverLimit::Refuse)
        throw FileError(readFailure(what, path,
                                    limit >= 1 << 20 ? QStringLiteral("文件超过 %1 MB").arg(limit >> 20)
                                                     : QStringLiteral("文件超过 %1 KB").arg(limit >> 10)));
    return bytes;
}

void requireRegularFile(const QString& path, const QString& what)
{
    QByteArray none;
    const QString problem = readRegularFile(path, -1, &none);
    if (!problem.isEmpty())
        throw FileError(readFailure(what, path, problem));
}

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

OutputFile::OutputFile(const QString& target, const QString& what, unsigned mode)
    : m_target(target), m_what(what), m_path(target + QStringLiteral(".part"))
{
    // Past a file size limit a write must fail with EFBIG, not end the program.
    static const bool ignoresSizeSignal = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    Q_UNUSED(ignoresSizeSignal);
    if (target.isEmpty())
        throw FileError(QStringLiteral("没有指定%1").arg(what));
    // Only a new name or a regular file the operator may write: a device, a pipe or a folder is left as it
    // is, and so is a read-only file, also for root (the mode bits still say it is not to be changed).
    struct stat info {};
    bool replaces = false;
    if (::lstat(native(target).constData(), &info) == 0) {
        const QString kind = specialFileKind(info.st_mode);
        if (!kind.isEmpty())
            throw failure(QStringLiteral("这是%1，不能用作%2").arg(kind, what));
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(native(target).constData(), W_OK) != 0)
            throw failure(QStringLiteral("文件是只读的"));
        replaces = true;
    } else if (errno != ENOENT) {
        throw failure(systemErrorText(errno));
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir())
        throw failure(QStringLiteral("目录不存在"));
    if (!removeUnlessInUse(m_path))
        throw failure(QStringLiteral("另一个程序正在写入这个文件"));
    // O_EXCL: a link planted under the partial name is never followed.
    m_fd = ::open(native(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode ? mode_t(mode) : mode_t(0666));
    if (m_fd < 0)
        throw failure(systemErrorText(errno));
    // The lock tells a later run that the partial file is still being written.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (mode)
        ::fchmod(m_fd, mode_t(mode)); // whatever the umask took away
    else if (replaces)
        ::fchmod(m_fd, info.st_mode & 07777);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0) {
        ::unlink(native(m_path).constData());
        ::close(m_fd);
    }
}

FileError OutputFile::failure(const QString& reason) const
{
    return FileError(
        QStringLiteral("无法写入%1：%2（%3）").arg(m_what, QDir::toNativeSeparators(m_target), reason));
}

FileError OutputFile::failure() const
{
    return failure(systemErrorText(m_error ? m_error : errno ? errno : EIO));
}

qint64 OutputFile::writeData(const char* data, qint64 size)
{
    if (m_fd < 0 || m_error)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            setErrorString(systemErrorText(m_error));
            return -1;
        }
        done += n;
    }
    return done;
}

bool OutputFile::seek(qint64 pos)
{
    if (m_fd < 0 || ::lseek(m_fd, off_t(pos), SEEK_SET) < 0)
        return false;
    return QIODevice::seek(pos);
}

qint64 OutputFile::size() const
{
    struct stat info {};
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : 0;
}

void OutputFile::writeAll(const char* data, qint64 size)
{
    if (writeData(data, size) != size)
        throw failure();
}

void OutputFile::commit()
{
    if (m_error)
        throw failure();
    // Forced to the disk first, so the rename never exposes a file whose bytes are only in memory (a full
    // disk may show only here); rename(2) then replaces the target in one step.
    if (::fsync(m_fd) != 0)
        throw failure(systemErrorText(errno));
    if (::rename(native(m_path).constData(), native(m_target).constData()) != 0)
        throw failure(systemErrorText(errno));
    ::close(m_fd);
    m_fd = -1;
    QIODevice::close();
    // The rename is durable once the folder is; a folder that cannot be synced is no error.
    const int folder =
        ::open(native(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void writeUserFile(const QString& target, const QString& what, const QByteArray& bytes)
{
    OutputFile out(target, what);
    out.writeAll(bytes);
    out.commit();
}

void writeStandardOutput(const QByteArray& bytes)
{
    std::fflush(stdout);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw FileError(
                QStringLiteral("无法写入标准输出（%1）").arg(systemErrorText(n < 0 ? errno : ENOSPC)));
        done += n;
    }
}
