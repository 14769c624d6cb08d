#pragma once

#include <QString>

// The administrator's database commands, run without a window. Each returns the exit status (0 done,
// 1 refused or failed) and throws AppError for a failure that the caller reports.

// Prints a line, UTF-8, to standard output (reports) or standard error (messages).
void printOut(const QString& line);
void printErr(const QString& line);

// Opens the file read-only and reports its schema version, whether it needs an upgrade, the integrity
// check and each table's row count; 1 when the file is damaged, not ours or newer.
int checkCommand(const QString& file, const QString& key);
// Brings the file up to the latest version as an open does; a current file is left as it is.
int upgradeCommand(const QString& file, const QString& key);
// A checked, encrypted backup of the file at target.
int backupCommand(const QString& file, const QString& target, const QString& key);

struct ServerAddress;
// --check on a server database: also the server's version and the database's size.
int checkServerCommand(const ServerAddress& server, const QString& password);
// --upgrade on a server database: a database of this program's layout needs none (a server database is made
// at the latest layout; the server has no older layouts to bring up yet).
int upgradeServerCommand(const ServerAddress& server, const QString& password);
// --backup on a server database: an encrypted file under fileKey, written from one snapshot of the server.
int backupServerCommand(const ServerAddress& server, const QString& password, const QString& target,
                        const QString& fileKey);
// `--copy-to URI`: the whole file into the server's database, which holds nothing of ours yet (the layout is
// laid into a bare database first), checked table by table, all or nothing.
int copyToServerCommand(const QString& file, const QString& key, const ServerAddress& server,
                        const QString& serverPassword);
// `--copy-from --to FILE`: the server's database into a new encrypted file under key, from one snapshot,
// checked the same way; an existing target is refused.
int copyFromServerCommand(const ServerAddress& server, const QString& serverPassword, const QString& target,
                          const QString& key);
