/*
 * Runs one side of a CPace exchange on ristretto255 with libsodium. The constructor hashes the
 * password, channel and session into a group generator and multiplies it by a secret scalar to
 * make this side's share. setPeerShare multiplies the peer's share by the same scalar and hashes
 * that point, the session and both shares (initiator's first) into the session key. confirmation
 * and checkConfirmation derive and compare per-role tags from that key, so both stay empty or
 * false until setPeerShare has succeeded. The scalar, key and every intermediate are wiped with
 * sodium_memzero.
 */
#include "lan/tethering/Pake.h"

#include <sodium.h>

#include <cstring>

namespace tethering {

namespace {

const QByteArray kDsi = QByteArrayLiteral("CPaceRistretto255");
const QByteArray kDsiIsk = QByteArrayLiteral("CPaceRistretto255_ISK");
constexpr int kHashBlock = 128; // SHA-512 input block

// Length-prefixed (LEB128) field, as the CPace draft encodes its inputs.
QByteArray lv(const QByteArray &field)
{
    // The length goes out seven bits per byte, low bits first, with the top bit set on every byte
    // but the last. Example: size 300 gives 0xAC, then 0x02. The do-while writes at least one
    // byte, so a zero length still gets a prefix.
    QByteArray out;
    quint64 n = quint64(field.size());
    do {
        unsigned char b = n & 0x7f;
        n >>= 7;
        if (n)
            b |= 0x80;
        out.append(char(b));
    } while (n);
    return out + field;
}

} // namespace

CPace::CPace(const QByteArray &password, Role role, const QByteArray &sid, const QByteArray &channel,
    const QByteArray &scalar)
    : m_role(role)
    , m_sid(sid)
{
    // If libsodium cannot start, m_share stays empty, so setPeerShare refuses and no confirmation
    // is ever made.
    if (sodium_init() < 0)
        return;
    // The generator is bound to the password, the session (both nonces) and the channel (both certificates).
    const QByteArray dsi = lv(kDsi);
    const QByteArray prs = lv(password);
    // Pads so that the DSI, the password and the padding's own prefix fill one hash block.
    // Example: lv(kDsi) is 18 bytes and an 8-byte password gives 9, so zeros = 128 - 1 - 9 - 18 =
    // 100, and 18 + 9 + 101 = 128. Long passwords clamp the padding at zero.
    const int zeros = qMax(0, int(kHashBlock - 1 - prs.size() - dsi.size()));
    const QByteArray input = dsi + prs + lv(QByteArray(zeros, '\0')) + lv(channel) + lv(sid);
    unsigned char hash[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(
        hash, reinterpret_cast<const unsigned char *>(input.constData()), quint64(input.size()));
    unsigned char generator[crypto_core_ristretto255_BYTES];
    crypto_core_ristretto255_from_hash(generator, hash);
    sodium_memzero(hash, sizeof hash);

    if (scalar.size() == int(sizeof m_scalar))
        std::memcpy(m_scalar, scalar.constData(), sizeof m_scalar);
    else
        crypto_core_ristretto255_scalar_random(m_scalar);
    unsigned char share[crypto_core_ristretto255_BYTES];
    // A failed multiplication leaves m_share empty instead of publishing a bad share.
    if (crypto_scalarmult_ristretto255(share, m_scalar, generator) == 0)
        m_share = QByteArray(reinterpret_cast<const char *>(share), sizeof share);
    sodium_memzero(generator, sizeof generator);
}

CPace::~CPace()
{
    sodium_memzero(m_scalar, sizeof m_scalar);
    sodium_memzero(m_isk, sizeof m_isk);
}

bool CPace::setPeerShare(const QByteArray &peerShare)
{
    // Refuses a second call once a key exists, a missing own share, the wrong size, and any byte
    // string that does not decode to a valid point.
    if (m_share.isEmpty() || m_haveKey || peerShare.size() != kShareSize
        || !crypto_core_ristretto255_is_valid_point(
            reinterpret_cast<const unsigned char *>(peerShare.constData())))
        return false;
    unsigned char k[crypto_scalarmult_ristretto255_BYTES];
    if (crypto_scalarmult_ristretto255(
            k, m_scalar, reinterpret_cast<const unsigned char *>(peerShare.constData()))
        != 0)
        return false; // the identity: a share chosen to force a known key
    m_peerShare = peerShare;
    // Both sides must hash the same transcript, so the shares are ordered by role rather than by
    // whose they are.
    const QByteArray &yI = m_role == Role::Initiator ? m_share : m_peerShare;
    const QByteArray &yR = m_role == Role::Initiator ? m_peerShare : m_share;
    const QByteArray input = lv(kDsiIsk) + lv(m_sid)
        + lv(QByteArray(reinterpret_cast<const char *>(k), sizeof k)) + lv(yI) + lv(QByteArrayLiteral("I"))
        + lv(yR) + lv(QByteArrayLiteral("R"));
    sodium_memzero(k, sizeof k);
    crypto_hash_sha512(
        m_isk, reinterpret_cast<const unsigned char *>(input.constData()), quint64(input.size()));
    m_haveKey = true;
    return true;
}

QByteArray CPace::confirmation(Role whose) const
{
    if (!m_haveKey)
        return {};
    crypto_auth_hmacsha512256_state state;
    crypto_auth_hmacsha512256_init(&state, m_isk, sizeof m_isk);
    // Each role's tag uses its own label, so a side cannot pass the peer's tag back as its own.
    const QByteArray label = whose == Role::Initiator ? QByteArrayLiteral("tovalen-cpace-confirm-I")
                                                      : QByteArrayLiteral("tovalen-cpace-confirm-R");
    crypto_auth_hmacsha512256_update(
        &state, reinterpret_cast<const unsigned char *>(label.constData()), quint64(label.size()));
    unsigned char tag[crypto_auth_hmacsha512256_BYTES];
    crypto_auth_hmacsha512256_final(&state, tag);
    return QByteArray(reinterpret_cast<const char *>(tag), sizeof tag);
}

bool CPace::checkConfirmation(Role whose, const QByteArray &received) const
{
    const QByteArray expected = confirmation(whose);
    // sodium_memcmp compares in constant time; the size check comes first so it never reads past
    // the received bytes.
    return !expected.isEmpty() && received.size() == expected.size()
        && sodium_memcmp(received.constData(), expected.constData(), size_t(expected.size())) == 0;
}

} // namespace tethering
