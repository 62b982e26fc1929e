/*
 * Serves the browsers on one TCP or TLS port. accept gives each connection a request deadline, and
 * readRequest peeks at the request head until it is complete. A GET for one of the page's resource
 * files is then answered through respond; a WebSocket upgrade has this object's connections and
 * the deadline timer removed and goes to the QWebSocketServer, whose newConnection handler passes
 * on "/ws" sockets through newSocket. respond writes one whole HTTP/1.1 reply with Connection:
 * close and ends the connection, so a plain connection gets at most one answer. server exists only
 * once listen has run.
 */
#include "WebServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;

// The page's files are resources of this static library: they are registered by hand.
static void registerPage()
{
    Q_INIT_RESOURCE(page);
}

namespace quarvo::web {

namespace {

// The peek window: a head whose blank line is not within these 8192 bytes is refused with 431.
constexpr int kMaxRequest = 8192;
// Milliseconds for a whole request head to arrive and, with TLS, for the handshake as well.
constexpr int kRequestMs = 10000;

// Any other extension falls to octet-stream, though the name filter in readRequest lets only these
// four through.
QByteArray typeOf(const QString &file)
{
    if (file.endsWith(u".html"))
        return "text/html; charset=utf-8";
    if (file.endsWith(u".js"))
        return "text/javascript; charset=utf-8";
    if (file.endsWith(u".css"))
        return "text/css; charset=utf-8";
    if (file.endsWith(u".svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

} // namespace

// The WebSocket server is never told to listen here; it only receives sockets through
// handleConnection in readRequest, so NonSecureMode holds even when the port speaks TLS through
// the QSslServer.
WebServer::WebServer(QObject *parent)
    : QObject(parent), sockets(new QWebSocketServer(u"quarvoweb"_s, QWebSocketServer::NonSecureMode, this))
{
    registerPage();
    // One signal may stand for several finished handshakes, so the loop drains every pending
    // socket.
    connect(sockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *s = sockets->nextPendingConnection()) {
            // Handshakes of every other path are turned away here, after the fact.
            if (s->requestUrl().path() != u"/ws") {
                s->close(QWebSocketProtocol::CloseCodePolicyViolated, u"unknown path"_s);
                s->deleteLater();
                continue;
            }
            // Nothing here keeps or deletes an accepted socket afterwards; it belongs to the
            // receiver of newSocket.
            Q_EMIT newSocket(s);
        }
    });
}

WebServer::~WebServer() = default;

QString WebServer::listen(const QHostAddress &address, quint16 port, const QString &certFile,
                          const QString &keyFile)
{
    // Either file switches to TLS; a lone one makes the open of the other, empty name fail below.
    tls = !certFile.isEmpty() || !keyFile.isEmpty();
    if (tls) {
        QFile certIn(certFile), keyIn(keyFile);
        if (!certIn.open(QIODevice::ReadOnly) || !keyIn.open(QIODevice::ReadOnly))
            return u"cannot read the certificate or the key"_s;
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certIn.readAll(), QSsl::Pem);
        const QByteArray keyBytes = keyIn.readAll();
        // The file does not say the key type: RSA is tried first, then EC, and a key of any other
        // type ends as "not PEM".
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull())
            return u"the certificate or the key is not PEM"_s;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(key);
        // Browsers present no client certificate, so peers are not checked.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto *secureServer = new QSslServer(this);
        secureServer->setSslConfiguration(config);
        secureServer->setHandshakeTimeout(kRequestMs);
        server = secureServer;
    } else {
        server = new QTcpServer(this);
    }
    // Connected before listening, so connections are taken from the very first one.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &WebServer::accept);
    if (!server->listen(address, port))
        return server->errorString();
    return {};
}

quint16 WebServer::port() const
{
    // 0 before listen, after a failed listen and after close.
    return server && server->isListening() ? server->serverPort() : 0;
}

void WebServer::close()
{
    // server is null until listen; closing stops new connections while sockets already accepted
    // keep running.
    if (server)
        server->close();
}

