/*
 * Implements a QIODevice that carries TLS over a raw non-blocking socket through OpenSSL, driven
 * by one read and one write QSocketNotifier. A stream either adopts an accepted descriptor
 * (setSocketDescriptor, then startServerEncryption) or dials out (connectToHostEncrypted), then
 * moves from Connecting through Handshaking to Encrypted, and on to Closing and Closed. Decrypted
 * bytes collect in m_in up to m_readCap, and the read notifier is switched off beyond that.
 * Written bytes are encrypted at once when possible, with the rest queued in m_out. Ciphertext
 * gathers in a buffer BIO and reaches the socket in batches. Failures end in fail(), which is
 * reached directly or queued through failLater(), and emits errorOccurred and, for a connection
 * that existed, disconnected.
 */
#include "lan/tethering/TlsStream.h"

#include "lan/tethering/TlsContext.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QSocketNotifier>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tethering {

namespace {
// pull() grows m_in by this much before each SSL_read_ex and then shrinks it back to what was
// actually decrypted.
constexpr qsizetype kDecryptRoom = 64 * 1024; // room offered to OpenSSL per read call
// Records are gathered and sent this much at a time: one send() where there would be four of 16 KiB.
constexpr int kSendBatch = 64 * 1024;

// Maps an errno kept by the socket BIO to a Qt socket error. 0 counts as a remote close because
// the read BIO stores 0 when recv() reports end of stream.
QAbstractSocket::SocketError socketErrorOf(int error)
{
    switch (error) {
    case 0:
    case ECONNRESET:
    case EPIPE:
        return QAbstractSocket::RemoteHostClosedError;
    case ECONNREFUSED:
        return QAbstractSocket::ConnectionRefusedError;
    case ETIMEDOUT:
        return QAbstractSocket::SocketTimeoutError;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return QAbstractSocket::NetworkError;
    default:
        return QAbstractSocket::UnknownSocketError;
    }
}

// Gives the same close text for errno 0 that RemoteHostClosedError carries elsewhere in this file.
QString textOf(int error)
{
    return error == 0 ? QStringLiteral("The remote host closed the connection")
                      : QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

// The socket as OpenSSL sees it: send() without SIGPIPE, and the errno of a failure kept for the stream.
struct TlsStreamBio
{
    static TlsStream *stream(BIO *b) { return static_cast<TlsStream *>(BIO_get_data(b)); }

    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE. A
    // would-block sets the retry flag, so OpenSSL reports WANT_WRITE. Any other errno is kept in
    // m_lastErrno, where SSL_ERROR_SYSCALL handling later turns it into a socket error.
    static int write(BIO *b, const char *data, int size)
    {
        TlsStream *s = stream(b);
        BIO_clear_retry_flags(b);
        const ssize_t n = ::send(s->m_fd, data, size_t(size), MSG_NOSIGNAL);
        if (n >= 0)
            return int(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            BIO_set_retry_write(b);
        else
            s->m_lastErrno = errno;
        return -1;
    }

    static int read(BIO *b, char *data, int size)
    {
        TlsStream *s = stream(b);
        BIO_clear_retry_flags(b);
        const ssize_t n = ::recv(s->m_fd, data, size_t(size), 0);
        if (n > 0)
            return int(n);
        // End of stream: m_lastErrno 0 together with m_peerClosed is what pull() and handshake()
        // read as the peer closing, rather than as a failure.
        if (n == 0) {
            s->m_lastErrno = 0;
            s->m_peerClosed = true;
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            BIO_set_retry_read(b);
        else
            s->m_lastErrno = errno;
        return -1;
    }

    // The buffer BIO above passes BIO_CTRL_FLUSH down after writing out its bytes, so answering 1
    // lets BIO_flush succeed. Every other control reports 0.
    static long control(BIO *, int command, long, void *) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

    static BIO_METHOD *method()
    {
        // Built once per process and shared by every stream. Each BIO reaches its own stream
        // through the data pointer set in attachSocket().
        static BIO_METHOD *m = [] {
            BIO_METHOD *made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tethering socket");
            BIO_meth_set_write(made, &TlsStreamBio::write);
            BIO_meth_set_read(made, &TlsStreamBio::read);
            BIO_meth_set_ctrl(made, &TlsStreamBio::control);
            return made;
        }();
        return m;
    }
};

TlsStream::TlsStream(QObject *parent)
    : QIODevice(parent)
{ }

TlsStream::~TlsStream()
{
    closeSocket();
}

// Dropping the context makes the next startTls() build one from this certificate and key.
void TlsStream::setIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    m_context.reset();
    m_certificate = certificate;
    m_key = key;
}

// Takes ownership of fd: it is closed on every failure, including when this stream already holds a
// socket. getpeername() only succeeds on a connected socket, and O_NONBLOCK keeps the BIO calls
// from ever blocking. The phase stays Unconnected, which state() reports as connected until
// startServerEncryption() runs.
bool TlsStream::setSocketDescriptor(qintptr fd)
{
    if (fd < 0)
        return false;
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    const int flags = ::fcntl(int(fd), F_GETFL);
    if (m_fd >= 0 || ::getpeername(int(fd), reinterpret_cast<sockaddr *>(&address), &length) != 0 || flags < 0
        || ::fcntl(int(fd), F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(int(fd));
        return false;
    }
    m_fd = int(fd);
    m_peerAddress = QHostAddress(reinterpret_cast<sockaddr *>(&address));
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Unbuffered: QIODevice keeps no copy of its own, and reads go straight to readData(), which
    // serves m_in.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

void TlsStream::connectToHostEncrypted(const QHostAddress &host, quint16 port)
{
    if (m_fd >= 0 || m_phase != Phase::Unconnected)
        return;
    m_peerAddress = host;
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    sockaddr_storage address {};
    socklen_t length = 0;
    bool v4 = false;
    // Qt also converts an IPv4-mapped IPv6 address here, so such a host is dialed over AF_INET.
    const quint32 ip4 = host.toIPv4Address(&v4);
    if (v4) {
        auto *a = reinterpret_cast<sockaddr_in *>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(ip4);
        length = sizeof(sockaddr_in);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip6 = host.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip6, sizeof ip6);
        // A numeric scope is taken as an interface index. Otherwise it is looked up as a name, so
        // "fe80::1%eth0" uses the index of eth0, and an unknown name gives 0.
        const QString scope = host.scopeId();
        bool numeric = false;
        const uint index = scope.toUInt(&numeric);
        a->sin6_scope_id = numeric ? index : uint(QNetworkInterface::interfaceIndexFromName(scope));
        length = sizeof(sockaddr_in6);
    } else {
        // Queued, so errorOccurred reaches the caller after this call returns. With no descriptor
        // and phase Unconnected, fail() then emits no disconnected.
        return failLater(
            QAbstractSocket::HostNotFoundError, QStringLiteral("not an address: %1").arg(host.toString()));
    }
    m_fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return failLater(QAbstractSocket::SocketResourceError, textOf(errno));
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_phase = Phase::Connecting;
    // A non-blocking connect normally returns EINPROGRESS. Its outcome is read from SO_ERROR in
    // onWritable() once the socket turns writable.
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        return failLater(socketErrorOf(error), textOf(error));
    }
    // Whether it connected at once or not, the rest happens when the socket turns writable.
    updateNotifiers();
}

// Only valid once, on a descriptor adopted by setSocketDescriptor(). Any other call is ignored.
void TlsStream::startServerEncryption()
{
    if (m_fd < 0 || m_phase != Phase::Unconnected)
        return;
    QString why;
    if (!startTls(true, &why))
        return failLater(QAbstractSocket::SslInternalError, why);
    updateNotifiers();
}

// Builds the TLS context lazily, once per identity, and keeps it in m_context for this stream.
// Without a certificate, the process-wide anonymous context is used.
bool TlsStream::startTls(bool server, QString *why)
{
    m_server = server;
    m_phase = Phase::Handshaking;
    if (!m_context && !m_certificate.isNull()) {
        QByteArray pem = m_key.toPem();
        m_context = TlsContext::create(m_certificate.toDer(), pem, why);
        // Overwrites this copy of the private key text once OpenSSL has parsed it.
        pem.fill('\0');
    } else if (!m_context) {
        m_context = TlsContext::anonymous();
    }
    if (!m_context) {
        // anonymous() discards its error text, so a null context can come back with why still
        // empty.
        if (why->isEmpty())
            *why = QStringLiteral("cannot set up TLS");
        return false;
    }
    // Clears the thread's queue, so openSslErrors() reports only what SSL_new or attachSocket
    // left.
    ERR_clear_error();
    m_ssl = SSL_new(m_context->handle());
    if (!m_ssl || !attachSocket()) {
        *why = TlsContext::openSslErrors("cannot set up TLS");
        return false;
    }
    if (server)
        SSL_set_accept_state(m_ssl);
    else
        SSL_set_connect_state(m_ssl);
    return true;
}

// OpenSSL reads the socket directly and writes it through a buffer BIO that sends whole batches: the
// handshake flushes it itself, content is flushed once the writer has nothing more to add (sendBatch()).
bool TlsStream::attachSocket()
{
    BIO *socket = BIO_new(TlsStreamBio::method());
    BIO *batch = socket ? BIO_new(BIO_f_buffer()) : nullptr;
    // BIO_free accepts null, so both can be freed whichever of them failed.
    if (!batch || BIO_set_write_buffer_size(batch, kSendBatch) <= 0) {
        BIO_free(batch);
        BIO_free(socket);
        return false;
    }
    BIO_set_data(socket, this);
    BIO_set_init(socket, 1);
    BIO_push(batch, socket);
    BIO_up_ref(socket); // held by both ends of the SSL: read directly, written through the batch
    // From here m_ssl owns both BIOs, and SSL_free in closeSocket() releases them, along with the
    // batch chain.
    SSL_set_bio(m_ssl, socket, batch);
    m_batch = batch;
    return true;
}

// True when nothing waits in the batch or all of it was sent. False when the socket would block,
// or when the send failed, in which case the failure is queued. The errno of that failure was kept
// by the socket BIO.
bool TlsStream::sendBatch()
{
    if (!m_batch || BIO_wpending(m_batch) <= 0)
        return true;
    ERR_clear_error();
    if (BIO_flush(m_batch) > 0)
        return true;
    if (!BIO_should_retry(m_batch))
        failLater(socketErrorOf(m_lastErrno), textOf(m_lastErrno));
    return false;
}

qint64 TlsStream::bytesAvailable() const
{
    return m_in.size() - m_inPos;
}

// Counts plaintext still queued in m_out together with ciphertext waiting in the batch. For
// example, 10 KiB queued plus 3 KiB sealed gives 13 KiB.
qint64 TlsStream::bytesToWrite() const
{
    return m_out.size() - m_outPos + (m_batch ? qint64(BIO_wpending(m_batch)) : 0);
}

// Clamped to what is buffered: skip(100) with 40 bytes available advances by 40.
void TlsStream::skip(qint64 size)
{
    m_inPos += qsizetype(qBound<qint64>(0, size, bytesAvailable()));
    consumed();
}

QAbstractSocket::SocketState TlsStream::state() const
{
    switch (m_phase) {
    case Phase::Unconnected:
        return m_fd >= 0 ? QAbstractSocket::ConnectedState : QAbstractSocket::UnconnectedState;
    case Phase::Connecting:
        return QAbstractSocket::ConnectingState;
    case Phase::Handshaking:
    case Phase::Encrypted:
        return QAbstractSocket::ConnectedState;
    case Phase::Closing:
        return QAbstractSocket::ClosingState;
    case Phase::Closed:
        break;
    }
    return QAbstractSocket::UnconnectedState;
}

// The get1 call returns a counted reference, hence X509_free. The certificate is passed to Qt as
// DER.
QSslCertificate TlsStream::peerCertificate() const
{
    if (!m_ssl)
        return QSslCertificate();
    X509 *cert = SSL_get1_peer_certificate(m_ssl);
    if (!cert)
        return QSslCertificate();
    unsigned char *der = nullptr;
    const int size = i2d_X509(cert, &der);
    X509_free(cert);
    if (size <= 0)
        return QSslCertificate();
    const QByteArray bytes(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return QSslCertificate(bytes, QSsl::Der);
}

// The get0 call borrows the certificate, so nothing is freed. The first i2d call only measures the
// size, and the second writes into the array. A size mismatch yields an empty array.
QByteArray TlsStream::peerCertificateDer() const
{
    X509 *cert = m_ssl ? SSL_get0_peer_certificate(m_ssl) : nullptr;
    const int size = cert ? i2d_X509(cert, nullptr) : 0;
    if (size <= 0)
        return {};
    QByteArray der(size, Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(der.data());
    return i2d_X509(cert, &p) == size ? der : QByteArray();
}

// Counts every certificate the peer sent: a client seeing a chain of two reports 2, and a server
// seeing a client leaf plus one more certificate also reports 2.
int TlsStream::peerCertificateCount() const
{
    if (!m_ssl)
        return 0;
    STACK_OF(X509) *chain = SSL_get_peer_cert_chain(m_ssl);
    const int n = chain ? sk_X509_num(chain) : 0;
    // A server's list leaves out the client's own certificate.
    X509 *cert = m_server ? SSL_get0_peer_certificate(m_ssl) : nullptr;
    return n + (cert ? 1 : 0);
}

// Derives both notifier states from the phase and the buffers, so it has to run after every change
// to them. The notifiers are created on first use, once a descriptor exists.
void TlsStream::updateNotifiers()
{
    if (m_fd < 0)
        return;
    if (!m_readNotifier) {
        m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &TlsStream::onReadable);
        m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, &TlsStream::onWritable);
    }
    // While draining, reading is only done to see the peer's end of stream.
    if (m_draining) {
        m_readNotifier->setEnabled(true);
        m_writeNotifier->setEnabled(false);
        return;
    }
    const bool tls
        = m_phase == Phase::Handshaking || m_phase == Phase::Encrypted || m_phase == Phase::Closing;
    // Reading stops once m_in holds m_readCap undelivered bytes, so the kernel buffer fills and
    // the peer is slowed. During the handshake the socket is always read, and after end of stream
    // it is never read again.
    const bool read = tls && !m_peerClosed && (m_phase == Phase::Handshaking || bytesAvailable() < m_readCap);
    bool write = false;
    if (m_phase == Phase::Connecting)
        write = true;
    else if (m_phase == Phase::Handshaking)
        write = m_wantWrite; // what is written meanwhile waits for the handshake
    else if (tls)
        write = m_wantWrite || bytesToWrite() > 0;
    // Only toggled on a change, to avoid touching the event dispatcher on every call.
    if (m_readNotifier->isEnabled() != read)
        m_readNotifier->setEnabled(read);
    if (m_writeNotifier->isEnabled() != write)
        m_writeNotifier->setEnabled(write);
}

void TlsStream::onReadable()
{
    if (m_draining)
        drain();
    else if (m_phase == Phase::Handshaking)
        handshake();
    else if (m_phase == Phase::Encrypted || m_phase == Phase::Closing)
        pull();
}

// Handles the end of a connect, the handshake, and queued plaintext and batches while encrypted or
// closing.
void TlsStream::onWritable()
{
    if (m_phase == Phase::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        // A reset or broken pipe during connect is reported as refused, since no connection ever
        // existed.
        if (error != 0)
            return fail(socketErrorOf(error) == QAbstractSocket::RemoteHostClosedError
                    ? QAbstractSocket::ConnectionRefusedError
                    : socketErrorOf(error),
                textOf(error));
        QString why;
        if (!startTls(false, &why))
            return fail(QAbstractSocket::SslInternalError, why);
        // As client, the handshake starts at once, so the first handshake message goes out without
        // waiting for the peer.
        return handshake();
    }
    if (m_phase == Phase::Handshaking)
        return handshake();
    if (m_phase != Phase::Encrypted && m_phase != Phase::Closing)
        return;
    // OpenSSL may have stopped a read to write: read again once written, whatever else is still queued (the
    // records it holds already never wake the read notifier).
    const bool readWaited = m_wantWrite;
    m_wantWrite = false;
    const qint64 written = push();
    // Closing completes only once both m_out and the batch are empty.
    if (m_phase == Phase::Closing) {
        sendBatch();
        if (bytesToWrite() == 0)
            return finishClosing();
    }
    updateNotifiers();
    // A slot connected to bytesWritten may destroy the stream.
    const QPointer<TlsStream> alive(this);
    if (written > 0)
        Q_EMIT bytesWritten(written);
    if (!alive)
        return;
    // The writer added what it had; a part batch goes out now rather than wait for more.
    if (m_phase == Phase::Encrypted && m_out.size() == m_outPos) {
        sendBatch();
        updateNotifiers();
    }
    if (m_phase == Phase::Encrypted && m_ssl && bytesAvailable() < m_readCap
        && (readWaited || SSL_has_pending(m_ssl)))
        pull();
}

// On success encrypted is emitted first. A slot may close or destroy the stream, which the alive
// and phase checks catch. Plaintext written during the handshake was queued in m_out, and flush()
// now sends it.
void TlsStream::handshake()
{
    ERR_clear_error();
    m_wantWrite = false;
    const int r = SSL_do_handshake(m_ssl);
    if (r == 1) {
        m_phase = Phase::Encrypted;
        updateNotifiers();
        const QPointer<TlsStream> alive(this);
        Q_EMIT encrypted();
        if (!alive || m_phase != Phase::Encrypted)
            return;
        flush();
        // Content may have come with the last handshake bytes.
        pull();
        return;
    }
    switch (SSL_get_error(m_ssl, r)) {
    // Nothing to do until the read notifier fires again.
    case SSL_ERROR_WANT_READ:
        break;
    case SSL_ERROR_WANT_WRITE:
        m_wantWrite = true;
        break;
    // A system-call failure with no OpenSSL error is a socket problem, and m_lastErrno holds its
    // errno. An errno of 0 means the peer closed during the handshake.
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0)
            return fail(socketErrorOf(m_lastErrno), textOf(m_lastErrno));
        [[fallthrough]];
    default:
        if (m_peerClosed && ERR_peek_error() == 0)
            return fail(QAbstractSocket::RemoteHostClosedError, textOf(0));
        return fail(
            QAbstractSocket::SslHandshakeFailedError, TlsContext::openSslErrors("TLS handshake failed"));
    }
    updateNotifiers();
}

// Decrypts into m_in until m_readCap is reached or OpenSSL needs more input. Before each read the
// buffer is compacted: a fully read buffer is reset, and one read past half has its consumed front
// removed (100 KiB with 60 KiB read leaves 40 KiB at offset 0). The cap is checked before each
// read, so m_in can exceed it by up to kDecryptRoom.
void TlsStream::pull()
{
    m_pullQueued = false;
    if (!m_ssl || (m_phase != Phase::Encrypted && m_phase != Phase::Closing))
        return;
    qint64 got = 0;
    bool failed = false;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QString why;
    while (bytesAvailable() < m_readCap) {
        if (m_inPos > 0 && m_inPos == m_in.size()) {
            m_in.resize(0);
            m_inPos = 0;
        } else if (m_inPos > 0 && m_inPos >= m_in.size() / 2) {
            m_in.remove(0, m_inPos);
            m_inPos = 0;
        }
        const qsizetype size = m_in.size();
        m_in.resize(size + kDecryptRoom);
        size_t n = 0;
        ERR_clear_error();
        const int r = SSL_read_ex(m_ssl, m_in.data() + size, size_t(kDecryptRoom), &n);
        m_in.resize(size + (r == 1 ? qsizetype(n) : 0));
        if (r == 1) {
            got += qint64(n);
            continue;
        }
        const int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_READ)
            break;
        // OpenSSL needs to write before it can read further. Write interest is raised, and
        // onWritable() reads again once it has written.
        if (e == SSL_ERROR_WANT_WRITE) {
            m_wantWrite = true;
            break;
        }
        // A close_notify, or a bare end of stream with no OpenSSL error, counts as the peer
        // closing rather than as a failure.
        if (e == SSL_ERROR_ZERO_RETURN
            || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && m_lastErrno == 0)) {
            m_peerClosed = true;
            break;
        }
        failed = true;
        if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
            error = socketErrorOf(m_lastErrno);
            why = textOf(m_lastErrno);
        } else {
            error = QAbstractSocket::SslInternalError;
            why = TlsContext::openSslErrors("Error while reading");
        }
        break;
    }
    updateNotifiers();
    const QPointer<TlsStream> alive(this);
    // readyRead goes out before any error or disconnected, so the reader gets the last bytes
    // first. Its slot may close or destroy the stream.
    if (got > 0)
        Q_EMIT readyRead();
    if (!alive || m_phase == Phase::Closed)
        return;
    if (failed)
        fail(error, why);
    else if (m_peerClosed)
        fail(QAbstractSocket::RemoteHostClosedError, textOf(0));
}

