#include "lan/tethering/Discovery.h"

#include "lan/tethering/Logging.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QUdpSocket>

namespace tethering {

namespace {
const QByteArray kMagic = QByteArrayLiteral("TVLN");
constexpr quint8 kDatagramVersion = 1;
constexpr int kMaxField = 256;

// Cut to kMaxField bytes of UTF-8 on a character boundary, so the three texts together always leave room in
// one datagram (cutting characters let a long name push the end of the datagram off, and every peer dropped
// it).
QString fitField(const QString &text)
{
    QString cut = text.left(kMaxField);
    while (cut.toUtf8().size() > kMaxField) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut;
}
// Interfaces are rechecked every few seconds; a change re-announces.
constexpr int kWatchMs = 5000;
// Reading the interfaces is a netlink dump: answering needs them for every query, and a start or a burst
// reads them several times in a row, so a list this young serves. The watch always reads afresh.
constexpr qint64 kInterfacesFreshMs = 1000;
} // namespace

const QHostAddress &Discovery::multicastGroup()
{
    // Link-local scope: routers never forward it, so discovery stays on the LAN segment.
    static const QHostAddress group(QStringLiteral("224.0.0.176"));
    return group;
}

Discovery::Discovery(QObject *parent)
    : QObject(parent)
{
    m_watch.setInterval(kWatchMs);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        const QString sig = interfaceSignature();
        const bool changed = sig != m_signature;
        m_signature = sig;
        if (changed && m_listener) {
            qCInfo(lcLan) << "network interfaces changed; announcing again";
            joinGroups();
        }
        if (changed && m_queried)
            query();
    });
    // Each re-query is a round of its own: managers that did not fit in the last one get their turn once the
    // ones taken have paired.
    m_nextRound.setSingleShot(true);
    connect(&m_nextRound, &QTimer::timeout, this, [this] {
        if (!m_listener || !m_queried)
            return;
        m_fullRounds = m_roundFull ? m_fullRounds + 1 : 0;
        startRound();
        rebuildSenders();
        sendQueries(0);
    });
}

Discovery::~Discovery()
{
    stop();
}

QByteArray Discovery::encode(Kind kind, const Local &local, quint64 queryId, int seq)
{
    QCborMap m;
    m.insert(QLatin1String("id"), local.managerId);
    m.insert(QLatin1String("name"), fitField(local.name));
    m.insert(QLatin1String("text"), fitField(local.text));
    m.insert(QLatin1String("adapters"), fitField(local.adapters));
    m.insert(QLatin1String("port"), local.linkPort);
    m.insert(QLatin1String("q"), qint64(queryId & 0x7fffffffffffffffULL));
    m.insert(QLatin1String("seq"), seq);
    QByteArray out = kMagic;
    out.append(char(kDatagramVersion));
    out.append(char(kind));
    out.append(m.toCborValue().toCbor());
    Q_ASSERT(out.size() <= kMaxDatagram);
    return out;
}

bool Discovery::decode(const QByteArray &datagram, Kind *kind, Local *peer, quint64 *queryId, int *seq)
{
    if (datagram.size() > kMaxDatagram || datagram.size() < kMagic.size() + 2 || !datagram.startsWith(kMagic))
        return false;
    if (quint8(datagram.at(4)) != kDatagramVersion)
        return false;
    const quint8 k = quint8(datagram.at(5));
    if (k != quint8(Kind::Query) && k != quint8(Kind::Answer))
        return false;
    const QByteArray body = datagram.mid(6);
    QCborStreamReader reader(body);
    const QCborValue v = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != body.size() || !v.isMap())
        return false;
    const QCborMap m = v.toMap();
    const auto text = [&](const char *key, QString *out) {
        const QCborValue f = m.value(QLatin1String(key));
        if (!f.isString() || f.toString().size() > kMaxField)
            return false;
        *out = f.toString();
        return true;
    };
    const QCborValue port = m.value(QLatin1String("port"));
    const QCborValue q = m.value(QLatin1String("q"));
    const QCborValue s = m.value(QLatin1String("seq"));
    if (!text("id", &peer->managerId) || peer->managerId.isEmpty() || peer->managerId.size() > 64
        || !text("name", &peer->name) || !text("text", &peer->text) || !text("adapters", &peer->adapters)
        || !port.isInteger() || port.toInteger() < 0 || port.toInteger() > 65535 || !q.isInteger()
        || !s.isInteger())
        return false;
    peer->linkPort = quint16(port.toInteger());
    *kind = Kind(k);
    *queryId = quint64(q.toInteger());
    *seq = int(s.toInteger());
    return true;
}

