#pragma once

#include "link/WireCodec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

namespace quarvo::wire {
// Frames print as their wire bytes, so a failure shows what differs.
inline void PrintTo(const Frame &f, std::ostream *os)
{
    *os << encode(f).toHex(' ').constData();
}
} // namespace quarvo::wire

namespace quarvo::test {

// Runs the event loop until `done` holds or `ms` pass; returns `done()` at the end.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// A pseudo-terminal pair made by socat: whatever is written to `hostPath()` comes out of
// `basePath()` and back, like a null-modem cable between two serial ports.
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair() { stop(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits for both links; false when socat is missing or too slow.
    bool start()
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty() || !dir.isValid())
            return false;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), end(hostPath()), end(basePath())});
        if (!process.waitForStarted(5000))
            return false;
        return waitUntil([this] { return QFileInfo::exists(hostPath()) && QFileInfo::exists(basePath()); });
    }
    // Ends socat: both ends of the line vanish, as when a USB adapter is pulled out.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString hostPath() const { return dir.filePath(QStringLiteral("host")); }
    QString basePath() const { return dir.filePath(QStringLiteral("base")); }

private:
    static QString end(const QString &link) { return QStringLiteral("pty,raw,echo=0,link=") + link; }

    QTemporaryDir dir;
    QProcess process;
};

} // namespace quarvo::test