// Returns 0 while data may still arrive. It returns -1 only when the stream is closed and
// everything has been read, which marks the end for QIODevice.
qint64 TlsStream::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, bytesAvailable());
    if (n <= 0)
        return m_phase == Phase::Closed && bytesAvailable() == 0 ? -1 : 0;
    std::memcpy(data, m_in.constData() + m_inPos, size_t(n));
    m_inPos += n;
    consumed();
    return n;
}

// Called after every read from m_in. It resets an emptied buffer, and re-enables reading once
// below the cap. It also queues a pull() when OpenSSL already holds decrypted records.
// m_pullQueued keeps to one queued call, and a pull() run meanwhile clears it, so the queued
// lambda does nothing. The call is tied to this object, so it is dropped if the stream is
// destroyed first.
void TlsStream::consumed()
{
    if (m_inPos == m_in.size()) {
        m_in.resize(0);
        m_inPos = 0;
    }
    if (m_ssl && (m_phase == Phase::Encrypted || m_phase == Phase::Closing) && bytesAvailable() < m_readCap) {
        updateNotifiers();
        // Records OpenSSL took from the socket already never wake the notifier again.
        if (SSL_has_pending(m_ssl) && !m_pullQueued) {
            m_pullQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_pullQueued)
                        pull();
                },
                Qt::QueuedConnection);
        }
    }
}

