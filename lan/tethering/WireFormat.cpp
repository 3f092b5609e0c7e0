/*
 * Builds and checks the frames a link exchanges: a header holding the version byte, the type byte
 * and a 32-bit big-endian body length from offset 2, then the body. Control bodies are single CBOR
 * items; every decoder rejects a body unless it is exactly one item with every field in its
 * allowed type and range. FrameReader takes bytes from a device through a reused staging buffer.
 * It checks each header against the caps for the current phase (before or after pairing), then
 * either hands out StreamData content where it lies or gathers a control body whole. Its error is
 * sticky: once set, every later call reports Error.
 */
#include "lan/tethering/WireFormat.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QIODevice>
#include <QtEndian>

namespace tethering::wire {

// Returns the largest body a type may carry, or -1 when the type is not accepted in this phase:
// Hello, Proof and Share only before pairing; Profiles, stream frames and Ping only after it;
// AuthFailed and Goodbye in both. A value outside the enum also gets -1.
qint64 maxBody(FrameType type, bool paired)
{
    switch (type) {
    case FrameType::Hello:
        return paired ? -1 : kMaxHello;
    case FrameType::Proof:
        return paired ? -1 : kProofSize;
    case FrameType::Share:
        return paired ? -1 : kShareSize;
    case FrameType::AuthFailed:
    case FrameType::Goodbye:
        return kMaxSmallControl;
    case FrameType::Profiles:
        return paired ? kMaxProfiles : -1;
    case FrameType::StreamBegin:
        return paired ? kMaxStreamBegin : -1;
    case FrameType::StreamData:
        return paired ? kMaxData : -1;
    case FrameType::StreamEnd:
    case FrameType::StreamAbort:
    case FrameType::StreamResult:
    case FrameType::Ping:
        return paired ? kMaxSmallControl : -1;
    }
    return -1;
}

// A body of 300 bytes gets 00 00 01 2C as its length field.
QByteArray header(FrameType type, qint64 bodyLength)
{
    QByteArray h(kHeaderSize, Qt::Uninitialized);
    h[0] = char(kVersion);
    h[1] = char(type);
    qToBigEndian<quint32>(quint32(bodyLength), h.data() + 2);
    return h;
}

QByteArray frame(FrameType type, const QByteArray &body)
{
    return header(type, body.size()) + body;
}

namespace {

// Parses exactly one CBOR item that fills the whole body.
bool parseWhole(const QByteArray &body, QCborValue *out, QString *error)
{
    // fromCbor reads only the first item, so the offset check below is what rejects a body made of
    // two items, or one item followed by junk.
    QCborStreamReader reader(body);
    *out = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        *error = QStringLiteral("malformed CBOR: %1").arg(reader.lastError().toString());
        return false;
    }
    if (reader.currentOffset() != body.size()) {
        *error = QStringLiteral("trailing bytes after CBOR body");
        return false;
    }
    return true;
}

// A missing optional field yields an empty string, but a present optional field that is not text
// is still an error. maxLength counts QString (UTF-16) units.
bool takeString(
    const QCborMap &m, QLatin1StringView key, int maxLength, bool required, QString *out, QString *error)
{
    const QCborValue v = m.value(key);
    if (v.isUndefined() && !required) {
        out->clear();
        return true;
    }
    if (!v.isString()) {
        *error = QStringLiteral("field '%1' missing or not text").arg(key);
        return false;
    }
    *out = v.toString();
    if (out->size() > maxLength) {
        *error = QStringLiteral("field '%1' too long").arg(key);
        return false;
    }
    return true;
}

// The field must be present and an integer within [min, max], both ends inclusive.
bool takeInt(const QCborMap &m, QLatin1StringView key, qint64 min, qint64 max, qint64 *out, QString *error)
{
    const QCborValue v = m.value(key);
    if (!v.isInteger() || v.toInteger() < min || v.toInteger() > max) {
        *error = QStringLiteral("field '%1' missing or out of range").arg(key);
        return false;
    }
    *out = v.toInteger();
    return true;
}

bool asMap(const QByteArray &body, QCborMap *map, QString *error)
{
    QCborValue v;
    if (!parseWhole(body, &v, error))
        return false;
    if (!v.isMap()) {
        *error = QStringLiteral("body is not a map");
        return false;
    }
    *map = v.toMap();
    return true;
}

} // namespace

