/*
 * Blocking client of the control channel. It connects, writes one request line and reads until the
 * first line end. All three waits share one deadline, and only the text up to that line end is
 * parsed as the reply.
 */
#include "app/ControlClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {

// In the words of the tool, not of the socket layer.
QString why(QLocalSocket::LocalSocketError error)
{
    switch (error) {
    case QLocalSocket::ServerNotFoundError:
        return u"there is no such socket"_s;
    case QLocalSocket::ConnectionRefusedError:
        return u"nothing listens on it (a host that stopped left it)"_s;
    case QLocalSocket::SocketAccessError:
        return u"permission denied"_s;
    case QLocalSocket::SocketTimeoutError:
        return u"no answer in time"_s;
    case QLocalSocket::PeerClosedError:
        return u"the host closed the connection"_s;
    default:
        return u"the socket cannot be used"_s;
    }
}

} // namespace

ControlReply sendControlRequest(const QString &socketPath, const QString &request, int timeoutMs)
{
    // Each wait below gets only the time that is left, so timeoutMs bounds the whole exchange and
    // not each step.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {false, u"no host answers on %1: %2"_s.arg(socketPath, why(socket.error()))};
    socket.write(request.toUtf8() + '\n');
    const bool sent = socket.waitForBytesWritten(int(deadline.remainingTime()));
    // Kept before reading, because the read waits below can overwrite the socket's last error.
    const QLocalSocket::LocalSocketError sendError = socket.error();
    // A host that refuses the peer answers and closes at once: its answer may be all there is.
    QByteArray answer = socket.readAll();
    while (!answer.contains('\n')) {
        // The loop ends only when the wait fails and nothing is buffered. Bytes left by a peer
        // that has already closed are still read.
        if (!socket.waitForReadyRead(int(deadline.remainingTime())) && socket.bytesAvailable() == 0)
            break;
        answer += socket.readAll();
    }
    if (!answer.contains('\n')) {
        if (!sent)
            return {false, u"request not sent: "_s + why(sendError)};
        // An answer without a line end is parsed as it stands, so "error refused" sent just before
        // a close still yields its reason.
        return answer.isEmpty() ? ControlReply{false, u"the host did not answer"_s} : ControlReply::parse(answer);
    }
    // Anything after the first line end is dropped.
    return ControlReply::parse(answer.left(answer.indexOf('\n')));
}

} // namespace quarvo::app
