#include "link/WireDriver.h"
#include "BaseStation.h"
#include "LinkFixtures.h"

#include <QRandomGenerator>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quarvo;
using quarvo::test::waitUntil;
using wire::Frame;

namespace {

enum class Line { Tcp, Pty };

// With tickMs 40 and silentTicks 25, the driver tolerates 40 × 25 = 1000 ms without hearing the
// base station before it treats the link as lost.
WireDriverSettings tcpSettings(quint16 port)
{
    WireDriverSettings s;
    s.tcpHost = u"127.0.0.1"_s;
    s.tcpPort = port;
    s.tickMs = 40;
    s.silentTicks = 25;
    return s;
}

// Same timing as tcpSettings. Only the device path is set, so `Connect` must take the line from
// `serialDevice` rather than from its port number.
WireDriverSettings serialSettings(const QString &device)
{
    WireDriverSettings s;
    s.serialDevice = device;
    s.tickMs = 40;
    s.silentTicks = 25;
    return s;
}

// What the driver raised, in order, as text: "telegram 0300...", "nak 3", "error -1012".
struct Events
{
    // Each connection uses the driver as its context object, so it lasts no longer than the
    // driver. Free-text `linkEvent` notes go to `notes`, which keeps `seen` limited to protocol
    // events whose exact order a test can assert.
    explicit Events(WireDriver &d)
    {
        QObject::connect(&d, &QvoDriver::ReceivedTelegram, &d, [this](const QByteArray &t) {
            seen << u"telegram "_s + QString::fromLatin1(t.toHex());
        });
        QObject::connect(&d, &QvoDriver::NakTimeout, &d, [this](qint32 t) { seen << u"nak %1"_s.arg(t); });
        QObject::connect(&d, &QvoDriver::DriverError, &d, [this](qint32 c) { seen << u"error %1"_s.arg(c); });
        QObject::connect(&d, &WireDriver::linkEvent, &d, [this](const QString &t) { notes << t; });
    }
    QStringList seen;
    QStringList notes;
};

// A handheld plugged into the base station that keeps what the host sends it.
struct RecordingTerminal : sim::TerminalPeer
{
    // The base station calls this for each host telegram it forwards to the terminal number this
    // peer is attached under; tests compare the copies with `base.hostTelegrams()`.
    void hostTelegram(const Frame &telegram) override { received.append(telegram); }
    QList<Frame> received;
};

// One driver and one base station joined by TCP on 127.0.0.1 or by a socat pty pair.
class WireDriverTest : public ::testing::TestWithParam<Line>
{
protected:
    void SetUp() override
    {
        // A second of silence before the link counts as lost: a loaded test machine can stall
        // the event loop for a tenth of that.
        settings.tickMs = 40;
        settings.silentTicks = 25;
        // A telegram without an acknowledgement is written again every 80 ms, up to four more
        // times.
        settings.repeatMs = 80;
        settings.maxRepeats = 4;
        // ASSERT_* inside SetUp only returns from SetUp. Google Test then skips the test body, so
        // a failed listen or a missing socat reports the failure instead of running on a dead
        // line.
        if (GetParam() == Line::Tcp) {
            ASSERT_TRUE(base.listenTcp());
            settings.tcpHost = u"127.0.0.1"_s;
            settings.tcpPort = base.tcpPort();
        } else {
            ASSERT_TRUE(pty.start()) << "socat could not make a pty pair";
            ASSERT_TRUE(base.openSerial(pty.basePath()));
            settings.serialDevice = pty.hostPath();
        }
    }

    // Creates the driver on first use from whatever `settings` hold at that moment. `Events`
    // attaches right after construction, so no signal raised later is missed.
    WireDriver &driver()
    {
        if (!made) {
            made = std::make_unique<WireDriver>(settings);
            events = std::make_unique<Events>(*made);
        }
        return *made;
    }

