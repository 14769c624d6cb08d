#pragma once

#include <QString>

class QTextStream;

// The command line's key: the first line of the file given with --password-file (a password on the command
// line itself would show in the process list). Throws FileError when the file cannot be read or its first
// line is empty.
QString passwordFromFile(const QString& file);

// The key that opens the database file for a command: the password file's when one is given, otherwise the
// kept one or the default. Throws WrongKeyError when the password file's key does not open it.
QString commandKey(const QString& databaseFile, const QString& passwordFile);

// `brimvale [--database FILE] --change-password [--remember]`: reads the current password (unless a password
// file gives it) and the new one from input, one a line, and re-encrypts the file. For the program's own
// database the new key is kept as the dialog keeps it: in the keyring, or with remember (or where the old
// one was kept so) in the local file; where it would be kept nowhere the change is refused. For another
// file nothing is kept. Refused while another program has the file open. Returns 0; throws AppError for a
// refusal ("原数据库密码不对！", a new password refused, ...) or a failure.
int changePasswordCommand(const QString& databaseFile, bool ownDatabase, const QString& passwordFile,
                          bool remember, QTextStream& input);
