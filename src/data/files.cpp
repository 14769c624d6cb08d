/*
 * Names file kinds, words system errors and reads a file into memory under a size limit.
 * readRegularFile builds its refusals from specialFileKind and systemErrorText and hands them back
 * as its return value, where an empty text means success. A path is looked at twice: once by name
 * before opening, and once through the open descriptor, which decides.
 */
#include "data/files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    default:
        // Codes without a wording of their own get the C library's text, which comes in the local
        // 8-bit encoding.
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

QString readRegularFile(const QString& path, qint64 limit, QByteArray* bytes)
{
    bytes->clear();
    // A socket cannot be opened at all; say what it is rather than why open failed.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        return QStringLiteral("不是普通文件（%1）").arg(specialFileKind(info.st_mode));
    // Without O_NONBLOCK opening a pipe waits for a writer, and a device may wait for its hardware.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("无法打开（%1）").arg(systemErrorText(errno));
    // The kind is judged on what was opened, so a file swapped in after the first look changes nothing.
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("无法打开（%1）").arg(systemErrorText(errno));
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("不是普通文件（%1）").arg(specialFileKind(info.st_mode));
    QByteArray content;
    // The loop may go one byte past the limit, so a content of limit + 1 bytes still counts as
    // success here and is left for the caller to judge. With a limit of 10 reading stops at 11
    // bytes.
    while (problem.isEmpty() && content.size() <= limit) {
        const qint64 chunk = qMin<qint64>(1 << 20, limit + 1 - content.size());
        const qsizetype at = content.size();
        content.resize(at + chunk);
        const ssize_t n = ::read(fd, content.data() + at, size_t(chunk));
        // The buffer was grown before the read; shrinking it again lets the retry continue at the
        // same offset.
        if (n < 0 && errno == EINTR) {
            content.resize(at);
            continue;
        }
        if (n < 0)
            problem = QStringLiteral("读取失败（%1）").arg(systemErrorText(errno));
        // A short read leaves unused room at the end, which must not stay in the content.
        content.resize(at + qMax<ssize_t>(n, 0));
        if (n <= 0)
            break;
    }
    ::close(fd);
    // After a failure the caller's bytes stay empty, even when part of the file was read.
    if (problem.isEmpty())
        *bytes = content;
    return problem;
}
