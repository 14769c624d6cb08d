#pragma once

#include "data/serveraddress.h"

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

// Which database this machine works on: the encrypted file (the default) or a server, kept in the
// program's settings per machine (the server's password never: it is kept as the file's is, in KeyStore).
// The address stays kept while the file is chosen, so that choosing the server again finds it.
struct DatabaseChoice {
    bool server = false;
    ServerAddress address;
};
// Throws UsageError when the kept address is not one (the settings were edited by hand).
DatabaseChoice machineDatabaseChoice();
void setMachineDatabaseChoice(const DatabaseChoice& choice);

// `--server URI` names the server for this run, over the machine's choice (an empty address: the file);
// `--database FILE` names a file.
void setServerAddress(const ServerAddress& address);
// The server this run works on; empty for the file.
ServerAddress serverInUse();
// The database in use as the login dialog and the About box name it: "服务器 host:port/dbname" or the
// file's path.
QString databaseInUseName();