    // Connects and waits until the base station reports its radio on the air.
    void link()
    {
        ASSERT_EQ(driver().Connect(1, 57600), 1);
        ASSERT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));
    }

    void sendScreen(qint32 terminal, const QString &text)
    {
        driver().BeginTelegram(terminal, InstrScreen);
        driver().PrintText(text);
        driver().SendTelegram(terminal);
    }

    // Started only for `Line::Pty`; for TCP it stays idle.
    quarvo::test::PtyPair pty;
    sim::BaseStation base;
    WireDriverSettings settings;
    std::unique_ptr<WireDriver> made;
    std::unique_ptr<Events> events;
};

// With the radio off the status moves Down → Searching (at once, on `Connect`) → Connecting, and
// only the radio coming on lifts it to Connected. `Disconnect` sets Down immediately, and a second
// `Connect` on the same driver must work again.
TEST_P(WireDriverTest, StatusFollowsWhatTheBaseStationSays)
{
    base.setRadio(false);
    EXPECT_EQ(driver().GetLinkStatus(), LinkDown);
    ASSERT_EQ(driver().Connect(1, 57600), 1);
    EXPECT_EQ(driver().GetLinkStatus(), LinkSearching);
    ASSERT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnecting; }));
    base.setRadio(true);
    ASSERT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));

    driver().Disconnect();
    EXPECT_EQ(driver().GetLinkStatus(), LinkDown);
    // Waits for the station to notice the host has gone before reconnecting, so the new Hello is
    // not answered on the old session.
    EXPECT_TRUE(waitUntil([&] { return !base.hostLinked(); }));
    EXPECT_EQ(driver().Connect(1, 57600), 1);
    EXPECT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));
}

TEST_P(WireDriverTest, CarriesTelegramsBothWaysInOrder)
{
    // Terminal 4 is attached, so the second telegram is forwarded to it; 513 has no peer and is
    // only recorded by the station.
    RecordingTerminal four;
    base.attachTerminal(4, &four);
    link();
    driver().BeginTelegram(513, InstrScreen);
    driver().ClearWindow();
    driver().GotoXY(2, 7);
    driver().PrintText(u"Caffè corretto 2,50€"_s);
    driver().BluetoothPrinterData(QByteArray("\x1b\x7e\x7d\x00", 4));
    driver().Cmd(37, {qint32(255), qint32(255), qint32(0)});
    driver().SendTelegram(513);
    sendScreen(4, u"secondo"_s);

    ASSERT_TRUE(waitUntil([&] { return base.hostTelegrams().size() == 2; }));
    const QList<wire::Command> expected = {
        {cmd::ClearWindow, {}},
        {cmd::GotoXY, {qint32(2), qint32(7)}},
        {cmd::PrintText, {u"Caffè corretto 2,50?"_s}},
        {cmd::BluetoothPrinterData, {QByteArray("\x1b\x7e\x7d\x00", 4)}},
        {37, {qint32(255), qint32(255), qint32(0)}},
    };
    EXPECT_EQ(base.hostTelegrams()[0].terminal, 513);
    EXPECT_EQ(base.hostTelegrams()[0].instruction, InstrScreen);
    EXPECT_EQ(base.hostTelegrams()[0].commands, expected);
    EXPECT_EQ(base.hostTelegrams()[1].terminal, 4);
    ASSERT_EQ(four.received.size(), 1);
    EXPECT_EQ(four.received[0], base.hostTelegrams()[1]);

    ASSERT_TRUE(base.sendTelegram(wire::listSelectionTelegram(513, 300)));
    ASSERT_TRUE(base.sendNakTimeout(3));
    ASSERT_TRUE(base.sendDriverError(-1012));
    ASSERT_TRUE(base.sendTelegram(QByteArray("\x04\x00\x34", 3)));
    ASSERT_TRUE(waitUntil([&] { return events->seen.size() == 4; }));
    EXPECT_EQ(events->seen, (QStringList{u"telegram 01022100f72cf701"_s, u"nak 3"_s, u"error -1012"_s,
                                         u"telegram 040034"_s}));
    // Parsing the same telegram that was built for selection 300 yields 300 again.
    EXPECT_EQ(driver().GetListSelection(wire::listSelectionTelegram(513, 300)), 300);
    EXPECT_EQ(driver().stats().telegramsSent, 2u);
    EXPECT_EQ(driver().stats().telegramsReceived, 2u);
}

