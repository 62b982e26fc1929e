#pragma once

#include "app/ControlProtocol.h"

#include <QDateTime>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QTimer>

class QLocalSocket;

namespace quarvo {
class Clock;
}

namespace quarvo::app {

// Serves the control channel on a local socket that only this user and root may open (a peer of
// another user is refused even where the file permissions are not enforced). Each request line is run on
// the target; a malformed or oversized request gets an error line, never a crash. A connection
// that sends nothing for kIdleSecs is closed, so forgotten clients do not pile up.
class ControlServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIdleSecs = 60;
    static constexpr int kIdleCheckMs = 5000;

    // `target` and `clock` must outlive the server.
    ControlServer(ControlTarget &target, const Clock &clock, QObject *parent = nullptr);

    // Listens on `path` (its folder created owner-only when missing). Only a socket file that no
    // server answers on any more (left by a host that is gone) is replaced: any other file, or a
    // socket in use, is refused and left as it is. False with errorText when it cannot listen.
    bool listen(const QString &path);
    QString errorText() const { return error; }
    QString path() const { return server.fullServerName(); }

    // Handler of the idle timer: closes, with an error line, every connection that has sent
    // nothing for kIdleSecs by the clock.
    void closeIdleConnections();

private:
    void accept();
    void readRequests(QLocalSocket *socket);

    ControlTarget &target;
    const Clock &clock;
    // Before the server: its sockets leave this table as they are destroyed with it.
    QHash<QLocalSocket *, QDateTime> lastHeard;
    QLocalServer server;
    QTimer idleTimer;
    QString error;
};

} // namespace quarvo::app
