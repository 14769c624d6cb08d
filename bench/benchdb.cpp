/*
 * Makes throwaway databases for the benchmarks, sets up a fair starting point for a timed run and
 * supplies the reference figures the program is compared with. A database is created closed, then
 * opened on the caller's connection, which stays open for filling and reading. Before a run the
 * caller can write out dirty pages or drop a file from the page cache. The references are a plain
 * file copy, a bare read through the driver and an outside program fed a script.
 */
#include "benchdb.h"
#include "memory.h"

#include "data/connection.h"
#include "data/schemaversion.h"
#include "data/settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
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

QString createDatabaseWithoutLog(const QTemporaryDir& dir, Connection& conn)
{
    const QString path = createEmptyDatabase(dir);
    conn.open(path, defaultDatabasePassword());
    // One version below the latest stands for the layout before the log only while the log is the
    // newest step of the schema. The file is closed and opened again so that conn works with it as
    // a file of that version.
    conn.exec(QStringLiteral("PRAGMA user_version = %1").arg(latestSchemaVersion() - 1));
    conn.close();
    conn.open(path, defaultDatabasePassword());
    return path;
}

void fillToSize(Connection& conn, const QString& path, qint64 bytes)
{
    const QString memo(2000, QChar(u'备'));
    conn.exec(QStringLiteral("BEGIN"));
    // The size is read from the disk, where rows still held in SQLite's cache do not show yet, so
    // the file can end above the wanted size.
    for (int i = 0; QFileInfo(path).size() < bytes; ++i) {
        conn.exec(QStringLiteral("insert into combounit (name, memo, type) values (?, ?, 1)"),
                  {QStringLiteral("单位%1").arg(i), memo});
        // Commits after rows 4999, 9999 and so on, which keeps one transaction from growing with
        // the file; the COMMIT after the loop closes the last batch, even an empty one.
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

void flushDirtyPages()
{
    ::sync();
}

void dropCache(const QString& path)
{
    // The advice to drop pages passes over dirty ones, so the file is synced first; a read-only
    // descriptor is enough for both.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

qint64 timeCopy(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite an existing target.
    QFile::remove(to);
    QElapsedTimer timer;
    timer.start();
    QFile::copy(from, to);
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    return timer.elapsed();
}

BareRead bareRead(Connection& conn, const QList<BareStatement>& statements)
{
    // Returns freed heap to the system, so that the read cannot reuse it unnoticed and show too
    // small a peak.
    malloc_trim(0);
    resetPeak();
    const long baseKb = statusKb("VmRSS");
    BareRead r;
    QElapsedTimer timer;
    timer.start();
    QVector<qint64> numbers;
    QVector<QString> texts;
    for (const BareStatement& s : statements) {
        const std::unique_ptr<Statement> stmt = conn.driver().prepare(s.sql);
        stmt->bind(s.params);
        const int n = stmt->columnCount();
        while (stmt->next()) {
            ++r.rows;
            for (int i = 0; i < n; ++i) {
                // Asked for each cell, since SQLite gives types to values and not to columns.
                if (stmt->type(i) == Statement::Integer)
                    numbers << stmt->integer(i);
                else
                    texts << stmt->text(i);
            }
        }
    }
    r.ms = timer.elapsed();
    r.peakKb = statusKb("VmHWM") - baseKb;
    // A result row has at least one column, so the arrays never hold fewer cells than there were
    // rows.
    if (numbers.size() + texts.size() < r.rows)
        std::printf("impossible\n");
    return r;
}

qint64 runProcess(const QString& program, const QStringList& args, const QByteArray& input,
                  QByteArray* output)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(program, args);
    p.write(input);
    // Gives the child the end of its input; a program that reads until then would otherwise sit
    // out the 60 seconds.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const qint64 ms = timer.elapsed();
    *output = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        std::printf("  %s exited %d: %s\n", qPrintable(program), p.exitCode(),
                    p.readAllStandardError().constData());
    return ms;
}

QByteArray shellScript(const QString& statement, const QVariantList& params)
{
    QString sql = statement;
    // Each value replaces the leftmost question mark left, so params must be in the order of the
    // marks. A value it's is written as 'it''s'.
    for (const QVariant& p : params)
        sql.replace(sql.indexOf(u'?'), 1, u'\'' + p.toString().replace(u'\'', QStringLiteral("''")) + u'\'');
    // SQLCipher needs the key before the first access to the file, and the compatibility setting
    // between the two.
    return "PRAGMA key = '" + defaultDatabasePassword().replace(u'\'', QStringLiteral("''")).toUtf8() +
           "';\nPRAGMA cipher_compatibility = 3;\n.headers on\n.mode csv\n" + sql.toUtf8() + ";\n";
}

ServerAddress benchServer(const QString& database)
{
    // Unset variables give an empty host and user and port 0.
    ServerAddress a;
    a.host = qEnvironmentVariable("BRIMVALE_PG_HOST");
    a.port = qEnvironmentVariableIntValue("BRIMVALE_PG_PORT");
    a.user = qEnvironmentVariable("BRIMVALE_PG_USER");
    a.sslMode = QStringLiteral("disable");
    a.database = database;
    return a;
}

QString benchServerPassword()
{
    return qEnvironmentVariable("BRIMVALE_PG_PASSWORD");
}
