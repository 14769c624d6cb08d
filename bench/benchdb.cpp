#include "benchdb.h"

#include "data/connection.h"
#include "data/settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

QString programSchema()
{
    QFile schema(QStringLiteral(BRIMVALE_SCHEMA));
    schema.open(QIODevice::ReadOnly);
    return QString::fromUtf8(schema.readAll());
}

QString createEmptyDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("quenmoor.DLL"));
    createDatabase(path, defaultDatabasePassword(), programSchema());
    return path;
}

void fillToSize(Connection& conn, const QString& path, qint64 bytes)
{
    const QString memo(2000, QChar(u'备'));
    conn.exec(QStringLiteral("BEGIN"));
    for (int i = 0; QFileInfo(path).size() < bytes; ++i) {
        conn.exec(QStringLiteral("insert into combounit (name, memo, type) values (?, ?, 1)"),
                  {QStringLiteral("单位%1").arg(i), memo});
        if (i % 5000 == 4999) {
            conn.exec(QStringLiteral("COMMIT"));
            conn.exec(QStringLiteral("BEGIN"));
        }
    }
    conn.exec(QStringLiteral("COMMIT"));
}

QString createFilledDatabase(const QTemporaryDir& dir, Connection& conn, qint64 megabytes)
{
    const QString path = createEmptyDatabase(dir);
    conn.open(path, defaultDatabasePassword());
    fillToSize(conn, path, megabytes * 1024 * 1024);
    std::printf("database: %lld MB\n", QFileInfo(path).size() / (1024 * 1024));
    return path;
}

void dropCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

qint64 timeCopy(const QString& from, const QString& to)
{
    QFile::remove(to);
    QElapsedTimer timer;
    timer.start();
    QFile::copy(from, to);
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    return timer.elapsed();
}
