// Times the upgrade of a first-layout database with a picture in every asset row against a copy of the
// same file followed by the engine's integrity check of the copy, and reports the upgraded file's size
// and integrity. Usage: bench_upgrade [assets] [picture KB] [folder]   (default 50000 12 and a temporary
// folder: a file of about 650 MB; the upgrade needs about twice that beside it).
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/dm.h"
#include "data/settings.h"
#include "data/upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QString firstLayout()
{
    QFile schema(QStringLiteral(BRIMVALE_FIRST_LAYOUT));
    schema.open(QIODevice::ReadOnly);
    return QString::fromUtf8(schema.readAll()) + QStringLiteral("\nPRAGMA user_version = 1;");
}

// Writes one asset with its picture and one purchase per round. The seed is fixed, so equal
// arguments give equal pictures in every run.
void fill(Connection& conn, int assets, int pictureBytes)
{
    QRandomGenerator rng(1);
    // Left uninitialised because the loop overwrites every byte before each insert.
    QByteArray picture(pictureBytes, Qt::Uninitialized);
    conn.exec(QStringLiteral("BEGIN"));
    // The assets' PID of 2 relies on these two rows receiving IDs 1 and 2 in the empty table.
    conn.exec(QStringLiteral("INSERT INTO dictionary (PID, caption) VALUES (0, '类'), (1, '小类')"));
    for (int i = 0; i < assets; ++i) {
        for (char& c : picture)
            c = char(rng.generate());
        conn.exec(QStringLiteral(
                      "INSERT INTO dictionary (PID, caption, listid, buynumber, pic) VALUES (2, ?, ?, 1, ?)"),
                  {QStringLiteral("资产%1").arg(i), QStringLiteral("Zc-000000%1").arg(i), picture});
        // The number starts with zc here but with Zc in dictionary, so the two match only in a
        // comparison that ignores case.
        conn.exec(QStringLiteral("INSERT INTO isbuy (DID, name, buynumber) VALUES (?, ?, 1)"),
                  {QStringLiteral("zc-000000%1").arg(i), QStringLiteral("资产%1").arg(i)});
        // Commits every 2,000 assets, about 24 MB of pictures at 12 KB each, to keep a transaction
        // bounded. With 50,000 assets the last round commits and begins again, and the final
        // COMMIT closes that empty transaction.
        if (i % 2000 == 1999) {
            conn.exec(QStringLiteral("COMMIT"));
            conn.exec(QStringLiteral("BEGIN"));
        }
    }
    conn.exec(QStringLiteral("COMMIT"));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int assets = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    const int pictureKb = argc > 2 ? QByteArray(argv[2]).toInt() : 12;
    // The X's are replaced to make a unique folder, which is removed with everything in it when
    // dir is destroyed. conn, declared later in main, is destroyed first and so has closed the
    // file by then.
    QTemporaryDir dir(argc > 3
                          ? QDir(QString::fromLocal8Bit(argv[3])).filePath(QStringLiteral("bench-XXXXXX"))
                          : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const QString db = dir.filePath(QStringLiteral("quenmoor.DLL"));
    QElapsedTimer timer;
    timer.start();
    createDatabase(db, defaultDatabasePassword(), firstLayout());
    {
        Connection conn;
        conn.open(db, defaultDatabasePassword());
        fill(conn, assets, pictureKb * 1024);
    }
    std::printf("first-layout database: %d assets, %d KB pictures, %lld MB, written in %lld s\n", assets,
                pictureKb, QFileInfo(db).size() / (1024 * 1024), timer.elapsed() / 1000);

    // Taken now because the upgrade puts a fresh file in this one's place.
    const qint64 before = QFileInfo(db).size();
    // What the upgrade is held to: a copy of the file and the engine's check of the copy.
    dropCache(db);
    const QString copy = dir.filePath(QStringLiteral("copy.DLL"));
    timer.restart();
    // timeCopy returns the copy's share while the timer runs on through the check. With 2,000 ms
    // for the copy and 5,000 ms in all, the check is printed as 3,000 ms, which includes opening
    // the copy.
    const qint64 copyMs = timeCopy(db, copy);
    QString copyVerdict;
    {
        Connection conn;
        conn.open(copy, defaultDatabasePassword(), Connection::ReadOnly);
        copyVerdict = integrityVerdict(conn);
    }
    const qint64 copyCheckMs = timer.elapsed();
    // Frees the disk space before the upgrade, which needs room for its own second file.
    QFile::remove(copy);
    // The copy has just read the whole file into the page cache; evicting it again gives the
    // upgrade the same cold start.
    dropCache(db);
    // Otherwise the peak could be that of filling the database or checking the copy.
    resetPeak();
    timer.restart();
    {
        // Opening through Tdm is what runs the upgrade; the scope ends before the timer is read,
        // so closing counts too.
        Tdm data;
        data.open(db, defaultDatabasePassword());
    }
    const qint64 upgradeMs = timer.elapsed();
    const qint64 peakMb = statusKb("VmHWM") / 1024;
    Connection conn;
    // Read-only, so the report can't change the file it describes.
    conn.open(db, defaultDatabasePassword(), Connection::ReadOnly);
    std::printf("copy %lld ms + integrity check %lld ms (%s) = %lld ms\n", copyMs, copyCheckMs - copyMs,
                qPrintable(copyVerdict), copyCheckMs);
    std::printf("upgrade (steps, fresh file, checks, rename) %lld ms: %.2f times the copy and check (goal: "
                "at most 2)\n",
                upgradeMs, double(upgradeMs) / double(qMax<qint64>(copyCheckMs, 1)));
    std::printf("file %lld MB before, %lld MB after (free pages %lld), integrity %s, layout version %lld, "
                "peak %lld MB\n",
                before / (1024 * 1024), QFileInfo(db).size() / (1024 * 1024),
                queryValue(conn, QStringLiteral("PRAGMA freelist_count")).toLongLong(),
                qPrintable(integrityVerdict(conn)),
                queryValue(conn, QStringLiteral("PRAGMA user_version")).toLongLong(), peakMb);
    return 0;
}
