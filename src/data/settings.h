#pragma once

#include <QString>

// The key of the shipped template, tried last for files that still use it (see KeyStore).
QString defaultDatabasePassword();

// Where the database lives. Portable layout: beside the executable, when that folder holds the
// database, or holds the template and can be written to (the build folder). Installed layout:
// the user's data folder, with the template in the installed data folder.
QString databasePath();
// Makes databasePath() name this file instead (`--database FILE`); such a file is never created.
void setDatabaseFile(const QString& path);
QString templatePath();
bool isPortableLayout();

// An installed program's first start copies the template into the user's data folder; throws
// FileError when that cannot be done. Does nothing in the portable layout, when the file exists or when
// another file was named.
void prepareDatabaseFile();
