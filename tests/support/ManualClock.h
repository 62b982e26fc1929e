#pragma once

#include "common/Clock.h"

namespace quarvo::test {

// A clock that stands still until a test moves it.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(12, 30, 5)))
        : current(std::move(start)) {}
    QDateTime now() const override { return current; }
    void set(const QDateTime &t) { current = t; }
    void advanceSecs(qint64 s) { current = current.addSecs(s); }

private:
    QDateTime current;
};

} // namespace quarvo::test
