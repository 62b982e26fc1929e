#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QWebSocket>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace quarvo::web {

// The browsers' door: one port that serves the page's files (from the program's resources) to
// a plain GET and hands a WebSocket upgrade of "/ws" to whoever takes newSocket. With a
// certificate and key it speaks TLS only. A request must arrive whole within a few seconds and
// in at most 8 KiB.
class WebServer : public QObject
{
    Q_OBJECT
public:
    explicit WebServer(QObject *parent = nullptr);
    ~WebServer() override;

    // "" when listening, otherwise why not. Empty `certFile` and `keyFile`: plain HTTP.
    QString listen(const QHostAddress &address, quint16 port, const QString &certFile = {},
                   const QString &keyFile = {});
    quint16 port() const;
    bool secure() const { return tls; }
    // Takes no more connections (quarvoweb stops); those open go on.
    void close();

Q_SIGNALS:
    // A browser's WebSocket, handshake done; the receiver owns it.
    void newSocket(QWebSocket *socket);

private:
    void accept();
    void readRequest(QTcpSocket *socket);
    void respond(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body);

    QTcpServer *server = nullptr;
    QWebSocketServer *sockets;
    bool tls = false;
};

} // namespace quarvo::web