bool Discovery::wanted(const QNetworkInterface &iface) const
{
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
        return false;
    if ((flags & QNetworkInterface::IsLoopBack) && !m_includeLoopback)
        return false;
    return m_interfaces.isEmpty() || m_interfaces.contains(iface.name());
}

const QList<QNetworkInterface> &Discovery::interfaces(bool fresh)
{
    if (fresh || !m_interfacesRead.isValid() || m_interfacesRead.elapsed() > kInterfacesFreshMs) {
        m_interfaceList = QNetworkInterface::allInterfaces();
        m_interfacesRead.start();
    }
    return m_interfaceList;
}

QString Discovery::interfaceSignature()
{
    QStringList parts;
    for (const QNetworkInterface &iface : interfaces(true)) {
        if (!wanted(iface))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                parts << iface.name() + QLatin1Char('=') + e.ip().toString();
    }
    parts.sort();
    return parts.join(QLatin1Char(','));
}

bool Discovery::start(QString *error)
{
    if (m_listener)
        return true;
    m_listener = new QUdpSocket(this);
    if (!m_listener->bind(
            QHostAddress::AnyIPv4, m_port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error
            = QStringLiteral("cannot bind discovery port %1: %2").arg(m_port).arg(m_listener->errorString());
        delete m_listener;
        m_listener = nullptr;
        return false;
    }
    m_listener->setReadBufferSize(64 * 1024);
    connect(m_listener, &QUdpSocket::readyRead, this, &Discovery::readListener);
    m_signature = interfaceSignature();
    joinGroups();
    m_watch.start();
    return true;
}

void Discovery::stop()
{
    m_watch.stop();
    m_nextRound.stop();
    ++m_burstGeneration;
    m_queried = false;
    for (const Sender &s : std::as_const(m_senders))
        release(s.socket);
    m_senders.clear();
    if (m_listener)
        release(m_listener);
    m_listener = nullptr;
    m_answered.clear();
}

void Discovery::release(QUdpSocket *socket)
{
    // stop() may run inside this socket's readyRead: it is freed from the event loop, deaf to us
    // meanwhile, and gives its port back at once.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

void Discovery::joinGroups()
{
    for (const QNetworkInterface &iface : interfaces()) {
        if (!wanted(iface) || !(iface.flags() & QNetworkInterface::CanMulticast)
            || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        // Joining twice fails harmlessly; leaving first keeps the membership list tidy after a change.
        m_listener->leaveMulticastGroup(multicastGroup(), iface);
        m_listener->joinMulticastGroup(multicastGroup(), iface);
    }
}

void Discovery::rebuildSenders()
{
    for (const Sender &s : std::as_const(m_senders))
        release(s.socket);
    m_senders.clear();
    for (const QNetworkInterface &iface : interfaces()) {
        if (!wanted(iface))
            continue;
        const bool loopback = iface.flags() & QNetworkInterface::IsLoopBack;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto *socket = new QUdpSocket(this);
            if (!socket->bind(e.ip(), 0)) {
                qCInfo(lcLan) << "cannot send discovery from" << e.ip().toString() << socket->errorString();
                delete socket;
                continue;
            }
            socket->setReadBufferSize(64 * 1024);
            Sender s;
            s.socket = socket;
            s.interfaceName = iface.name();
            // The loopback interface has no broadcast address of its own; 127.255.255.255 reaches every
            // socket bound to the port on this host.
            s.broadcast = loopback ? QHostAddress(QStringLiteral("127.255.255.255")) : e.broadcast();
            s.multicast = !loopback && (iface.flags() & QNetworkInterface::CanMulticast);
            if (s.multicast) {
                socket->setMulticastInterface(iface);
                socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
                socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
            }
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readSender(socket); });
            m_senders.append(s);
        }
    }
}

