#include "app/ControlClient.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace quarvo::app {

ControlReply sendControlRequest(const QString &socketPath, const QString &request, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {false, u"no host answers on %1: %2"_s.arg(socketPath, socket.errorString())};
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return {false, u"request not sent: "_s + socket.errorString()};
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())) && socket.bytesAvailable() == 0)
            return answer.isEmpty() ? ControlReply{false, u"the host did not answer"_s} : ControlReply::parse(answer);
        answer += socket.readAll();
    }
    return ControlReply::parse(answer.left(answer.indexOf('\n')));
}

} // namespace quarvo::app
