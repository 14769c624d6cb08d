#pragma once

#include "data/connection.h"

#include <QString>

class QTextStream;

// The command line's key: the first line of the file given with --password-file (a password on the command
// line itself would show in the process list). Throws FileError when the file cannot be read or its first
// line is empty.
QString passwordFromFile(const QString& file);

// The key that opens the database file for a command: the password file's when one is given, otherwise the
// kept one or the default. Throws WrongKeyError when the password file's key does not open it.
QString commandKey(const QString& databaseFile, const QString& passwordFile);

// The secret a command opens the database in use with: on a server the password file's first line, or else
// the password kept for the server (none when nothing is kept: the server may ask for none); on the file
// commandKey().
QString commandSecret(const QString& databaseFile, const QString& passwordFile);
// Opens the database in use for a command: the server (serverInUse()) or else the file, with that secret.
void openCommandDatabase(Connection& conn, const QString& databaseFile, const QString& secret,
                         Connection::Mode mode = Connection::ReadWrite);

// `brimvale [--database FILE] --change-password [--remember]`: reads the current password (unless a password
// file gives it) and the new one from input, one a line, and re-encrypts the file. For the program's own
// database the new key is kept as the dialog keeps it: in the keyring, or with remember (or where the old
// one was kept so) in the local file; where it would be kept nowhere the change is refused. For another
// file nothing is kept. Refused while another program has the file open. Returns 0; throws AppError for a
// refusal ("原数据库密码不对！", a new password refused, ...) or a failure.
int changePasswordCommand(const QString& databaseFile, bool ownDatabase, const QString& passwordFile,
                          bool remember, QTextStream& input);
