#pragma once

#include <QDateTime>

// The one source of the current time, so tests can fix it.
class Clock
{
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};
