#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace tethering {

class Identity;
class TetheringManager;

// When the manager pins a peer's certificate: at pairing (the default), or only when the application asks
// (a command-line run pins the copies it talks to, not every copy it pairs with). Raises
// knownManagersFull when a newcomer is refused for want of room, so that the user hears where to make it.
class PinKeeper
{
public:
    PinKeeper(Identity &identity, TetheringManager *manager);

    void setPinOnPairing(bool on) { m_pinOnPairing = on; }
    // Whether a manager that is not pinned may pair: always when pins wait for the application,
    // otherwise only when it can be pinned.
    bool mayPairNew(QString *why);
    // At pairing: pins (or dates) the peer as the setting says; false when it had to be pinned and could not.
    bool paired(
        const QString &managerId, const QByteArray &fingerprint, const QString &name, const QString &address);
    // Pins a paired peer because the application talks to it; false with the reason when it cannot.
    bool pin(const QString &managerId, const QByteArray &fingerprint, const QString &name, const QString &address,
        QString *why);

    // At most one notice a minute: a crowd of newcomers is one message for the user.
    static constexpr int kNoticeIntervalMs = 60 * 1000;

private:
    void noticeFull();

    Identity &m_identity;
    TetheringManager *m_manager;
    bool m_pinOnPairing = true;
    QDeadlineTimer m_nextNotice { 0 };
};

} // namespace tethering
