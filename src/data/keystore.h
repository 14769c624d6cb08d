#pragma once

#include "data/serveraddress.h"

#include <QString>

class Connection;

// Where the password of a database file is kept: in the system's keyring under the file's path, or, where
// no keyring answers and the operator chose it, in a file of the user's settings that only the user can
// read. The template's default password is only the last thing tried.
namespace KeyStore {
enum class Place { Nowhere, Keyring, LocalFile };

// A keyring that has not answered within this time counts as absent for the rest of the run (until the
// timeout is set again).
void setKeyringTimeout(int milliseconds);
// Whether the keyring was asked and failed to answer (it is then not asked again).
bool keyringSilent();
// Whether the keyring has answered and not failed since.
bool keyringAnswered();

// The first kept key that opens the file (a key of an unfinished change counts too), then the default
// password; the store is put right when the key found is not the one kept. Null when none opens it.
QString findKey(const QString& path);
// Keeps key as the file's password: in the keyring when it answers (and then nowhere else); otherwise in
// the local file when rememberLocally, or nowhere. Returns where it went.
Place store(const QString& path, const QString& key, bool rememberLocally);
// What is kept for the file: the key (null when none) and where.
QString kept(const QString& path, Place* place = nullptr);

// A server's password, kept in the same places under the server's URI (its SSL choice left out: the
// account is the same); never with the default password, which is a file's.
QString serverPassword(const ServerAddress& address, Place* place = nullptr);
Place storeServerPassword(const ServerAddress& address, const QString& password, bool rememberLocally);

// Why a new password is refused ("新密码至少要 8 个字符！", "两次输入的新密码不一致！"); empty when it is
// accepted. Characters count, not bytes: a Chinese password of 8 characters is long enough.
QString newKeyRefusal(const QString& key, const QString& again);

// Re-encrypts the open database under newKey and keeps the new key as store() does. While the file is
// renamed both keys are kept, so a crash at any moment leaves a file that a kept key opens; when the file
// cannot be opened again after the rename (ReopenError), the new key stays kept as pending.
void changeKey(Connection& conn, const QString& newKey, bool rememberLocally);
} // namespace KeyStore
