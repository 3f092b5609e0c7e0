#pragma once

#include "lan/tethering/Logging.h"
#include "lan/tethering/Types.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QNetworkDatagram;
class QUdpSocket;

namespace tethering {

// UDP discovery. Queries go out as subnet broadcast and link-local multicast from a socket bound to each
// interface address; every manager listening on the shared port answers by unicast to that socket.
class Discovery : public QObject
{
    Q_OBJECT
public:
    struct Local
    {
        QString managerId, name, text, adapters;
        quint16 linkPort = 0;
    };

    static constexpr int kMaxDatagram = 1200;
    static const QHostAddress &multicastGroup();

    explicit Discovery(QObject *parent = nullptr);
    ~Discovery() override;

    void setPort(quint16 port) { m_port = port; }
    void setIncludeLoopback(bool on) { m_includeLoopback = on; }
    void setInterfaces(const QStringList &names) { m_interfaces = names; }
    void setLocal(const Local &local) { m_local = local; }
    // Managers taken per loopback address in one round: every copy on this host answers from there.
    void setSameHostLimit(int managers) { m_sameHostLimit = managers; }
    // Managers already paired are still reported but take no room in a round.
    void setPairedCheck(std::function<bool(const QString &managerId)> paired)
    {
        m_paired = std::move(paired);
    }
    // A new round every everyMs; sooner (afterFullMs, doubling while rounds keep filling up) after a round
    // that had to refuse answers for want of room. For tests; 30 s and 4 s otherwise.
    void setRoundIntervals(int everyMs, int afterFullMs)
    {
        m_requeryMs = everyMs;
        m_fullRoundMs = afterFullMs;
    }

    // Managers not paired yet that one round takes, in all and per source address (a few copies may run on
    // one computer: they share its address and tell themselves apart by their link port).
    static constexpr int kMaxPerRound = 64;
    static constexpr int kMaxPerAddress = 4;
    // Whether this manager sent us a query lately (and so will find and dial us as well).
    bool isDiscovering(const QString &managerId) const;
    // Whether source lies in one of these subnets (the interface a query arrived on).
    static bool onSubnet(const QHostAddress &source, const QList<QNetworkAddressEntry> &entries);

    bool start(QString *error);
    void stop();
    bool isRunning() const { return m_listener != nullptr; }

    // Sends a burst of queries; target (an address, optionally ":port") adds a unicast query to it.
    void query(const QString &target = {});

    // Datagram codec, public for tests.
    enum class Kind : quint8 { Query = 1, Answer = 2 };
    static QByteArray encode(Kind kind, const Local &local, quint64 queryId, int seq);
    static bool decode(const QByteArray &datagram, Kind *kind, Local *peer, quint64 *queryId, int *seq);

Q_SIGNALS:
    void managerFound(const tethering::RemoteManager &manager);

private:
    struct Sender
    {
        QUdpSocket *socket = nullptr;
        QHostAddress broadcast;
        bool multicast = false;
        QString interfaceName;
    };
    void readListener();
    void readSender(QUdpSocket *socket);
    void release(QUdpSocket *socket);
    void rebuildSenders();
    void sendQueries(int seq);
    void startRound();
    bool admit(const QString &member, const QString &managerId, const QHostAddress &from);
    void joinGroups();
    const QList<QNetworkInterface> &interfaces(bool fresh = false);
    QString interfaceSignature();
    bool wanted(const QNetworkInterface &iface) const;

    quint16 m_port = 21760;
    bool m_includeLoopback = false;
    QStringList m_interfaces;
    Local m_local;
    QUdpSocket *m_listener = nullptr;
    QList<Sender> m_senders;
    QList<QPair<QHostAddress, quint16>> m_unicastTargets;
    quint64 m_queryId = 0;
    int m_burstGeneration = 0;
    QHash<QString, QPair<quint64, int>> m_answered; // source -> last (query, seq) answered
    bool mayAnswer(const QNetworkDatagram &query);
    void refused(const QString &what, const QHostAddress &from);
    QList<quint64> m_outstanding; // our query ids that answers may carry (the current and the one before)
    // This round's managers by identity and link port. The first entry of a paired manager takes no room.
    struct Member
    {
        QString managerId;
        QString source;
        bool firstOfId = false;
    };
    QHash<QString, Member> m_round;
    bool m_roundFull = false;
    int m_fullRounds = 0; // rounds in a row that were full
    QTimer m_nextRound;
    int m_requeryMs = 30000;
    int m_fullRoundMs = 4000;
    std::function<bool(const QString &)> m_paired;
    int m_sameHostLimit = 16;
    // Answers allowed: a token bucket for all sources and one per source.
    struct Bucket
    {
        double tokens = 0;
        QElapsedTimer refilled;
    };
    bool take(Bucket &bucket, double perSecond, double burst);
    Bucket m_allAnswers;
    QHash<QString, Bucket> m_answersTo;
    LogLimiter m_refusalLog;
    QHash<QString, QElapsedTimer> m_queriedBy;
    QList<QNetworkInterface> m_interfaceList;
    QElapsedTimer m_interfacesRead;
    QTimer m_watch;
    QString m_signature;
    bool m_queried = false;
};

} // namespace tethering
