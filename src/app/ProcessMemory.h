#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quarvo::app {

// The resident memory of this process in KiB now (VmRSS of /proc/self/status) and at its highest
// so far (VmHWM); -1 where the system does not tell.
qint64 residentKilobytes();
qint64 peakResidentKilobytes();
// The value in KiB of the line `key` (e.g. "VmRSS") of a /proc/PID/status text; -1 when the line
// is missing or unreadable.
qint64 statusKilobytes(const QByteArray &status, QByteArrayView key);

} // namespace quarvo::app