QByteArray encodeHello(const Hello &h)
{
    QCborMap m;
    m.insert(QLatin1String("v"), h.version);
    m.insert(QLatin1String("id"), h.managerId);
    m.insert(QLatin1String("inst"), h.instanceId);
    // Free text is cut to kMaxTextLength, the limit decodeHello enforces on the receiving side.
    m.insert(QLatin1String("name"), h.name.left(kMaxTextLength));
    m.insert(QLatin1String("text"), h.text.left(kMaxTextLength));
    m.insert(QLatin1String("adapters"), h.adapters.left(kMaxTextLength));
    m.insert(QLatin1String("port"), h.linkPort);
    m.insert(QLatin1String("nonce"), h.nonce);
    return m.toCborValue().toCbor();
}

bool decodeHello(const QByteArray &body, Hello *h, QString *error)
{
    QCborMap m;
    if (!asMap(body, &m, error))
        return false;
    qint64 version = 0;
    // Checks run in order: version 1..1000, then a required, non-empty manager id and a required
    // instance id (which may be empty), then a port of 0..65535 and a nonce of exactly kNonceSize
    // bytes.
    if (!takeInt(m, QLatin1String("v"), 1, 1000, &version, error))
        return false;
    h->version = int(version);
    if (!takeString(m, QLatin1String("id"), kMaxIdLength, true, &h->managerId, error)
        || !takeString(m, QLatin1String("inst"), kMaxIdLength, true, &h->instanceId, error)
        || !takeString(m, QLatin1String("name"), kMaxTextLength, false, &h->name, error)
        || !takeString(m, QLatin1String("text"), kMaxTextLength, false, &h->text, error)
        || !takeString(m, QLatin1String("adapters"), kMaxTextLength, false, &h->adapters, error))
        return false;
    if (h->managerId.isEmpty()) {
        *error = QStringLiteral("empty manager identifier");
        return false;
    }
    qint64 port = 0;
    if (!takeInt(m, QLatin1String("port"), 0, 65535, &port, error))
        return false;
    h->linkPort = quint16(port);
    const QCborValue nonce = m.value(QLatin1String("nonce"));
    if (!nonce.isByteArray() || nonce.toByteArray().size() != kNonceSize) {
        *error = QStringLiteral("bad nonce");
        return false;
    }
    h->nonce = nonce.toByteArray();
    return true;
}

QByteArray encodeText(const QString &text)
{
    return QCborValue(text.left(kMaxTextLength)).toCbor();
}

bool decodeText(const QByteArray &body, QString *text, QString *error)
{
    QCborValue v;
    if (!parseWhole(body, &v, error))
        return false;
    if (!v.isString() || v.toString().size() > kMaxTextLength) {
        *error = QStringLiteral("bad text body");
        return false;
    }
    *text = v.toString();
    return true;
}

QByteArray encodeProfiles(const QList<LocalProfileRecord> &profiles)
{
    QCborArray a;
    for (const LocalProfileRecord &p : profiles) {
        QCborMap m;
        m.insert(QLatin1String("id"), p.id);
        m.insert(QLatin1String("text"), p.text.left(kMaxTextLength));
        m.insert(QLatin1String("group"), p.group.left(kMaxTextLength));
        m.insert(QLatin1String("type"), p.type);
        m.insert(QLatin1String("version"), p.version);
        m.insert(QLatin1String("allowed"), p.allowed);
        a.append(m);
        // Profiles past kMaxProfileCount are dropped, since decodeProfiles refuses a longer list.
        if (a.size() == kMaxProfileCount)
            break;
    }
    return QCborValue(a).toCbor();
}

// The manager identifier comes from the caller, not from the body. One bad entry fails the whole
// list, and out may then hold the entries decoded before it.
bool decodeProfiles(
    const QByteArray &body, const QString &managerId, QList<RemoteProfile> *out, QString *error)
{
    QCborValue v;
    if (!parseWhole(body, &v, error))
        return false;
    if (!v.isArray() || v.toArray().size() > kMaxProfileCount) {
        *error = QStringLiteral("profile list is not an array or too long");
        return false;
    }
    out->clear();
    for (const QCborValue &item : v.toArray()) {
        if (!item.isMap()) {
            *error = QStringLiteral("profile is not a map");
            return false;
        }
        const QCborMap m = item.toMap();
        RemoteProfile p;
        p.managerIdentifier = managerId;
        qint64 version = 0;
        if (!takeString(m, QLatin1String("id"), kMaxIdLength, true, &p.profileIdentifier, error)
            || !takeString(m, QLatin1String("text"), kMaxTextLength, true, &p.profileText, error)
            || !takeString(m, QLatin1String("group"), kMaxTextLength, true, &p.profileGroup, error)
            || !takeString(m, QLatin1String("type"), kMaxTextLength, false, &p.profileType, error)
            || !takeString(m, QLatin1String("allowed"), kMaxTextLength, false, &p.allowedConnections, error)
            || !takeInt(m, QLatin1String("version"), 0, 1 << 20, &version, error))
            return false;
        p.profileVersion = int(version);
        out->append(p);
    }
    return true;
}

