#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class LanLayer;

// Asks each remembered address directly, one after another: the layer takes one address per round and
// IP addresses only, so host names are looked up first (asynchronously) and the rounds are spaced.
class AddressDialer : public QObject
{
    Q_OBJECT
public:
    explicit AddressDialer(LanLayer &lan, QObject *parent = nullptr);

    // Entries as PeerAddresses keeps them; a new call replaces what is still waiting.
    void dial(const QStringList &entries);

    static constexpr int kSpacingMs = 700; // after the burst's first three queries of the previous round

Q_SIGNALS:
    // A host name that could not be looked up.
    void lookupFailed(const QString &entry, const QString &why);

private:
    void next();

    LanLayer &m_lan;
    QStringList m_ready; // "address" or "address:port", as the layer takes them
    QTimer m_timer;
    int m_generation = 0;
};
