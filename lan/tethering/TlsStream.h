#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QIODevice>
#include <QSslCertificate>
#include <QSslKey>

#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;
class QSocketNotifier;

namespace tethering {

class TlsContext;

// One TLS 1.3 connection on a non-blocking TCP socket, driven by the event loop: the part of QSslSocket that
// a link uses, built on OpenSSL directly.
//
// Why not QSslSocket: it feeds OpenSSL through memory buffers, so every byte is copied three more times each
// way (socket buffer, memory BIO, decrypted buffer) and the receiver is woken for every 4 KiB it decrypts.
// Here OpenSSL reads and writes the socket itself; content is copied once between the kernel and this
// object's buffer on each side.
//
// Certificates are self-signed: the peer's certificate is asked for and handed to the caller, never judged
// here. Signals come only from the event loop (never from inside write(), flush() or read()), so a caller may
// close or drop the stream in any handler; the object itself is freed only by its owner.
class TlsStream : public QIODevice
{
    Q_OBJECT
public:
    explicit TlsStream(QObject *parent = nullptr);
    ~TlsStream() override;

    // The identity's shared settings (see TlsContext); without one the stream presents no certificate.
    void setContext(std::shared_ptr<const TlsContext> context) { m_context = std::move(context); }
    // For a caller without an Identity: a context of this stream's own, built when TLS starts.
    void setIdentity(const QSslCertificate &certificate, const QSslKey &key);
    // An accepted connection: the stream owns the descriptor from here on (closed at once when unusable).
    bool setSocketDescriptor(qintptr fd);
    void startServerEncryption();
    void connectToHostEncrypted(const QHostAddress &host, quint16 port);

    // Most decrypted bytes held for the reader; the socket is not read while they are there.
    void setReadBufferSize(qint64 size) { m_readCap = qMax<qint64>(size, 1); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // Decrypted bytes in place, for a reader that parses them where they lie and then drops them with
    // skip(); valid until the next skip() or read(), or a return to the event loop.
    QByteArrayView peek() const { return QByteArrayView(m_in).sliced(m_inPos); }
    void skip(qint64 size);
    // Content not yet written to the socket: waiting for OpenSSL, or encrypted and waiting to be sent.
    qint64 bytesToWrite() const override;
    // Writes what the socket takes now, without waiting.
    bool flush();

    bool isEncrypted() const { return m_phase == Phase::Encrypted; }
    QAbstractSocket::SocketState state() const;
    QAbstractSocket::SocketError error() const { return m_error; }
    QHostAddress peerAddress() const { return m_peerAddress; }
    QSslCertificate peerCertificate() const;
    // The peer's certificate as it came (DER), without parsing it again; empty when it sent none.
    QByteArray peerCertificateDer() const;
    // Certificates the peer presented, its own included.
    int peerCertificateCount() const;

    // Sends what is queued, closes our side, and closes the socket once the peer has closed too;
    // disconnected() follows.
    void disconnectFromHost();
    // Closes at once, nothing more is sent and no signal follows.
    void abort();

Q_SIGNALS:
    void encrypted();
    void disconnected();
    void errorOccurred(QAbstractSocket::SocketError error);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    enum class Phase { Unconnected, Connecting, Handshaking, Encrypted, Closing, Closed };

    bool startTls(bool server, QString *why);
    void onReadable();
    void onWritable();
    void handshake();
    void pull();
    // Hands bytes to OpenSSL until the socket takes no more; a failure is reported from the event loop.
    qint64 encrypt(const char *data, qint64 size, bool *failed);
    qint64 push();
    // Sends the records gathered for the socket; false when some had to stay.
    bool sendBatch();
    bool attachSocket();
    void consumed();
    void finishClosing();
    void drain();
    void fail(QAbstractSocket::SocketError error, const QString &why);
    void failLater(QAbstractSocket::SocketError error, const QString &why);
    void closeSocket();
    void updateNotifiers();

    friend struct TlsStreamBio;
    int m_fd = -1;
    int m_lastErrno = 0;
    bool m_peerClosed = false;
    Phase m_phase = Phase::Unconnected;
    bool m_server = false;
    bool m_wantWrite = false; // OpenSSL waits for the socket to take bytes
    bool m_pullQueued = false;
    bool m_draining = false; // our side is closed; the descriptor waits for the peer's close
    bool m_failing = false; // a failure is on its way from the event loop: nothing more is written
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
    std::shared_ptr<const TlsContext> m_context;
    SSL *m_ssl = nullptr;
    BIO *m_batch = nullptr; // gathers records for the socket: sent 64 KiB at a time, not one per record
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHostAddress m_peerAddress;
    qint64 m_readCap = 64 * 1024;
    QByteArray m_in; // decrypted, from m_inPos
    qsizetype m_inPos = 0;
    QByteArray m_out; // not yet taken by OpenSSL, from m_outPos
    qsizetype m_outPos = 0;
};

} // namespace tethering
