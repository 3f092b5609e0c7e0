// Wire format from scripted bytes: frame caps, bad and truncated frames, message bodies, discovery datagrams,
// and what the pairing proof is bound to.

#include "lan/tethering/Discovery.h"
#include "lan/tethering/Identity.h"
#include "lan/tethering/Pake.h"
#include "lan/tethering/WireFormat.h"

#include <QCborMap>
#include <QCborValue>
#include <QtTest>

using namespace tethering;
using wire::FrameType;

namespace {

// A device fed by the test, so frames can arrive in arbitrary pieces as they do from a socket.
class PipeDevice : public QIODevice
{
public:
    // Opened read-only at once so that the reader can call read() on it; writes are refused, since
    // writeData returns -1.
    PipeDevice() { open(QIODevice::ReadOnly); }
    void feed(const QByteArray &bytes) { m_data += bytes; }
    bool isSequential() const override { return true; }
    // The count adds bytes fed but not yet taken to whatever QIODevice already holds in its own
    // buffer, so the reader sees everything that has arrived.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

protected:
    // Hands out at most max bytes from the front and drops them; with nothing fed it returns 0,
    // which for a sequential device means nothing yet, not the end.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_data.size());
        memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// Every field is filled and the nonce is exactly kNonceSize bytes, so this body decodes; the body
// tests change one field of it at a time.
QByteArray validHello()
{
    wire::Hello h;
    h.managerId = QStringLiteral("0f8e2c1a-1111-2222-3333-444455556666");
    h.instanceId = QStringLiteral("i-1");
    h.text = QStringLiteral("MediaReceiverManager1");
    h.nonce = QByteArray(wire::kNonceSize, 'n');
    return wire::encodeHello(h);
}

// Runs the reader over the bytes, fed in pieces of `step`, and describes what came out:
// "C<type>" per control frame, "D<n>" per run of data bytes, "E" on error.
QString readAll(const QByteArray &bytes, bool paired, int step, QString *error)
{
    PipeDevice dev;
    wire::FrameReader reader;
    reader.setPaired(paired);
    QStringList out;
    // Consecutive Data results add up here, so a data frame handed out in many pieces shows as one
    // entry: the 3000-byte frame fed byte by byte still yields a single "D3000".
    qint64 dataRun = 0;
    const auto flushData = [&] {
        if (dataRun)
            out << QStringLiteral("D%1").arg(dataRun);
        dataRun = 0;
    };
    // Feeds step bytes and then drains the reader until it asks for more, as a socket's readyRead
    // handler would.
    for (qsizetype pos = 0; pos < bytes.size(); pos += step) {
        dev.feed(bytes.mid(pos, step));
        for (;;) {
            const auto r = reader.read(&dev);
            if (r == wire::FrameReader::Result::NeedMore)
                break;
            // The first error ends the run; bytes after it are never parsed, so an error row shows
            // "E" and nothing later.
            if (r == wire::FrameReader::Result::Error) {
                flushData();
                *error = reader.error();
                out << QStringLiteral("E");
                return out.join(QLatin1Char(','));
            }
            if (r == wire::FrameReader::Result::Data) {
                dataRun += reader.data().size();
                // When a Data result leaves the reader outside a frame, the frame's last byte has
                // been delivered, so the run is closed and a following data frame starts a new
                // entry.
                if (!reader.inFrame())
                    flushData();
                continue;
            }
            flushData();
            out << QStringLiteral("C%1").arg(int(reader.type()));
        }
    }
    flushData();
    // This is checked only after all bytes are fed: the input ended inside a header or a body,
    // which is not an error in itself.
    if (reader.inFrame())
        out << QStringLiteral("T"); // truncated: the stream ended inside a frame
    return out.join(QLatin1Char(','));
}

} // namespace

class TestWireFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Frames parsed where they lie in a receive buffer that fills by the given steps and is drained of what
    // the reader took: content comes out whole and in order, in pieces of at least the minimum or the rest of
    // their frame, and the buffer never has to hold more than twice the minimum of a frame's content.
    void parseInPlace_data()
    {
        // Each data frame is followed by a ping, so the count of pings must equal the count of
        // frames, and each ping marks where a data frame ends.
        QTest::addColumn<QList<int>>("frames"); // data frame sizes; a ping after each
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("minPiece");

        QTest::newRow("large frames, small arrivals")
            << QList<int> { 256 * 1024, 256 * 1024 } << 4000 << 65536;
        // Arrivals of 100000 bytes against a 256 KiB frame leave a rest smaller than the minimum
        // at the end of each frame, which the reader must still hand out.
        QTest::newRow("arrivals that leave small rests")
            << QList<int> { 256 * 1024, 200000 } << 100000 << 65536;
        QTest::newRow("frames smaller than the minimum") << QList<int> { 1000, 70000, 5 } << 777 << 65536;
        QTest::newRow("no minimum") << QList<int> { 256 * 1024 } << 3000 << 1;
    }
    void parseInPlace()
    {
        QFETCH(QList<int>, frames);
        QFETCH(int, step);
        QFETCH(int, minPiece);
        QByteArray wireBytes;
        QByteArray content;
        for (int size : frames) {
            QByteArray body(size, Qt::Uninitialized);
            // Each byte depends on its offset in all the content, so a piece that is lost,
            // repeated or out of order breaks the comparison at the end.
            for (int i = 0; i < size; ++i)
                body[i] = char(content.size() + i * 31);
            content += body;
            wireBytes += wire::frame(FrameType::StreamData, body) + wire::frame(FrameType::Ping, {});
        }
        wire::FrameReader reader;
        reader.setPaired(true);
        QByteArray buffer; // what a stream holds decrypted
        QByteArray received;
        // Counts the content still due in the current data frame; frames.value() gives 0 after the
        // last frame, where no more data is expected.
        qsizetype frameRest = frames.value(0);
        int frame = 0;
        int pings = 0;
        qsizetype mostHeld = 0;
        // Runs until every byte has been fed and the buffer has also been drained, so frames
        // completed by the last arrival are still parsed.
        for (qsizetype pos = 0; pos < wireBytes.size() || !buffer.isEmpty();) {
            if (pos < wireBytes.size()) {
                buffer += wireBytes.mid(pos, step);
                pos += step;
            }
            mostHeld = qMax(mostHeld, buffer.size());
            for (;;) {
                qsizetype used = 0;
                // The reader parses in place and only reports how many bytes it took; they are
                // removed below, after the piece in reader.data() has been copied, since that view
                // points into the buffer.
                const auto r = reader.parse(buffer, &used, minPiece);
                QVERIFY2(r != wire::FrameReader::Result::Error, qPrintable(reader.error()));
                if (r == wire::FrameReader::Result::Data) {
                    const QByteArrayView piece = reader.data();
                    // A piece may be shorter than the minimum only at the end of its frame: a
                    // 1000-byte frame with a minimum of 65536 must come out in one piece of 1000.
                    QVERIFY(piece.size() >= qMin<qsizetype>(minPiece, frameRest));
                    received += piece.toByteArray();
                    frameRest -= piece.size();
                    if (frameRest == 0)
                        frameRest = frames.value(++frame);
                } else if (r == wire::FrameReader::Result::Control) {
                    ++pings;
                }
                buffer.remove(0, used);
                // Once everything has been fed, NeedMore must mean the buffer is empty; bytes the
                // reader neither takes nor parses would show up here.
                if (r == wire::FrameReader::Result::NeedMore) {
                    QVERIFY(pos < wireBytes.size() || buffer.isEmpty());
                    break;
                }
            }
        }
        QCOMPARE(pings, frames.size());
        QVERIFY(received == content);
        QVERIFY(!reader.inFrame());
        // The bound is two minimum pieces plus one arrival plus a header: for the first row, 2 ×
        // 65536 + 4000 + kHeaderSize; with no minimum, 2 + 3000 + kHeaderSize.
        QVERIFY(mostHeld <= 2 * qMax(minPiece, 1) + step + wire::kHeaderSize);
    }