// Always reports the whole size as taken, so callers watch bytesToWrite() to hold back. While
// encrypted, with nothing queued and no pending write, bytes go straight into OpenSSL. Whatever it
// does not take, or anything written during the handshake, is appended to m_out, after compacting
// when its consumed part is at least half of it.
qint64 TlsStream::writeData(const char *data, qint64 size)
{
    if (m_phase == Phase::Closed || m_phase == Phase::Closing || m_fd < 0 || m_failing)
        return -1;
    qint64 done = 0;
    if (m_phase == Phase::Encrypted && m_out.size() == m_outPos && !m_wantWrite) {
        // Straight to the socket while it takes bytes; only the rest is kept.
        bool failed = false;
        done = encrypt(data, size, &failed);
        if (failed)
            return -1;
    }
    if (done < size) {
        if (m_outPos > 0 && m_outPos >= m_out.size() / 2) {
            m_out.remove(0, m_outPos);
            m_outPos = 0;
        }
        m_out.append(data + done, size - done);
    }
    updateNotifiers(); // what waits here or in the batch goes out when the socket is writable
    return size;
}

// Hands plaintext to OpenSSL, which seals it into the batch and sends it when the batch fills. It
// returns how much was taken, which stops early when the socket would block. A failure is queued
// rather than raised, because the caller may be inside writeData() called from a slot.
qint64 TlsStream::encrypt(const char *data, qint64 size, bool *failed)
{
    qint64 done = 0;
    while (done < size) {
        size_t n = 0;
        ERR_clear_error();
        const int r = SSL_write_ex(m_ssl, data + done, size_t(size - done), &n);
        if (r == 1) {
            done += qint64(n);
            continue;
        }
        const int e = SSL_get_error(m_ssl, r);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ)
            break;
        const bool socketError = e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0;
        failLater(socketError ? socketErrorOf(m_lastErrno) : QAbstractSocket::SslInternalError,
            socketError ? textOf(m_lastErrno) : TlsContext::openSslErrors("Error while writing"));
        *failed = true;
        break;
    }
    return done;
}

