// Times re-encrypting a large database under a new key against a checked backup of the same file, each after
// the page cache's dirty pages went to the disk.
// Usage: bench_rekey [megabytes]   (default 1024)
#include "benchdb.h"
#include "memory.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/rekey.h"
#include "data/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    QTemporaryDir dir;
    Connection conn;
    const QString db = createFilledDatabase(dir, conn, megabytes);

    flushDirtyPages();
    QElapsedTimer timer;
    timer.start();
    backupDatabase(conn, dir.filePath(QStringLiteral("backup.DLL")), conn.key());
    const qint64 backupMs = timer.elapsed();
    flushDirtyPages();
    resetPeak();
    timer.restart();
    rekeyDatabase(conn, QStringLiteral("the office's own key"));
    const qint64 rekeyMs = timer.elapsed();
    std::printf("checked backup %lld ms, checked re-encryption %lld ms, ratio %.2f, peak %ld MB\n", backupMs,
                rekeyMs, double(rekeyMs) / double(qMax<qint64>(backupMs, 1)), statusKb("VmHWM") / 1024);
    return 0;
}