    void frames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("errorContains");

        const QByteArray hello = wire::frame(FrameType::Hello, validHello());
        const QByteArray ping = wire::frame(FrameType::Ping, {});
        // Control frames print as their numeric type, so with these expectations a hello shows as
        // C1 and a proof as C2.
        QTest::newRow("hello then proof") << hello + wire::frame(FrameType::Proof, QByteArray(32, 'p'))
                                          << false << QStringLiteral("C1,C2") << QString();
        // The ping after the data shows as C11; the 3000 bytes must form one D entry however they
        // are cut.
        QTest::newRow("data frame passes through in pieces")
            << wire::frame(FrameType::StreamData, QByteArray(3000, 'x')) + ping << true
            << QStringLiteral("D3000,C11") << QString();
        QTest::newRow("data before pairing") << wire::frame(FrameType::StreamData, "x") << false
                                             << QStringLiteral("E") << QStringLiteral("before pairing");
        QTest::newRow("stream header before pairing") << wire::frame(FrameType::StreamBegin,
            "x") << false << QStringLiteral("E") << QStringLiteral("before pairing");
        QTest::newRow("profiles before pairing") << wire::frame(FrameType::Profiles, "x") << false
                                                 << QStringLiteral("E") << QStringLiteral("before pairing");
        QTest::newRow("hello after pairing")
            << hello << true << QStringLiteral("E") << QStringLiteral("after pairing");
        // Only the header is sent: the cap must bite before any body is buffered.
        QTest::newRow("oversized hello") << wire::header(FrameType::Hello, wire::kMaxHello + 1) << false
                                         << QStringLiteral("E") << QStringLiteral("exceeds the cap");
        QTest::newRow("oversized data") << wire::header(FrameType::StreamData, wire::kMaxData + 1) << true
                                        << QStringLiteral("E") << QStringLiteral("exceeds the cap");
        // A length of 0xffffffff, the largest a 32-bit field holds, must be refused by the cap
        // rather than waited for.
        QTest::newRow("4 GiB profile list") << wire::header(FrameType::Profiles, 0xffffffffLL) << true
                                            << QStringLiteral("E") << QStringLiteral("exceeds the cap");
        QTest::newRow("oversized stream header")
            << wire::header(FrameType::StreamBegin, wire::kMaxStreamBegin + 1) << true << QStringLiteral("E")
            << QStringLiteral("exceeds the cap");
        QTest::newRow("unknown version")
            << QByteArray("\x02\x0b\0\0\0\0", 6) << true << QStringLiteral("E") << QStringLiteral("version");
        QTest::newRow("unknown type") << QByteArray("\x01\x63\0\0\0\0", 6) << true << QStringLiteral("E")
                                      << QStringLiteral("unknown frame type");
        QTest::newRow("type zero") << QByteArray("\x01\x00\0\0\0\0", 6) << true << QStringLiteral("E")
                                   << QStringLiteral("unknown frame type");
        // A data frame with no content is an error and does not pass through as an empty piece.
        QTest::newRow("empty data frame") << wire::header(FrameType::StreamData, 0) << true
                                          << QStringLiteral("E") << QStringLiteral("empty data");
        // A 31-byte proof is refused, while the 32-byte proof in the first row is accepted.
        QTest::newRow("short proof") << wire::frame(FrameType::Proof, QByteArray(31, 'p')) << false
                                     << QStringLiteral("E") << QStringLiteral("proof");
        // Three bytes stop inside the header: no frame and no error, only T.
        QTest::newRow("truncated in header") << hello.left(3) << false << QStringLiteral("T") << QString();
        // A whole hello and then a second one short by its last byte: the first is reported, the
        // second leaves the reader inside a frame.
        QTest::newRow("truncated in body")
            << hello + hello.left(hello.size() - 1) << false << QStringLiteral("C1,T") << QString();
        // Cutting a 100-byte data frame at 50 bytes leaves 44 bytes of content after the header,
        // and these are still handed out before T.
        QTest::newRow("truncated in data")
            << wire::frame(FrameType::StreamData, QByteArray(100, 'x')).left(50) << true
            << QStringLiteral("D44,T") << QString();
    }

    void frames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, paired);
        QFETCH(QString, expected);
        QFETCH(QString, errorContains);
        // Whole, and byte by byte: framing must not depend on how TCP cuts the stream.
        for (int step : { int(bytes.size()), 1, 7 }) {
            QString error;
            QCOMPARE(readAll(bytes, paired, qMax(1, step), &error), expected);
            // An empty errorContains matches any error text, including none, so rows without an
            // error pass this check.
            QVERIFY2(error.contains(errorContains), qPrintable(error));
        }
    }

    void bodies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");

        // Decodes the valid hello into a map, applies one change and encodes it again, so each bad
        // row differs from the valid hello in one field only.
        const auto hello = [](auto change) {
            QCborMap m = QCborValue::fromCbor(validHello()).toMap();
            change(m);
            return m.toCborValue().toCbor();
        };
        QTest::newRow("hello") << int(FrameType::Hello) << validHello() << true;
        QTest::newRow("hello not CBOR") << int(FrameType::Hello) << QByteArray("\xff\xff\xff", 3) << false;
        // The hello is valid CBOR with one extra zero byte after it; trailing bytes must make the
        // body invalid.
        QTest::newRow("hello with trailing bytes") << int(FrameType::Hello) << validHello() + '\0' << false;
        QTest::newRow("hello short nonce")
            << int(FrameType::Hello)
            << hello([](QCborMap &m) { m.insert(QLatin1String("nonce"), QByteArray(8, 'n')); }) << false;
        QTest::newRow("hello without id")
            << int(FrameType::Hello) << hello([](QCborMap &m) { m.remove(QLatin1String("id")); }) << false;
        QTest::newRow("hello overlong id") << int(FrameType::Hello) << hello([](QCborMap &m) {
            m.insert(QLatin1String("id"), QString(65, QLatin1Char('x')));
        }) << false;
        QTest::newRow("hello as array")
            << int(FrameType::Hello) << QCborValue(QCborArray { 1, 2 }).toCbor() << false;

        // Stream 7 of 123 bytes; bodies() checks that the description comes back unchanged when
        // the body decodes.
        wire::StreamBegin begin { 7, QStringLiteral("from"), QStringLiteral("to"), 123,
            QStringLiteral("File a.txt - Ann") };
        QTest::newRow("stream header")
            << int(FrameType::StreamBegin) << wire::encodeStreamBegin(begin) << true;
        // One character over kMaxDescription; later rows reset the description so that only one
        // field is wrong in each row.
        begin.description = QString(wire::kMaxDescription + 1, QLatin1Char('d'));
        QTest::newRow("description over 64 KiB")
            << int(FrameType::StreamBegin) << wire::encodeStreamBegin(begin) << false;
        begin.description = QStringLiteral("x");
        begin.size = -1;
        QTest::newRow("negative size")
            << int(FrameType::StreamBegin) << wire::encodeStreamBegin(begin) << false;
        begin.size = 1;
        // The size is set back to 1, so a stream number of 0 is the only fault here.
        begin.stream = 0;
        QTest::newRow("stream number zero")
            << int(FrameType::StreamBegin) << wire::encodeStreamBegin(begin) << false;

        QList<wire::LocalProfileRecord> profiles(3,
            { QStringLiteral("p"), QStringLiteral("Tovalen 1:Ann 4"), QStringLiteral("a"),
                QStringLiteral("Mirror"), 1, QString() });
        QTest::newRow("profiles") << int(FrameType::Profiles) << wire::encodeProfiles(profiles) << true;
        QCborArray many;
        // The loop runs to kMaxProfileCount inclusive, giving kMaxProfileCount + 1 copies of one
        // record, one more than allowed.
        for (int i = 0; i <= wire::kMaxProfileCount; ++i)
            many.append(QCborValue::fromCbor(wire::encodeProfiles(profiles.mid(0, 1))).toArray().at(0));
        QTest::newRow("too many profiles") << int(FrameType::Profiles) << QCborValue(many).toCbor() << false;
        QTest::newRow("result") << int(FrameType::StreamResult) << wire::encodeStreamResult({ 3, true, {} })
                                << true;
        // A result map holding only the "s" entry and no ok entry must fail to decode.
        QTest::newRow("result without ok")
            << int(FrameType::StreamResult) << QCborMap { { QLatin1String("s"), 3 } }.toCborValue().toCbor()
            << false;
    }

    void bodies()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QString error;
        bool ok = false;
        // The row's type picks the decoder; every row not of the first three types is decoded as a
        // stream result.
        switch (FrameType(type)) {
        case FrameType::Hello: {
            wire::Hello h;
            ok = wire::decodeHello(body, &h, &error);
            if (ok)
                QCOMPARE(h.nonce.size(), wire::kNonceSize);
            break;
        }
        case FrameType::StreamBegin: {
            wire::StreamBegin b;
            ok = wire::decodeStreamBegin(body, &b, &error);
            if (ok)
                QCOMPARE(b.description, QStringLiteral("File a.txt - Ann"));
            break;
        }
        case FrameType::Profiles: {
            QList<RemoteProfile> list;
            // Each decoded profile is stamped with the identifier given here, which is why the
            // first entry must carry "mgr".
            ok = wire::decodeProfiles(body, QStringLiteral("mgr"), &list, &error);
            if (ok)
                QCOMPARE(list.first().managerIdentifier, QStringLiteral("mgr"));
            break;
        }
        default: {
            wire::StreamResult r;
            ok = wire::decodeStreamResult(body, &r, &error);
            break;
        }
        }
        QCOMPARE(ok, valid);
        // An error text is set exactly when decoding fails, and a successful decode leaves it
        // empty.
        QCOMPARE(error.isEmpty(), valid);
    }

    void datagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("valid");

        Discovery::Local local { QStringLiteral("5a0c9c1e-0000-4000-8000-000000000001"),
            QStringLiteral("host"), QStringLiteral("MediaReceiverManager1"), QStringLiteral("Network"),
            40000 };
        // The query number 42 passed here is what datagrams() expects to read back from each valid
        // row.
        const QByteArray good = Discovery::encode(Discovery::Kind::Answer, local, 42, 1);
        QTest::newRow("answer") << good << true;
        // Adding kMaxDatagram bytes to a valid datagram puts it over the cap, whatever the valid
        // datagram's own length.
        QTest::newRow("over 1200 bytes") << good + QByteArray(Discovery::kMaxDatagram, ' ') << false;
        // These rows overwrite the first four bytes, then byte 4 and then byte 5, keeping the rest
        // of the valid datagram.
        QTest::newRow("other magic") << QByteArray("XXXX") + good.mid(4) << false;
        QTest::newRow("other version") << good.left(4) + '\x07' + good.mid(5) << false;
        QTest::newRow("unknown kind") << good.left(5) + '\x09' + good.mid(6) << false;
        QTest::newRow("cut short") << good.left(good.size() - 3) << false;
        QTest::newRow("empty") << QByteArray() << false;
        // An identifier of 100 characters is encoded as is, and decode must refuse it.
        local.managerId = QString(100, QLatin1Char('i'));
        QTest::newRow("identifier too long")
            << Discovery::encode(Discovery::Kind::Query, local, 1, 0) << false;
    }

    void datagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, valid);
        Discovery::Kind kind;
        Discovery::Local peer;
        quint64 q = 0;
        int seq = 0;
        QCOMPARE(Discovery::decode(datagram, &kind, &peer, &q, &seq), valid);
        if (valid) {
            QCOMPARE(kind, Discovery::Kind::Answer);
            QCOMPARE(peer.linkPort, quint16(40000));
            QCOMPARE(peer.text, QStringLiteral("MediaReceiverManager1"));
            QCOMPARE(q, quint64(42));
        }
    }

    // A manager with long texts in a script of many bytes per letter is still heard: its texts are cut, not
    // the end of its datagram.
    void longTextsStillFitOneDatagram()
    {
        // Each of the 300 characters takes three bytes in UTF-8, so each of the three texts is 900
        // bytes on its own.
        const QString euros(300, QChar(0x20AC));
        Discovery::Local local { QStringLiteral("5a0c9c1e-0000-4000-8000-000000000001"), euros, euros, euros,
            40000 };
        const QByteArray datagram = Discovery::encode(Discovery::Kind::Answer, local, 42, 1);
        QVERIFY(datagram.size() <= Discovery::kMaxDatagram);
        Discovery::Kind kind;
        Discovery::Local peer;
        quint64 q = 0;
        int seq = 0;
        QVERIFY(Discovery::decode(datagram, &kind, &peer, &q, &seq));
        QCOMPARE(peer.linkPort, quint16(40000));
        // Decoding proves the end of the datagram survived; the text must be a prefix of the
        // original, cut on a character boundary, and at most 256 bytes long.
        QVERIFY(euros.startsWith(peer.text));
        QVERIFY(peer.text.toUtf8().size() <= 256);
    }

    // Queries are answered only from the subnet they arrived on: answers to forged sources would go astray.
    void querySourceMustBeOnTheSubnet_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("answered");
        QTest::newRow("neighbour") << QStringLiteral("192.168.4.77") << true;
        QTest::newRow("other subnet") << QStringLiteral("192.168.5.77") << false;
        QTest::newRow("far away") << QStringLiteral("8.8.8.8") << false;
        QTest::newRow("loopback neighbour") << QStringLiteral("127.0.0.9") << true;
        QTest::newRow("IPv6") << QStringLiteral("fe80::1") << false;
    }

    void querySourceMustBeOnTheSubnet()
    {
        QFETCH(QString, source);
        QFETCH(bool, answered);
        QNetworkAddressEntry lan;
        lan.setIp(QHostAddress(QStringLiteral("192.168.4.10")));
        lan.setPrefixLength(24);
        QNetworkAddressEntry lo;
        lo.setIp(QHostAddress(QStringLiteral("127.0.0.1")));
        lo.setPrefixLength(8);
        QCOMPARE(Discovery::onSubnet(QHostAddress(source), { lan, lo }), answered);
    }

    // Both sides reach the same confirmations only with the same password, nonces, certificates and roles.
    void pakeBinding_data()
    {
        QTest::addColumn<int>("changed");
        QTest::newRow("nothing") << -1;
        QTest::newRow("password") << 0;
        QTest::newRow("initiator nonce") << 1;
        QTest::newRow("responder nonce") << 2;
        QTest::newRow("initiator certificate") << 3;
        QTest::newRow("responder certificate") << 4;
        QTest::newRow("nonces swapped") << 5;
    }

    void pakeBinding()
    {
        QFETCH(int, changed);
        const QByteArray password = "4711";
        // Going by the row names, the first argument joins the two nonces (parts 0 and 1) and the
        // second joins the two certificates (parts 2 and 3).
        QByteArray parts[4]
            = { QByteArray(32, 'a'), QByteArray(32, 'b'), QByteArray(32, 'c'), QByteArray(32, 'd') };
        CPace initiator(password, CPace::Role::Initiator, parts[0] + parts[1], parts[2] + parts[3]);
        QByteArray theirPassword = password;
        // The initiator is already built from the unchanged values, so only the responder sees the
        // change: the other password, swapped nonces, or a changed last byte of parts[changed -
        // 1].
        if (changed == 0)
            theirPassword = "4712";
        else if (changed == 5)
            std::swap(parts[0], parts[1]);
        else if (changed > 0)
            parts[changed - 1][31] = 'z';
        CPace responder(theirPassword, CPace::Role::Responder, parts[0] + parts[1], parts[2] + parts[3]);
        QCOMPARE(initiator.share().size(), CPace::kShareSize);
        // Exchanging shares succeeds even when the inputs differ; the mismatch shows only when the
        // confirmations are checked.
        QVERIFY(initiator.setPeerShare(responder.share()));
        QVERIFY(responder.setPeerShare(initiator.share()));
        const QByteArray fromInitiator = initiator.confirmation(CPace::Role::Initiator);
        QCOMPARE(fromInitiator.size(), CPace::kConfirmationSize);
        QCOMPARE(responder.checkConfirmation(CPace::Role::Initiator, fromInitiator), changed < 0);
        QCOMPARE(initiator.checkConfirmation(
                     CPace::Role::Responder, responder.confirmation(CPace::Role::Responder)),
            changed < 0);
        // One role's confirmation is never the other's.
        QVERIFY(!responder.checkConfirmation(CPace::Role::Responder, fromInitiator));
    }

    void pakeRefusesForgedShares_data()
    {
        QTest::addColumn<QByteArray>("share");
        QTest::newRow("identity") << QByteArray(32, '\0');
        QTest::newRow("not a point") << QByteArray(32, '\xff');
        QTest::newRow("short") << QByteArray(31, '\x01');
    }

    void pakeRefusesForgedShares()
    {
        QFETCH(QByteArray, share);
        CPace side("4711", CPace::Role::Responder, QByteArray(64, 'n'), QByteArray(64, 'f'));
        // Each of these shares is refused, and after a refusal no confirmation can be made at all.
        QVERIFY(!side.setPeerShare(share));
        QVERIFY(side.confirmation(CPace::Role::Initiator).isEmpty());
    }

    // Whoever answers a dial sees our share and confirmation. Trying every four-digit password against them
    // finds the password only when the one guess it put into its own share was right.
    void answererTestsOneGuessOnly_data()
    {
        QTest::addColumn<QByteArray>("guess");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("wrong guess") << QByteArray("0000") << QStringList();
        QTest::newRow("right guess") << QByteArray("2468") << QStringList { QStringLiteral("2468") };
    }

    void answererTestsOneGuessOnly()
    {
        QFETCH(QByteArray, guess);
        QFETCH(QStringList, found);
        const QByteArray sid = QByteArray(32, 'i') + QByteArray(32, 'r');
        const QByteArray channel = QByteArray(32, 'I') + QByteArray(32, 'R');
        // A fixed scalar lets the offline loop below rebuild exactly the share the answerer sent.
        const QByteArray scalar(32, '\x05'); // the answerer's secret, known to it
        CPace us("2468", CPace::Role::Initiator, sid, channel);
        CPace answerer(guess, CPace::Role::Responder, sid, channel, scalar);
        QVERIFY(us.setPeerShare(answerer.share()));
        const QByteArray ourShare = us.share();
        const QByteArray ourConfirmation = us.confirmation(CPace::Role::Initiator);
        QStringList matches;
        for (int candidate = 0; candidate < 10000; ++candidate) {
            // Candidates are padded to four digits, so 7 is tried as "0007" and all 10000
            // passwords are covered.
            const QByteArray pw = QByteArray::number(candidate).rightJustified(4, '0');
            CPace offline(pw, CPace::Role::Responder, sid, channel, scalar);
            // Each candidate replays the answerer with the same scalar; it can match our
            // confirmation only when it equals both the answerer's guess and our password, so a
            // wrong guess finds nothing at all.
            if (offline.setPeerShare(ourShare)
                && offline.checkConfirmation(CPace::Role::Initiator, ourConfirmation))
                matches << QString::fromLatin1(pw);
        }
        QCOMPARE(matches, found);
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestWireFormat)
#include "test_tethering_wire.moc"
