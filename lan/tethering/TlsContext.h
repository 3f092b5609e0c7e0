#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;

namespace tethering {

// The TLS settings of one identity, shared by every connection it makes or accepts: built once, with the
// certificate and key parsed once, so a handshake costs only the handshake.
//
// What a peer may ask for is kept to what our own copies use: TLS 1.3, key exchange on X25519 or P-256,
// signatures with ECDSA P-256 and SHA-256 (our certificates). A stranger cannot make us spend 100 ms of CPU
// on an 8192-bit finite-field exchange, or on a chain of certificates nobody judges.
class TlsContext
{
public:
    static constexpr auto kGroups = "X25519:P-256";
    static constexpr auto kSignatureAlgorithms = "ECDSA+SHA256";
    // Largest certificate list read from a peer (the link takes one certificate of at most 4 KiB).
    static constexpr long kMaxCertificateList = 16 * 1024;

    // certificateDer and keyPem empty: a context that presents no certificate. Null with the reason when
    // OpenSSL refuses them.
    static std::shared_ptr<const TlsContext> create(
        const QByteArray &certificateDer, const QByteArray &keyPem, QString *error);
    // Presents no certificate; made once per process.
    static std::shared_ptr<const TlsContext> anonymous();

    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    SSL_CTX *handle() const { return m_ctx; }

    // `what`, followed by OpenSSL's queued errors of this thread (which it empties).
    static QString openSslErrors(const char *what);

private:
    explicit TlsContext(SSL_CTX *ctx)
        : m_ctx(ctx)
    { }
    SSL_CTX *m_ctx;
};

} // namespace tethering
