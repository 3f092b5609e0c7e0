/*
 * Runs one TLS connection to another manager, from handshake to close. Each side sends a Hello
 * carrying a fresh nonce. A CPace password exchange, bound to both nonces and both certificate
 * fingerprints, runs next, then key confirmations, after which the link is paired. Incoming frames
 * are parsed straight out of the socket's decrypted buffer by readFrames and go to handleControl
 * or handleData. A received stream is staged in a temporary file and handed to the host with a
 * StreamReceipt, whose answer goes back as a StreamResult. Outgoing items wait in m_queue, pump
 * writes them while the socket's backlog stays under highWater, and they then sit in m_awaiting
 * until their result arrives; close is the common teardown path.
 */
#include "lan/tethering/Link.h"

#include "lan/tethering/Identity.h"
#include "lan/tethering/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryFile>

namespace tethering {

using wire::FrameType;

namespace {
// Turns an IPv4-mapped IPv6 address (::ffff:a.b.c.d) into the plain IPv4 address, so one computer
// is logged and shown one way; any other address is returned as it is.
QHostAddress plain(const QHostAddress &a)
{
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : a;
}

// Applies to the peer's DER certificate, checked in onEncrypted together with a chain of at most
// two certificates.
constexpr qint64 kMaxCertificateSize = 4096;
// How long a closed link's socket may go on writing (a goodbye, an auth failure) before it is
// aborted.
constexpr int kCloseGraceMs = 2000;
// Send and receive progress signals come at most once per this many milliseconds.
constexpr int kProgressEveryMs = 100;
// Upper bound for m_minPiece: a readBuffer of 1 MiB gives 512 KiB, which is cut to 64 KiB; a
// readBuffer of 48 KiB gives 24 KiB.
constexpr qint64 kMinWrite = 64 * 1024; // content written to the file at a time, at least
// Streams delivered and not yet answered by the application; more are refused until it catches up.
constexpr int kMaxUnanswered = 16;
// Sent when a receipt is destroyed unanswered, or refused with an empty reason.
const QString kNotTaken = QStringLiteral("The peer did not take the content.");
// Used when the socket ends while the reader holds part of a frame.
const QString kTruncated = QStringLiteral("connection closed inside a frame (truncated)");
// Used both when a stream ends short and when it runs past its announced size.
const QString kWrongSizeText = QStringLiteral("the sender sent another size than it announced.");

// Why a stream being taken when the link ended was not received, as the user reads it.
QString abandonedText(Link::End end)
{
    // Failed, Refused and Lost all fall through to the generic lost-connection text.
    switch (end) {
    case Link::End::Shutdown:
        return QStringLiteral("the sender's program ended.");
    case Link::End::Unpaired:
        return QStringLiteral("the sender ended the pairing.");
    case Link::End::Local:
        return QStringLiteral("the connection was closed on this computer.");
    case Link::End::Failed:
    case Link::End::Refused:
    case Link::End::Lost:
        break;
    }
    return QStringLiteral("the connection was lost.");
}
// What the responder tells an initiator whose password proof it checked and found wrong.
const QString kProofMismatch = QStringLiteral("password proof did not match");

// Answers the stream on its link once the application has decided; a receipt released unanswered refuses.
// The staging file goes with the receipt, whatever the answer, unless the application moved it away.
class StreamReceipt final : public ResourceReceipt
{
public:
    // m_link is a QPointer, so answering after the link was destroyed sends nothing.
    StreamReceipt(Link *link, quint64 stream, const QString &path)
        : m_link(link)
        , m_stream(stream)
        , m_path(path)
    { }
    // A receipt answered earlier makes this answer a no-op. The file is removed if it is still a
    // regular file at its staging path, so the application keeps content only by moving it away
    // first.
    ~StreamReceipt() override
    {
        answer(false, kNotTaken);
        if (QFileInfo(m_path).isFile())
            QFile::remove(m_path);
    }
    void accept() override { answer(true, {}); }
    void refuse(const QString &reason) override { answer(false, reason.isEmpty() ? kNotTaken : reason); }

private:
    // One-shot: m_answered is set before calling the link, so any mix of accept, refuse and the
    // destructor sends one result at most. The link itself also drops answers for streams it no
    // longer counts as unanswered.
    void answer(bool ok, const QString &reason)
    {
        if (m_answered)
            return;
        m_answered = true;
        if (m_link)
            m_link->answerStream(m_stream, ok, reason);
    }

