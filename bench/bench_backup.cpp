// Times a checked backup of a large database against a plain copy of the same file followed by the
// engine's integrity check of the copy, each after the page cache's dirty pages went to the disk.
// Usage: bench_backup [megabytes]   (default 1024)
#include "benchdb.h"
#include "memory.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

    std::printf(
        "# warm: the file in the page cache; cold: evicted from it with posix_fadvise before each run "
        "(the host may still cache it)\n");
    for (bool cold : {false, true}) {
        // The reference does the backup's work by hand: a plain copy, then the engine's integrity check of
        // it.
        if (cold)
            dropCache(db);
        const QString copy = dir.filePath(QStringLiteral("copy.DLL"));
        flushDirtyPages();
        QElapsedTimer reference;
        reference.start();
        timeCopy(db, copy);
        {
            Connection check;
            check.open(copy, defaultDatabasePassword());
            integrityVerdict(check);
        }
        const qint64 referenceMs = reference.elapsed();
        if (cold)
            dropCache(db);
        flushDirtyPages();
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        backupDatabase(conn, dir.filePath(QStringLiteral("backup.DLL")), defaultDatabasePassword());
        const qint64 backupMs = timer.elapsed();
        std::printf("case=%s backup_ms=%lld reference_ms=%lld ratio=%.2f peak_mb=%ld\n",
                    cold ? "cold" : "warm", backupMs, referenceMs,
                    double(backupMs) / double(qMax<qint64>(referenceMs, 1)), statusKb("VmHWM") / 1024);
        QFile::remove(dir.filePath(QStringLiteral("backup.DLL")));
    }
    return 0;
}
