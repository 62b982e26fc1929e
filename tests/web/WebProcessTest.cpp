// The real quarvoweb program, as a service manager runs and stops it, with the host's own wire
// driver on its line and a page on its WebSocket.
#include "TerminalStore.h"
#include "link/WireDriver.h"

#include "LinkFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using quarvo::test::waitUntil;

namespace {

QString quarvoweb()
{
    return QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(u"web/quarvoweb"_s);
}

// Starts quarvoweb with `args` (and a page on a free loopback port) and waits until its output,
// gathered in `said`, matches `pattern`.
QRegularExpressionMatch start(QProcess &web, QStringList args, const QString &pattern, QString &said)
{
    args << u"--http"_s << u"tcp:127.0.0.1:0"_s;
    web.start(quarvoweb(), args);
    QRegularExpressionMatch match;
    waitUntil(
        [&] {
            said += QString::fromUtf8(web.readAllStandardOutput());
            match = QRegularExpression(pattern).match(said);
            return match.hasMatch();
        },
        20000);
    return match;
}

// Ends quarvoweb as a service manager does; true when it ended in order (exit 0).
bool stop(QProcess &web)
{
    web.terminate();
    return waitUntil([&] { return web.state() == QProcess::NotRunning; }, 20000) &&
           web.exitStatus() == QProcess::NormalExit && web.exitCode() == 0;
}

TEST(WebProcessTest, ServesTheHostOverASerialLine)
{
    if (!QFileInfo(quarvoweb()).isExecutable())
        GTEST_SKIP() << "quarvoweb is not built at " << quarvoweb().toStdString();
    test::PtyPair line;
    if (!line.start())
        GTEST_SKIP() << "socat is missing";
    QTemporaryDir dir;
    QProcess web;
    QString said;
    ASSERT_TRUE(start(web,
                      {u"--serial"_s, line.basePath(), u"--terminals"_s, u"2"_s, u"--store"_s, dir.path()},
                      u"page at http://"_s, said)
                    .hasMatch())
        << said.toStdString();

    WireDriverSettings settings;
    settings.serialDevice = line.hostPath();
    WireDriver host(settings);
    QList<qint32> poweredOn;
    QObject::connect(&host, &QvoDriver::ReceivedTelegram, &host,
                     [&](const QByteArray &t) { poweredOn.append(host.GetTerminal(t)); });
    ASSERT_EQ(host.Connect(1, 57600), 1);
    EXPECT_TRUE(waitUntil([&] { return poweredOn.size() == 2; })) << poweredOn.size();
    EXPECT_EQ(QSet<qint32>(poweredOn.begin(), poweredOn.end()), (QSet<qint32>{1, 2}));
    EXPECT_EQ(host.GetLinkStatus(), LinkConnected);
    EXPECT_TRUE(stop(web)) << said.toStdString();
}

TEST(WebProcessTest, TerminationSignalClosesPagesAndHostAndWritesTheStores)
{
    if (!QFileInfo(quarvoweb()).isExecutable())
        GTEST_SKIP() << "quarvoweb is not built at " << quarvoweb().toStdString();
    QTemporaryDir dir;
    QProcess pair;
    pair.start(quarvoweb(), {u"--store"_s, dir.path(), u"pair"_s, u"1"_s});
    ASSERT_TRUE(pair.waitForFinished(20000));
    const QString code =
        QRegularExpression(u"terminal 1: (\\d{6})"_s).match(QString::fromUtf8(pair.readAll())).captured(1);
    ASSERT_FALSE(code.isEmpty());

    QProcess web;
    QString said;
    const QRegularExpressionMatch ports =
        start(web, {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--store"_s, dir.path()},
              u"listening on tcp:127.0.0.1:(\\d+)\n.*page at http://127.0.0.1:(\\d+)/"_s, said);
    ASSERT_TRUE(ports.hasMatch()) << said.toStdString();

    WireDriverSettings line;
    line.tcpHost = u"127.0.0.1"_s;
    line.tcpPort = quint16(ports.captured(1).toUInt());
    WireDriver host(line);
    QList<QByteArray> telegrams;
    QObject::connect(&host, &QvoDriver::ReceivedTelegram, &host,
                     [&](const QByteArray &t) { telegrams.append(t); });
    ASSERT_EQ(host.Connect(1, 57600), 1);
    ASSERT_TRUE(waitUntil([&] { return !telegrams.isEmpty(); })) << "terminal 1 never powered on";

    QWebSocket page;
    QList<QJsonObject> messages;
    QObject::connect(&page, &QWebSocket::textMessageReceived, &page, [&](const QString &t) {
        messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
    });
    const auto received = [&](const QString &type) {
        return std::count_if(messages.begin(), messages.end(),
                             [&](const QJsonObject &m) { return m[u"type"_s].toString() == type; });
    };
    page.open(QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(ports.captured(2))));
    ASSERT_TRUE(waitUntil([&] { return page.state() == QAbstractSocket::ConnectedState; }));
    page.sendTextMessage(u"{\"type\":\"pair\",\"code\":\"%1\"}"_s.arg(code));
    ASSERT_TRUE(waitUntil([&] { return received(u"paired"_s) == 1; }));
    page.sendTextMessage(
        u"{\"type\":\"login\",\"token\":\"%1\"}"_s.arg(messages.last()[u"token"_s].toString()));
    ASSERT_TRUE(waitUntil([&] { return received(u"screen"_s) == 1; }));

    // The host stores a macro on the terminal, which reaches the disk only half a second later;
    // the signal comes as soon as the page has the screen after it.
    host.BeginTelegram(1, InstrDefineMacro);
    host.SetName(u"A"_s);
    host.PrintText(u"CIAO"_s);
    host.SendTelegram(1);
    ASSERT_TRUE(waitUntil([&] { return received(u"screen"_s) == 2; }));
    EXPECT_TRUE(stop(web)) << "exit status " << web.exitStatus() << ", code " << web.exitCode();
    said += QString::fromUtf8(web.readAllStandardOutput());
    EXPECT_TRUE(said.endsWith(u"quarvoweb: shutting down (signal 15)\nquarvoweb: shut down\n"_s))
        << said.toStdString();
    // The page was told to go, not cut off: it shows that it is offline and comes back later.
    EXPECT_TRUE(waitUntil([&] { return page.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(page.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    // The host learns at once that its base station is gone, and searches for it again.
    EXPECT_TRUE(waitUntil([&] { return host.GetLinkStatus() != LinkConnected; }));
    QString problem;
    const auto stored = sim::store::load(dir.filePath(u"T1.store"_s), problem);
    ASSERT_TRUE(stored) << problem.toStdString();
    EXPECT_TRUE(stored->macros.contains(u'A')) << "the macro of the last half second was not written";
}

} // namespace