    QPointer<Link> m_link;
    quint64 m_stream;
    QString m_path;
    bool m_answered = false;
};
} // namespace

// The socket starts with a 16 KiB read buffer; becomePaired raises it to settings.readBuffer.
// m_minPiece is bounded to at least 1, so a readBuffer of 1 still gives pieces of one byte.
Link::Link(Role role, TlsStream *socket, LinkHost *host, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_role(role)
    , m_socket(socket)
    , m_host(host)
    , m_settings(settings)
    // Content reaches the file in pieces this large; the reader needs twice as much room to keep to it.
    , m_minPiece(qsizetype(qBound<qint64>(1, settings.readBuffer / 2, kMinWrite)))
    , m_backlog(settings.sendCap, settings.sendStallMs, [this] {
        // The backlog calls this when the peer has left our output unread too long; a sendStallMs
        // of 30000 reads as "30 s".
        protocolError(QStringLiteral("the peer has not taken what we send for %1 s")
                          .arg(m_settings.sendStallMs / 1000.0));
    })
{
    // As a child the socket dies with the link, unless close() has already taken it away.
    m_socket->setParent(this);
    m_socket->setContext(host->identity().tlsContext());
    // Strangers get a small buffer until they have paired.
    m_socket->setReadBufferSize(16 * 1024);

    connect(m_socket, &TlsStream::encrypted, this, &Link::onEncrypted);
    connect(m_socket, &TlsStream::readyRead, this, &Link::onReadyRead);
    connect(m_socket, &TlsStream::bytesWritten, this, &Link::onBytesWritten);
    // Frames already buffered are handled first, since a peer may send its last content and hang
    // up at once. If handling them closed the link, nothing more is reported; a partial frame left
    // in the reader counts as truncation.
    connect(m_socket, &TlsStream::disconnected, this, [this] {
        readBeforeClose();
        if (m_state == State::Closed)
            return;
        if (m_reader.inFrame())
            close(End::Lost, {}, kTruncated);
        else
            close(End::Lost, {}, QStringLiteral("connection closed by the peer"));
    });
    // A remote close in the middle of a frame is reported as truncation. Any other error ends a
    // paired link as Lost and a handshaking one as Failed.
    connect(m_socket, &TlsStream::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        readBeforeClose();
        if (m_state == State::Closed)
            return;
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError && m_reader.inFrame())
            close(End::Lost, {}, kTruncated);
        else
            close(m_state == State::Paired ? End::Lost : End::Failed, {}, m_socket->errorString());
    });

    // The deadline only acts while handshaking; becomePaired stops it and close stops it too.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Handshaking)
            close(End::Failed, {}, QStringLiteral("handshake deadline passed"));
    });
    connect(&m_keepAlive, &QTimer::timeout, this, &Link::keepAliveTick);
}

Link::~Link()
{
    // The empty reason makes this silent: a partial staging file is removed and no
    // receiveAbandoned is emitted.
    dropIncoming();
}

RemoteManager Link::peerManager() const
{
    RemoteManager m;
    m.managerIdentifier = m_peerId;
    m.managerName = m_peerHello.name;
    m.managerText = m_peerHello.text;
    m.managerAdapters = m_peerHello.adapters;
    m.adapter = kDefaultAdapter;
    m.version = m_peerHello.version;
    // For an initiator the port is the dialed one until the peer's Hello replaces m_peerHello.
    m.connectionString = m_address.toString() + QLatin1Char(':') + QString::number(m_peerHello.linkPort);
    return m;
}

bool Link::hasProfile(const QString &profileId) const
{
    for (const RemoteProfile &p : m_profiles)
        if (p.profileIdentifier == profileId)
            return true;
    return false;
}

// m_peerId is preset to the expected id so logs name the peer before its Hello; onHello closes the
// link if another id answers.
void Link::connectTo(const QString &host, quint16 port, const QString &expectedManagerId)
{
    m_expectedId = expectedManagerId;
    m_peerHello.linkPort = port;
    m_peerId = expectedManagerId;
    m_address = QHostAddress(host);
    m_deadline.start(m_settings.handshakeDeadlineMs);
    m_socket->connectToHostEncrypted(m_address, port);
}

// Responder side: the socket is already connected, and the address comes from it.
void Link::startServer()
{
    m_address = plain(m_socket->peerAddress());
    m_deadline.start(m_settings.handshakeDeadlineMs);
    m_socket->startServerEncryption();
}

void Link::writeFrame(FrameType type, const QByteArray &body)
{
    // Once close() has cleared m_socket, frames are dropped silently.
    if (!m_socket)
        return;
    m_socket->write(wire::frame(type, body));
    // keepAliveTick reads m_lastTx to decide whether a ping is due.
    m_lastTx.start();
}

