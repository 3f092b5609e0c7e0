#pragma once

#include "common/Clock.h"

// A clock that says what the test tells it.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime at = QDateTime(QDate(2024, 5, 6), QTime(9, 10, 11)))
        : m_now(std::move(at))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &at) { m_now = at; }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
