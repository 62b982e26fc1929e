#pragma once

#include "app/ControlProtocol.h"

#include <QLocalServer>
#include <QObject>

class QLocalSocket;

namespace quarvo::app {

// Serves the control channel on a local socket that only this user may open (a peer of another
// user is refused even where the file permissions are not enforced). Each request line is run on
// the target; a malformed or oversized request gets an error line, never a crash.
class ControlServer : public QObject
{
    Q_OBJECT
public:
    // `target` must outlive the server.
    explicit ControlServer(ControlTarget &target, QObject *parent = nullptr);

    // Listens on `path`, replacing a socket file left by a host that is gone (the caller holds the
    // installation lock, so no live host uses it). False with errorText when it cannot listen.
    bool listen(const QString &path);
    QString errorText() const { return error; }
    QString path() const { return server.fullServerName(); }

private:
    void accept();
    void readRequests(QLocalSocket *socket);

    ControlTarget &target;
    QLocalServer server;
    QString error;
};

} // namespace quarvo::app
