#include "app/ControlServer.h"

#include "common/Clock.h"
#include "common/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <filesystem>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {

// The host's own user, and root: the administrator of a host run as a service (a system user of
// its own) may stop it anyway.
bool peerMayControl(const QLocalSocket &socket)
{
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == getuid() || cred.uid == 0;
#else
    Q_UNUSED(socket);
    return true;
#endif
}

void refuse(QLocalSocket *socket, const QString &why)
{
    socket->write(ControlReply{false, why}.line());
    socket->disconnectFromServer();
}

// A live server accepts at once; a socket whose server is gone refuses at once.
bool someoneListens(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(1000);
}

} // namespace

ControlServer::ControlServer(ControlTarget &t, const Clock &c, QObject *parent)
    : QObject(parent), target(t), clock(c)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, &ControlServer::accept);
    idleTimer.setInterval(kIdleCheckMs);
    connect(&idleTimer, &QTimer::timeout, this, &ControlServer::closeIdleConnections);
}

bool ControlServer::listen(const QString &path)
{
    if (!makePrivateFolder(QFileInfo(path).absolutePath(), &error))
        return false;
    std::error_code ignored;
    const auto existing = std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), ignored);
    if (std::filesystem::exists(existing)) {
        // The path may name the operator's own file by mistake: only our kind of file is replaced.
        if (!std::filesystem::is_socket(existing)) {
            error = u"%1 exists and is not a socket: it is left as it is"_s.arg(path);
            return false;
        }
        if (someoneListens(path)) {
            error = u"another program listens on %1"_s.arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (!server.listen(path)) {
        error = server.errorString();
        return false;
    }
    idleTimer.start();
    return true;
}

void ControlServer::closeIdleConnections()
{
    const QDateTime now = clock.now();
    // Collected first: a refused socket leaves the table while it is being walked otherwise.
    QList<QLocalSocket *> idle;
    for (auto it = lastHeard.cbegin(); it != lastHeard.cend(); ++it)
        if (it.value().secsTo(now) >= kIdleSecs)
            idle << it.key();
    for (QLocalSocket *socket : std::as_const(idle)) {
        lastHeard.remove(socket);
        refuse(socket, u"closed: nothing received for %1 s"_s.arg(kIdleSecs));
    }
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerMayControl(*socket)) {
            refuse(socket, u"refused: the control channel serves only the user running the host"_s);
            continue;
        }
        lastHeard.insert(socket, clock.now());
        connect(socket, &QObject::destroyed, this, [this, socket] { lastHeard.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            lastHeard[socket] = clock.now();
            readRequests(socket);
        });
        if (socket->bytesAvailable() > 0)
            readRequests(socket);
    }
}

void ControlServer::readRequests(QLocalSocket *socket)
{
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequest)
                refuse(socket, u"request too long"_s);
            return;
        }
        QByteArray line = socket->readLine(kMaxRequest + 2);
        if (!line.endsWith('\n')) {
            refuse(socket, u"request too long"_s);
            return;
        }
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        bool quit = false;
        const ControlReply reply = runControlRequest(line, target, quit);
        socket->write(reply.line());
        socket->flush();
        if (quit) {
            // The answer goes out first: the shutdown ends the event loop.
            QTimer::singleShot(0, this, [this] { target.controlQuit(); });
            return;
        }
    }
}

} // namespace quarvo::app
