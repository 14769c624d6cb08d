#include "shell/instanceguard.h"

#include <QDir>
#include <QHash>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QHash<QString, int>& heldLocks()
{
    static QHash<QString, int> locks;
    return locks;
}

std::function<void(int)>& exitHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

namespace InstanceGuard {
QString lockPath(const QString& name)
{
    // The temporary folder is shared by every account on the machine, so the lock is system-wide.
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

bool acquire(const QString& name)
{
    if (heldLocks().contains(name))
        return true;
    const QByteArray path = QFile::encodeName(lockPath(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // no place for a lock: do not keep the operator out
    ::fchmod(fd, 0666); // other accounts must be able to open it too; fails harmlessly if not ours
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Kept open for the life of the process.
    heldLocks().insert(name, fd);
    return true;
}
} // namespace InstanceGuard

void exitProcess(int status)
{
    if (exitHandler()) {
        exitHandler()(status);
        return;
    }
    std::_Exit(status);
}

void setExitProcess(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}