TEST_P(WireDriverTest, ReportsTheBaseStationCountersPlusItsOwn)
{
    // The station reports these counters itself; the driver exposes them through the Stat* getters
    // once they arrive after linking.
    base.setCounters({.nak1 = 5, .nak2 = 4, .nak3 = 3, .nak6 = 2, .repeated = 10, .checksumErrors = 20});
    link();
    // Waiting on the first counter is enough because all six come from the same report; the rest
    // are then read directly.
    ASSERT_TRUE(waitUntil([&] { return driver().StatNak1() == 5; }));
    EXPECT_EQ(driver().StatNak2(), 4);
    EXPECT_EQ(driver().StatNak3(), 3);
    EXPECT_EQ(driver().StatNak6(), 2);
    EXPECT_EQ(driver().StatRepeatedTelegrams(), 10);
    EXPECT_EQ(driver().StatChecksumErrors(), 20);

    QByteArray damaged = wire::encode(Frame::ping());
    damaged[2] = char(damaged[2] ^ 0x40);
    base.sendRaw(damaged);
    // The same telegram twice with the same number: its acknowledgement was lost on the way back.
    Frame repeated = Frame::telegramIn(QByteArray("\x09\x00\x30", 3));
    base.sendTelegram(repeated.telegram);
    repeated.seq = 0;
    base.sendRaw(wire::encode(repeated));
    ASSERT_TRUE(waitUntil([&] { return driver().StatRepeatedTelegrams() == 11; }));
    EXPECT_EQ(driver().StatChecksumErrors(), 21);
    EXPECT_EQ(events->seen, QStringList{u"telegram 090030"_s});
}

TEST_P(WireDriverTest, LineFaultsAreCountedAndNothingIsDeliveredTwiceOrHalf)
{
    // The megabyte of junk holds up the base station's answers; that is not the fault under test.
    settings.silentTicks = 100;
    link();
    const QByteArray good = wire::encode(Frame::telegramIn(QByteArray("\x01\x00\x21\x00\xfa\x31", 6)));
    QByteArray badCrc = wire::encode(Frame::telegramIn(QByteArray("\x01\x00\x21\x00\xfa\x32", 6)));
    // Flips one bit near the end of the encoded frame so its checksum no longer matches.
    badCrc[badCrc.size() - 2] = char(badCrc[badCrc.size() - 2] ^ 0x01);
    QByteArray unknownKind("\x7f\x01", 2);
    // Builds a frame by hand: two body bytes, then their CRC32 appended low byte first (i = 0
    // takes bits 0–7), wrapped in 0x7e delimiters. The CRC is valid, so only the unknown kind can
    // reject it.
    const quint32 crc = wire::crc32(unknownKind);
    for (int i = 0; i < 4; ++i)
        unknownKind.append(char((crc >> (8 * i)) & 0xFF));
    unknownKind = "\x7e" + unknownKind + "\x7e";
    // One byte more than `kMaxBody` between delimiters must be counted as oversized rather than
    // decoded.
    const QByteArray oversized = "\x7e" + QByteArray(wire::kMaxBody + 1, 'x') + "\x7e";

    base.sendRaw("line noise \x01\x02\xff");
    base.sendRaw(good.left(good.size() / 2)); // cut in the middle
    base.sendRaw(badCrc);
    base.sendRaw(oversized);
    base.sendRaw(unknownKind);
    base.sendRaw(wire::encode(Frame::hello(wire::Role::Host, 1))); // an echo of our own Hello
    ASSERT_TRUE(base.sendTelegram(QByteArray("\x01\x00\x21\x00\xfa\x33", 6)));
    ASSERT_TRUE(waitUntil([&] { return events->seen.size() == 1; }));

    EXPECT_EQ(events->seen, QStringList{u"telegram 01002100fa33"_s});
    const wire::DecoderStats &s = driver().decoderStats();
    // Noise, a cut frame and a bad CRC may each land in checksumErrors or runtFrames depending on
    // how the decoder meets them, so only their sum is fixed.
    EXPECT_EQ(s.checksumErrors + s.runtFrames, 3u); // the noise, the cut frame, the bad CRC
    EXPECT_EQ(s.oversized, 1u);
    EXPECT_EQ(s.unknownKinds, 1u);
    EXPECT_FALSE(events->notes.filter(u"dati non validi"_s).isEmpty());
    // Damaged input is counted and noted, but none of it brings the link down.
    EXPECT_EQ(driver().GetLinkStatus(), LinkConnected);
}

