#pragma once

#include <QString>

class Connection;
class QTextStream;

// Puts a copy of source (a backup, or the template at initialisation) in place of the database file, in
// one rename: the copy is made beside the database (readable by its owner only), checked with sourceKey,
// re-encrypted under workingKey when that differs, and upgraded when it is older, and the operation goes into
// its log ("<what>原数据保存在：<kept>"); the database file itself, with its log, stays beside it as
// "quenmoor-DATE-TIME.DLL" (that name is returned), and the restored file takes the replaced one's mode.
// source is never changed. Refused (InUseError) while any connection has the database open: the caller closes
// its own first. Throws NewerFileError for a source of a newer version and AppError for any other failure;
// the database file is then as it was and no copy is left.
QString restoreDatabase(const QString& databaseFile, const QString& source, const QString& sourceKey,
                        const QString& workingKey, const QString& operation, const QString& what);

// Puts the contents of source (a backup file of ours) in place of everything the server database holds, in
// one transaction of the server, after the checks of a file's restore: a work copy of source is checked with
// sourceKey and upgraded when it is older; source is never changed. Throws NewerFileError for a source of a
// newer version and AppError for any other failure; the server's database is then as it was.
void restoreIntoServer(Connection& server, const QString& source, const QString& sourceKey);

struct ServerAddress;
// `brimvale --server URI --restore BACKUP`: the same checks, and the backup's contents put in place of the
// server database's in one transaction. A backup made under another key than fileKey is opened with the
// first line of input. Returns 0; throws AppError.
int restoreServerCommand(const ServerAddress& server, const QString& password, const QString& backup,
                         const QString& fileKey, QTextStream& input);

// `brimvale [--database FILE] --restore BACKUP`: the checked restore of the window, without it. A backup made
// under another key than workingKey is opened with the first line of input. Returns 0; throws AppError.
int restoreCommand(const QString& databaseFile, const QString& backup, const QString& workingKey,
                   QTextStream& input);
