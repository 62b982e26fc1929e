// The host's driver for several base stations, over real wire drivers and real base stations
// joined by TCP on 127.0.0.1: where each telegram goes, what a terminal number heard on two base
// stations does, and a lost base station beside one that keeps working.
#include "link/MultiLinkDriver.h"
#include "BaseStation.h"
#include "LinkFixtures.h"
#include "link/WireDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quarvo;
using quarvo::test::waitUntil;

namespace {

// A telegram of `terminal` as the radio hands it over: a key string with one scancode.
QByteArray keyFrom(quint16 terminal)
{
    QByteArray t("\x00\x00\x21\x00\xf8\x0b", 6);
    t[0] = char(terminal & 0xFF);
    t[1] = char(terminal >> 8);
    return t;
}

class MultiLinkDriverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(a.listenTcp() && b.listenTcp()); }

    // The driver over the base stations `stations`, named "A", "B", ... in turn.
    MultiLinkDriver &driver(const QList<sim::BaseStation *> &stations)
    {
        std::vector<MultiLinkDriver::Link> links;
        for (sim::BaseStation *s : stations) {
            WireDriverSettings w;
            w.tcpHost = u"127.0.0.1"_s;
            w.tcpPort = s->tcpPort();
            // Silence counts as a loss after a second: a loaded machine can stall the loop a tenth of it.
            w.tickMs = 40;
            w.silentTicks = 25;
            links.push_back({QString(QChar(char16_t(u'A' + links.size()))), std::make_unique<WireDriver>(w)});
        }
        made = std::make_unique<MultiLinkDriver>(std::move(links));
        QObject::connect(made.get(), &QvoDriver::ReceivedTelegram, made.get(),
                         [this](const QByteArray &t) { heard << u"T%1"_s.arg(made->GetTerminal(t)); });
        QObject::connect(made.get(), &QvoDriver::NakTimeout, made.get(),
                         [this](qint32 t) { heard << u"nak T%1"_s.arg(t); });
        QObject::connect(made.get(), &QvoDriver::linkNotice, made.get(),
                         [this](const QString &t) { notices << t; });
        QObject::connect(made.get(), &QvoDriver::linkEvent, made.get(),
                         [this](const QString &t) { events << t; });
        QObject::connect(made.get(), &QvoDriver::LinkLost, made.get(), [this] { heard << u"lost"_s; });
        QObject::connect(made.get(), &QvoDriver::LinkFound, made.get(),
                         [this](const QList<qint32> &t, qint32 n) {
                             heard << u"found %1 of T%2"_s.arg(n).arg(t.value(0));
                         });
        return *made;
    }

    void connectAll()
    {
        ASSERT_EQ(made->Connect(1, 57600), 1);
        ASSERT_TRUE(waitUntil([&] { return made->GetLinkStatus() == LinkConnected; }));
    }

    void sendScreen(qint32 terminal, bool bulk = false)
    {
        made->BeginTelegram(terminal, InstrScreen);
        made->PrintText(u"T%1"_s.arg(terminal));
        bulk ? made->SendBulkTelegram(terminal) : made->SendTelegram(terminal);
    }

    // The terminals of the telegrams `station` received from the host, in order.
    static QList<int> receivedBy(const sim::BaseStation &station)
    {
        QList<int> terminals;
        for (const wire::Frame &f : station.hostTelegrams())
            terminals << f.terminal;
        return terminals;
    }

    sim::BaseStation a;
    sim::BaseStation b;
    std::unique_ptr<MultiLinkDriver> made;
    QStringList heard;
    QStringList notices;
    QStringList events;
};

TEST_F(MultiLinkDriverTest, EachTerminalIsAnsweredOnTheBaseStationItSpokeThrough)
{
    a.setCounters({.nak1 = 2, .nak2 = 0, .nak3 = 0, .nak6 = 1, .repeated = 0, .checksumErrors = 4});
    b.setCounters({.nak1 = 3, .nak2 = 0, .nak3 = 0, .nak6 = 0, .repeated = 0, .checksumErrors = 5});
    MultiLinkDriver &d = driver({&a, &b});
    connectAll();
    ASSERT_TRUE(a.sendTelegram(keyFrom(1)) && b.sendTelegram(keyFrom(2)));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(d.linkOf(1), u"A"_s);
    EXPECT_EQ(d.linkOf(2), u"B"_s);
    EXPECT_EQ(d.linkOf(7), QString());

    // Replies, an update, and a telegram for a terminal no base station has reported: that one
    // goes to both, since the host cannot know where it is.
    sendScreen(2);
    sendScreen(1);
    sendScreen(2, true);
    sendScreen(7);
    ASSERT_TRUE(waitUntil([&] { return a.hostTelegrams().size() == 2 && b.hostTelegrams().size() == 3; }));
    EXPECT_EQ(receivedBy(a), (QList<int>{1, 7}));
    EXPECT_EQ(receivedBy(b), (QList<int>{2, 2, 7}));
    EXPECT_EQ(a.hostTelegrams()[0].commands[0].args[0], u"T1"_s);

    EXPECT_EQ(d.StatNak1(), 5);
    EXPECT_EQ(d.StatNak6(), 1);
    EXPECT_EQ(d.StatChecksumErrors(), 9);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();

    // A new connection starts afresh: the terminals are placed again by what they send.
    d.Disconnect();
    EXPECT_EQ(d.GetLinkStatus(), LinkDown);
    EXPECT_EQ(d.linkOf(1), QString());
}

