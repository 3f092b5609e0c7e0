#pragma once

#include "lan/tethering/Types.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The link protocol inside TLS. Every frame is
//   [u8 version][u8 type][u32 big-endian body length][body]
// Control bodies are CBOR; data bodies are raw content bytes of the stream that is open on the link.
namespace tethering::wire {

constexpr quint8 kVersion = 1;
constexpr int kHeaderSize = 6;

enum class FrameType : quint8 {
    Hello = 1,
    Proof = 2,
    AuthFailed = 3,
    Goodbye = 4,
    Profiles = 5,
    StreamBegin = 6,
    StreamData = 7,
    StreamEnd = 8,
    StreamAbort = 9,
    StreamResult = 10,
    Ping = 11,
    Share = 12, // the PAKE share, sent by both sides after the hellos
};

// Caps on bodies. Before pairing only Hello, Proof, AuthFailed and Goodbye are read at all.
constexpr qint64 kMaxHello = 4 * 1024;
constexpr qint64 kProofSize = 32; // the PAKE's key confirmation
constexpr qint64 kShareSize = 32;
// Hello version 1 carried an HMAC proof that could be checked offline; it is refused.
constexpr int kProtocolVersion = 2;
constexpr qint64 kMaxSmallControl = 1024;
constexpr qint64 kMaxProfiles = 64 * 1024;
constexpr qint64 kMaxDescription = 64 * 1024;
constexpr qint64 kMaxStreamBegin = kMaxDescription + 2 * 1024;
constexpr qint64 kMaxData = 256 * 1024;
constexpr int kMaxProfileCount = 64;
constexpr int kNonceSize = 32;
constexpr int kMaxIdLength = 64;
constexpr int kMaxTextLength = 256;

// Reasons in a goodbye that tell the other side how to take the close.
inline constexpr QLatin1String kGoodbyeDuplicate("duplicate"); // a link to this manager exists already
inline constexpr QLatin1String kGoodbyeUnpair("unpair");
inline constexpr QLatin1String kGoodbyeShutdown("shutdown");

// Largest body a frame of this type may carry; -1 when the type is not accepted in that phase.
qint64 maxBody(FrameType type, bool paired);

QByteArray header(FrameType type, qint64 bodyLength);
QByteArray frame(FrameType type, const QByteArray &body);

struct Hello
{
    int version = kProtocolVersion;
    QString managerId;
    QString instanceId; // changes every time the manager is enabled: tells a restart from a duplicate link
    QString name;
    QString text;
    QString adapters;
    quint16 linkPort = 0;
    QByteArray nonce;
};

struct LocalProfileRecord
{
    QString id, text, group, type;
    int version = 1;
    QString allowed;
};

struct StreamBegin
{
    quint64 stream = 0;
    QString fromProfile;
    QString toProfile;
    qint64 size = 0;
    QString description;
};

struct StreamResult
{
    quint64 stream = 0;
    bool ok = false;
    QString error;
};

QByteArray encodeHello(const Hello &h);
bool decodeHello(const QByteArray &body, Hello *h, QString *error);

QByteArray encodeText(const QString &text); // AuthFailed, Goodbye
bool decodeText(const QByteArray &body, QString *text, QString *error);

QByteArray encodeProfiles(const QList<LocalProfileRecord> &profiles);
bool decodeProfiles(
    const QByteArray &body, const QString &managerId, QList<RemoteProfile> *out, QString *error);

QByteArray encodeStreamBegin(const StreamBegin &b);
bool decodeStreamBegin(const QByteArray &body, StreamBegin *b, QString *error);

QByteArray encodeStreamId(quint64 stream); // StreamEnd
bool decodeStreamId(const QByteArray &body, quint64 *stream, QString *error);

QByteArray encodeStreamResult(const StreamResult &r); // StreamResult, StreamAbort (ok=false)
bool decodeStreamResult(const QByteArray &body, StreamResult *r, QString *error);

// Cuts frames out of bytes without ever holding more than one capped control body. parse() works on bytes
// the caller holds (a stream's decrypted buffer): data bodies come out as views into them, so content goes
// to disk without another copy. read() does the same for any device through a staging buffer of its own.
class FrameReader
{
public:
    enum class Result { NeedMore, Control, Data, Error };

    void setPaired(bool paired) { m_paired = paired; }
    // The next frame, or piece of a data frame, from `in`; *used is how much of `in` it took, to be dropped
    // by the caller (for Data only after it has handled data(), which points into `in`). Content is handed
    // out in pieces of at least minData bytes (or the rest of its frame) and a piece never leaves a rest of
    // the frame smaller than that; minData <= 1 hands out whatever is there.
    Result parse(QByteArrayView in, qsizetype *used, qsizetype minData = 1);
    Result read(QIODevice *device);

    FrameType type() const { return m_type; }
    const QByteArray &body() const { return m_body; }
    QByteArrayView data() const { return m_data; } // valid until the bytes it points into change
    bool inFrame() const { return m_inFrame; }
    QString error() const { return m_error; }

private:
    Result fail(const QString &why);

    static constexpr qint64 kStageSize = 256 * 1024;

    bool m_paired = false;
    bool m_inFrame = false;
    bool m_headerDone = false;
    FrameType m_type = FrameType::Ping;
    qint64 m_length = 0;
    qint64 m_remaining = 0;
    QByteArray m_header;
    QByteArray m_body;
    QByteArray m_stage;
    qsizetype m_pos = 0;
    QByteArrayView m_data;
    QString m_error;
};

} // namespace tethering::wire