qint64 Link::pending() const
{
    // Bytes accepted by the socket but not yet written; pump and the backlog both judge flow by
    // it.
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void Link::onEncrypted()
{
    // The fingerprint taken here binds the password exchange to this TLS channel in onHello.
    const QByteArray cert = m_socket->peerCertificateDer();
    if (cert.isEmpty()) {
        protocolError(QStringLiteral("peer presented no certificate"));
        return;
    }
    if (cert.size() > kMaxCertificateSize || m_socket->peerCertificateCount() > 2) {
        protocolError(QStringLiteral("peer certificate too large"));
        return;
    }
    m_peerFingerprint = Identity::fingerprintOfDer(cert);
    // The responder takes the address again here, now that the handshake has completed.
    if (m_role == Role::Responder)
        m_address = plain(m_socket->peerAddress());
    m_ownHello = m_host->localHello();
    m_ownHello.nonce.resize(wire::kNonceSize);
    // The nonce is filled as kNonceSize / 4 random 32-bit words, straight into the byte array.
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(m_ownHello.nonce.data()), wire::kNonceSize / 4);
    writeFrame(FrameType::Hello, wire::encodeHello(m_ownHello));
    m_lastRx.start();
    // Bytes that arrived before this signal was handled may not raise readyRead again, so they are
    // read now.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void Link::onReadyRead()
{
    // A handler further up may spin a nested event loop; the outer pass reads whatever arrives meanwhile.
    if (m_reading || m_state == State::Closed || !m_socket || !m_socket->isEncrypted())
        return;
    readFrames();
}

void Link::onBytesWritten()
{
    // Freed room in the socket lets pump write more of the queue.
    pump();
    // Reading waited for the backlog to go down.
    if (m_backlog.isBlocking() && !m_backlog.blocks(pending()))
        onReadyRead();
}

// Only a paired link reads here; during a handshake any leftover bytes are ignored.
void Link::readBeforeClose()
{
    // Frames that arrived ahead of the close are handled before the close is: a peer may send its last
    // content and hang up at once.
    if (m_state == State::Paired && !m_reading && m_socket && m_socket->bytesAvailable() > 0)
        readFrames();
}

// The QPointer watches for the link being deleted by a slot of a signal emitted inside a handler;
// done() then leaves the freed object untouched.
void Link::readFrames()
{
    m_lastRx.start();
    const QPointer<Link> alive(this);
    m_reading = true;
    const auto done = [&] {
        if (alive)
            m_reading = false;
    };
    // Each pass handles at most one frame or one piece of content, then rechecks the backlog and
    // the state.
    while (alive && m_state != State::Closed) {
        // A peer that does not read what we answer is not read either; the rest waits in the socket.
        if (m_backlog.blocks(pending()))
            return done();
        // Frames are cut from the stream's decrypted buffer where they lie; content is written from there.
        qsizetype used = 0;
        // parse reports in used how many bytes it consumed from the peeked buffer.
        const wire::FrameReader::Result r = m_reader.parse(m_socket->peek(), &used, m_minPiece);
        // Control frames and errors are consumed at once. Content is consumed only after
        // handleData has written it, because the view it gets points into the peeked buffer.
        if (r != wire::FrameReader::Result::Data)
            m_socket->skip(used);
        switch (r) {
        case wire::FrameReader::Result::NeedMore:
            return done();
        case wire::FrameReader::Result::Error:
            protocolError(m_reader.error());
            return done();
        case wire::FrameReader::Result::Data: {
            const bool readOn = handleData(m_reader.data());
            // handleData may have closed the link, which clears m_socket.
            if (m_socket)
                m_socket->skip(used);
            if (!readOn)
                return done();
            break;
        }
        case wire::FrameReader::Result::Control:
            if (!handleControl(m_reader.type(), m_reader.body()))
                return done();
            break;
        }
    }
    done();
}

// No goodbye is sent. A paired link ends as Lost, and anything earlier ends as Failed.
void Link::protocolError(const QString &why)
{
    if (m_state == State::Closed)
        return;
    qCWarning(lcLan).noquote() << "closing link with" << m_address.toString()
                               << (m_peerId.isEmpty() ? QString() : m_peerId) << "-" << why;
    close(m_state == State::Paired ? End::Lost : End::Failed, {}, why);
}

// The return value tells readFrames whether to keep reading; it is false whenever the link has
// closed. StreamData arrives through handleData, so meeting it here is unexpected.
bool Link::handleControl(FrameType type, const QByteArray &body)
{
    switch (type) {
    case FrameType::Hello:
        if (m_helloSeen) {
            protocolError(QStringLiteral("second hello"));
            return false;
        }
        onHello(body);
        return m_state != State::Closed;
    case FrameType::Proof:
        onProof(body);
        return m_state != State::Closed;
    case FrameType::Share:
        onShare(body);
        return m_state != State::Closed;
    case FrameType::AuthFailed:
        onAuthFailed(body);
        return false;
    case FrameType::Goodbye:
        onGoodbye(body);
        return false;
    case FrameType::Profiles:
        return onProfiles(body);
    case FrameType::StreamBegin:
        return onStreamBegin(body);
    case FrameType::StreamEnd:
        return onStreamEnd(body);
    case FrameType::StreamAbort:
        return onStreamAbort(body);
    case FrameType::StreamResult:
        return onStreamResult(body);
    case FrameType::Ping:
        return true;
    case FrameType::StreamData:
        break;
    }
    protocolError(QStringLiteral("unexpected frame"));
    return false;
}

void Link::onAuthFailed(const QByteArray &body)
{
    QString error;
    QString reason;
    // The decode error serves as the shown reason when the peer gave none.
    wire::decodeText(body, &reason, &error);
    const QString why = QStringLiteral("refused by the peer: %1").arg(reason.isEmpty() ? error : reason);
    // Lets the caller tell a wrong password apart from other refusals: only the responder's exact
    // mismatch text sets it.
    m_passwordMismatch = reason == kProofMismatch;
    qCWarning(lcLan).noquote() << "pairing with" << m_address.toString() << why;
    Q_EMIT authenticationFailed(this, why);
    close(End::Failed, {}, why);
}

void Link::onGoodbye(const QByteArray &body)
{
    QString error;
    QString reason;
    wire::decodeText(body, &reason, &error);
    End end = End::Shutdown;
    // Before pairing, a goodbye always counts as Refused; after pairing, an unpair reason counts
    // as Unpaired and any other reason as Shutdown.
    if (m_state != State::Paired || reason == wire::kGoodbyeDuplicate)
        end = End::Refused;
    else if (reason == wire::kGoodbyeUnpair)
        end = End::Unpaired;
    close(end, {}, QStringLiteral("peer said goodbye (%1)").arg(reason));
}

bool Link::onProfiles(const QByteArray &body)
{
    QString error;
    QList<RemoteProfile> list;
    // The list is decoded against m_peerId and replaces the previous list whole.
    if (!wire::decodeProfiles(body, m_peerId, &list, &error)) {
        protocolError(QStringLiteral("bad profile list: %1").arg(error));
        return false;
    }
    m_profiles = list;
    Q_EMIT profilesChanged(this);
    return m_state != State::Closed;
}

QString Link::noDiskSpaceText()
{
    return QStringLiteral("The receiving computer does not have enough free disk space.");
}

qint64 Link::incomingBytesLeft() const
{
    // Zero when no stream is open, or when the stream is being read only to be thrown away.
    return m_in && !m_in->discard ? m_in->begin.size - m_in->received : 0;
}

// Only one incoming stream at a time. A refused stream still gets an Incoming marked discard, so
// its data frames are counted and dropped rather than treated as protocol errors, and its
// StreamEnd closes it quietly.
bool Link::onStreamBegin(const QByteArray &body)
{
    QString error;
    wire::StreamBegin begin;
    if (m_in) {
        protocolError(QStringLiteral("stream begun inside another"));
        return false;
    }
    if (!wire::decodeStreamBegin(body, &begin, &error)) {
        protocolError(QStringLiteral("bad stream header: %1").arg(error));
        return false;
    }
    m_in = std::make_unique<Incoming>();
    m_in->begin = begin;
    QString refusal
        = m_unanswered.size() >= kMaxUnanswered ? QString(kPeerBusyText) : m_host->checkIncoming(this, begin);
    if (refusal.isEmpty()) {
        const QString staging = m_host->stagingFolder();
        auto file = std::make_unique<QTemporaryFile>(
            QDir(staging).filePath(QStringLiteral(".tethering-XXXXXX.part")));
        // Auto-removal is off so the file outlives the QTemporaryFile; the receipt or dropIncoming
        // removes it.
        file->setAutoRemove(false);
        // An empty staging folder is refused even though open would place the file in the working
        // folder.
        if (!staging.isEmpty() && file->open())
            m_in->file = std::move(file);
        else
            refusal = QStringLiteral("The peer cannot store received content.");
    }
    if (!refusal.isEmpty()) {
        int skipped = 0;
        if (m_peerLog.allow(&skipped))
            qCInfo(lcLan).noquote() << "refusing a stream from" << m_peerId << "-" << refusal
                                    << LogLimiter::leftOut(skipped);
        m_in->discard = true;
        // The refusal goes out at once while the sender is still writing; the sender aborts at its
        // next frame boundary.
        writeFrame(FrameType::StreamResult, wire::encodeStreamResult({ begin.stream, false, refusal }));
    }
    return true;
}

bool Link::onStreamEnd(const QByteArray &body)
{
    QString error;
    quint64 stream = 0;
    if (!wire::decodeStreamId(body, &stream, &error) || !m_in || m_in->begin.stream != stream) {
        protocolError(QStringLiteral("stream end without its stream"));
        return false;
    }
    // Data frames already stop a stream that runs long, so here the stream can only be short.
    if (m_in->received != m_in->begin.size) {
        const QString why
            = QStringLiteral("stream ended after %1 of %2 bytes").arg(m_in->received).arg(m_in->begin.size);
        dropIncoming(kWrongSizeText);
        protocolError(why);
        return false;
    }
    if (m_in->discard) {
        m_in.reset();
        return true;
    }
    // The flush result and the file size on disk are both checked below before delivery.
    const bool flushed = m_in->file->flush();
    m_in->file->close();
    RemoteResource res;
    res.description = m_in->begin.description;
    res.filePath = m_in->file->fileName();
    res.size = m_in->begin.size;
    // With no matching profile, res.from stays default; with several matches, the last one wins.
    for (const RemoteProfile &p : std::as_const(m_profiles))
        if (p.profileIdentifier == m_in->begin.fromProfile)
            res.from = p;
    // Copied out because m_in is reset before they are used.
    const QString toProfile = m_in->begin.toProfile;
    const QString fromProfile = m_in->begin.fromProfile;
    m_in.reset();
    if (!flushed || QFileInfo(res.filePath).size() != res.size) {
        QFile::remove(res.filePath);
        Q_EMIT receiveAbandoned(this, toProfile, fromProfile, res.description,
            QStringLiteral("it could not be written to the disk completely."));
        int skipped = 0;
        if (m_peerLog.allow(&skipped))
            qCWarning(lcLan).noquote() << "received content could not be written completely; dropped"
                                       << LogLimiter::leftOut(skipped);
        writeFrame(FrameType::StreamResult,
            wire::encodeStreamResult({ stream, false, QStringLiteral("write failed") }));
        return true;
    }
    // The sender hears the outcome only once the application has answered the receipt.
    m_unanswered.insert(stream);
    res.receipt = std::make_shared<StreamReceipt>(this, stream, res.filePath);
    m_host->deliver(this, toProfile, res);
    return m_state != State::Closed;
}

bool Link::onStreamAbort(const QByteArray &body)
{
    QString error;
    wire::StreamResult r;
    if (!wire::decodeStreamResult(body, &r, &error) || !m_in || m_in->begin.stream != r.stream) {
        protocolError(QStringLiteral("stream abort without its stream"));
        return false;
    }
    int skipped = 0;
    if (m_peerLog.allow(&skipped))
        qCInfo(lcLan).noquote() << "sender aborted a stream:" << r.error.left(wire::kMaxTextLength)
                                << LogLimiter::leftOut(skipped);
    // dropIncoming removes the staged file, and reports the loss unless the stream was already
    // refused.
    dropIncoming(QStringLiteral("the sender stopped sending it."));
    return true;
}

bool Link::onStreamResult(const QByteArray &body)
{
    QString error;
    wire::StreamResult r;
    if (!wire::decodeStreamResult(body, &r, &error)) {
        protocolError(QStringLiteral("bad stream result: %1").arg(error));
        return false;
    }
    // Results for streams neither awaited nor at the front of the queue are ignored, as is an ok
    // result for the one being written.
    if (m_awaiting.remove(r.stream)) {
        finishOutgoing(r.stream, r.ok, r.error);
    } else if (!m_queue.empty() && m_queue.front().item.id == r.stream && !r.ok) {
        // Refused while we are still writing it: stop reading it and abort at the next frame boundary.
        if (m_queue.front().abort.isEmpty())
            m_queue.front().abort = QStringLiteral("refused by the receiver: %1").arg(r.error);
        // pump sends the abort at once when the current frame is complete.
        pump();
    }
    return m_state != State::Closed;
}

bool Link::handleData(QByteArrayView data)
{
    if (!m_in) {
        protocolError(QStringLiteral("data outside a stream"));
        return false;
    }
    // Counted even for discarded streams, so a refused stream must still match its announced size.
    m_in->received += data.size();
    if (m_in->received > m_in->begin.size) {
        dropIncoming(kWrongSizeText);
        protocolError(QStringLiteral("stream longer than announced"));
        return false;
    }
    if (m_in->discard)
        return true;
    if (m_in->file->write(data.data(), data.size()) != data.size()) {
        // A full disk is named as such; QFile only knows that the write failed.
        const bool full
            = QStorageInfo(QFileInfo(m_in->file->fileName()).path()).bytesAvailable() < data.size();
        const QString writeError = m_in->file->errorString();
        const QString why
            = full ? noDiskSpaceText() : QStringLiteral("cannot write received content: %1").arg(writeError);
        int skipped = 0;
        if (m_peerLog.allow(&skipped))
            qCWarning(lcLan).noquote() << why << LogLimiter::leftOut(skipped);
        const QString path = m_in->file->fileName();
        m_in->file->close();
        QFile::remove(path);
        m_in->file.reset();
        // The rest of the stream is read and dropped; the sender learns of the failure from the
        // StreamResult sent below.
        m_in->discard = true;
        Q_EMIT receiveAbandoned(this, m_in->begin.toProfile, m_in->begin.fromProfile, m_in->begin.description,
            full ? QStringLiteral("this computer does not have enough free disk space.")
                 : QStringLiteral("it could not be written to the disk (%1).").arg(writeError));
        writeFrame(FrameType::StreamResult, wire::encodeStreamResult({ m_in->begin.stream, false, why }));
        return true;
    }
    if (m_in->received < m_in->begin.size
        && (!m_in->progressClock.isValid() || m_in->progressClock.elapsed() >= kProgressEveryMs)) {
        m_in->progressClock.start();
        Q_EMIT receiveProgress(this, m_in->begin.toProfile, m_in->begin.fromProfile, m_in->begin.description,
            m_in->received, m_in->begin.size);
    }
    return true;
}

void Link::onHello(const QByteArray &body)
{
    QString error;
    wire::Hello hello;
    if (!wire::decodeHello(body, &hello, &error)) {
        protocolError(QStringLiteral("bad hello: %1").arg(error));
        return;
    }
    // Version 1 is closed without protocolError, so this explicit warning is the only log line for
    // it.
    if (hello.version == 1) {
        qCWarning(lcLan).noquote()
            << "refusing" << m_address.toString() << hello.managerId.left(wire::kMaxIdLength)
            << "- it speaks the old pairing proof (protocol 1), which gives the password away;"
               " that copy of the program must be updated";
        writeFrame(FrameType::AuthFailed,
            wire::encodeText(
                QStringLiteral("protocol 1 (the old pairing proof) is refused; update this copy")));
        close(End::Failed, {}, QStringLiteral("old pairing proof (protocol 1) refused"));
        return;
    }
    if (hello.version != wire::kProtocolVersion) {
        writeFrame(FrameType::AuthFailed, wire::encodeText(QStringLiteral("unsupported protocol version")));
        protocolError(QStringLiteral("unsupported protocol version %1").arg(hello.version));
        return;
    }
    // Only the initiator knows whom it meant to reach; a responder takes whatever id the Hello
    // carries.
    if (m_role == Role::Initiator && hello.managerId != m_expectedId) {
        protocolError(
            QStringLiteral("expected manager %1 but %2 answered").arg(m_expectedId, hello.managerId));
        return;
    }
    m_peerHello = hello;
    m_peerId = hello.managerId;
    m_helloSeen = true;

    QString reason;
    if (!m_host->acceptHello(this, &reason)) {
        // A null reason means the host already holds a link to this manager, and the peer gets a
        // duplicate goodbye. Any other reason is a refusal passed on to the peer.
        if (reason.isNull()) {
            writeFrame(FrameType::Goodbye, wire::encodeText(wire::kGoodbyeDuplicate));
            close(End::Refused, {}, QStringLiteral("duplicate link"));
        } else {
            writeFrame(FrameType::AuthFailed, wire::encodeText(reason));
            Q_EMIT authenticationFailed(this, reason);
            close(End::Failed, {}, reason);
        }
        return;
    }
    // Both shares go out at once; the key confirmations follow, the initiator's first.
    const bool initiator = m_role == Role::Initiator;
    const QByteArray &ownFp = m_host->identity().fingerprint();
    // Both sides order the nonces and fingerprints as initiator first, then responder, so they
    // compute the same values. With an initiator nonce A and a responder nonce B, both use A+B.
    const QByteArray sid
        = initiator ? m_ownHello.nonce + m_peerHello.nonce : m_peerHello.nonce + m_ownHello.nonce;
    const QByteArray channel = initiator ? ownFp + m_peerFingerprint : m_peerFingerprint + ownFp;
    QByteArray password = m_host->passwordFor(m_peerId).toUtf8();
    m_pake = std::make_unique<CPace>(
        password, initiator ? CPace::Role::Initiator : CPace::Role::Responder, sid, channel);
    // The UTF-8 copy of the password is zeroed once CPace has it.
    password.fill('\0');
    // An empty share means CPace could not start, so there is nothing to send.
    if (m_pake->share().isEmpty()) {
        protocolError(QStringLiteral("cannot start the password exchange"));
        return;
    }
    writeFrame(FrameType::Share, m_pake->share());
}

void Link::onShare(const QByteArray &body)
{
    // Accepts exactly one share, and only after the Hello has set up m_pake.
    if (!m_helloSeen || !m_pake || m_shareSeen) {
        protocolError(QStringLiteral("share out of order"));
        return;
    }
    m_shareSeen = true;
    if (!m_pake->setPeerShare(body)) {
        protocolError(QStringLiteral("invalid password exchange share"));
        return;
    }
    // The responder waits for the initiator's proof before it confirms.
    if (m_role == Role::Initiator) {
        writeFrame(FrameType::Proof, m_pake->confirmation(CPace::Role::Initiator));
        m_proofSent = true;
    }
}

// An empty toPeer closes the link without telling the peer why.
void Link::proofFailed(const QString &why, const QString &toPeer)
{
    qCWarning(lcLan).noquote() << "pairing with" << m_peerId << "at" << m_address.toString()
                               << "failed:" << why;
    if (!toPeer.isEmpty())
        writeFrame(FrameType::AuthFailed, wire::encodeText(toPeer));
    Q_EMIT authenticationFailed(this, why);
    close(End::Failed, {}, why);
}

void Link::onProof(const QByteArray &body)
{
    // The initiator confirms first; the responder confirms only after checking it, so a stranger who dials
    // us learns whether one guess was right and nothing more.
    if (!m_helloSeen || !m_shareSeen || (m_role == Role::Initiator && !m_proofSent)
        || m_state == State::Paired) {
        protocolError(QStringLiteral("proof out of order"));
        return;
    }
    QString suspended;
    // The host may hold back checking a proof; its reason is then both logged and sent to the
    // peer.
    if (!m_host->mayCheckProof(this, &suspended)) {
        proofFailed(suspended, suspended);
        return;
    }
    const CPace::Role theirs = m_role == Role::Responder ? CPace::Role::Initiator : CPace::Role::Responder;
    if (!m_pake->checkConfirmation(theirs, body)) {
        // Marked here so close() does not count this guess a second time.
        m_guessCounted = true;
        m_passwordMismatch = true;
        Q_EMIT guessFailed(this);
        proofFailed(QStringLiteral("wrong manager password"), kProofMismatch);
        return;
    }
    if (m_role == Role::Responder)
        writeFrame(FrameType::Proof, m_pake->confirmation(CPace::Role::Responder));
    // The exchange state is no longer needed once the link is paired.
    m_pake.reset();
    becomePaired();
}

void Link::becomePaired()
{
    m_state = State::Paired;
    m_everPaired = true;
    // Paired links take a larger read buffer and are read under the reader's paired rules.
    m_reader.setPaired(true);
    m_deadline.stop();
    m_socket->setReadBufferSize(m_settings.readBuffer);
    // Ticks at half the shorter of interval and timeout, and at least every 50 ms. An interval of
    // 10000 and a timeout of 30000 give a tick every 5000 ms.
    m_keepAlive.start(qMax(50, qMin(m_settings.keepAliveIntervalMs, m_settings.keepAliveTimeoutMs) / 2));
    m_lastRx.start();
    // A slot may close the link, so nothing more is sent unless it is still paired.
    Q_EMIT paired(this);
    if (m_state != State::Paired)
        return;
    sendProfiles();
    pump();
}

void Link::sendProfiles()
{
    // Sends nothing before pairing; becomePaired sends the list once it is paired.
    if (m_state == State::Paired)
        writeFrame(FrameType::Profiles, wire::encodeProfiles(m_host->localProfiles()));
}

// Called at the tick interval becomePaired sets; close and closeNow stop the timer.
void Link::keepAliveTick()
{
    if (m_state != State::Paired)
        return;
    // While we do not read, the backlog's deadline judges the peer instead.
    if (!m_backlog.isBlocking() && m_lastRx.elapsed() >= m_settings.keepAliveTimeoutMs) {
        qCWarning(lcLan) << "manager" << m_peerId << "silent for" << m_lastRx.elapsed()
                         << "ms; dropping the link";
        close(End::Lost, {}, QStringLiteral("peer went silent"));
        return;
    }
    // Bytes still queued will reach the peer before a ping would.
    if ((!m_lastTx.isValid() || m_lastTx.elapsed() >= m_settings.keepAliveIntervalMs) && pending() == 0)
        writeFrame(FrameType::Ping, {});
}

// Items may be queued before pairing; pump only sends once the link is paired.
void Link::enqueue(const OutgoingItem &item)
{
    Outgoing o;
    o.item = item;
    m_queue.push_back(std::move(o));
    // Never report on a send before its caller has its id.
    QMetaObject::invokeMethod(this, &Link::pump, Qt::QueuedConnection);
}

void Link::pump()
{
    // Sending starts only once the link is paired; becomePaired calls pump itself.
    if (m_state != State::Paired)
        return;
    // Writing stops once highWater bytes are queued in the socket, and onBytesWritten resumes it.
    while (!m_queue.empty() && pending() < m_settings.highWater) {
        Outgoing &o = m_queue.front();
        if (!o.begun) {
            if (!o.item.filePath.isEmpty()) {
                o.file = std::make_unique<QFile>(o.item.filePath);
                // An item whose file cannot be opened is finished as failed, and the next item
                // starts.
                if (!o.file->open(QIODevice::ReadOnly)) {
                    const quint64 id = o.item.id;
                    const QString why
                        = QStringLiteral("cannot open %1: %2").arg(o.item.filePath, o.file->errorString());
                    m_queue.pop_front();
                    finishOutgoing(id, false, why);
                    continue;
                }
                // The size is fixed when sending begins; a file that shrinks later shows up as a
                // short read below.
                o.size = o.file->size();
            } else {
                o.size = o.item.content.size();
            }
            writeFrame(FrameType::StreamBegin,
                wire::encodeStreamBegin(
                    { o.item.id, o.item.fromProfile, o.item.toProfile, o.size, o.item.description }));
            o.begun = true;
            m_progressClock.start();
        }
        if (!o.abort.isEmpty() && o.frameLeft == 0) {
            // Only between frames: the receiver reads a frame's declared length whatever we meant.
            const quint64 id = o.item.id;
            const QString why = o.abort;
            writeFrame(FrameType::StreamAbort, wire::encodeStreamResult({ id, false, why }));
            m_queue.pop_front();
            finishOutgoing(id, false, why);
            continue;
        }
        // A zero-size item writes no data frame: sent already equals size, so StreamBegin is
        // followed directly by StreamEnd.
        if (o.frameLeft > 0 || o.sent < o.size) {
            // Data frames are larger than one write, so the receiver meets fewer frame boundaries; each write
            // is one reused buffer holding the frame header (at a frame's start) and content.
            qint64 headerBytes = 0;
            if (o.frameLeft == 0) {
                // A new data frame covers the smaller of kMaxData and what is left, and is then
                // written in writes of at most settings.chunk. For example, a 1 MiB frame with a
                // 64 KiB chunk takes 16 writes, and only the first carries the header.
                o.frameLeft = qMin(wire::kMaxData, o.size - o.sent);
                headerBytes = wire::kHeaderSize;
            }
            const qint64 n = qMin(m_settings.chunk, o.frameLeft);
            m_chunk.resize(headerBytes + n);
            if (headerBytes)
                memcpy(m_chunk.data(), wire::header(FrameType::StreamData, o.frameLeft).constData(),
                    wire::kHeaderSize);
            char *payload = m_chunk.data() + headerBytes;
            qint64 got = 0;
            // Once an abort is pending, nothing more is read, so got stays 0 and the rest of the
            // frame is padded.
            if (o.abort.isEmpty()) {
                if (o.file) {
                    got = qMax<qint64>(o.file->read(payload, n), 0);
                } else {
                    memcpy(payload, o.item.content.constData() + o.sent, size_t(n));
                    got = n;
                }
                if (got < n)
                    o.abort = QStringLiteral("reading %1 failed or it shrank while being sent")
                                  .arg(o.item.filePath);
            }
            if (got < n)
                memset(payload + got, 0,
                    size_t(n - got)); // keeps the frame whole; the stream is aborted after it
            if (m_socket->write(m_chunk.constData(), headerBytes + n) < 0)
                return; // the connection failed; its end is reported from the event loop
            m_lastTx.start();
            o.sent += n;
            o.frameLeft -= n;
            // The emitted signal may close the link or empty the queue, and o may no longer be
            // valid, so both are checked.
            if (o.abort.isEmpty() && o.sent < o.size && m_progressClock.elapsed() >= kProgressEveryMs) {
                m_progressClock.start();
                Q_EMIT sendProgress(o.item.id, o.sent, o.size);
                if (m_state != State::Paired || m_queue.empty())
                    return;
            }
            continue;
        }
        // After StreamEnd the item waits in m_awaiting until the receiver's StreamResult arrives.
        if (o.sent == o.size) {
            writeFrame(FrameType::StreamEnd, wire::encodeStreamId(o.item.id));
            const quint64 id = o.item.id;
            const qint64 size = o.size;
            m_awaiting.insert(id, size);
            m_queue.pop_front();
            Q_EMIT sendProgress(id, size, size);
            if (m_state != State::Paired)
                return;
        }
    }
}

void Link::answerStream(quint64 stream, bool ok, const QString &reason)
{
    // Each stream is answered once. After close, its answer goes nowhere.
    if (!m_unanswered.remove(stream) || m_state != State::Paired)
        return;
    int skipped = 0;
    if (!ok && m_peerLog.allow(&skipped))
        qCInfo(lcLan).noquote() << "received stream" << stream << "from" << m_peerId << "not kept:" << reason
                                << LogLimiter::leftOut(skipped);
    // A refusal reason goes to the peer; an accepted stream carries none.
    writeFrame(FrameType::StreamResult, wire::encodeStreamResult({ stream, ok, ok ? QString() : reason }));
}

void Link::finishOutgoing(quint64 id, bool ok, const QString &error)
{
    Q_EMIT sendFinished(id, ok, error);
}

// All ids are gathered and both containers cleared before any signal, so no slot sees a failed
// item still listed.
void Link::failAllOutgoing(const QString &error)
{
    QList<quint64> ids;
    for (const Outgoing &o : m_queue)
        ids << o.item.id;
    ids << m_awaiting.keys();
    m_queue.clear();
    m_awaiting.clear();
    for (quint64 id : std::as_const(ids))
        finishOutgoing(id, false, error);
}

void Link::dropIncoming(const QString &reason)
{
    if (!m_in)
        return;
    // Taken off first: a handler of the signal below never finds the stream half gone.
    const std::unique_ptr<Incoming> in = std::move(m_in);
    if (in->file) {
        const QString path = in->file->fileName();
        in->file->close();
        QFile::remove(path);
    }
    // An empty reason is silent. Discarded streams were refused or reported earlier, so they are
    // not reported again.
    if (!reason.isEmpty() && !in->discard)
        Q_EMIT receiveAbandoned(
            this, in->begin.toProfile, in->begin.fromProfile, in->begin.description, reason);
}

void Link::close(End end, const QString &goodbye, const QString &why)
{
    if (m_state == State::Closed)
        return;
    // Our confirmation went out and the peer never paired: whoever it was has tested one guess.
    // (Links we or the peer drop as duplicates spent nothing.)
    const bool guessSpent = (end == End::Failed || end == End::Lost) && m_state == State::Handshaking
        && m_proofSent && !m_guessCounted;
    m_guessCounted = m_guessCounted || guessSpent;
    m_state = State::Closed;
    m_deadline.stop();
    m_keepAlive.stop();
    m_backlog.stop();
    // From here on the socket's signals no longer reach this link.
    m_socket->disconnect(this);
    if (guessSpent)
        Q_EMIT guessFailed(this);
    // The goodbye is written only if the TLS session is up and connected.
    if (!goodbye.isEmpty() && m_socket->isEncrypted() && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(wire::frame(FrameType::Goodbye, wire::encodeText(goodbye)));
    // Let the socket finish writing on its own (a goodbye, an auth failure) after we are gone. Never tear it
    // down here: close() may run inside one of the socket's own signals, and the TLS backend still uses its
    // state when that signal returns.
    TlsStream *socket = m_socket;
    m_socket = nullptr;
    // Detached so that deleting the link does not delete the socket while the queued call below
    // still needs it.
    socket->setParent(nullptr);
    QMetaObject::invokeMethod(
        socket,
        [socket] {
            // A connected socket gets up to kCloseGraceMs (2 s) to finish writing and disconnect,
            // then is aborted; any other socket is aborted at once.
            if (socket->state() == QAbstractSocket::ConnectedState) {
                connect(socket, &TlsStream::disconnected, socket, &QObject::deleteLater);
                QTimer::singleShot(kCloseGraceMs, socket, [socket] {
                    socket->abort();
                    socket->deleteLater();
                });
                socket->disconnectFromHost();
            } else {
                socket->abort();
                socket->deleteLater();
            }
        },
        Qt::QueuedConnection);
    // Runs after the state is Closed, so slots of the signals below see a closed link.
    dropIncoming(abandonedText(end));
    failAllOutgoing(why.isEmpty() ? QStringLiteral("link closed") : why);
    Q_EMIT closed(this, end, why);
}

// Emits no signals: an incoming stream is dropped silently and queued or awaited sends are cleared
// without sendFinished. A goodbye is written and flushed only if the link was paired and
// connected. Unlike close, the socket stays the link's child.
void Link::closeNow(const QString &goodbye)
{
    if (m_state == State::Closed || !m_socket)
        return;
    // Nothing may call back into the manager from here: it is being torn down.
    m_socket->disconnect(this);
    m_deadline.stop();
    m_keepAlive.stop();
    m_backlog.stop();
    const bool wasPaired = m_state == State::Paired;
    m_state = State::Closed;
    if (wasPaired && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(wire::frame(FrameType::Goodbye, wire::encodeText(goodbye)));
        m_socket->flush();
    }
    dropIncoming();
    m_queue.clear();
    m_awaiting.clear();
    m_socket->disconnectFromHost();
}

} // namespace tethering
