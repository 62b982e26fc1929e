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
    // now() as milliseconds since the epoch. The machine's clock answers it without converting to
    // local time, which costs about a microsecond a call: for callers that only need to know
    // whether the second has changed.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
};

// The wall clock of the machine.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

} // namespace quarvo
