/*
 * Turns single database pages between their encrypted and plain form. PageKeys derives the cipher
 * key and from it the HMAC key; a PageCipher loads both into OpenSSL contexts once and reuses
 * these for each page. Encrypting fills the tail, encrypts and signs last, as the HMAC covers the
 * ciphertext and IV; decrypting checks the HMAC first. A page that fails this check gives false,
 * while an OpenSSL failure throws DbError.
 */
#include "data/pagecipher.h"

#include "data/errors.h"

#include <QRegularExpression>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

using namespace pagefile;

namespace {
const char PlainHeader[SaltSize] = "SQLite format 3";

[[noreturn]] void cipherFailure()
{
    throw DbError(QStringLiteral("加密库出错，无法处理数据库页"));
}

const EVP_MD* digest()
{
    // Looked up once; a digest of another size counts as missing, since the page's tail is laid
    // out for HmacSize bytes.
    static const EVP_MD* const md = [] {
        const EVP_MD* found = EVP_get_digestbyname(Digest);
        return found && EVP_MD_get_size(found) == HmacSize ? found : nullptr;
    }();
    if (!md)
        cipherFailure();
    return md;
}

void pbkdf2(const void* secret, int size, const QByteArray& salt, int iterations,
            std::array<uchar, KeySize>& key)
{
    if (PKCS5_PBKDF2_HMAC(static_cast<const char*>(secret), size,
                          reinterpret_cast<const uchar*>(salt.constData()), int(salt.size()), iterations,
                          digest(), KeySize, key.data()) != 1)
        cipherFailure();
}

// The page offset where encryption begins: page 1 keeps the salt in front.
int encryptedFrom(quint32 pgno)
{
    return pgno == 1 ? SaltSize : 0;
}

// 1024 - 48 = 976, where the IV begins; the HMAC follows at 992. Both 976 and page 1's 976 - 16 =
// 960 are whole 16-byte blocks, as encryption without padding needs.
constexpr int TailAt = PageSize - ReserveSize;
} // namespace

PageKeys::PageKeys(const QString& password, const QByteArray& fileSalt) : salt(fileSalt)
{
    static const QRegularExpression raw(QStringLiteral("^x'([0-9a-fA-F]{64})([0-9a-fA-F]{32})?'$"));
    const QRegularExpressionMatch m = raw.match(password);
    if (m.hasMatch()) {
        QByteArray raw = QByteArray::fromHex(m.captured(1).toLatin1());
        std::memcpy(cipherKey.data(), raw.constData(), KeySize);
        OPENSSL_cleanse(raw.data(), size_t(raw.size()));
        // A salt in the password replaces the file's, both for the HMAC key below and in the page
        // 1 that PageCipher writes.
        if (m.capturedLength(2) > 0)
            salt = QByteArray::fromHex(m.captured(2).toLatin1());
    } else {
        QByteArray secret = password.toUtf8();
        pbkdf2(secret.constData(), int(secret.size()), salt, KdfIterations, cipherKey);
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    }
    // The mask goes on a copy, because salt itself must stay as page 1 stores it; a byte 0x01
    // becomes 0x3b.
    QByteArray hmacSalt = salt;
    for (char& c : hmacSalt)
        c = char(uchar(c) ^ HmacSaltMask);
    pbkdf2(cipherKey.data(), KeySize, hmacSalt, HmacKdfIterations, hmacKey);
}

PageKeys::~PageKeys()
{
    OPENSSL_cleanse(cipherKey.data(), cipherKey.size());
    OPENSSL_cleanse(hmacKey.data(), hmacKey.size());
}