TEST_P(WireDriverTest, AnUnacknowledgedTelegramIsRepeatedAndArrivesOnce)
{
    // 50 ticks × 40 ms gives 2 s of silence, which outlasts the repeats made while the station is
    // mute, so the link stays up.
    settings.silentTicks = 50;
    link();
    base.setSilent(true);
    sendScreen(7, u"uno"_s);
    ASSERT_TRUE(waitUntil([&] { return driver().linkStats().repeatsOut >= 1; }));
    base.setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return base.hostTelegrams().size() == 1; }));
    sendScreen(7, u"due"_s);
    ASSERT_TRUE(waitUntil([&] { return base.hostTelegrams().size() == 2; }));
    EXPECT_EQ(base.hostTelegrams()[0].commands[0].args[0], u"uno"_s);
    EXPECT_EQ(base.hostTelegrams()[1].commands[0].args[0], u"due"_s);
    EXPECT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));
}

TEST_P(WireDriverTest, ASilentBaseStationIsLostAndFoundAgain)
{
    // 4 ticks × 40 ms = 160 ms without an answer counts as a lost link.
    settings.silentTicks = 4;
    link();
    base.setSilent(true);
    ASSERT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkSearching; }));
    EXPECT_EQ(driver().stats().linkLosses, 1u);
    // The loss is also reported as a `linkEvent` note containing "perso".
    EXPECT_FALSE(events->notes.filter(u"perso"_s).isEmpty());
    base.setSilent(false);
    EXPECT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));
}

TEST_P(WireDriverTest, ByeFromTheBaseStationStartsANewSearch)
{
    link();
    ASSERT_TRUE(base.sendBye());
    ASSERT_TRUE(waitUntil([&] { return driver().stats().linkLosses == 1; }));
    // `hellos() >= 2` proves a fresh handshake took place, not merely that the status never left
    // Connected.
    EXPECT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected && base.hellos() >= 2; }));
}

TEST_P(WireDriverTest, ABaseStationOfAnotherVersionIsNotTakenAsFound)
{
    base.setProtocolVersion(2);
    ASSERT_EQ(driver().Connect(1, 57600), 1);
    // Two or more mismatches show the driver keeps retrying; it never reports Connected while the
    // version differs.
    ASSERT_TRUE(waitUntil([&] { return driver().stats().versionMismatches >= 2; }));
    EXPECT_EQ(driver().GetLinkStatus(), LinkSearching);
    EXPECT_FALSE(events->notes.filter(u"protocollo v2"_s).isEmpty());
    sendScreen(1, u"mai"_s);
    base.setProtocolVersion(wire::kProtocolVersion);
    ASSERT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));
    EXPECT_TRUE(base.hostTelegrams().isEmpty());
    EXPECT_EQ(driver().stats().droppedTelegrams, 1u);
}

