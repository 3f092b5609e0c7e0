// Link frames as a peer's TLS stream delivers them: cut by FrameReader, in pieces of varying size, before or
// after pairing, and every control body handed to its decoder. Whatever decodes must encode and decode again
// to the same values.
//
// Input: one byte of settings (bit 0: paired; the rest sets the size of the pieces the bytes arrive in), then
// the stream.

#include "lan/tethering/WireFormat.h"

#include <QIODevice>

#include <cstdlib>

using namespace tethering;
using namespace tethering::wire;

namespace {

// Hands out the stream a piece at a time, like a socket whose buffer fills as packets come in.
class Trickle : public QIODevice
{
public:
    Trickle(const char *data, qint64 size)
        : m_data(data)
        , m_size(size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_limit - m_pos; }
    bool more(qint64 n)
    {
        if (m_limit == m_size)
            return false;
        m_limit = qMin(m_size, m_limit + n);
        return true;
    }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin(max, m_limit - m_pos);
        memcpy(out, m_data + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const char *m_data;
    qint64 m_size, m_pos = 0, m_limit = 0;
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void roundTrip(FrameType type, const QByteArray &body)
{
    QString error;
    switch (type) {
    case FrameType::Hello: {
        Hello a, b;
        if (!decodeHello(body, &a, &error))
            return;
        check(decodeHello(encodeHello(a), &b, &error));
        check(a.version == b.version && a.managerId == b.managerId && a.instanceId == b.instanceId
            && a.name == b.name && a.text == b.text && a.adapters == b.adapters && a.linkPort == b.linkPort
            && a.nonce == b.nonce);
        return;
    }
    case FrameType::AuthFailed:
    case FrameType::Goodbye: {
        QString a, b;
        if (decodeText(body, &a, &error))
            check(decodeText(encodeText(a), &b, &error) && a == b);
        return;
    }
    case FrameType::Profiles: {
        QList<RemoteProfile> a, b;
        if (!decodeProfiles(body, QStringLiteral("m"), &a, &error))
            return;
        QList<LocalProfileRecord> records;
        for (const RemoteProfile &p : a)
            records.append({ p.profileIdentifier, p.profileText, p.profileGroup, p.profileType,
                p.profileVersion, p.allowedConnections });
        check(
            decodeProfiles(encodeProfiles(records), QStringLiteral("m"), &b, &error) && a.size() == b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            check(a[i].profileIdentifier == b[i].profileIdentifier && a[i].profileText == b[i].profileText
                && a[i].profileGroup == b[i].profileGroup && a[i].profileType == b[i].profileType
                && a[i].profileVersion == b[i].profileVersion
                && a[i].allowedConnections == b[i].allowedConnections);
        return;
    }
    case FrameType::StreamBegin: {
        StreamBegin a, b;
        if (!decodeStreamBegin(body, &a, &error))
            return;
        check(decodeStreamBegin(encodeStreamBegin(a), &b, &error));
        check(a.stream == b.stream && a.fromProfile == b.fromProfile && a.toProfile == b.toProfile
            && a.size == b.size && a.description == b.description);
        return;
    }
    case FrameType::StreamEnd: {
        quint64 a = 0, b = 0;
        if (decodeStreamId(body, &a, &error))
            check(decodeStreamId(encodeStreamId(a), &b, &error) && a == b);
        return;
    }
    case FrameType::StreamAbort:
    case FrameType::StreamResult: {
        StreamResult a, b;
        if (!decodeStreamResult(body, &a, &error))
            return;
        check(decodeStreamResult(encodeStreamResult(a), &b, &error));
        check(a.stream == b.stream && a.ok == b.ok && a.error == b.error);
        return;
    }
    default: // bodies without a decoder: their size is all there is to check
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool paired = data[0] & 1;
    const qint64 piece = 1 + qint64(data[0] >> 1) * 613; // 1 byte up to about 77 KiB
    Trickle device(reinterpret_cast<const char *>(data) + 1, qint64(size) - 1);
    FrameReader reader;
    reader.setPaired(paired);
    qint64 dataLeft = 0; // of the data frame being read
    for (int guard = 0; guard < 1000000; ++guard) {
        const FrameReader::Result r = reader.read(&device);
        if (r == FrameReader::Result::Error) {
            check(!reader.error().isEmpty());
            check(reader.read(&device) == FrameReader::Result::Error); // stays failed
            return 0;
        }
        if (r == FrameReader::Result::NeedMore) {
            if (!device.more(piece))
                return 0;
            continue;
        }
        const FrameType type = reader.type();
        check(maxBody(type, paired) >= 0);
        if (r == FrameReader::Result::Control) {
            check(type != FrameType::StreamData && reader.body().size() <= maxBody(type, paired));
            check(dataLeft == 0);
            roundTrip(type, reader.body());
            continue;
        }
        // Data: pieces of one frame, never more than the frame holds.
        check(type == FrameType::StreamData && !reader.data().isEmpty());
        if (dataLeft == 0)
            dataLeft = maxBody(type, paired);
        check(reader.data().size() <= dataLeft);
        dataLeft = reader.inFrame() ? dataLeft - reader.data().size() : 0;
        volatile char touch = reader.data().back(); // the view must be readable to its end
        (void)touch;
    }
    return 0;
}
