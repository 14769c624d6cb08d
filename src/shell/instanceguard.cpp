/*
 * Claims a name by binding a Unix socket and reports whether this process, another one or nobody
 * could take it. The open descriptor is the claim, so it goes into a process-wide table and stays
 * open after acquire returns. That table also answers repeated requests for the same name.
 */
#include "shell/instanceguard.h"

#include <QHash>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
QHash<QString, int>& heldGuards()
{
    static QHash<QString, int> guards;
    return guards;
}
} // namespace

namespace InstanceGuard {
QString guardName()
{
    const QString name = qEnvironmentVariable("BRIMVALE_INSTANCE");
    return name.isEmpty() ? QStringLiteral("Brimvale") : name;
}

Result acquire(const QString& name, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return Result::Failed;
    };
    // Binding a name again would fail with EADDRINUSE even in the process that holds it, and come
    // back as Taken.
    if (heldGuards().contains(name))
        return Result::Acquired;
    const QByteArray key = name.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading zero byte puts the name in the abstract namespace; it is not a path.
    if (key.isEmpty() || key.size() + 1 > int(sizeof(address.sun_path)))
        return fail(QStringLiteral("名称“%1”无效或过长").arg(name));
    std::memcpy(address.sun_path + 1, key.constData(), size_t(key.size()));
    // Every byte within the length counts in an abstract name, so unused bytes are left out:
    // "Brimvale" gives 2 + 1 + 8 = 11.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(key.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        if (code == EADDRINUSE)
            return Result::Taken;
        return fail(QString::fromLocal8Bit(std::strerror(code)));
    }
    // Kept open for the life of the process.
    heldGuards().insert(name, fd);
    return Result::Acquired;
}
} // namespace InstanceGuard