void Discovery::query(const QString &target)
{
    if (!m_listener)
        return;
    m_queried = true;
    m_fullRounds = 0;
    startRound();
    m_unicastTargets.clear();
    if (!target.isEmpty()) {
        QString host = target;
        quint16 port = m_port;
        const int colon = target.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && target.count(QLatin1Char(':')) == 1) {
            host = target.left(colon);
            port = quint16(target.mid(colon + 1).toUInt());
        }
        const QHostAddress addr(host);
        if (addr.isNull())
            qCWarning(lcLan) << "discovery target is not an address:" << target;
        else
            m_unicastTargets.append({ addr, port });
    }
    rebuildSenders();
    const int generation = ++m_burstGeneration;
    const int delays[] = { 0, 100, 500, 2000 };
    int seq = 0;
    for (int delay : delays) {
        const int thisSeq = seq++;
        if (delay == 0) {
            sendQueries(thisSeq);
            continue;
        }
        QTimer::singleShot(delay, this, [this, generation, thisSeq] {
            if (generation == m_burstGeneration && m_listener)
                sendQueries(thisSeq);
        });
    }
}

void Discovery::startRound()
{
    m_queryId = QRandomGenerator::system()->generate64() & 0x7fffffffffffffffULL;
    // Answers to the previous query may still be on their way; anything else is not an answer to us.
    m_outstanding = { m_queryId, m_outstanding.value(0) };
    m_round.clear();
    m_roundFull = false;
    m_nextRound.start(m_requeryMs);
}

bool Discovery::admit(const QString &member, const QString &managerId, const QHostAddress &from)
{
    const auto paired = [this](const QString &id) { return m_paired && m_paired(id); };
    const QString source = from.toString();
    bool firstOfId = true;
    int taken = 0;
    int fromSource = 0;
    for (const Member &m : std::as_const(m_round)) {
        firstOfId = firstOfId && m.managerId != managerId;
        // Counted now, not when taken: managers that paired meanwhile make room.
        if (m.firstOfId && paired(m.managerId))
            continue;
        ++taken;
        fromSource += m.source == source ? 1 : 0;
    }
    // Only the first entry of a paired manager is free, so forged answers under its name still count.
    if (!firstOfId || !paired(managerId)) {
        if (fromSource >= (from.isLoopback() ? m_sameHostLimit : kMaxPerAddress)) {
            refused(QStringLiteral("more managers from one address than a round takes"), from);
            return false;
        }
        if (taken >= kMaxPerRound) {
            refused(QStringLiteral("more managers than a round takes"), from);
            if (!m_roundFull) {
                m_roundFull = true;
                const qint64 delay
                    = qMin<qint64>(m_requeryMs, qint64(m_fullRoundMs) << qMin(m_fullRounds, 8));
                if (m_nextRound.remainingTime() > delay)
                    m_nextRound.start(int(delay));
            }
            return false;
        }
    }
    m_round.insert(member, { managerId, source, firstOfId });
    return true;
}

void Discovery::sendQueries(int seq)
{
    const QByteArray datagram = encode(Kind::Query, m_local, m_queryId, seq);
    for (const Sender &s : std::as_const(m_senders)) {
        if (!s.broadcast.isNull())
            s.socket->writeDatagram(datagram, s.broadcast, m_port);
        if (s.multicast)
            s.socket->writeDatagram(datagram, multicastGroup(), m_port);
    }
    if (!m_senders.isEmpty()) {
        for (const auto &t : std::as_const(m_unicastTargets))
            m_senders.first().socket->writeDatagram(datagram, t.first, t.second);
    }
}

bool Discovery::isDiscovering(const QString &managerId) const
{
    const auto it = m_queriedBy.constFind(managerId);
    return it != m_queriedBy.cend() && it->elapsed() < 60000;
}

bool Discovery::onSubnet(const QHostAddress &source, const QList<QNetworkAddressEntry> &entries)
{
    bool v4 = false;
    const quint32 ip = source.toIPv4Address(&v4);
    if (!v4)
        return false;
    for (const QNetworkAddressEntry &e : entries) {
        if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.prefixLength() < 0)
            continue;
        const quint32 mask = e.prefixLength() == 0 ? 0 : ~quint32(0) << (32 - e.prefixLength());
        if ((ip & mask) == (e.ip().toIPv4Address() & mask))
            return true;
    }
    return false;
}