void WebServer::accept()
{
    while (QTcpSocket *s = server->nextPendingConnection()) {
        // An acknowledgement and the screen after it go out at once, not after the browser's
        // delayed ACK of the first.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A child of the socket, so it dies with it; readRequest finds it by type to delete it
        // before a WebSocket handover.
        auto *deadline = new QTimer(s);
        deadline->setSingleShot(true);
        // At 10000 ms, with the head still incomplete or the reply unsent, the connection is
        // dropped hard.
        connect(deadline, &QTimer::timeout, s, [s] {
            s->abort();
            s->deleteLater();
        });
        deadline->start(kRequestMs);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { readRequest(s); });
        // Connected to this server, so that a socket handed to the WebSocket server loses it.
        connect(s, &QTcpSocket::disconnected, this, [s] { s->deleteLater(); });
        // Bytes already buffered when the connection is taken would otherwise wait for a readyRead
        // that need not come.
        if (s->bytesAvailable() > 0)
            readRequest(s);
    }
}

void WebServer::readRequest(QTcpSocket *s)
{
    // Peeked, not read: a WebSocket handshake is read again by the WebSocket server.
    const QByteArray head = s->peek(kMaxRequest);
    // For "GET / HTTP/1.1\r\nHost: x\r\n\r\n", end is 23 and the head is the two lines before it;
    // the first splits into three words.
    const qsizetype end = head.indexOf("\r\n\r\n");
    // A head still incomplete waits for more; only a full 8192-byte window without the blank line
    // is answered.
    if (end < 0) {
        if (head.size() >= kMaxRequest)
            respond(s, 431, "text/plain", "request too large\n");
        return;
    }
    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    bool upgrade = false;
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("upgrade:") && line.toLower().contains("websocket"))
            upgrade = true;
    if (request.size() != 3 || request[0] != "GET") {
        respond(s, 405, "text/plain", "only GET\n");
        return;
    }
    if (upgrade) {
        // Drops every connection from the socket to this object, including readRequest and the
        // deleteLater on disconnect, so the socket's life passes to the WebSocket server.
        disconnect(s, nullptr, this, nullptr);
        delete s->findChild<QTimer *>();
        sockets->handleConnection(s);
        return;
    }
    QString path = QString::fromLatin1(request[1]);
    // The query is cut off: "/app.js?v=3" becomes "/app.js".
    path = path.left(path.indexOf(u'?') >= 0 ? path.indexOf(u'?') : path.size());
    if (path == u"/")
        path = u"/index.html"_s;
    // Only plain names of the page's own files: no folders, no "..".
    static const QRegularExpression plainName(u"^/[a-z0-9-]+\\.(html|js|css|svg)$"_s);
    // The file is opened only when the name passes the filter, because || stops at a failed match.
    QFile file(u":/quarvoweb/page"_s + path);
    if (!plainName.match(path).hasMatch() || !file.open(QIODevice::ReadOnly)) {
        respond(s, 404, "text/plain", "not found\n");
        return;
    }
    respond(s, 200, typeOf(path), file.readAll());
}

void WebServer::respond(QTcpSocket *s, int status, const QByteArray &type, const QByteArray &body)
{
    static const QMap<int, QByteArray> reasons{{200, "OK"},
                                               {404, "Not Found"},
                                               {405, "Method Not Allowed"},
                                               {431, "Request Header Fields Too Large"}};
    // A status not in the map would get an empty reason phrase.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status) + "\r\n";
    out += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n"
           "Content-Security-Policy: default-src 'self'; img-src 'self' data:; connect-src 'self'; "
           "frame-ancestors 'none'\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
    out += body;
    // Stops readRequest from running again; the rest of the request is drained unread, and the
    // disconnected connection from accept deletes the socket once it closes.
    disconnect(s, &QTcpSocket::readyRead, this, nullptr);
    s->readAll();
    s->write(out);
    s->disconnectFromHost();
}

} // namespace quarvo::web
