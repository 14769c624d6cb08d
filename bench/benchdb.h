#pragma once

#include <QString>
#include <QtGlobal>

class Connection;
class QTemporaryDir;

// The program's schema as the build ships it.
QString programSchema();
// An empty database "quenmoor.DLL" made from that schema in dir, keyed with the template's password.
QString createEmptyDatabase(const QTemporaryDir& dir);
// Rows of about 4 KB of text in the lookup table until the file at path has the wanted size.
void fillToSize(Connection& conn, const QString& path, qint64 bytes);
// An empty database made as createEmptyDatabase does, opened on conn and filled to about megabytes; prints
// its size.
QString createFilledDatabase(const QTemporaryDir& dir, Connection& conn, qint64 megabytes);

// Drops the file's pages from the page cache, so that a run reads from the disk.
void dropCache(const QString& path);
// Milliseconds of a plain copy written to the disk: the reference a checked copy is measured against.
qint64 timeCopy(const QString& from, const QString& to);
