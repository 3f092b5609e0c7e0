#pragma once

#include "lan/tethering/Logging.h"
#include "lan/tethering/Pake.h"
#include "lan/tethering/SendBacklog.h"
#include "lan/tethering/TlsStream.h"
#include "lan/tethering/Types.h"
#include "lan/tethering/WireFormat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>

namespace tethering {

class Identity;
class Link;

// What a link asks of the manager that owns it.
class LinkHost
{
public:
    virtual ~LinkHost() = default;
    virtual const Identity &identity() const = 0;
    virtual wire::Hello localHello() const = 0;
    virtual QString passwordFor(const QString &managerId) = 0;
    // Asked when a password proof arrives, before it is checked: false (with the reason) while pairing with
    // this peer is suspended.
    virtual bool mayCheckProof(Link *link, QString *why) = 0;
    // Called once the peer has said who it is; false (with a reason, or a null reason to close quietly)
    // refuses.
    virtual bool acceptHello(Link *link, QString *reason) = 0;
    virtual QList<wire::LocalProfileRecord> localProfiles() const = 0;
    // May this peer stream to that local profile? Empty string = yes, otherwise the refusal.
    virtual QString checkIncoming(Link *link, const wire::StreamBegin &begin) = 0;
    // Private folder where incoming content is staged (created on demand); empty when it cannot be used.
    virtual QString stagingFolder() = 0;
    virtual void deliver(Link *link, const QString &toProfile, const RemoteResource &resource) = 0;
};

struct OutgoingItem
{
    quint64 id = 0;
    QString fromProfile;
    QString toProfile;
    QString description;
    QString filePath; // streamed from disk when set
    QByteArray content; // otherwise sent from memory
};

// One TLS connection to another manager: the handshake, the password proof, profiles, streams both ways
// and keep-alive. Owned by the manager; it tells the manager about changes through signals.
class Link : public QObject
{
    Q_OBJECT
public:
    enum class Role { Initiator, Responder };
    enum class State { Handshaking, Paired, Closed };
    enum class End {
        Failed, // handshake or protocol failure before pairing
        Refused, // peer or we refused quietly (duplicate link)
        Unpaired, // peer or we unpaired
        Shutdown, // peer said goodbye: it is stopping
        Lost, // connection dropped or went silent
        Local, // we closed it (shutdown or replacement)
    };
    Q_ENUM(End)

    struct Settings
    {
        int handshakeDeadlineMs = 8000; // strangers; seconds, so that a busy machine still pairs
        int keepAliveIntervalMs = 8000;
        int keepAliveTimeoutMs = 25000;
        // Flow control: content queued beyond what the socket takes at once, and decrypted content held for
        // the frame reader. Both buffers are allocated once per link and reused.
        qint64 highWater = 64 * 1024;
        qint64 readBuffer = 256 * 1024;
        qint64 chunk = 64 * 1024; // content bytes per data frame written
        // Most held to send, control frames included: at the cap the peer is not read (each frame it sends
        // may cost an answer), and a link that stays there this long is dropped.
        qint64 sendCap = 512 * 1024;
        int sendStallMs = 30000;
    };

    Link(Role role, TlsStream *socket, LinkHost *host, const Settings &settings, QObject *parent = nullptr);
    ~Link() override;

    // Initiator: connect to host:port and expect this manager there.
    void connectTo(const QString &host, quint16 port, const QString &expectedManagerId);
    // Responder: the socket is already connected; start the server side of TLS.
    void startServer();

    Role role() const { return m_role; }
    State state() const { return m_state; }
    bool isPaired() const { return m_state == State::Paired; }
    bool wasPaired() const { return m_everPaired; }
    QString peerId() const { return m_peerId; }
    // The refusal the sender hears when this disk cannot take its stream.
    static QString noDiskSpaceText();
    // What the stream being received will still write to disk (0 when none, or when it is refused).
    qint64 incomingBytesLeft() const;
    QString peerInstance() const { return m_peerHello.instanceId; }
    QByteArray peerFingerprint() const { return m_peerFingerprint; }
    QHostAddress peerAddress() const { return m_address; }
    RemoteManager peerManager() const;
    const QList<RemoteProfile> &profiles() const { return m_profiles; }
    bool hasProfile(const QString &profileId) const;
    bool helloSeen() const { return m_helloSeen; }
    bool guessSpent() const { return m_guessCounted; }
    // Pairing failed on the password proof: the two sides do not share the password.
    bool passwordMismatched() const { return m_passwordMismatch; }
    // Bytes queued to send and not yet taken by the socket; reading waits while they are at the cap.
    qint64 heldToSend() const { return pending(); }
    bool isReadingHeld() const { return m_backlog.isBlocking(); }
    QPointer<Link> replaces; // a stale link to the same manager to drop once this one is paired

