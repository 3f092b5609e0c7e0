#include "lan/tethering/TlsContext.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QStringList>

namespace tethering {

namespace {
constexpr int kTlsReadAhead = 64 * 1024; // bytes OpenSSL may take from the socket in one call

// Certificates are judged by the link (fingerprint pins and the password proof bound to them), not here:
// no chain is built or checked, whatever the peer sends.
int acceptAnyCertificate(X509_STORE_CTX *, void *)
{
    return 1;
}

struct X509Deleter
{
    void operator()(X509 *x) const { X509_free(x); }
};
struct PkeyDeleter
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct BioDeleter
{
    void operator()(BIO *b) const { BIO_free(b); }
};
} // namespace

std::shared_ptr<const TlsContext> TlsContext::create(
    const QByteArray &certificateDer, const QByteArray &keyPem, QString *error)
{
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_method());
    if (!ctx) {
        *error = TlsContext::openSslErrors("cannot set up TLS");
        return nullptr;
    }
    std::shared_ptr<const TlsContext> made(new TlsContext(ctx));
    const auto failed = [error](const char *what) {
        *error = TlsContext::openSslErrors(what);
        ERR_clear_error(); // the thread's queue is shared with Qt's own TLS sockets
        return nullptr;
    };
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1
        || SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1
        || SSL_CTX_set1_groups_list(ctx, kGroups) != 1
        || SSL_CTX_set1_sigalgs_list(ctx, kSignatureAlgorithms) != 1
        || SSL_CTX_set1_client_sigalgs_list(ctx, kSignatureAlgorithms) != 1)
        return failed("cannot restrict TLS");
    if (!certificateDer.isEmpty() || !keyPem.isEmpty()) {
        const auto *p = reinterpret_cast<const unsigned char *>(certificateDer.constData());
        std::unique_ptr<X509, X509Deleter> cert(d2i_X509(nullptr, &p, long(certificateDer.size())));
        std::unique_ptr<BIO, BioDeleter> memory(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
        std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
            memory ? PEM_read_bio_PrivateKey(memory.get(), nullptr, nullptr, nullptr) : nullptr);
        if (!cert || !key || SSL_CTX_use_certificate(ctx, cert.get()) != 1
            || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1)
            return failed("TLS refused the certificate or key");
    }
    // Ask for the peer's certificate on both sides and accept any: the caller judges it.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &acceptAnyCertificate, nullptr);
    SSL_CTX_set_max_cert_list(ctx, kMaxCertificateList);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // Every frame carries its length and streams end with an explicit frame: a bare TCP close is a close.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_TICKET);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, kTlsReadAhead);
    return made;
}

std::shared_ptr<const TlsContext> TlsContext::anonymous()
{
    static const std::shared_ptr<const TlsContext> context = [] {
        QString error;
        return create({}, {}, &error);
    }();
    return context;
}

QString TlsContext::openSslErrors(const char *what)
{
    QStringList parts;
    char text[256];
    while (const unsigned long e = ERR_get_error()) {
        ERR_error_string_n(e, text, sizeof text);
        parts << QString::fromLatin1(text);
    }
    const QString head = QString::fromLatin1(what);
    return parts.isEmpty() ? head : head + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

} // namespace tethering