TEST_P(WireDriverTest, ALineThatAnswersNothingIsReopenedWhileSearching)
{
    settings.silentTicks = 4;
    base.setSilent(true);
    ASSERT_EQ(driver().Connect(1, 57600), 1);
    // With no answer at all, the driver reopens the line while searching. `linkLosses` stays 0
    // because a link was never established.
    ASSERT_TRUE(waitUntil([&] { return driver().stats().silentReopens >= 2; }));
    EXPECT_EQ(driver().GetLinkStatus(), LinkSearching);
    base.setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return driver().GetLinkStatus() == LinkConnected; }));
    EXPECT_EQ(driver().stats().linkLosses, 0u);
    EXPECT_EQ(driver().ConvertText(u"Caffè €"_s), u"Caffè ?"_s);
}

TEST_P(WireDriverTest, TelegramsThatCannotGoAreDroppedAndCounted)
{
    sendScreen(3, u"prima del collegamento"_s); // not linked yet
    link();
    driver().PrintText(u"fuori da un telegramma"_s);
    driver().SendTelegram(3); // nothing open
    driver().BeginTelegram(3, InstrScreen);
    driver().SendTelegram(4); // opened for another terminal
    driver().BeginTelegram(3, InstrScreen);
    driver().Cmd(77, {1.5}); // a double cannot travel
    driver().Cmd(300, {});   // no such id on the wire
    driver().CallMacro(12);
    driver().SendTelegram(3);

    ASSERT_TRUE(waitUntil([&] { return base.hostTelegrams().size() == 1; }));
    // Only `CallMacro` survives into the one telegram that reaches the station.
    EXPECT_EQ(base.hostTelegrams()[0].commands, (QList<wire::Command>{{cmd::CallMacro, {qint32(12)}}}));
    EXPECT_EQ(driver().stats().droppedTelegrams, 3u);
    EXPECT_EQ(driver().stats().rejectedCommands, 3u);
    EXPECT_EQ(driver().stats().telegramsSent, 1u);
}

INSTANTIATE_TEST_SUITE_P(Lines, WireDriverTest, ::testing::Values(Line::Tcp, Line::Pty),
                         [](const auto &p) { return p.param == Line::Tcp ? "Tcp" : "Pty"; });

// `dropHost` closes the TCP connection from the station's side. The driver must count one loss and
// complete a new Hello on its own.
TEST(WireDriverTcp, AClosedConnectionIsNoticedAndTheBaseStationFoundAgain)
{
    sim::BaseStation base;
    ASSERT_TRUE(base.listenTcp());
    WireDriver driver(tcpSettings(base.tcpPort()));
    ASSERT_EQ(driver.Connect(1, 57600), 1);
    ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
    base.dropHost();
    ASSERT_TRUE(waitUntil([&] { return driver.stats().linkLosses == 1; }));
    EXPECT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected && base.hellos() >= 2; }));
}

// A reply goes as one frame, but one longer than a frame may be still reaches a station that takes
// parts, in parts; a station that takes whole telegrams only cannot get it, and it is counted.
TEST(WireDriverTcp, AReplyTooLongForOneFrameGoesInPartsWhereTheStationTakesThem)
{
    // The first pass runs against a station that accepts parts (`kTakesParts`), the second against
    // one that takes whole telegrams only.
    for (const quint8 features : {quint8(wire::kTakesParts), quint8(0)}) {
        SCOPED_TRACE(features);
        sim::BaseStation base;
        base.setFeatures(features);
        ASSERT_TRUE(base.listenTcp());
        WireDriver driver(tcpSettings(base.tcpPort()));
        ASSERT_EQ(driver.Connect(1, 57600), 1);
        ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
        const QString line(60000, u'x');
        // `kMaxBody / 60000` lines fit within `kMaxBody` characters at most; two more lines always
        // push the telegram past it.
        const int lines = wire::kMaxBody / line.size() + 2;
        driver.BeginTelegram(5, InstrScreen);
        for (int i = 0; i < lines; ++i)
            driver.PrintText(line);
        driver.SendTelegram(5);
        if (features != 0) {
            ASSERT_TRUE(waitUntil([&] { return !base.hostTelegrams().isEmpty(); }));
            // A station that takes parts reassembles every line into one telegram.
            EXPECT_EQ(base.hostTelegrams().last().commands.size(), lines);
            EXPECT_EQ(driver.stats().droppedTelegrams, 0u);
        } else {
            // Without parts the telegram cannot go at all, so it is only counted as dropped.
            EXPECT_EQ(driver.stats().droppedTelegrams, 1u);
        }
    }
}

