/*
 * A TLS 1.3 file transfer built directly on OpenSSL and POSIX sockets, measuring a baseline for
 * the transfer benchmark. floorReceiver binds a kernel-chosen port, announces it in a READY line,
 * accepts one connection and writes exactly size bytes to a file, then deletes the file and
 * reports END with its clock and byte count. floorSender dials that port, reports HANDSHAKE and
 * START, streams its file in 64 KiB pieces and reports DONE only after the receiver has closed.
 * Both sides share context() and session(), so records and buffers are sized alike.
 */
#include "OpenSslFloor.h"

#include "bench/support/ChildProcess.h"

#include <QHostAddress>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPiece = 64 * 1024;

// Returning 1 makes OpenSSL accept any presented certificate, so each side asks for one but no
// chain decides the handshake.
int verifyAny(int, X509_STORE_CTX *)
{
    return 1;
}

// The caller owns the returned context and frees it with SSL_CTX_free after every session on it is
// gone.
SSL_CTX *context(const QSslCertificate &certificate, const QSslKey &key)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_ciphersuites(ctx, kFloorCipher);
    // With zero tickets, the server sends no NewSessionTicket messages after the handshake, so
    // only application data follows it.
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &verifyAny);
    // A peer that closes TCP without close_notify then reads as a plain end, which the sender's
    // final wait loop relies on.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The socket is read 64 KiB at a time, not a record header and then its body.
    SSL_CTX_set_read_ahead(ctx, 1);
    SSL_CTX_set_default_read_buffer_len(ctx, kPiece);
    const QByteArray der = certificate.toDer();
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *cert = d2i_X509(nullptr, &p, long(der.size()));
    // The context takes its own reference to the certificate and to the key, so the local copies
    // are freed straight away.
    SSL_CTX_use_certificate(ctx, cert);
    X509_free(cert);
    const QByteArray pem = key.toPem();
    BIO *memory = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *pkey = PEM_read_bio_PrivateKey(memory, nullptr, nullptr, nullptr);
    BIO_free(memory);
    SSL_CTX_use_PrivateKey(ctx, pkey);
    EVP_PKEY_free(pkey);
    return ctx;
}

// Reads go straight to the socket; writes gather in a 64 KiB buffer BIO in front of it.
SSL *session(SSL_CTX *ctx, int fd)
{
    SSL *ssl = SSL_new(ctx);
    BIO *socket = BIO_new_socket(fd, BIO_NOCLOSE);
    BIO *batch = BIO_new(BIO_f_buffer());
    BIO_set_write_buffer_size(batch, kPiece);
    BIO_push(batch, socket);
    // The socket BIO is owned twice: as the read BIO given to SSL_set_bio and as the bottom of the
    // write chain. This extra reference lets SSL_free release both without freeing it early.
    BIO_up_ref(socket);
    SSL_set_bio(ssl, socket, batch);
    return ssl;
}

void noDelay(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

int floorReceiver(const QSslCertificate &certificate, const QSslKey &key, const QString &outFile, qint64 size,
    const FloorHooks &hooks)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 on the zeroed address lets the kernel pick a free port, and getsockname reads it back
    // for READY.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    const int out = ::open(outFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return 1;
    SSL_CTX *ctx = context(certificate, key);
    hooks.idle();
    hooks.say(QStringLiteral("READY %1").arg(ntohs(address.sin_port)));
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return 1;
    noDelay(fd);
    SSL *ssl = session(ctx, fd);
    if (SSL_accept(ssl) != 1)
        return 1;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    qint64 received = 0;
    while (received < size) {
        // One record comes out per call: the file is written once 64 KiB (or the rest) are in.
        size_t filled = 0;
        // The read is capped at what is still missing. For size 100 KiB, the first pass wants 64
        // KiB and the second 36 KiB, so nothing past size is read.
        const size_t want = size_t(qMin<qint64>(buffer.size(), size - received));
        size_t n = 0;
        while (filled < want && SSL_read_ex(ssl, buffer.data() + filled, want - filled, &n) == 1)
            filled += n;
        // Nothing read means the connection ended or failed; the loop stops and received < size
        // makes the function return 1.
        if (filled == 0 || ::write(out, buffer.constData(), filled) != ssize_t(filled))
            break;
        received += qint64(filled);
    }
    ::close(out);
    // Taken after the file is closed, so the END time includes writing everything to disk.
    const qint64 t1 = monotonicNs();
    ::unlink(outFile.toLocal8Bit().constData());
    hooks.say(QStringLiteral("END %1 %2").arg(t1).arg(received));
    hooks.usage();
    SSL_shutdown(ssl);
    // SSL_shutdown only places close_notify in the write buffer; the flush sends it before the
    // socket is closed.
    BIO_flush(SSL_get_wbio(ssl));
    SSL_free(ssl);
    ::close(fd);
    SSL_CTX_free(ctx);
    return received == size ? 0 : 1;
}

int floorSender(const QSslCertificate &certificate, const QSslKey &key, const QString &inFile,
    const QString &host, quint16 port, const FloorHooks &hooks)
{
    const int in = ::open(inFile.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 1;
    SSL_CTX *ctx = context(certificate, key);
    // Taken before connect, so HANDSHAKE covers both the TCP connect and the TLS handshake.
    const qint64 dialled = monotonicNs();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(QHostAddress(host).toIPv4Address());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 1;
    noDelay(fd);
    SSL *ssl = session(ctx, fd);
    if (SSL_connect(ssl) != 1)
        return 1;
    hooks.say(QStringLiteral("HANDSHAKE %1").arg(monotonicNs() - dialled));
    hooks.idle();
    hooks.say(QStringLiteral("START %1").arg(monotonicNs()));
    QByteArray buffer(kPiece, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        size_t written = 0;
        if (SSL_write_ex(ssl, buffer.constData(), size_t(n), &written) != 1) {
            ok = false;
            break;
        }
    }
    // The last piece may still sit in the 64 KiB buffer BIO; without this flush, it would never
    // reach the receiver.
    ok = ok && BIO_flush(SSL_get_wbio(ssl)) == 1;
    // The receiver closes once it has everything.
    char byte = 0;
    size_t n = 0;
    // Reading until failure or EOF waits for the receiver to close, so DONE means every byte has
    // arrived.
    while (ok && SSL_read_ex(ssl, &byte, 1, &n) == 1) { }
    hooks.say(ok ? QStringLiteral("DONE") : QStringLiteral("FAIL sending"));
    hooks.usage();
    SSL_free(ssl);
    ::close(fd);
    ::close(in);
    SSL_CTX_free(ctx);
    return ok ? 0 : 1;
}
