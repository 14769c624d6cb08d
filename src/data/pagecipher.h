#pragma once

#include <QByteArray>
#include <QString>

#include <array>

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

// The encryption parameters of the program's database files (SQLCipher 3's), told once: the settings that
// every open pins (connection.cpp) and the page transcoder below both follow this table. Pages of PageSize
// bytes, the first beginning with the file's random salt; the rest of each page up to its reserved tail
// encrypted with AES-256-CBC under a random IV kept in the tail, followed by an HMAC of the ciphertext, the
// IV and the page number. The keys come from the password by PBKDF2-HMAC over KdfIterations rounds.
namespace pagefile {
constexpr int Compatibility = 3; // the SQLCipher version whose defaults these are
constexpr int PageSize = 1024;
constexpr int KdfIterations = 64000;
// The digest of the key derivation and of the page HMAC, as OpenSSL and the engine's pragmas name it, and
// its size.
constexpr char Digest[] = "SHA1";
constexpr int HmacSize = 20;
constexpr int KeySize = 32;
constexpr int SaltSize = 16;
constexpr int IvSize = 16;
// IV and HMAC, rounded up to whole cipher blocks; the bytes after the HMAC are random.
constexpr int ReserveSize = (IvSize + HmacSize + 15) / 16 * 16;
// The HMAC key comes from the cipher key and the salt with each byte xor-ed with this, in two rounds.
constexpr unsigned char HmacSaltMask = 0x3a;
constexpr int HmacKdfIterations = 2;
} // namespace pagefile

// The two keys of one file, derived once (the expensive part) and shared by every thread that works on it;
// cleansed when dropped.
struct PageKeys {
    // Derived from password (UTF-8) and the file's salt as the engine does; a password written x'…' with
    // 64 hex digits (optionally 32 more for the salt) is the key itself.
    PageKeys(const QString& password, const QByteArray& salt);
    ~PageKeys();
    PageKeys(const PageKeys&) = default;
    PageKeys& operator=(const PageKeys&) = default;
    QByteArray salt;
    std::array<unsigned char, pagefile::KeySize> cipherKey{};
    std::array<unsigned char, pagefile::KeySize> hmacKey{};
};

// Encrypts and decrypts single pages under one file's keys. Not shared between threads: each has its own.
class PageCipher {
public:
    explicit PageCipher(const PageKeys& keys);
    ~PageCipher();
    PageCipher(const PageCipher&) = delete;
    PageCipher& operator=(const PageCipher&) = delete;

    // Decrypts page number pgno (from 1) from in to out (PageSize bytes each; page 1 gets the plain
    // header's first bytes back in place of the salt). False when the page does not authenticate.
    bool decrypt(quint32 pgno, const uchar* in, uchar* out);
    // Encrypts plain page pgno from in to out; random gives the ReserveSize random bytes of its tail.
    void encrypt(quint32 pgno, const uchar* in, uchar* out, const uchar* random);

private:
    void release();
    void sign(quint32 pgno, const uchar* page, int offset, uchar* hmac);

    QByteArray m_salt;
    evp_cipher_ctx_st* m_decrypt = nullptr;
    evp_cipher_ctx_st* m_encrypt = nullptr;
    evp_mac_ctx_st* m_mac = nullptr;
};

// Whether a page holds nothing but zero bytes: a page the file has room for that was never written (the
// engine reads it as an empty page).
bool blankPage(const uchar* page);