// Feeds the queued plaintext to OpenSSL. After a failure the queue is dropped, since the stream is
// going to fail anyway.
qint64 TlsStream::push()
{
    if (!m_ssl || (m_phase != Phase::Encrypted && m_phase != Phase::Closing))
        return 0;
    bool failed = false;
    const qint64 total = encrypt(m_out.constData() + m_outPos, m_out.size() - m_outPos, &failed);
    m_outPos += qsizetype(total);
    if (failed) {
        m_out.clear();
        m_outPos = 0;
        return total;
    }
    if (m_outPos == m_out.size()) {
        m_out.resize(0);
        m_outPos = 0;
    }
    return total;
}

// True when some queued plaintext reached OpenSSL. That does not mean it reached the socket.
bool TlsStream::flush()
{
    const bool wrote = push() > 0;
    sendBatch();
    updateNotifiers();
    return wrote;
}

// An encrypted stream sends what is queued before closing, and if bytes remain, onWritable()
// finishes the close. Before encryption the socket is closed at once, and disconnected is queued
// so that it arrives after this call returns.
void TlsStream::disconnectFromHost()
{
    switch (m_phase) {
    case Phase::Encrypted:
        m_phase = Phase::Closing;
        push();
        sendBatch();
        if (bytesToWrite() == 0)
            finishClosing();
        else
            updateNotifiers();
        return;
    case Phase::Unconnected:
    case Phase::Connecting:
    case Phase::Handshaking:
        if (m_fd < 0)
            return;
        closeSocket();
        m_phase = Phase::Closed;
        QMetaObject::invokeMethod(this, &TlsStream::disconnected, Qt::QueuedConnection);
        return;
    case Phase::Closing:
    case Phase::Closed:
        return;
    }
}

