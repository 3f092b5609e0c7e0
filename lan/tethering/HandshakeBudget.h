#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

namespace tethering {

// TLS handshakes each stranger's address may start: up to `handshakes` at once after a quiet spell, refilled
// evenly over the window. Asked at accept, before any TLS work: a handshake costs the CPU of a key exchange
// and a signature, a refused connection almost nothing, so one host cannot starve the others by dialling.
class HandshakeBudget
{
public:
    static constexpr int kDefaultHandshakes = 16;
    static constexpr int kDefaultWindowMs = 2000;

    void setLimit(int handshakes, int windowMs);
    // Spends one handshake of the address (its key: IPv4 address or IPv6 /64); false when none is left.
    bool take(const QString &addressKey);

private:
    struct Bucket
    {
        double left = 0;
        qint64 atMs = 0; // when `left` was counted
    };
    double refilled(const Bucket &b, qint64 nowMs) const;

    QHash<QString, Bucket> m_buckets;
    QElapsedTimer m_clock;
    int m_handshakes = kDefaultHandshakes;
    int m_windowMs = kDefaultWindowMs;
};

} // namespace tethering
