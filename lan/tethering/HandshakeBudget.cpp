/*
 * Per-address token buckets for starting TLS handshakes. Each bucket begins full, refills linearly
 * in refilled() and loses one token per take(); setLimit() sets the rate and clears every bucket.
 * Buckets that have refilled to full are pruned once the table outgrows its bound.
 */
#include "lan/tethering/HandshakeBudget.h"

#include <QtGlobal>

namespace tethering {

namespace {
// Addresses are forgotten once their budget is whole again; this many at most are kept before that is
// checked.
constexpr qsizetype kPruneAbove = 4096;
} // namespace

void HandshakeBudget::setLimit(int handshakes, int windowMs)
{
    // A limit or window below 1 is raised to 1, so refilled() never divides by zero.
    m_handshakes = qMax(1, handshakes);
    m_windowMs = qMax(1, windowMs);
    // Counts measured against the old limit are dropped: every address starts full again.
    m_buckets.clear();
}

double HandshakeBudget::refilled(const Bucket &b, qint64 nowMs) const
{
    // Refill is handshakes per windowMs, capped at handshakes. With the defaults of 16 per 2000
    // ms, a bucket empty at 1000 ms holds 0 + 500 * 16 / 2000 = 4 at 1500 ms.
    return qMin(double(m_handshakes), b.left + double(nowMs - b.atMs) * m_handshakes / m_windowMs);
}

bool HandshakeBudget::take(const QString &addressKey)
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    // Only full buckets are erased, since a new bucket for that address would be the same.
    if (m_buckets.size() > kPruneAbove) {
        for (auto it = m_buckets.begin(); it != m_buckets.end();)
            it = refilled(*it, now) >= m_handshakes ? m_buckets.erase(it) : std::next(it);
    }
    const auto it = m_buckets.find(addressKey);
    // An unseen address gets a full bucket stamped now.
    Bucket &b = it != m_buckets.end() ? *it : *m_buckets.insert(addressKey, { double(m_handshakes), now });
    b.left = refilled(b, now);
    b.atMs = now;
    if (b.left < 1)
        return false;
    b.left -= 1;
    return true;
}

} // namespace tethering
