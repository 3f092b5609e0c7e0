// Discovery datagrams as any host on the LAN may send them. Whatever decodes must encode and decode again to
// the same values; and what a manager announces about itself must decode on the other side.
//
// Input: one byte choosing the check (even: the bytes are a datagram; odd: they are a manager's own fields,
// split at NUL bytes, that it encodes and a peer decodes), then the bytes.

#include "lan/tethering/Discovery.h"

#include <cstdlib>

using tethering::Discovery;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool same(const Discovery::Local &a, const Discovery::Local &b)
{
    return a.managerId == b.managerId && a.name == b.name && a.text == b.text && a.adapters == b.adapters
        && a.linkPort == b.linkPort;
}

void datagram(const QByteArray &bytes)
{
    Discovery::Kind kind {};
    Discovery::Local peer;
    quint64 queryId = 0;
    int seq = 0;
    if (!Discovery::decode(bytes, &kind, &peer, &queryId, &seq))
        return;
    check(bytes.size() <= Discovery::kMaxDatagram);
    // Re-encoding writes canonical CBOR and valid UTF-8; it grows only where a text held bytes that are not
    // UTF-8 (each becomes a three-byte replacement character), so compare only when it still fits.
    const QByteArray again = Discovery::encode(kind, peer, queryId, seq);
    Discovery::Kind kind2 {};
    Discovery::Local peer2;
    quint64 queryId2 = 0;
    int seq2 = 0;
    if (again.size() < Discovery::kMaxDatagram) {
        check(Discovery::decode(again, &kind2, &peer2, &queryId2, &seq2));
        check(kind == kind2 && same(peer, peer2) && seq == seq2);
        if (!(queryId >> 63))
            check(queryId == queryId2);
    }
}

void announce(const QByteArray &bytes)
{
    const QList<QByteArray> f = bytes.split('\0');
    Discovery::Local local;
    local.managerId = QString::fromUtf8(f.value(0)).left(64);
    local.name = QString::fromUtf8(f.value(1));
    local.text = QString::fromUtf8(f.value(2));
    local.adapters = QString::fromUtf8(f.value(3));
    local.linkPort = quint16(f.value(4).size() * 257);
    if (local.managerId.isEmpty())
        return;
    const QByteArray sent = Discovery::encode(Discovery::Kind::Answer, local, 42, 1);
    Discovery::Kind kind {};
    Discovery::Local heard;
    quint64 queryId = 0;
    int seq = 0;
    check(Discovery::decode(sent, &kind, &heard, &queryId, &seq));
    check(kind == Discovery::Kind::Answer && queryId == 42 && seq == 1);
    check(heard.managerId == local.managerId && heard.linkPort == local.linkPort);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    if (data[0] & 1)
        announce(bytes);
    else
        datagram(bytes);
    return 0;
}