// Sends close_notify and half-closes the write side. It then waits in drain() for the peer to
// close, unless the half-close failed or the peer has already closed.
void TlsStream::finishClosing()
{
    if (m_draining)
        return;
    if (m_ssl) {
        ERR_clear_error();
        SSL_shutdown(m_ssl); // close_notify, when the socket takes it
        if (m_batch)
            BIO_flush(m_batch);
        ERR_clear_error(); // the thread's queue is shared with Qt's own TLS sockets
    }
    if (m_fd >= 0 && ::shutdown(m_fd, SHUT_WR) == 0 && !m_peerClosed) {
        // The descriptor stays open until the peer closes too (or the owner aborts): closing it with bytes of
        // the peer's unread would make the kernel reset the connection and throw away what it has not sent.
        m_draining = true;
        updateNotifiers();
        return;
    }
    closeSocket();
    m_phase = Phase::Closed;
    QMetaObject::invokeMethod(this, &TlsStream::disconnected, Qt::QueuedConnection);
}

// Reads and throws away whatever the peer still sends, until end of stream or an error. A
// would-block means waiting for the next read notification.
void TlsStream::drain()
{
    char discard[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(m_fd, discard, sizeof discard, 0);
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        break;
    }
    closeSocket();
    m_phase = Phase::Closed;
    QMetaObject::invokeMethod(this, &TlsStream::disconnected, Qt::QueuedConnection);
}

