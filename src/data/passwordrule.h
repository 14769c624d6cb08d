#pragma once

#include <QByteArray>
#include <QString>

// How the passwords of table `system` are stored and checked.
// Hash form: "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>", PBKDF2-HMAC-SHA-256 over the UTF-8 bytes.
// Any other text is the plain form left by older databases: the password itself.
namespace PasswordRule {
constexpr int Iterations = 200000;
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

// PBKDF2-HMAC-SHA-256; throws AppError if the library fails.
QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// The hash form of a password, with a fresh random salt.
QString makeStoredForm(const QString& password);

// Whether a stored text is in hash form (written by this program).
bool isHashForm(const QString& stored);

// Whether the typed password matches the stored text. The hash form always costs one derivation; a
// malformed hash form never matches.
bool verify(const QString& typed, const QString& stored);

// A well-formed hash form that no password matches: checking against it costs what a real check costs.
QString decoy();
} // namespace PasswordRule