bool Discovery::take(Bucket &bucket, double perSecond, double burst)
{
    if (!bucket.refilled.isValid()) {
        bucket.tokens = burst;
        bucket.refilled.start();
    } else {
        bucket.tokens = qMin(burst, bucket.tokens + double(bucket.refilled.restart()) * perSecond / 1000.0);
    }
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

void Discovery::refused(const QString &what, const QHostAddress &from)
{
    int skipped = 0;
    if (!m_refusalLog.allow(&skipped))
        return;
    qCInfo(lcLan).noquote() << "discovery:" << what << "from" << from.toString()
                            << (skipped ? QStringLiteral("(%1 more not logged)").arg(skipped) : QString());
}

bool Discovery::mayAnswer(const QNetworkDatagram &query)
{
    // Only neighbours: a query whose source is not on the subnet it arrived on is forged or routed, and an
    // answer to it would go to a third party.
    const QHostAddress from = query.senderAddress();
    const auto arrival = [&](bool fresh) {
        for (const QNetworkInterface &i : interfaces(fresh))
            if (uint(i.index()) == query.interfaceIndex())
                return i;
        return QNetworkInterface();
    };
    QNetworkInterface iface = arrival(false);
    if (!iface.isValid())
        iface = arrival(true); // an interface newer than the list
    bool local = false;
    if (iface.isValid()) {
        local = onSubnet(from, iface.addressEntries());
    } else {
        for (const QNetworkInterface &i : interfaces())
            local = local || onSubnet(from, i.addressEntries());
    }
    if (!local) {
        refused(QStringLiteral("not answering a query from outside the local subnets"), from);
        return false;
    }
    // An answer is larger than a query: bounded, so we never amplify a flood.
    if (m_answersTo.size() > 1024)
        m_answersTo.clear();
    // Per address (whom a flood would hit); copies on this host share an address and are told apart by port.
    const QString key = from.isLoopback()
        ? from.toString() + QLatin1Char(':') + QString::number(query.senderPort())
        : from.toString();
    if (!take(m_allAnswers, 200, 200) || !take(m_answersTo[key], 5, 10)) {
        refused(QStringLiteral("too many queries; not answering"), from);
        return false;
    }
    return true;
}

void Discovery::readListener()
{
    while (m_listener && m_listener->hasPendingDatagrams()) {
        const qint64 size = m_listener->pendingDatagramSize();
        const QNetworkDatagram d = m_listener->receiveDatagram(kMaxDatagram + 1);
        if (size > kMaxDatagram)
            continue;
        Kind kind;
        Local peer;
        quint64 q = 0;
        int seq = 0;
        if (!decode(d.data(), &kind, &peer, &q, &seq) || kind != Kind::Query
            || peer.managerId == m_local.managerId)
            continue;
        // One query reaches us by broadcast and by multicast: answer each (query, seq) once per source.
        const QString source
            = d.senderAddress().toString() + QLatin1Char(':') + QString::number(d.senderPort());
        const auto last = m_answered.value(source, { 0, -1 });
        if (last.first == q && last.second >= seq)
            continue;
        if (m_answered.size() > 1024)
            m_answered.clear();
        if (!mayAnswer(d))
            continue;
        m_answered.insert(source, { q, seq });
        if (m_queriedBy.size() > 1024)
            m_queriedBy.clear();
        m_queriedBy[peer.managerId].start();
        m_listener->writeDatagram(encode(Kind::Answer, m_local, q, seq), d.senderAddress(), d.senderPort());
    }
}

void Discovery::readSender(QUdpSocket *socket)
{
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        const QNetworkDatagram d = socket->receiveDatagram(kMaxDatagram + 1);
        if (size > kMaxDatagram)
            continue;
        Kind kind;
        Local peer;
        quint64 q = 0;
        int seq = 0;
        if (!decode(d.data(), &kind, &peer, &q, &seq) || kind != Kind::Answer
            || peer.managerId == m_local.managerId || peer.linkPort == 0)
            continue;
        QHostAddress from = d.senderAddress();
        bool isV4 = false;
        const quint32 v4 = from.toIPv4Address(&isV4);
        if (isV4)
            from = QHostAddress(v4);
        if (!m_outstanding.contains(q)) {
            refused(QStringLiteral("an answer to no query of ours"), from);
            continue;
        }
        // A few managers per source and a bounded round: forged answers cannot make us dial the world.
        const QString member = peer.managerId + QLatin1Char('@') + QString::number(peer.linkPort);
        if (!m_round.contains(member) && !admit(member, peer.managerId, from))
            continue;
        RemoteManager m;
        m.managerIdentifier = peer.managerId;
        m.managerName = peer.name;
        m.managerText = peer.text;
        m.managerAdapters = peer.adapters;
        m.adapter = kDefaultAdapter;
        m.connectionString = from.toString() + QLatin1Char(':') + QString::number(peer.linkPort);
        Q_EMIT managerFound(m);
    }
}

} // namespace tethering
