#include "data/filehold.h"

#include "data/errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The engine locks bytes from 1 GiB on; these are far beyond any file's end.
constexpr off_t HoldByte = off_t(0x7fff000000000000LL);
constexpr off_t ChangeByte = HoldByte + 1;
// How long an open waits for a re-encryption or an upgrade by another process to finish.
constexpr int ShareWaitMs = 300000;

bool lockByte(int fd, off_t byte, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int rc;
    while ((rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// For writing where it may be (a lock for the process alone needs that), otherwise for reading.
int openRegular(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether path still names the file open on fd.
// The files this process holds alone: opening one of them once more would wait for itself.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
};
std::mutex aloneLock;
std::vector<FileId> heldAlone;

FileId idOf(int fd)
{
    struct stat info {};
    ::fstat(fd, &info);
    return FileId{info.st_dev, info.st_ino};
}

bool isHeldAlone(const FileId& id)
{
    const std::lock_guard<std::mutex> hold(aloneLock);
    return std::find(heldAlone.begin(), heldAlone.end(), id) != heldAlone.end();
}

void setHeldAlone(const FileId& id, bool alone)
{
    const std::lock_guard<std::mutex> hold(aloneLock);
    heldAlone.erase(std::remove(heldAlone.begin(), heldAlone.end(), id), heldAlone.end());
    if (alone)
        heldAlone.push_back(id);
}

bool stillNamed(int fd, const QString& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
} // namespace

FileHold::~FileHold()
{
    release();
}

bool FileHold::share(const QString& path)
{
    release();
    m_unsupported = false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = openRegular(path);
        if (fd < 0)
            return false;
        // Polled rather than waited for, with a time limit: the lock gives no owner to tell.
        while (!lockByte(fd, HoldByte, F_RDLCK, false)) {
            // A file system without these locks holds nothing; the engine's own locks still guard the file.
            if (errno != EAGAIN && errno != EACCES) {
                ::close(fd);
                m_unsupported = true;
                return false;
            }
            if (isHeldAlone(idOf(fd)) || waited.elapsed() > ShareWaitMs) {
                ::close(fd);
                throw DbError(
                    QStringLiteral("数据库文件正在被另一个程序修改（重新加密或升级），请稍后再试：%1")
                        .arg(QDir::toNativeSeparators(path)));
            }
            QThread::msleep(20);
        }
        if (stillNamed(fd, path)) {
            m_fd = fd;
            return true;
        }
        ::close(fd); // replaced meanwhile: the new file is the one to hold
    }
}

bool FileHold::takeAlone(int waitMs)
{
    if (m_unsupported)
        return true; // nothing to tell, as before there were holds
    if (m_fd < 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    // A conversion of an OFD lock is atomic: refused, the shared hold stays.
    while (!lockByte(m_fd, HoldByte, F_WRLCK, false)) {
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::msleep(20);
    }
    setHeldAlone(idOf(m_fd), true);
    return true;
}

void FileHold::shareAgain()
{
    if (m_fd >= 0 && lockByte(m_fd, HoldByte, F_RDLCK, false))
        setHeldAlone(idOf(m_fd), false);
}

void FileHold::release()
{
    if (m_fd >= 0) {
        setHeldAlone(idOf(m_fd), false);
        ::close(m_fd);
    }
    m_fd = -1;
}

bool fileHeldElsewhere(const QString& path)
{
    const int fd = openRegular(path);
    if (fd < 0)
        return false;
    // Only asked, so that a file this process may only read is judged too.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = HoldByte;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

ChangeLock::ChangeLock(const QString& path) : m_fd(openRegular(path))
{
    if (m_fd < 0 || !lockByte(m_fd, ChangeByte, F_WRLCK, true))
        throw DbError(QStringLiteral("无法锁定数据库文件：%1").arg(QDir::toNativeSeparators(path)));
}

ChangeLock::~ChangeLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
