// Times a checked backup of a large database against a plain copy of the same file.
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

    for (bool cold : {false, true}) {
        if (cold)
            dropCache(db);
        const qint64 copyMs = timeCopy(db, dir.filePath(QStringLiteral("copy.DLL")));
        if (cold)
            dropCache(db);
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        backupDatabase(conn, dir.filePath(QStringLiteral("backup.DLL")), defaultDatabasePassword());
        const qint64 backupMs = timer.elapsed();
        std::printf("%s cache: copy %lld ms, checked backup %lld ms, ratio %.2f, peak %ld MB\n",
                    cold ? "cold" : "warm", copyMs, backupMs,
                    double(backupMs) / double(qMax<qint64>(copyMs, 1)), statusKb("VmHWM") / 1024);
    }
    return 0;
}
