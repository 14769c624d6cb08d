#pragma once

#include "data/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <openssl/evp.h>
#include <openssl/sha.h>

// SHA-256 fed piece by piece (OpenSSL's, which uses the processor's SHA instructions where it has them:
// several times Qt's own).
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new())
    {
        if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
            throw DbError(QStringLiteral("无法计算校验值（SHA-256）"));
    }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(QByteArrayView bytes) { EVP_DigestUpdate(m_context, bytes.data(), size_t(bytes.size())); }
    // Lowercase hex.
    QByteArray hex()
    {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        EVP_DigestFinal_ex(m_context, digest, nullptr);
        return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
    }

private:
    EVP_MD_CTX* m_context;
};