    void sendProfiles();
    void enqueue(const OutgoingItem &item);
    // Graceful end: a goodbye frame with this reason (when the peer can still read one), then close.
    void close(End end, const QString &goodbye, const QString &why);
    // Last words at process or manager shutdown: write the goodbye now, without waiting for the loop.
    void closeNow(const QString &goodbye);
    // The receiving application's verdict on a delivered stream (through its receipt): tells the sender.
    void answerStream(quint64 stream, bool ok, const QString &reason);

Q_SIGNALS:
    void paired(tethering::Link *link);
    void profilesChanged(tethering::Link *link);
    void closed(tethering::Link *link, tethering::Link::End end, const QString &reason);
    void authenticationFailed(tethering::Link *link, const QString &reason);
    // A password guess was tested and failed on this link (ours or the peer's): counted against the budget.
    void guessFailed(tethering::Link *link);
    void sendProgress(quint64 id, qint64 sent, qint64 total);
    void sendFinished(quint64 id, bool ok, const QString &error);
    // More of a stream being taken has arrived: at most ten times a second, never for its last bytes
    // (the delivery says those). Emitted from the frame loop: the handler must not close the link.
    void receiveProgress(tethering::Link *link, const QString &toProfile, const QString &fromProfile,
        const QString &description, qint64 received, qint64 total);
    // A stream being taken ended without being delivered: the link closed, the sender stopped it, or this
    // disk could not hold it. reason says why, for the user ("the connection was lost."). Never for a
    // stream refused at its start (the sender hears that refusal), nor at our own shutdown.
    void receiveAbandoned(tethering::Link *link, const QString &toProfile, const QString &fromProfile,
        const QString &description, const QString &reason);

private:
    struct Outgoing
    {
        OutgoingItem item;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
        qint64 sent = 0;
        qint64 frameLeft = 0; // content still owed to the data frame being written
        bool begun = false;
        QString abort; // set: send zeros to the end of the frame, then abort the stream
    };
    struct Incoming
    {
        wire::StreamBegin begin;
        std::unique_ptr<QFile> file;
        qint64 received = 0;
        bool discard = false;
        QElapsedTimer progressClock; // since receiveProgress last spoke of it
    };

    void onEncrypted();
    void onReadyRead();
    void onBytesWritten();
    void readFrames();
    void readBeforeClose();
    // Returns whether the link reads on; one handler per kind of control frame.
    bool handleControl(wire::FrameType type, const QByteArray &body);
    bool handleData(QByteArrayView data);
    void onHello(const QByteArray &body);
    void onProof(const QByteArray &body);
    void onShare(const QByteArray &body);
    void onAuthFailed(const QByteArray &body);
    void onGoodbye(const QByteArray &body);
    bool onProfiles(const QByteArray &body);
    bool onStreamBegin(const QByteArray &body);
    bool onStreamEnd(const QByteArray &body);
    bool onStreamAbort(const QByteArray &body);
    bool onStreamResult(const QByteArray &body);
    void becomePaired();
    void pump();
    void finishOutgoing(quint64 id, bool ok, const QString &error);
    void failAllOutgoing(const QString &error);
    // Deletes the stream being taken; a reason tells the application it was abandoned.
    void dropIncoming(const QString &reason = QString());
    void protocolError(const QString &why);
    void writeFrame(wire::FrameType type, const QByteArray &body);
    void keepAliveTick();
    qint64 pending() const;
    void proofFailed(const QString &why, const QString &toPeer);

    Role m_role;
    State m_state = State::Handshaking;
    QPointer<TlsStream> m_socket;
    LinkHost *m_host;
    Settings m_settings;
    qsizetype m_minPiece;
    wire::FrameReader m_reader;
    QString m_peerId;
    QString m_expectedId;
    QByteArray m_peerFingerprint;
    QHostAddress m_address;
    std::unique_ptr<CPace> m_pake;
    bool m_shareSeen = false;
    bool m_guessCounted = false;
    bool m_passwordMismatch = false;
    wire::Hello m_ownHello;
    wire::Hello m_peerHello;
    bool m_helloSeen = false;
    bool m_proofSent = false;
    bool m_everPaired = false;
    QList<RemoteProfile> m_profiles;
    QTimer m_deadline;
    QTimer m_keepAlive;
    QElapsedTimer m_lastRx;
    QElapsedTimer m_lastTx;

    std::deque<Outgoing> m_queue; // front is the stream being written
    QHash<quint64, qint64> m_awaiting; // written in full, waiting for the receiver's verdict
    QByteArray m_chunk;
    QElapsedTimer m_progressClock;
    std::unique_ptr<Incoming> m_in;
    QSet<quint64> m_unanswered; // delivered, the application has not said yet whether it keeps them
    bool m_reading = false;
    SendBacklog m_backlog;
    LogLimiter m_peerLog; // lines each stream of the peer's may cause
};

} // namespace tethering
