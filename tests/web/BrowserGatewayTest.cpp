// quarvoweb's browser side in one process: real WebSockets against the gateway, a real base
// station and the host's own wire driver, so that what reaches the host is what the host reads.
#include "BrowserGateway.h"
#include "DeviceRegistry.h"
#include "TerminalHub.h"
#include "WebServer.h"

#include "BaseStation.h"
#include "ManualClock.h"
#include "link/WireDriver.h"

#include "LinkFixtures.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quarvo;
using quarvo::test::waitUntil;

namespace {

// A page's WebSocket: what it received, in order.
struct Browser
{
    explicit Browser(quint16 port) : Browser(QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(port))) {}
    explicit Browser(const QUrl &url,
                     const QSslConfiguration &tls = QSslConfiguration::defaultConfiguration())
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &t) {
            messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        socket.setSslConfiguration(tls);
        socket.open(url);
        opened = waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) &&
                 socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QJsonObject &m) { sendText(QString::fromUtf8(QJsonDocument(m).toJson())); }
    void sendText(const QString &text) { socket.sendTextMessage(text); }
    // The first message of `type` received after message `from`; an empty object when none came.
    QJsonObject await(const QString &type, qsizetype from = 0)
    {
        QJsonObject found;
        waitUntil([&] {
            for (qsizetype i = from; i < messages.size(); ++i)
                if (messages[i][u"type"_s].toString() == type) {
                    found = messages[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    QJsonObject act(qint64 seq, const QJsonObject &action)
    {
        const qsizetype from = messages.size();
        send({{u"type"_s, u"act"_s}, {u"seq"_s, double(seq)}, {u"do"_s, action}});
        return await(u"ack"_s, from);
    }
    QJsonObject login(const QString &token)
    {
        send({{u"type"_s, u"login"_s}, {u"token"_s, token}});
        return await(u"welcome"_s);
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    bool opened = false;
    bool closed = false;
};

QJsonObject key(int code)
{
    return {{u"action"_s, u"key"_s}, {u"code"_s, code}};
}

class BrowserGatewayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.listenTcp());
        ASSERT_EQ(server.listen(QHostAddress::LocalHost, 0), QString());
        QObject::connect(&server, &web::WebServer::newSocket, &gateway, &web::BrowserGateway::adopt);
        WireDriverSettings s;
        s.tcpHost = u"127.0.0.1"_s;
        s.tcpPort = station.tcpPort();
        host = std::make_unique<WireDriver>(s);
        QObject::connect(host.get(), &QvoDriver::ReceivedTelegram, host.get(),
                         [this](const QByteArray &t) { telegrams.append(t); });
        ASSERT_EQ(host->Connect(1, 57600), 1);
        // Linked once every terminal has reported its power-on.
        ASSERT_TRUE(waitUntil([&] { return telegrams.size() == 3; }));
        telegrams.clear();
    }

    // A paired and logged-in page on terminal `terminal`, and its token.
    std::unique_ptr<Browser> pairedPage(int terminal, QString *token = nullptr)
    {
        auto page = std::make_unique<Browser>(server.port());
        const QString code = *registry.newCode(terminal).value;
        page->send({{u"type"_s, u"pair"_s}, {u"code"_s, code}});
        const QString t = page->await(u"paired"_s)[u"token"_s].toString();
        if (token)
            *token = t;
        page->login(t);
        return page;
    }

    // Key-string telegrams (instruction 33) the host received, as hex.
    QStringList keyStrings() const
    {
        QStringList out;
        for (const QByteArray &t : telegrams)
            if (t.size() > 2 && quint8(t[2]) == 33)
                out << QString::fromLatin1(t.mid(3).toHex(' '));
        return out;
    }

    QTemporaryDir dir;
    test::ManualClock clock;
    web::DeviceRegistry registry{dir.filePath(u"devices.json"_s), clock};
    sim::BaseStation station;
    web::TerminalHub hub{station, 3, dir.path(), [](const QString &) {}};
    web::BrowserGateway gateway{hub, station, registry, 90, {{87, u"Variante"_s}}};
    web::WebServer server;
    std::unique_ptr<WireDriver> host;
    QList<QByteArray> telegrams;
};

TEST_F(BrowserGatewayTest, PairedPageGetsItsTerminalsScreenAndItsKeysReachTheHost)
{
    auto page = pairedPage(2);
    const QJsonObject welcome = page->await(u"welcome"_s);
    EXPECT_EQ(welcome[u"terminal"_s].toInt(), 2);
    EXPECT_EQ(welcome[u"acked"_s].toInt(), 0);
    // The keypad's own keys, which no macro defines, offered with the MEX key.
    EXPECT_EQ(welcome[u"mex"_s].toInt(), 90);
    EXPECT_EQ(welcome[u"keypad"_s].toArray(),
              (QJsonArray{QJsonObject{{u"code"_s, 87}, {u"label"_s, u"Variante"_s}}}));
    const QJsonObject screen = page->await(u"screen"_s);
    const QImage picture =
        QImage::fromData(QByteArray::fromBase64(screen[u"png"_s].toString().toLatin1()), "PNG");
    EXPECT_EQ(picture.size(), QSize(160, 160));
    EXPECT_TRUE(screen[u"on"_s].toBool());
    EXPECT_TRUE(screen[u"host"_s].toBool());

    EXPECT_EQ(page->act(1, key(11))[u"result"_s].toString(), u"sent"_s);
    ASSERT_TRUE(waitUntil([&] { return telegrams.size() == 1; }));
    EXPECT_EQ(quint8(telegrams[0][0]), 2);
    EXPECT_EQ(keyStrings(), QStringList{u"00 f8 0b"_s});
    // The MEX key is a key of its own, not the keypad's key of that number: the host knows it by
    // its scan code.
    EXPECT_EQ(page->act(2, {{u"action"_s, u"mex"_s}})[u"result"_s].toString(), u"sent"_s);
    ASSERT_TRUE(waitUntil([&] { return telegrams.size() == 2; }));
    EXPECT_EQ(keyStrings(), (QStringList{u"00 f8 0b"_s, u"00 5a 5a"_s}));
}

TEST_F(BrowserGatewayTest, AStationServingForDaysKeepsABoundedRecordOfTheHostsTelegrams)
{
    const int sent = sim::BaseStation::kKeptTelegrams + 20;
    for (int i = 0; i < sent; ++i) {
        host->BeginTelegram(1, InstrScreen);
        host->SendTelegram(1);
    }
    ASSERT_TRUE(waitUntil([&] { return hub.terminal(1)->repliesReceived() >= sent; }, 60000))
        << hub.terminal(1)->repliesReceived();
    EXPECT_EQ(station.hostTelegrams().size(), sim::BaseStation::kKeptTelegrams);
}

TEST_F(BrowserGatewayTest, AccessNeedsAFreshUnusedCodeAndALiveToken)
{
    // Without a code or token, nothing but refusals.
    Browser stranger(server.port());
    stranger.send({{u"type"_s, u"act"_s}, {u"seq"_s, 1}, {u"do"_s, key(11)}});
    EXPECT_EQ(stranger.await(u"error"_s)[u"reason"_s].toString(), u"Accesso negato"_s);
    stranger.send({{u"type"_s, u"pair"_s}, {u"code"_s, u"000000"_s}});
    EXPECT_FALSE(stranger.await(u"refused"_s).isEmpty());
    stranger.send({{u"type"_s, u"login"_s}, {u"token"_s, u"forged"_s}});
    EXPECT_TRUE(waitUntil([&] { return stranger.closed; }));

    // An expired code.
    const QString late = *registry.newCode(1).value;
    clock.advanceSecs(web::DeviceRegistry::kCodeMinutes * 60 + 1);
    Browser slow(server.port());
    slow.send({{u"type"_s, u"pair"_s}, {u"code"_s, late}});
    EXPECT_FALSE(slow.await(u"refused"_s).isEmpty());

    // A code used once; the same code again is refused.
    const QString code = *registry.newCode(1).value;
    Browser first(server.port());
    first.send({{u"type"_s, u"pair"_s}, {u"code"_s, code}});
    const QString token = first.await(u"paired"_s)[u"token"_s].toString();
    ASSERT_FALSE(token.isEmpty());
    Browser again(server.port());
    again.send({{u"type"_s, u"pair"_s}, {u"code"_s, code}});
    EXPECT_FALSE(again.await(u"refused"_s).isEmpty());
    EXPECT_FALSE(std::any_of(again.messages.begin(), again.messages.end(),
                             [](const QJsonObject &m) { return m[u"type"_s] == u"paired"_s; }));

    // Neither the token nor a code is kept in clear.
    QFile file(dir.filePath(u"devices.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    EXPECT_FALSE(kept.contains(token.toLatin1()));
    EXPECT_FALSE(kept.contains(code.toLatin1()));

    // A revoked token: the open page is closed, and it cannot log in again.
    EXPECT_FALSE(first.login(token).isEmpty());
    ASSERT_TRUE(registry.revoke(1));
    gateway.checkRevocations();
    EXPECT_TRUE(waitUntil([&] { return first.closed; }));
    Browser back(server.port());
    back.send({{u"type"_s, u"login"_s}, {u"token"_s, token}});
    EXPECT_TRUE(back.await(u"refused"_s)[u"unpaired"_s].toBool());
    EXPECT_TRUE(keyStrings().isEmpty());
}

TEST_F(BrowserGatewayTest, ALoginForAnotherTerminalLetsTheFirstGo)
{
    QString first, second;
    auto page = pairedPage(1, &first);
    pairedPage(2, &second).reset();
    // The page switches to terminal 2; terminal 1's device then comes back on its own.
    const qsizetype from = page->messages.size();
    page->send({{u"type"_s, u"login"_s}, {u"token"_s, second}});
    EXPECT_EQ(page->await(u"welcome"_s, from)[u"terminal"_s].toInt(), 2);
    Browser back(server.port());
    EXPECT_EQ(back.login(first)[u"terminal"_s].toInt(), 1);
    EXPECT_EQ(page->act(1, key(11))[u"result"_s].toString(), u"sent"_s);
    EXPECT_FALSE(page->closed);
}

TEST_F(BrowserGatewayTest, OneDevicePerTerminalAndGuessedCodesVoidTheOpenOnes)
{
    const QString early = *registry.newCode(3).value;
    auto holder = pairedPage(3);
    // No new code while a device holds the terminal, and a code made before is refused.
    EXPECT_FALSE(registry.newCode(3).value.has_value());
    Browser second(server.port());
    second.send({{u"type"_s, u"pair"_s}, {u"code"_s, early}});
    EXPECT_FALSE(second.await(u"refused"_s).isEmpty());

    const QString open = *registry.newCode(1).value;
    QString wrong = open;
    wrong[0] = QChar(u'0' + (open[0].digitValue() + 1) % 10);
    for (int i = 0; i < web::DeviceRegistry::kMaxFailures; ++i)
        EXPECT_FALSE(registry.pair(wrong).value.has_value());
    EXPECT_FALSE(registry.pair(open).value.has_value());
}

TEST_F(BrowserGatewayTest, AnActionRunsOnceAcrossReconnectsAndGapsAreRefused)
{
    QString token;
    auto page = pairedPage(1, &token);
    // A quantity typed before a key goes with it: three actions, one key string. The page drops
    // its WebSocket after each step (before or after the ack came) and sends everything again.
    const QList<QJsonObject> steps{{{u"action"_s, u"keypad"_s}, {u"char"_s, u"2"_s}},
                                   {{u"action"_s, u"keypad"_s}, {u"char"_s, u"5"_s}},
                                   key(11)};
    for (qint64 seq = 1; seq <= steps.size(); ++seq) {
        page->send({{u"type"_s, u"act"_s}, {u"seq"_s, double(seq)}, {u"do"_s, steps[seq - 1]}});
        if (seq % 2)
            page->await(u"ack"_s, page->messages.size() - 1);
        page->socket.abort();
        page = std::make_unique<Browser>(server.port());
        const qint64 acked = page->login(token)[u"acked"_s].toInteger();
        EXPECT_LE(acked, seq);
        for (qint64 again = 1; again <= seq; ++again)
            EXPECT_EQ(page->act(again, steps[again - 1])[u"result"_s].toString(), u"sent"_s) << again;
    }
    ASSERT_TRUE(waitUntil([&] { return !keyStrings().isEmpty(); }));
    EXPECT_EQ(keyStrings(), QStringList{u"00 fa 32 fa 35 f8 0b"_s});

    // A number beyond the next one is refused with what was acknowledged, and not run.
    const qsizetype from = page->messages.size();
    page->send({{u"type"_s, u"act"_s}, {u"seq"_s, 9}, {u"do"_s, key(12)}});
    EXPECT_EQ(page->await(u"error"_s, from)[u"acked"_s].toInt(), 3);
    EXPECT_EQ(page->act(4, key(13))[u"result"_s].toString(), u"sent"_s);
    ASSERT_TRUE(waitUntil([&] { return keyStrings().size() == 2; }));
    EXPECT_EQ(keyStrings().last(), u"00 f8 0d"_s);
}

TEST_F(BrowserGatewayTest, BadInputIsRefusedAndNeverReachesTheHost)
{
    auto page = pairedPage(1);
    struct Case
    {
        const char *what;
        QJsonObject action;
    };
    const Case cases[] = {
        {"unknown action", {{u"action"_s, u"format-disk"_s}}},
        {"touch beyond the display", {{u"action"_s, u"touch"_s}, {u"x"_s, 160}, {u"y"_s, 3}}},
        {"touch at a fraction", {{u"action"_s, u"touch"_s}, {u"x"_s, 1.5}, {u"y"_s, 3}}},
        {"scancode 0", key(0)},
        {"scancode 100", key(100)},
        {"scancode as text", {{u"action"_s, u"key"_s}, {u"code"_s, u"11"_s}}},
        {"keypad letter", {{u"action"_s, u"keypad"_s}, {u"char"_s, u"a"_s}}},
        {"text without the keyboard", {{u"action"_s, u"text"_s}, {u"text"_s, u"Senza sale"_s}}},
        {"answer without a message box", {{u"action"_s, u"answer"_s}, {u"yes"_s, true}}},
        {"close without a list", {{u"action"_s, u"close-list"_s}}},
        {"stroke without the order screen", {{u"action"_s, u"stroke"_s}, {u"row"_s, 0}, {u"kind"_s, 1}}},
        {"stroke of an unknown kind", {{u"action"_s, u"stroke"_s}, {u"row"_s, 0}, {u"kind"_s, 5}}},
    };
    qint64 seq = 0;
    for (const Case &c : cases) {
        const QJsonObject ack = page->act(++seq, c.action);
        EXPECT_EQ(ack[u"result"_s].toString(), u"refused"_s) << c.what;
        EXPECT_FALSE(ack[u"reason"_s].toString().isEmpty()) << c.what;
    }
    // Frames that are not messages of the protocol, and sequence numbers that are not numbers.
    for (const QString &text :
         {u"{not json"_s, u"[1,2]"_s, u"{\"type\":\"dance\"}"_s,
          u"{\"type\":\"act\",\"seq\":0,\"do\":{\"action\":\"key\",\"code\":11}}"_s,
          u"{\"type\":\"act\",\"seq\":\"11\",\"do\":{\"action\":\"key\",\"code\":11}}"_s,
          u"{\"type\":\"act\",\"seq\":11.5,\"do\":{\"action\":\"key\",\"code\":11}}"_s}) {
        const qsizetype from = page->messages.size();
        page->sendText(text);
        EXPECT_FALSE(page->await(u"error"_s, from).isEmpty()) << text.toStdString();
    }
    // A flood of keys: what goes beyond the allowance is refused, and the host gets only the rest.
    int sent = 0, refused = 0;
    for (int i = 0; i < 3 * web::BrowserGateway::kBurst; ++i) {
        page->send({{u"type"_s, u"act"_s}, {u"seq"_s, double(++seq)}, {u"do"_s, key(11)}});
    }
    ASSERT_TRUE(waitUntil([&] {
        sent = refused = 0;
        for (const QJsonObject &m : page->messages)
            if (m[u"type"_s] == u"ack"_s && m[u"seq"_s].toInteger() > qint64(std::size(cases)))
                ++(m[u"result"_s] == u"sent"_s ? sent : refused);
        return sent + refused == 3 * web::BrowserGateway::kBurst;
    }));
    EXPECT_GT(refused, 0);
    ASSERT_TRUE(waitUntil([&] { return keyStrings().size() == sent; }));

    // A huge frame closes the WebSocket; the host got nothing of it.
    page->sendText(QString(3 * web::BrowserGateway::kMaxMessage, u'x'));
    EXPECT_TRUE(waitUntil([&] { return page->closed; }));
    EXPECT_EQ(page->socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_EQ(keyStrings().size(), sent);
}

TEST_F(BrowserGatewayTest, TerminalBeyondTheStationIsRefusedAndKeysWithoutHostAreNotSent)
{
    Browser far(server.port());
    far.send({{u"type"_s, u"pair"_s}, {u"code"_s, *registry.newCode(7).value}});
    far.send({{u"type"_s, u"login"_s}, {u"token"_s, far.await(u"paired"_s)[u"token"_s].toString()}});
    EXPECT_TRUE(far.await(u"refused"_s)[u"reason"_s].toString().contains(u"7"_s));

    auto page = pairedPage(1);
    host->Disconnect();
    ASSERT_TRUE(waitUntil([&] { return !station.hostLinked(); }));
    const QJsonObject ack = page->act(1, key(11));
    EXPECT_EQ(ack[u"result"_s].toString(), u"not-sent"_s);
    EXPECT_TRUE(keyStrings().isEmpty());
}

TEST_F(BrowserGatewayTest, CardCodePrinterReceiptAndDrawingPadInTheBrowsersForm)
{
    auto page = pairedPage(1);
    const auto ofInstruction = [&](int instruction) {
        QList<QByteArray> out;
        for (const QByteArray &t : telegrams)
            if (quint8(t[2]) == instruction)
                out.append(t.mid(3));
        return out;
    };

    // A card code typed by hand is the reader's telegram; anything but ten characters is refused.
    EXPECT_EQ(page->act(1, {{u"action"_s, u"card"_s}, {u"code"_s, u"12"_s}})[u"result"_s].toString(),
              u"refused"_s);
    EXPECT_EQ(page->act(2, {{u"action"_s, u"card"_s}, {u"code"_s, u"00000a2345"_s}})[u"result"_s].toString(),
              u"sent"_s);
    ASSERT_TRUE(waitUntil([&] { return ofInstruction(34).size() == 1; }));
    EXPECT_EQ(ofInstruction(34)[0], QByteArray("\x80"
                                               "00000A2345"));

    // The printer's bytes become a receipt on the page; dismissing it reports a print interrupted
    // by the user, once.
    const QJsonObject printer{{u"action"_s, u"printer"_s}, {u"printed"_s, false}};
    EXPECT_EQ(page->act(3, printer)[u"result"_s].toString(), u"refused"_s);
    host->BeginTelegram(1, InstrScreen);
    host->BluetoothPrinterData(QByteArray::fromHex("1bae00020000") + "TOTALE\t12,00\r");
    host->SendTelegram(1);
    ASSERT_TRUE(
        waitUntil([&] { return page->messages.last()[u"receipt"_s].toString() == u"TOTALE\t12,00\n"_s; }));
    EXPECT_EQ(page->act(4, printer)[u"result"_s].toString(), u"sent"_s);
    EXPECT_EQ(page->act(5, printer)[u"result"_s].toString(), u"refused"_s);
    ASSERT_TRUE(waitUntil([&] { return ofInstruction(36).size() == 1; }));
    EXPECT_EQ(ofInstruction(36)[0].toHex(), "0000000100"
                                            "1000");
    EXPECT_TRUE(waitUntil([&] { return page->messages.last()[u"receipt"_s].toString().isEmpty(); }));

    // The drawing pad's dots go as fax segments; a drawing larger than the pad is refused.
    QByteArray drawing(web::kDrawingBytes, Qt::Uninitialized);
    for (int i = 0; i < drawing.size(); ++i)
        drawing[i] = char(i);
    const auto draw = [](const QByteArray &bytes) {
        return QJsonObject{{u"action"_s, u"drawing"_s}, {u"bytes"_s, QString::fromLatin1(bytes.toBase64())}};
    };
    EXPECT_EQ(page->act(6, draw(drawing + 'x'))[u"result"_s].toString(), u"refused"_s);
    EXPECT_EQ(page->act(7, draw(drawing))[u"result"_s].toString(), u"sent"_s);
    const int segments = (web::kDrawingBytes + sim::Handheld::kFaxSegment - 1) / sim::Handheld::kFaxSegment;
    ASSERT_TRUE(waitUntil([&] { return ofInstruction(144).size() == segments; }));
    QByteArray received;
    for (const QByteArray &segment : ofInstruction(144))
        received += segment.mid(5);
    EXPECT_EQ(received, drawing);
}

TEST_F(BrowserGatewayTest, ServesThePagesOwnFilesAndNothingElse)
{
    struct Case
    {
        QByteArray request;
        QByteArray statusLine;
        QByteArray contains;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "<script type=\"module\" src=\"app.js\">"},
        {"GET /app.js?v=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "Content-Type: text/javascript"},
        {"GET /style.css HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "Content-Security-Policy: default-src 'self'"},
        {"GET /../page.qrc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
        {"GET /%2e%2e/page.qrc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
        {"GET /devices.json HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", ""},
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431", ""},
    };
    // The page's own files, all of them served above, stay within a phone's quick first load.
    qsizetype pageBytes = 0;
    for (const Case &c : cases) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(c.request);
        QByteArray answer;
        waitUntil([&] {
            answer += socket.readAll();
            return socket.state() != QAbstractSocket::ConnectedState;
        });
        answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith(c.statusLine))
            << c.request.left(40).toStdString() << answer.left(80).toStdString();
        EXPECT_TRUE(answer.contains(c.contains)) << c.request.left(40).toStdString();
        if (c.statusLine.endsWith("200 OK"))
            pageBytes += answer.size() - answer.indexOf("\r\n\r\n") - 4;
    }
    EXPECT_GT(pageBytes, 0);
    EXPECT_LE(pageBytes, 100 * 1024);
}

TEST_F(BrowserGatewayTest, WithACertificateOnlyTlsIsSpoken)
{
    const QString tls = qEnvironmentVariable("QUARVO_SOURCE_DIR") + u"/tests/web/tls/"_s;
    web::WebServer secure;
    ASSERT_EQ(secure.listen(QHostAddress::LocalHost, 0, tls + u"localhost.crt"_s, tls + u"localhost.key"_s),
              QString());
    QObject::connect(&secure, &web::WebServer::newSocket, &gateway, &web::BrowserGateway::adopt);

    // A browser that trusts the certificate pairs and plays over wss.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates(QSslCertificate::fromPath(tls + u"localhost.crt"_s));
    Browser page(QUrl(u"wss://localhost:%1/ws"_s.arg(secure.port())), trusting);
    ASSERT_TRUE(page.opened);
    page.send({{u"type"_s, u"pair"_s}, {u"code"_s, *registry.newCode(1).value}});
    EXPECT_FALSE(page.login(page.await(u"paired"_s)[u"token"_s].toString()).isEmpty());
    EXPECT_EQ(page.act(1, key(11))[u"result"_s].toString(), u"sent"_s);

    // Plain WebSockets get nowhere.
    Browser plain(secure.port());
    EXPECT_FALSE(plain.opened);
    // A certificate that cannot be read: no server at all rather than a plain one.
    web::WebServer broken;
    EXPECT_FALSE(broken.listen(QHostAddress::LocalHost, 0, tls + u"missing.crt"_s, tls + u"localhost.key"_s)
                     .isEmpty());
    EXPECT_EQ(broken.port(), 0);
}

} // namespace

// quarvoweb draws many terminals' screens in one pass of its event loop; what it writes meanwhile
// (a key's telegram, the acknowledgement of the host's frame, a page's answer) must leave when it
// is made, not when that pass is over. Each case checks, without letting quarvoweb's event loop
// run again, that the bytes reached the peer's socket.
TEST(QuarvowebWrites, LeaveWhenMadeNotAfterTheEventLoopsPass)
{
    sim::BaseStation station;
    ASSERT_TRUE(station.listenTcp());
    QTcpSocket host;
    host.connectToHost(QHostAddress::LocalHost, station.tcpPort());
    ASSERT_TRUE(host.waitForConnected(5000));
    host.write(wire::encode(wire::Frame::hello(wire::Role::Host, 1)));
    wire::Decoder decoder;
    QList<wire::Frame> fromStation;
    ASSERT_TRUE(waitUntil([&] {
        fromStation += decoder.feed(host.readAll());
        return station.hellos() == 1 && fromStation.size() >= 2; // Hello and status
    }));
    const auto arrives = [&](wire::Kind kind) {
        // What the test's own event loop already read, then what comes.
        fromStation = decoder.feed(host.readAll());
        while (fromStation.isEmpty() && host.waitForReadyRead(3000))
            fromStation += decoder.feed(host.readAll());
        return !fromStation.isEmpty() && fromStation[0].kind == kind;
    };

    // A terminal's telegram to the host.
    ASSERT_TRUE(station.sendTelegram(QByteArray::fromHex("01002100f80b")));
    ASSERT_TRUE(arrives(wire::Kind::TelegramIn));
    // Acknowledged, so that the station does not repeat it in what follows.
    host.write(wire::encode(wire::Frame::ack(fromStation[0].seq)));

    // The acknowledgement of a host telegram, as soon as the station has read it.
    host.write(wire::encode(wire::Frame::telegramOut(1, 16)));
    ASSERT_TRUE(waitUntil([&] { return station.hostTelegrams().size() == 1; }));
    EXPECT_TRUE(arrives(wire::Kind::Ack));
}

TEST_F(BrowserGatewayTest, APagesAnswerLeavesWhenMade)
{
    // A page's WebSocket spoken by hand, so that what quarvoweb wrote is seen on the socket without
    // the event loop running again.
    QTcpSocket page;
    page.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(page.waitForConnected(5000));
    page.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray handshake;
    ASSERT_TRUE(waitUntil([&] {
        handshake += page.readAll();
        return handshake.contains("\r\n\r\n");
    }));
    ASSERT_TRUE(handshake.startsWith("HTTP/1.1 101"));
    const QByteArray pair =
        QJsonDocument(QJsonObject{{u"type"_s, u"pair"_s}, {u"code"_s, *registry.newCode(1).value}})
            .toJson(QJsonDocument::Compact);
    ASSERT_LT(pair.size(), 126);
    // A client's text frame: final, masked (here with a zero mask, so the payload reads as is).
    page.write(QByteArray("\x81") + char(0x80 | pair.size()) + QByteArray(4, '\0') + pair);
    ASSERT_TRUE(waitUntil([&] { return registry.devices().size() == 1; }));
    QByteArray answer = page.readAll();
    while (!answer.contains("\"paired\"") && page.waitForReadyRead(3000))
        answer += page.readAll();
    EXPECT_TRUE(answer.contains("\"paired\"")) << answer.toStdString();
}