// An update goes onto a fast link without waiting for each window's acknowledgement; onto any
// other line a window at a time, so a reply never has more than that ahead of it.
TEST(WireDriverTcp, AFastLinkTakesAnUpdateWithoutWaitingForEachWindow)
{
    // Both stations take parts; only the first also declares `kFastLine`.
    for (const quint8 features : {quint8(wire::kTakesParts | wire::kFastLine), quint8(wire::kTakesParts)}) {
        SCOPED_TRACE(features);
        sim::BaseStation base;
        base.setFeatures(features);
        ASSERT_TRUE(base.listenTcp());
        WireDriverSettings settings = tcpSettings(base.tcpPort());
        WireDriver driver(settings);
        ASSERT_EQ(driver.Connect(1, 57600), 1);
        ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
        for (int terminal = 1; terminal <= 20; ++terminal) {
            driver.BeginTelegram(terminal, InstrScreen);
            driver.PrintText(QString(200, u'x'));
            driver.SendBulkTelegram(terminal);
        }
        // On a fast line all 20 telegrams of 200 characters are out before any acknowledgement, so
        // more than 20 × 200 = 4000 bytes are unacknowledged. Otherwise at most one window plus
        // one part is outstanding, with 64 bytes of slack.
        if (features & wire::kFastLine)
            EXPECT_GT(driver.unacknowledgedBytes(), 20 * 200);
        else
            EXPECT_LT(driver.unacknowledgedBytes(), settings.windowBytes + settings.partBytes + 64);
        EXPECT_TRUE(waitUntil([&] { return base.hostTelegrams().size() == 20; }));
    }
}

TEST(WireDriverTcp, RepliesLostWithTheLinkAreNamedWhenTheBaseStationIsFoundAgain)
{
    sim::BaseStation base;
    ASSERT_TRUE(base.listenTcp());
    WireDriver driver(tcpSettings(base.tcpPort()));
    int lost = 0;
    QList<QPair<QList<qint32>, qint32>> found;
    // `LinkLost` fires once per loss. `LinkFound` carries the terminals whose replies went
    // unacknowledged, together with how many such replies there were.
    QObject::connect(&driver, &QvoDriver::LinkLost, &driver, [&] { ++lost; });
    QObject::connect(&driver, &QvoDriver::LinkFound, &driver,
                     [&](const QList<qint32> &terminals, qint32 replies) {
                         found.append({terminals, replies});
                     });
    const auto reply = [&](qint32 terminal) {
        driver.BeginTelegram(terminal, InstrScreen);
        driver.CallMacro(4);
        driver.SendTelegram(terminal);
    };
    ASSERT_EQ(driver.Connect(1, 57600), 1);
    ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
    // Acknowledged before the loss, so it never appears in `LinkFound`.
    reply(9); // acknowledged: not lost
    ASSERT_TRUE(waitUntil([&] { return base.hostTelegrams().size() == 1; }));

    // A base station that stopped answering, then the line dropped: three replies never acknowledged.
    base.setSilent(true);
    reply(3);
    reply(5);
    reply(3);
    // A predicate that is never true just runs the event loop for 100 ms, so the three replies are
    // written before the line is dropped.
    waitUntil([] { return false; }, 100);
    base.dropHost();
    ASSERT_TRUE(waitUntil([&] { return lost == 1; }));
    EXPECT_EQ(driver.GetLinkStatus(), LinkSearching);
    EXPECT_TRUE(found.isEmpty());
    reply(7); // while searching
    base.setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return !found.isEmpty(); }));
    // Each terminal appears once, in first-seen order, while the count 4 covers every reply: 3, 5,
    // 3 and 7, which was composed while searching.
    EXPECT_EQ(found, (QList<QPair<QList<qint32>, qint32>>{{{3, 5, 7}, 4}}));
    EXPECT_EQ(lost, 1);

    // The next loss starts counting afresh; a Disconnect owes nothing to anybody.
    base.dropHost();
    ASSERT_TRUE(waitUntil([&] { return lost == 2; }));
    reply(5);
    driver.Disconnect();
    ASSERT_EQ(driver.Connect(1, 57600), 1);
    ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
    EXPECT_EQ(found.size(), 1);
}

