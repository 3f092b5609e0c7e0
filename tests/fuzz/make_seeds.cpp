// Writes a small seed corpus for each fuzz target, made with the encoders themselves:
//   fuzz_seeds DIR   (DIR/frames, DIR/discovery, DIR/descriptions, DIR/account)

#include "lan/MessageCatalogue.h"
#include "lan/tethering/Discovery.h"
#include "lan/tethering/WireFormat.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace tethering;
using namespace tethering::wire;

namespace {

// Root folder of the corpus. main sets it once from its argument before any put, and put resolves
// every target folder against it.
QDir g_root;

// Makes DIR/target if it is missing and writes one seed, truncating any older one of the same
// name. A failed open or a short write is only reported on stderr, so main goes on and still
// returns 0.
void put(const char *target, const char *name, const QByteArray &bytes)
{
    g_root.mkpath(QLatin1String(target));
    QFile f(g_root.filePath(QLatin1String(target) + QLatin1Char('/') + QLatin1String(name)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(f.fileName()));
}

// A literal with its NUL bytes.
template <size_t N> QByteArray raw(const char (&s)[N])
{
    // N counts the literal's closing NUL, so N - 1 keeps every embedded NUL and drops only the
    // last one; raw("a\0b") gives three bytes. A plain const char * constructor would stop at the
    // first NUL.
    return QByteArray(s, N - 1);
}

QByteArray settings(bool paired, int piece)
{
    // The leading byte fuzz_frames reads: bit 0 is paired, the higher bits are piece. fuzz_frames
    // turns that into pieces of 1 + piece * 613 bytes, so piece 0 delivers the stream a byte at a
    // time, and piece 3 unpaired gives the byte 0x06 and pieces of 1840 bytes.
    return QByteArray(1, char((piece << 1) | (paired ? 1 : 0)));
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the corpus folder; anything else prints the usage and fails.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 1;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));

    Hello hello;
    hello.managerId = QStringLiteral("0f0c9125-ed46-4b24-a30a-31988a5254c9");
    hello.instanceId = QStringLiteral("6d1f3a52-0c1e-4c56-9b55-1d8f1f0e8a10");
    hello.name = QStringLiteral("desk");
    hello.text = QStringLiteral("MediaReceiverManager1");
    hello.linkPort = 40123;
    // The nonce has the size the wire format names for it, and its byte is simply repeated.
    hello.nonce = QByteArray(kNonceSize, '\x5a');
    const QByteArray helloFrame = frame(FrameType::Hello, encodeHello(hello));
    // Unpaired with one-byte pieces, so FrameReader sees the Hello frame split at every byte.
    put("frames", "hello", settings(false, 0) + helloFrame);
    // A Proof body follows the Hello here; with pieces of 1840 bytes, both frames can arrive in a
    // single read.
    put("frames", "hello-proof-trickled",
        settings(false, 3) + helloFrame + frame(FrameType::Proof, QByteArray(kProofSize, '\x11')));
    put("frames", "auth-failed",
        settings(false, 0) + frame(FrameType::AuthFailed, encodeText(QStringLiteral("no"))));

