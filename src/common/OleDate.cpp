/*
 * Converts between QDateTime and the system's Double date: whole days counted from 30 December
 * 1899, with the time of day carried by the absolute value of the fraction.
 */
#include "common/OleDate.h"

#include <cmath>

namespace quarvo {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
constexpr double kMaxDays = 2958465.0; // 31 December 9999
} // namespace

double toOleDate(const QDateTime &t)
{
    const double days = double(kEpoch.daysTo(t.date()));
    const double fraction = t.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction is subtracted, so 29 December 1899 06:00 gives -1 - 0.25 =
    // -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromOleDate(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > kMaxDays + 1)
        return {};
    const double whole = std::trunc(v);
    qint64 ms = std::llround(std::fabs(v - whole) * kMsPerDay);
    QDate date = kEpoch.addDays(qint64(whole));
    // A fraction that rounds up to a full day of milliseconds becomes midnight of the next date.
    if (ms >= qint64(kMsPerDay)) {
        date = date.addDays(1);
        ms = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace quarvo
