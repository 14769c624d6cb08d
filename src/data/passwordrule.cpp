/*
 * Turns passwords into salted, self-describing texts and checks typed passwords against them.
 * makeStoredForm and verify share derive; verify takes the salt and the iteration count from the
 * stored text, so texts written with another count still match after Iterations changes.
 */
#include "data/passwordrule.h"

#include "data/errors.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace PasswordRule {
namespace {
const QString Tag = QStringLiteral("pbkdf2-sha256");
const QChar Separator = u'$';
// A stored count beyond this is treated as damaged rather than making a login hang.
constexpr int MaxIterations = 10000000;

bool isHex(const QString& text, int bytes)
{
    // The length and digits are checked here because QByteArray::fromHex skips invalid characters
    // instead of reporting them, which would give a shorter salt or key.
    if (text.size() != bytes * 2)
        return false;
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}
} // namespace

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
                          reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw AppError(QStringLiteral("密码运算失败"));
    return key;
}

QString makeStoredForm(const QString& password)
{
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        throw AppError(QStringLiteral("无法生成随机数"));
    const QByteArray key = derive(password.toUtf8(), salt, Iterations, KeyBytes);
    return QStringList{Tag, QString::number(Iterations), QString::fromLatin1(salt.toHex()),
                       QString::fromLatin1(key.toHex())}
        .join(Separator);
}

bool isHashForm(const QString& stored)
{
    return stored.startsWith(Tag + Separator);
}

bool verify(const QString& typed, const QString& stored)
{
    if (!isHashForm(stored))
        return typed == stored;
    const QStringList parts = stored.split(Separator);
    if (parts.size() != 4 || !isHex(parts[2], SaltBytes) || !isHex(parts[3], KeyBytes))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Converting the number back to text admits one spelling only: "0200000" parses as 200000 but
    // differs from "200000" and is refused. The range check comes before derive, so a huge count
    // costs no time.
    if (!ok || iterations < 1 || iterations > MaxIterations || parts[1] != QString::number(iterations))
        return false;
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    const QByteArray key =
        derive(typed.toUtf8(), QByteArray::fromHex(parts[2].toLatin1()), iterations, KeyBytes);
    return CRYPTO_memcmp(key.constData(), expected.constData(), KeyBytes) == 0;
}

QString decoy()
{
    // The 32 and 64 digits and the current count pass the format checks in verify, so it goes on
    // to the full derivation instead of returning early.
    return QStringList{Tag, QString::number(Iterations), QString(SaltBytes * 2, u'0'),
                       QString(KeyBytes * 2, u'0')}
        .join(Separator);
}
} // namespace PasswordRule
