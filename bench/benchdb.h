#pragma once

#include "data/serveraddress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

class Connection;
class QTemporaryDir;

// The program's schema as the build ships it.
QString programSchema();
// An empty database "quenmoor.DLL" made from that schema in dir, keyed with the template's password.
QString createEmptyDatabase(const QTemporaryDir& dir);
// The same database opened on conn, as a file of the layout before the operation log, where nothing is
// captured: the log's cost is measured against it.
QString createDatabaseWithoutLog(const QTemporaryDir& dir, Connection& conn);
// Rows of about 4 KB of text in the lookup table until the file at path has the wanted size.
void fillToSize(Connection& conn, const QString& path, qint64 bytes);
// An empty database made as createEmptyDatabase does, opened on conn and filled to about megabytes; prints
// its size.
QString createFilledDatabase(const QTemporaryDir& dir, Connection& conn, qint64 megabytes);

// Writes every dirty page of the page cache to the disk (sync), so that a timed run does not pay for the
// writing of what came before it, such as the file just generated.
void flushDirtyPages();
// Drops the file's pages from the page cache, so that a run reads from the disk.
void dropCache(const QString& path);
// Milliseconds of a plain copy written to the disk: the reference a checked copy is measured against.
qint64 timeCopy(const QString& from, const QString& to);

// A bare in-process read: each statement stepped through on conn, every cell decoded into a plain array
// (integers as numbers, anything else as a QString) and kept until the end, as a program holding the rows
// would.
struct BareRead {
    qint64 ms = 0;
    long peakKb = 0; // above the resident size before the read
    qint64 rows = 0;
};
struct BareStatement {
    QString sql;
    QVariantList params;
};
BareRead bareRead(Connection& conn, const QList<BareStatement>& statements);

// Runs the program with the input on its standard input; its milliseconds from start to end, its output.
qint64 runProcess(const QString& program, const QStringList& args, const QByteArray& input,
                  QByteArray* output);
// A script for the sqlcipher shell that opens the file with the template's password and prints the rows of
// the statement as CSV, its parameters written in as quoted texts.
QByteArray shellScript(const QString& sql, const QVariantList& params);

// The benchmarks' server (the BRIMVALE_PG_* variables that scripts/pgcluster.sh writes): a database's address
// on it, without SSL, and its password.
ServerAddress benchServer(const QString& database);
QString benchServerPassword();