// Closes at once and emits nothing. Queued output is discarded.
void TlsStream::abort()
{
    closeSocket();
    m_phase = Phase::Closed;
    m_out.clear();
    m_outPos = 0;
}

// Does nothing once closed. disconnected follows errorOccurred only when there was a connection,
// meaning an adopted descriptor or a started handshake, so a refused connect emits errorOccurred
// alone. A slot on errorOccurred may destroy the stream.
void TlsStream::fail(QAbstractSocket::SocketError error, const QString &why)
{
    if (m_phase == Phase::Closed)
        return;
    const bool wasConnected = m_phase == Phase::Handshaking || m_phase == Phase::Encrypted
        || m_phase == Phase::Closing || (m_phase == Phase::Unconnected && m_fd >= 0);
    m_error = error;
    setErrorString(why);
    closeSocket();
    m_phase = Phase::Closed;
    const QPointer<TlsStream> alive(this);
    Q_EMIT errorOccurred(error);
    if (alive && wasConnected)
        Q_EMIT disconnected();
}

// Only the first failure is queued. m_failing also makes writeData() refuse writes until the
// queued fail() runs.
void TlsStream::failLater(QAbstractSocket::SocketError error, const QString &why)
{
    if (m_failing)
        return;
    m_failing = true;
    QMetaObject::invokeMethod(
        this, [this, error, why] { fail(error, why); }, Qt::QueuedConnection);
}

// Releases the notifiers, OpenSSL state and descriptor, in that order. The context stays in
// m_context.
void TlsStream::closeSocket()
{
    for (QSocketNotifier *n : { m_readNotifier, m_writeNotifier }) {
        if (!n)
            continue;
        // May be inside the notifier's own signal: it goes once the loop is back.
        n->setEnabled(false);
        n->disconnect(this);
        n->deleteLater();
    }
    m_readNotifier = m_writeNotifier = nullptr;
    m_draining = false;
    if (m_ssl) {
        SSL_free(m_ssl); // and the BIOs with it
        m_ssl = nullptr;
        m_batch = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace tethering
