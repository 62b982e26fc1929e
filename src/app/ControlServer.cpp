#include "app/ControlServer.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {

bool peerIsThisUser(const QLocalSocket &socket)
{
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == getuid();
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

} // namespace

ControlServer::ControlServer(ControlTarget &t, QObject *parent) : QObject(parent), target(t)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server, &QLocalServer::newConnection, this, &ControlServer::accept);
}

bool ControlServer::listen(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLocalServer::removeServer(path);
    if (server.listen(path))
        return true;
    error = server.errorString();
    return false;
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            refuse(socket, u"refused: the control channel serves only the user running the host"_s);
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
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
