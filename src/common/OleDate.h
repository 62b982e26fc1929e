#pragma once

#include <QDateTime>

namespace quarvo {

// The system's Date is a Double: days since 30 December 1899, the fraction being the time of day
// (before that day the fraction still counts forward: -1.25 is 29 December 1899, 06:00).
double toOleDate(const QDateTime &t);
// The local date and time of `v`, to the millisecond; invalid for a value out of range.
QDateTime fromOleDate(double v);

} // namespace quarvo
