#pragma once

#include <QByteArray>
#include <memory>
#include <openssl/evp.h>

// SHA-1 through OpenSSL (the processor's SHA instructions), as quick as a real service's: the transfer
// benchmark's Box figures must show the program's cost, not the stand-in's hashing.
class StandInSha1
{
public:
    void addData(const QByteArray &bytes)
    {
        EVP_DigestUpdate(m_context.get(), bytes.constData(), size_t(bytes.size()));
    }
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        return QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }
    static QByteArray hash(const QByteArray &bytes)
    {
        StandInSha1 h;
        h.addData(bytes);
        return h.result();
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context { [] {
                                                                           EVP_MD_CTX *c = EVP_MD_CTX_new();
                                                                           EVP_DigestInit_ex(
                                                                               c, EVP_sha1(), nullptr);
                                                                           return c;
                                                                       }(),
        &EVP_MD_CTX_free };
};