TEST(WireDriverTcp, KeepsSearchingWhileNobodyListens)
{
    quint16 port = 0;
    {
        // The probe binds a free port and then closes it, leaving a port where nobody is
        // listening.
        sim::BaseStation probe;
        ASSERT_TRUE(probe.listenTcp());
        port = probe.tcpPort();
    }
    WireDriver driver(tcpSettings(port));
    ASSERT_EQ(driver.Connect(1, 57600), 1);
    // 300 ms of refused connections must leave the status at Searching, never Down.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(driver.GetLinkStatus(), LinkSearching);
    sim::BaseStation base;
    ASSERT_TRUE(base.listenTcp(port));
    EXPECT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
    EXPECT_EQ(driver.stats().linkLosses, 0u);
}

// A TCP relay between host and base station that damages one byte in some of the chunks it passes
// on, in both directions: a noisy serial line.
class NoisyRelay
{
public:
    // Each incoming host connection gets its own socket to the station, parented to the host
    // socket so both are deleted together. Bytes are relayed in both directions through `pass`.
    NoisyRelay(quint16 basePort, double chance) : target(basePort), odds(chance)
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket *host = server.nextPendingConnection();
            auto *base = new QTcpSocket(host);
            base->connectToHost(QHostAddress::LocalHost, target);
            QObject::connect(host, &QTcpSocket::readyRead, host, [=, this] { pass(host, base); });
            QObject::connect(base, &QTcpSocket::readyRead, base, [=, this] { pass(base, host); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    int damaged = 0;

private:
    // Each chunk read, with probability `odds`, has one bit flipped in one randomly chosen byte.
    // `damaged` counts the chunks hit.
    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        QByteArray bytes = from->readAll();
        if (!bytes.isEmpty() && rng.generateDouble() < odds) {
            const qsizetype at = rng.bounded(qsizetype(bytes.size()));
            bytes[at] = char(bytes[at] ^ (1 << rng.bounded(8)));
            ++damaged;
        }
        to->write(bytes);
    }

    QTcpServer server;
    quint16 target;
    double odds;
    // The fixed seed fixes the sequence of random draws; which chunks get damaged still depends on
    // how reads happen to split.
    QRandomGenerator rng{4242};
};

TEST(WireDriverNoisyLine, EveryTelegramArrivesOnceAndInOrderDespiteDamagedFrames)
{
    sim::BaseStation base;
    ASSERT_TRUE(base.listenTcp());
    NoisyRelay relay(base.tcpPort(), 0.08);
    WireDriverSettings s = tcpSettings(relay.port());
    // An 8% damage rate needs quick and plentiful repeats, so up to 20 are allowed at 60 ms.
    s.repeatMs = 60;
    s.maxRepeats = 20;
    WireDriver driver(s);
    QList<QByteArray> fromTerminals;
    QObject::connect(&driver, &QvoDriver::ReceivedTelegram, &driver,
                     [&](const QByteArray &t) { fromTerminals.append(t); });
    ASSERT_EQ(driver.Connect(1, 57600), 1);
    ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));

    constexpr int kCount = 60;
    QList<QByteArray> sent;
    for (int i = 0; i < kCount; ++i) {
        driver.BeginTelegram(i + 1, InstrScreen);
        driver.PrintText(u"riga %1"_s.arg(i));
        driver.SendTelegram(i + 1);
        sent.append(QByteArray("\x05\x00\x21\x00\xfa", 5) + QByteArray::number(i));
        ASSERT_TRUE(base.sendTelegram(sent.back()));
        // A 5 ms event-loop pass between pairs interleaves traffic in both directions.
        waitUntil([] { return false; }, 5);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return base.hostTelegrams().size() >= kCount && fromTerminals.size() >= kCount; }, 20000));
    // Lingers 300 ms after everything arrived, so a late duplicate would show up in the exact
    // comparisons that follow.
    waitUntil([] { return false; }, 300);

    EXPECT_EQ(fromTerminals, sent);
    ASSERT_EQ(base.hostTelegrams().size(), kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(base.hostTelegrams()[i].commands[0].args[0], u"riga %1"_s.arg(i));
    // These guard against a run in which no damage occurred, and so nothing was actually tested.
    EXPECT_GT(relay.damaged, 0);
    EXPECT_GT(driver.linkStats().repeatsOut + base.linkStats().repeatsOut, 0u);
    EXPECT_EQ(driver.stats().linkLosses, 0u);
}