QByteArray encodeStreamBegin(const StreamBegin &b)
{
    QCborMap m;
    m.insert(QLatin1String("s"), qint64(b.stream));
    m.insert(QLatin1String("from"), b.fromProfile);
    m.insert(QLatin1String("to"), b.toProfile);
    m.insert(QLatin1String("size"), b.size);
    m.insert(QLatin1String("desc"), b.description);
    return m.toCborValue().toCbor();
}

bool decodeStreamBegin(const QByteArray &body, StreamBegin *b, QString *error)
{
    QCborMap m;
    if (!asMap(body, &m, error))
        return false;
    qint64 stream = 0;
    // The stream number must be at least 1. The size must lie between 0 and half of qint64's
    // maximum.
    if (!takeInt(m, QLatin1String("s"), 1, std::numeric_limits<qint64>::max(), &stream, error)
        || !takeString(m, QLatin1String("from"), kMaxIdLength, true, &b->fromProfile, error)
        || !takeString(m, QLatin1String("to"), kMaxIdLength, true, &b->toProfile, error)
        || !takeInt(m, QLatin1String("size"), 0, std::numeric_limits<qint64>::max() / 2, &b->size, error))
        return false;
    b->stream = quint64(stream);
    const QCborValue desc = m.value(QLatin1String("desc"));
    // The description is limited in UTF-8 bytes, not characters: 10 three-byte characters count as
    // 30.
    if (!desc.isString() || desc.toString().toUtf8().size() > kMaxDescription) {
        *error = QStringLiteral("description missing or too long");
        return false;
    }
    b->description = desc.toString();
    return true;
}

QByteArray encodeStreamId(quint64 stream)
{
    return QCborValue(qint64(stream)).toCbor();
}

// Accepts any positive integer, with no upper bound beyond qint64.
bool decodeStreamId(const QByteArray &body, quint64 *stream, QString *error)
{
    QCborValue v;
    if (!parseWhole(body, &v, error))
        return false;
    if (!v.isInteger() || v.toInteger() < 1) {
        *error = QStringLiteral("bad stream number");
        return false;
    }
    *stream = quint64(v.toInteger());
    return true;
}

QByteArray encodeStreamResult(const StreamResult &r)
{
    QCborMap m;
    m.insert(QLatin1String("s"), qint64(r.stream));
    m.insert(QLatin1String("ok"), r.ok);
    m.insert(QLatin1String("err"), r.error.left(kMaxTextLength));
    return m.toCborValue().toCbor();
}

bool decodeStreamResult(const QByteArray &body, StreamResult *r, QString *error)
{
    QCborMap m;
    if (!asMap(body, &m, error))
        return false;
    qint64 stream = 0;
    if (!takeInt(m, QLatin1String("s"), 1, std::numeric_limits<qint64>::max(), &stream, error)
        || !takeString(m, QLatin1String("err"), kMaxTextLength, false, &r->error, error))
        return false;
    // Unlike err, which may be absent, ok must be present and a CBOR boolean; an integer 0 or 1 is
    // refused.
    const QCborValue ok = m.value(QLatin1String("ok"));
    if (!ok.isBool()) {
        *error = QStringLiteral("field 'ok' missing");
        return false;
    }
    r->stream = quint64(stream);
    r->ok = ok.toBool();
    return true;
}

// Because m_error is no longer empty, parse() returns Error at once on every later call.
FrameReader::Result FrameReader::fail(const QString &why)
{
    m_error = why;
    return Result::Error;
}

FrameReader::Result FrameReader::read(QIODevice *device)
{
    // m_data views m_stage, so a Data result stays valid only until the next read(), which may
    // refill and resize the buffer.
    m_data = {};
    for (;;) {
        if (m_pos == m_stage.size()) {
            const qint64 available = qMin(device->bytesAvailable(), kStageSize);
            // With an error pending, an empty device does not end the loop as NeedMore. The loop
            // goes on to parse(), which reports the error.
            if (available <= 0 && m_error.isEmpty())
                return Result::NeedMore;
            m_stage.resize(qMax<qint64>(available, 0)); // keeps its capacity: no allocation per read
            const qint64 got = available > 0 ? device->read(m_stage.data(), available) : 0;
            // read() may return -1; clamping it to 0 leaves an empty stage rather than a negative
            // size.
            m_stage.resize(qMax<qint64>(got, 0));
            m_pos = 0;
            if (got <= 0 && m_error.isEmpty())
                return Result::NeedMore;
        }
        qsizetype used = 0;
        const Result r = parse(QByteArrayView(m_stage).sliced(m_pos), &used);
        m_pos += used;
        // Only NeedMore with stage bytes left over loops back to parse() without reading the
        // device; otherwise the result goes to the caller.
        if (r != Result::NeedMore)
            return r;
    }
}