PageCipher::PageCipher(const PageKeys& keys) : m_salt(keys.salt)
{
    m_decrypt = EVP_CIPHER_CTX_new();
    m_encrypt = EVP_CIPHER_CTX_new();
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    m_mac = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    EVP_MAC_free(hmac);
    const uchar* key = keys.cipherKey.data();
    // The parameter takes a writable pointer, hence the copy; length 0 makes OpenSSL measure the
    // string.
    char digestName[sizeof Digest];
    std::memcpy(digestName, Digest, sizeof Digest);
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    const bool ready = m_decrypt && m_encrypt && m_mac &&
                       EVP_DecryptInit_ex(m_decrypt, EVP_aes_256_cbc(), nullptr, key, nullptr) == 1 &&
                       EVP_EncryptInit_ex(m_encrypt, EVP_aes_256_cbc(), nullptr, key, nullptr) == 1 &&
                       EVP_CIPHER_CTX_set_padding(m_decrypt, 0) == 1 &&
                       EVP_CIPHER_CTX_set_padding(m_encrypt, 0) == 1 &&
                       EVP_MAC_init(m_mac, keys.hmacKey.data(), keys.hmacKey.size(), params) == 1;
    if (!ready) {
        // The destructor does not run when a constructor throws, so the contexts made so far are
        // freed here; those still null are harmless.
        release();
        cipherFailure();
    }
}

PageCipher::~PageCipher()
{
    release();
}

void PageCipher::release()
{
    EVP_CIPHER_CTX_free(m_decrypt);
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_MAC_CTX_free(m_mac);
    m_decrypt = m_encrypt = nullptr;
    m_mac = nullptr;
}

// Covers the bytes from offset through the IV, then the page number, low byte first (page 258
// gives 02 01 00 00), so a page copied to another position no longer authenticates.
void PageCipher::sign(quint32 pgno, const uchar* page, int offset, uchar* hmac)
{
    const uchar number[4] = {uchar(pgno), uchar(pgno >> 8), uchar(pgno >> 16), uchar(pgno >> 24)};
    uchar full[EVP_MAX_MD_SIZE];
    size_t length = 0;
    // A null key starts again with the key already set.
    if (EVP_MAC_init(m_mac, nullptr, 0, nullptr) != 1 ||
        EVP_MAC_update(m_mac, page + offset, size_t(TailAt + IvSize - offset)) != 1 ||
        EVP_MAC_update(m_mac, number, sizeof number) != 1 ||
        EVP_MAC_final(m_mac, full, &length, sizeof full) != 1 || length != size_t(HmacSize))
        cipherFailure();
    std::memcpy(hmac, full, HmacSize);
}

bool PageCipher::decrypt(quint32 pgno, const uchar* in, uchar* out)
{
    const int offset = encryptedFrom(pgno);
    uchar hmac[HmacSize];
    sign(pgno, in, offset, hmac);
    if (CRYPTO_memcmp(hmac, in + TailAt + IvSize, HmacSize) != 0)
        return false;
    int length = 0;
    // Null cipher and key keep those set in the constructor; only the IV changes, read from the
    // page's tail.
    if (EVP_DecryptInit_ex(m_decrypt, nullptr, nullptr, nullptr, in + TailAt) != 1 ||
        EVP_DecryptUpdate(m_decrypt, out + offset, &length, in + offset, TailAt - offset) != 1 ||
        length != TailAt - offset)
        cipherFailure();
    if (offset > 0)
        std::memcpy(out, PlainHeader, SaltSize);
    std::memcpy(out + TailAt, in + TailAt, ReserveSize);
    return true;
}

void PageCipher::encrypt(quint32 pgno, const uchar* in, uchar* out, const uchar* random)
{
    const int offset = encryptedFrom(pgno);
    // Must come first: the first 16 bytes are the IV the encryption reads. The HMAC later
    // overwrites the next 20, and the last 12 stay random.
    std::memcpy(out + TailAt, random, ReserveSize);
    int length = 0;
    if (EVP_EncryptInit_ex(m_encrypt, nullptr, nullptr, nullptr, out + TailAt) != 1 ||
        EVP_EncryptUpdate(m_encrypt, out + offset, &length, in + offset, TailAt - offset) != 1 ||
        length != TailAt - offset)
        cipherFailure();
    if (offset > 0)
        std::memcpy(out, m_salt.constData(), SaltSize);
    sign(pgno, out, offset, out + TailAt + IvSize);
}

bool blankPage(const uchar* page)
{
    // With the first byte zero and each byte equal to the next, all 1024 are zero.
    return page[0] == 0 && std::memcmp(page, page + 1, PageSize - 1) == 0;
}