    const QList<LocalProfileRecord> profiles = { { QStringLiteral("p1"), QStringLiteral("Tovalen 1:Ann 7"),
        QStringLiteral("a"), QStringLiteral("Mobile"), 1, QStringLiteral("any") } };
    StreamBegin begin;
    begin.stream = 1;
    begin.fromProfile = QStringLiteral("p1");
    begin.toProfile = QStringLiteral("p2");
    begin.size = 10;
    begin.description = QStringLiteral("Filenotes.txt - Ann");
    // Paired, because these frames come after pairing. One whole stream in order: profiles, begin,
    // ten data bytes matching begin.size, end, result and a ping with an empty body.
    put("frames", "stream",
        settings(true, 0) + frame(FrameType::Profiles, encodeProfiles(profiles))
            + frame(FrameType::StreamBegin, encodeStreamBegin(begin))
            + frame(FrameType::StreamData, "0123456789") + frame(FrameType::StreamEnd, encodeStreamId(1))
            + frame(FrameType::StreamResult, encodeStreamResult({ 1, true, {} }))
            + frame(FrameType::Ping, {}));
    // Pieces of 614 bytes. The stream is begun, gets two data bytes and is then aborted with a
    // reason, followed by a goodbye text.
    put("frames", "abort",
        settings(true, 1) + frame(FrameType::StreamBegin, encodeStreamBegin(begin))
            + frame(FrameType::StreamData, "01")
            + frame(FrameType::StreamAbort, encodeStreamResult({ 1, false, QStringLiteral("stopped") }))
            + frame(FrameType::Goodbye, encodeText(QStringLiteral("shutdown"))));

    // The adapters field is left empty. The same id, name and link port are used as in the Hello.
    Discovery::Local local { hello.managerId, QStringLiteral("desk"), QStringLiteral("MediaReceiverManager1"),
        {}, 40123 };
    // The leading zero byte selects fuzz_discovery's datagram check, which decodes the rest and
    // encodes it again.
    put("discovery", "query", QByteArray(1, '\0') + Discovery::encode(Discovery::Kind::Query, local, 77, 0));
    put("discovery", "answer",
        QByteArray(1, '\0') + Discovery::encode(Discovery::Kind::Answer, local, 77, 2));
    // The leading 1 selects the announce check, which splits the rest at the NULs. The fifth field
    // has two bytes, so it becomes linkPort 2 * 257 = 514.
    put("discovery", "announce", QByteArray(1, '\1') + raw("id-1\0desk\0MediaReceiverManager1\0eth0\0pp"));

    // fuzz_descriptions takes no settings byte: the whole file is the description.
    put("descriptions", "file", "Filenotes.txt - Ann");
    put("descriptions", "file-dashes", "Filea-b - c.txt - Ann-Marie");
    // Holds separators, dot segments and a colon, so bareFileName has something to strip.
    put("descriptions", "file-path", "File../..\\x:y/notes.txt - Ann");
    put("descriptions", "photo", "Photocat.png - Bob");
    put("descriptions", "text", "TextAnn");
    put("descriptions", "account", "EMail");

    Catalogue::Account a;
    a.accountName = QStringLiteral("Home");
    a.popServer = QStringLiteral("pop.example.org");
    a.popPort = 995;
    a.popAccount = QStringLiteral("ann");
    a.emailAddress = QStringLiteral("ann@example.org");
    a.smtpServer = QStringLiteral("smtp.example.org");
    a.smtpPort = 465;
    a.smtpType = QStringLiteral("SSL");
    a.smtpAccount = QStringLiteral("ann");
    // The account is turned into lines and then encoded, as a peer would send it. The zero byte in
    // front selects the payload check.
    const QByteArray payload = Catalogue::encodeLines(Catalogue::accountLines(a));
    put("account", "payload", QByteArray(1, '\0') + payload);
    // The FF FE mark, then each QChar's two bytes copied in host memory order.
    QByteArray utf16 = "\xff\xfe";
    for (const QChar c : QString::fromUtf8(payload))
        utf16 += QByteArray(reinterpret_cast<const char *>(&c), 2);
    put("account", "payload-utf16", QByteArray(1, '\0') + utf16);
    // The odd byte selects the values check. The fields split at NUL are Work, pop.example.org,
    // abc, ann, empty, ann@x, smtp, ab, TLS, ann and, after the final NUL, empty again, which is
    // eleven in all. Ports come from field lengths, so popPort is 3 and smtpPort is 2.
    put("account", "values",
        QByteArray(1, '\1') + raw("Work\0pop.example.org\0abc\0ann\0\0ann@x\0smtp\0ab\0TLS\0ann\0"));
    return 0;
}
