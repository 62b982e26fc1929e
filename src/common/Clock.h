#pragma once

#include <QDateTime>

namespace quarvo {

// The one source of the current time; tests inject a clock they move by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const = 0;
};

// The wall clock of the machine.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace quarvo
