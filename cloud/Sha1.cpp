/*
 * Computes SHA-1 through an OpenSSL digest context that the object owns and frees with Free.
 * addData may be called any number of times before result, and hash does both steps for one
 * buffer.
 */
#include "cloud/Sha1.h"

#include <openssl/evp.h>

void Sha1::Free::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

Sha1::Sha1()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha1(), nullptr) != 1)
        qFatal("SHA-1 is not available from OpenSSL");
}

Sha1::~Sha1() = default;

void Sha1::addData(QByteArrayView bytes)
{
    EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size()));
}

QByteArray Sha1::result()
{
    // Sized for any OpenSSL digest, then cut down to the length the final call reports.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), reinterpret_cast<unsigned char *>(digest.data()), &length);
    digest.truncate(int(length));
    return digest;
}

QByteArray Sha1::hash(QByteArrayView bytes)
{
    Sha1 h;
    h.addData(bytes);
    return h.result();
}
