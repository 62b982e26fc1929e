/*
 * Pulls a "Key: N kB" value out of the kernel's per-process status text; the two public readers
 * apply it to this process's current and peak resident lines.
 */
#include "app/ProcessMemory.h"

#include <QFile>
#include <QList>

namespace quarvo::app {

namespace {

qint64 ownStatusKilobytes(QByteArrayView key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc reports size 0: read until its end instead of by its size.
    return statusKilobytes(file.readAll(), key);
}

} // namespace

qint64 statusKilobytes(const QByteArray &status, QByteArrayView key)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon test stops a key from matching a longer key that starts with it.
        if (!line.startsWith(key) || line.mid(key.size(), 1) != ":")
            continue;
        const QList<QByteArray> words = line.mid(key.size() + 1).simplified().split(' ');
        // Example: "VmRSS:\t  5120 kB" simplifies to "5120 kB" and gives 5120; the first matching
        // line decides, so a malformed one gives -1.
        if (words.size() != 2 || words[1] != "kB")
            return -1;
        bool ok = false;
        const qint64 kb = words[0].toLongLong(&ok);
        return ok && kb >= 0 ? kb : -1;
    }
    return -1;
}

qint64 residentKilobytes()
{
    return ownStatusKilobytes("VmRSS");
}

qint64 peakResidentKilobytes()
{
    return ownStatusKilobytes("VmHWM");
}

} // namespace quarvo::app