TEST(WireDriverPty, AVanishedDeviceIsSearchedUntilItComesBack)
{
    auto pty = std::make_unique<quarvo::test::PtyPair>();
    ASSERT_TRUE(pty->start());
    const QString hostPath = pty->hostPath();
    sim::BaseStation base;
    ASSERT_TRUE(base.openSerial(pty->basePath()));
    WireDriver driver(serialSettings(hostPath));
    ASSERT_EQ(driver.Connect(2, 57600), 1);
    ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));

    pty->stop();
    ASSERT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkSearching; }));
    // More than two failed reopens show the driver keeps trying a device that has gone.
    ASSERT_TRUE(waitUntil([&] { return driver.stats().reopenFailures > 2; }));
    EXPECT_EQ(driver.GetLinkStatus(), LinkSearching);

    // Reappearing at the same path is enough; the driver needs no new `Connect`.
    ASSERT_TRUE(pty->start()); // plugged back in, under the same name
    ASSERT_TRUE(base.openSerial(pty->basePath()));
    EXPECT_TRUE(waitUntil([&] { return driver.GetLinkStatus() == LinkConnected; }));
    EXPECT_EQ(driver.stats().linkLosses, 1u);
}

TEST(WireDriverConnect, ReturnsTheResultOfTheRealCause)
{
    quarvo::test::PtyPair pty;
    ASSERT_TRUE(pty.start());
    // Holding the host end open makes the "in use" case return -4.
    QSerialPort holder(pty.hostPath());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));

    struct Case
    {
        const char *name;
        WireDriverSettings settings;
        qint32 port, baud, result;
    };
    const std::vector<Case> cases = {
        {"COM port 0", {}, 0, 57600, -2},
        {"COM port 300", {}, 300, 57600, -2},
        {"device that does not exist", serialSettings(pty.hostPath() + u".none"_s), 1, 57600, -2},
        {"device in use by another program", serialSettings(pty.hostPath()), 1, 57600, -4},
        {"baud rate zero", serialSettings(pty.basePath()), 1, 0, -5},
        {"TCP without a port", tcpSettings(0), 1, 57600, -2},
        {"free device", serialSettings(pty.basePath()), 1, 57600, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WireDriver driver(c.settings);
        EXPECT_EQ(driver.Connect(c.port, c.baud), c.result);
        // A successful `Connect` starts a search; any failure leaves the link Down.
        EXPECT_EQ(driver.GetLinkStatus(), c.result == 1 ? LinkSearching : LinkDown);
    }
    // Port number 3 maps to /dev/ttyS2.
    EXPECT_EQ(WireDriver({}).serialDeviceFor(3), u"/dev/ttyS2"_s);
}

} // namespace
