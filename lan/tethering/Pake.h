#pragma once

#include <QByteArray>

namespace tethering {

// CPace on ristretto255 (libsodium): a balanced PAKE for the shared manager password. Each side sends a
// share derived from the password, both nonces and both certificate fingerprints; both then hold the same
// key only if they used the same password. A run tells an active attacker whether one guessed password was
// right, and a recorded or relayed run tells nobody anything about it.
class CPace
{
public:
    enum class Role { Initiator, Responder };
    static constexpr int kShareSize = 32;
    static constexpr int kConfirmationSize = 32;

    // sid: both nonces (initiator's first); channel: both certificate fingerprints (initiator's first).
    // scalar: only for tests that replay a side with a chosen secret.
    CPace(const QByteArray &password, Role role, const QByteArray &sid, const QByteArray &channel,
        const QByteArray &scalar = {});
    ~CPace();
    CPace(const CPace &) = delete;
    CPace &operator=(const CPace &) = delete;

    // This side's share; empty when the generator could not be made (never with real inputs).
    QByteArray share() const { return m_share; }
    // False for anything that is not a valid point or gives the identity: such a peer is refused.
    bool setPeerShare(const QByteArray &peerShare);
    // The key confirmation each role sends once it has the other's share.
    QByteArray confirmation(Role whose) const;
    bool checkConfirmation(Role whose, const QByteArray &received) const;

private:
    Role m_role;
    QByteArray m_sid;
    unsigned char m_scalar[32] = {};
    QByteArray m_share;
    QByteArray m_peerShare;
    unsigned char m_isk[64] = {};
    bool m_haveKey = false;
};

} // namespace tethering