// Two devices with the same number would share one session. The base station that reported the
// number first keeps it; the other's telegrams of that number never reach the host, and the
// operator reads why once.
TEST_F(MultiLinkDriverTest, ATerminalNumberHeardOnTwoBaseStationsStaysWithTheFirst)
{
    MultiLinkDriver &d = driver({&a, &b});
    connectAll();
    ASSERT_TRUE(a.sendTelegram(keyFrom(3)) && a.sendNakTimeout(3));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(b.sendTelegram(keyFrom(3)));
    ASSERT_TRUE(b.sendNakTimeout(3));
    // Frames of one line arrive in order: once T4's telegram is heard, B's T3 were handled.
    ASSERT_TRUE(b.sendTelegram(keyFrom(4)));
    ASSERT_TRUE(waitUntil([&] { return heard.contains(u"T4"_s); }));
    EXPECT_EQ(heard, (QStringList{u"T3"_s, u"nak T3"_s, u"T4"_s}));
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_EQ(notices[0], u"ATTENZIONE: il terminale n° 3 risponde su due basi: resta alla base A, i suoi "
                          "telegrammi dalla base B vengono ignorati."_s);
    EXPECT_EQ(d.linkOf(3), u"A"_s);

    sendScreen(3);
    sendScreen(4);
    ASSERT_TRUE(waitUntil([&] { return a.hostTelegrams().size() == 1 && b.hostTelegrams().size() == 1; }));
    EXPECT_EQ(receivedBy(a), QList<int>{3});
    EXPECT_EQ(receivedBy(b), QList<int>{4});
}

// A lost base station takes its own terminals' replies with it and is searched for again; the
// other one serves its terminals throughout. Found again, it reports the replies it lost, and
// their screens go back to it.
TEST_F(MultiLinkDriverTest, ALostBaseStationLeavesTheOtherServing)
{
    MultiLinkDriver &d = driver({&a, &b});
    connectAll();
    ASSERT_TRUE(a.sendTelegram(keyFrom(1)) && b.sendTelegram(keyFrom(2)));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));

    a.setLineDown(true);
    ASSERT_TRUE(waitUntil([&] { return heard.contains(u"lost"_s); }));
    EXPECT_EQ(d.GetLinkStatus(), LinkSearching);
    EXPECT_TRUE(notices.contains(u"Base A: collegamento perso, ricerca in corso."_s))
        << notices.join(u'\n').toStdString();
    EXPECT_FALSE(events.filter(u"[A] Link: collegamento con la base perso"_s).isEmpty())
        << events.join(u'\n').toStdString();
    sendScreen(1);
    sendScreen(2);
    ASSERT_TRUE(b.sendTelegram(keyFrom(2)));
    ASSERT_TRUE(waitUntil([&] { return b.hostTelegrams().size() == 1 && heard.size() == 4; }));
    EXPECT_EQ(heard.last(), u"T2"_s);

    a.setLineDown(false);
    ASSERT_TRUE(waitUntil([&] { return d.GetLinkStatus() == LinkConnected; }));
    EXPECT_TRUE(heard.contains(u"found 1 of T1"_s)) << heard.join(u", "_s).toStdString();
    EXPECT_TRUE(notices.contains(u"Base A: collegamento ristabilito."_s));
    sendScreen(1);
    ASSERT_TRUE(waitUntil([&] { return a.hostTelegrams().size() == 1; }));
    EXPECT_EQ(receivedBy(b), QList<int>{2});
}

// One link is the network of before: its lines unmarked, nothing more for the operator.
TEST_F(MultiLinkDriverTest, OneLinkAddsNothing)
{
    MultiLinkDriver &d = driver({&a});
    connectAll();
    a.setLineDown(true);
    ASSERT_TRUE(waitUntil([&] { return heard.contains(u"lost"_s); }));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(events.filter(u"Link: collegamento con la base perso"_s).isEmpty())
        << events.join(u'\n').toStdString();
    for (const QString &line : events)
        EXPECT_TRUE(line.startsWith(u"Link: "_s)) << line.toStdString();
    d.Disconnect();
}

// A base station that cannot be started stops the connection as a single one does, and the
// operator learns which it was.
TEST_F(MultiLinkDriverTest, ALinkThatCannotStartLeavesEveryLinkDown)
{
    std::vector<MultiLinkDriver::Link> links;
    WireDriverSettings tcp;
    tcp.tcpHost = u"127.0.0.1"_s;
    tcp.tcpPort = a.tcpPort();
    WireDriverSettings serial;
    serial.serialDevice = u"/nonexistent/quarvo-tty"_s;
    links.push_back({u"tcp"_s, std::make_unique<WireDriver>(tcp)});
    links.push_back({u"serial:/nonexistent/quarvo-tty"_s, std::make_unique<WireDriver>(serial)});
    MultiLinkDriver d(std::move(links));
    EXPECT_LT(d.Connect(1, 57600), 0);
    EXPECT_TRUE(d.ConnectFailure().startsWith(u"Link serial:/nonexistent/quarvo-tty: "_s))
        << d.ConnectFailure().toStdString();
    EXPECT_EQ(d.GetLinkStatus(), LinkDown);
}

} // namespace