FrameReader::Result FrameReader::parse(QByteArrayView in, qsizetype *used, qsizetype minData)
{
    *used = 0;
    m_data = {};
    if (!m_error.isEmpty())
        return Result::Error;
    qsizetype pos = 0;
    // A header may arrive split over several calls, so it is gathered in m_header until complete.
    // m_inFrame marks that at least one byte of a frame has been seen.
    if (!m_headerDone) {
        const qsizetype take = qMin<qsizetype>(kHeaderSize - m_header.size(), in.size());
        m_header.append(in.data(), take);
        pos += take;
        *used = pos;
        if (take > 0)
            m_inFrame = true;
        if (m_header.size() < kHeaderSize)
            return Result::NeedMore;
        // The checks run in order: version, known type, type accepted in this phase, length within
        // the cap, non-empty data, and exact sizes for Proof and Share.
        if (quint8(m_header.at(0)) != kVersion)
            return fail(QStringLiteral("unsupported frame version %1").arg(quint8(m_header.at(0))));
        const quint8 rawType = quint8(m_header.at(1));
        m_length = qFromBigEndian<quint32>(m_header.constData() + 2);
        // Assumes the type values run contiguously from Hello to Share.
        if (rawType < quint8(FrameType::Hello) || rawType > quint8(FrameType::Share))
            return fail(QStringLiteral("unknown frame type %1").arg(rawType));
        m_type = FrameType(rawType);
        const qint64 cap = maxBody(m_type, m_paired);
        if (cap < 0)
            return fail(
                QStringLiteral("frame type %1 not accepted %2")
                    .arg(rawType)
                    .arg(m_paired ? QStringLiteral("after pairing") : QStringLiteral("before pairing")));
        if (m_length > cap)
            return fail(QStringLiteral("frame type %1 of %2 bytes exceeds the cap of %3")
                            .arg(rawType)
                            .arg(m_length)
                            .arg(cap));
        if (m_type == FrameType::StreamData && m_length == 0)
            return fail(QStringLiteral("empty data frame"));
        if (m_type == FrameType::Proof && m_length != kProofSize)
            return fail(QStringLiteral("proof of wrong size"));
        if (m_type == FrameType::Share && m_length != kShareSize)
            return fail(QStringLiteral("share of wrong size"));
        m_headerDone = true;
        m_remaining = m_length;
        m_body.clear();
    }

    const auto frameDone = [this] {
        m_headerDone = false;
        m_inFrame = false;
        m_header.clear();
    };

    const qsizetype available = in.size() - pos;
    if (m_type == FrameType::StreamData) {
        // Content comes out in pieces of at least minData that leave no smaller rest of the frame behind, so
        // that whoever writes it to disk writes few large pieces; this needs room for 2 * minData in `in`.
        const qint64 least = qMax<qsizetype>(minData, 1);
        // Example with least = 16 KiB and 40 KiB remaining. With 30 KiB available, take becomes
        // min(30, 40 - 16) = 24, so 16 KiB remain for a later piece. With 10 KiB available, take
        // is 10 < 16, giving NeedMore. With 50 KiB available, all 40 come out.
        qint64 take = qMin<qint64>(m_remaining, available);
        if (take < m_remaining) {
            take = qMin(take, m_remaining - least);
            // Header bytes already taken stay counted in *used. The caller must offer the rest
            // again together with more bytes.
            if (take < least)
                return Result::NeedMore;
        }
        m_data = in.sliced(pos, qsizetype(take));
        *used = pos + qsizetype(take);
        m_remaining -= take;
        if (m_remaining == 0)
            frameDone();
        return Result::Data;
    }

    // Control bodies collect in m_body across calls. A zero-length body completes at once. m_body
    // is cleared only at the next header, so the caller reads it after Control.
    const qsizetype take = qsizetype(qMin<qint64>(m_remaining, available));
    m_body.append(in.data() + pos, take);
    *used = pos + take;
    m_remaining -= take;
    if (m_remaining > 0)
        return Result::NeedMore;
    // Resets the header state so the next call starts a new frame.
    frameDone();
    return Result::Control;
}

} // namespace tethering::wire
