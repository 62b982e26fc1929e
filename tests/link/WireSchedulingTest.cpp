#include "BaseStation.h"
#include "LinkFixtures.h"
#include "ManualClock.h"
#include "link/WireDriver.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using quarvo::test::waitUntil;
using wire::Frame;

namespace {

// A driver and a base station behind a 9,600-baud line whose time the test moves: while the
// test does not move it, nothing crosses, so what waits where is plain to see.
class WireSchedulingTest : public ::testing::TestWithParam<quint8>
{
protected:
    void SetUp() override
    {
        base.setFeatures(GetParam());
        base.setLineRate(9600, clock);
        ASSERT_TRUE(base.listenTcp());
        WireDriverSettings s;
        s.tcpHost = u"127.0.0.1"_s;
        s.tcpPort = base.tcpPort();
        s.tickMs = 1000;
        s.silentTicks = 60;
        s.repeatMs = 60000; // the line, not a lost frame, is what keeps acknowledgements away
        s.windowBytes = 100;
        s.partBytes = 60;
        driver = std::make_unique<WireDriver>(s);
        QObject::connect(driver.get(), &QvoDriver::ReceivedTelegram, driver.get(),
                         [this](const QByteArray &t) { fromTerminals << t; });
        ASSERT_EQ(driver->Connect(1, 9600), 1);
        ASSERT_TRUE(runLineUntil([&] { return driver->GetLinkStatus() == LinkConnected; }));
    }

    // Moves the line's time 5 ms at every look until `done`.
    bool runLineUntil(const std::function<bool()> &done)
    {
        return waitUntil(
            [&] {
                clock.set(clock.now().addMSecs(5));
                return done();
            },
            20000);
    }

    // A telegram of `lines` texts of 20 characters: about 25 bytes a line on the wire.
    void compose(qint32 terminal, const QString &tag, int lines)
    {
        driver->BeginTelegram(terminal, InstrScreen);
        for (int i = 0; i < lines; ++i)
            driver->PrintText(u"%1 line %2"_s.arg(tag).arg(i, 11));
    }

    // The tag of each telegram terminal `terminal` received, in order; "?" for a mangled one.
    QStringList tagsOf(quint16 terminal) const
    {
        QStringList tags;
        for (const Frame &f : base.hostTelegrams()) {
            if (f.terminal != terminal)
                continue;
            bool whole = !f.commands.isEmpty();
            const QString tag =
                whole ? f.commands.first().args.value(0).toString().section(u' ', 0, 0) : QString();
            for (qsizetype i = 0; whole && i < f.commands.size(); ++i)
                whole = f.commands[i].args.value(0).toString() == u"%1 line %2"_s.arg(tag).arg(i, 11);
            tags << (whole ? tag : u"?"_s);
        }
        return tags;
    }

    test::ManualClock clock;
    sim::BaseStation base;
    std::unique_ptr<WireDriver> driver;
    QList<QByteArray> fromTerminals;
};

TEST_P(WireSchedulingTest, AReplyOvertakesOtherTerminalsBulkButNeverItsOwnTerminalsTelegrams)
{
    for (const QString &tag : {u"u1"_s, u"u2"_s, u"u3"_s}) {
        compose(1, tag, 8);
        driver->SendBulkTelegram(1);
    }
    // The line has not moved: about the window is on it (the first telegram whole, or its first
    // parts), the rest waits.
    const qsizetype waiting = GetParam() ? 3 : 2;
    EXPECT_EQ(driver->waitingTelegrams(), waiting);
    compose(2, u"r2"_s, 2);
    driver->SendTelegram(2); // another terminal's reply: written at once
    EXPECT_EQ(driver->waitingTelegrams(), waiting);
    compose(1, u"r1"_s, 2);
    driver->SendTelegram(1); // its own terminal's: behind its update
    EXPECT_EQ(driver->waitingTelegrams(), waiting + 1);

    ASSERT_TRUE(runLineUntil([&] { return base.hostTelegrams().size() == 5; }));
    EXPECT_EQ(tagsOf(1), (QStringList{u"u1"_s, u"u2"_s, u"u3"_s, u"r1"_s}));
    EXPECT_EQ(tagsOf(2), QStringList{u"r2"_s});
    // The reply came before the second update telegram, which still waited when it was sent.
    QStringList order;
    for (const Frame &f : base.hostTelegrams())
        order << f.commands.first().args.value(0).toString().section(u' ', 0, 0);
    EXPECT_LT(order.indexOf(u"r2"_s), order.indexOf(u"u2"_s)) << order.join(u' ').toStdString();
    EXPECT_EQ(driver->waitingTelegrams(), 0);
    EXPECT_EQ(driver->stats().telegramsSent, 5u);
}

TEST_P(WireSchedulingTest, ATerminalThatPowersOnAgainGetsNoneOfItsFormerUpdateStillWaiting)
{
    for (int i = 1; i <= 6; ++i) {
        compose(1, u"u%1"_s.arg(i), 8);
        driver->SendBulkTelegram(1);
    }
    compose(3, u"x1"_s, 8);
    driver->SendBulkTelegram(3);
    ASSERT_TRUE(base.sendTelegram(QByteArray("\x01\x00\x30\x00\x00\x00\x00\x00\x00\x00\x00", 11)));
    ASSERT_TRUE(runLineUntil([&] { return fromTerminals.size() == 1; }));
    // The new update, composed for the power-on, follows what was already on its way.
    compose(1, u"n1"_s, 2);
    driver->SendBulkTelegram(1);
    ASSERT_TRUE(
        runLineUntil([&] { return driver->waitingTelegrams() == 0 && base.hostTelegrams().size() >= 3; }));
    ASSERT_TRUE(runLineUntil([&] { return tagsOf(1).contains(u"n1"_s) && tagsOf(3).size() == 1; }));
    const QStringList got = tagsOf(1);
    EXPECT_EQ(got.last(), u"n1"_s);
    EXPECT_LT(got.size(), 7);
    for (qsizetype i = 0; i + 1 < got.size(); ++i)
        EXPECT_EQ(got[i], u"u%1"_s.arg(i + 1));
    EXPECT_EQ(tagsOf(3), QStringList{u"x1"_s});
}

TEST_P(WireSchedulingTest, WaitingTelegramsGoWithALostLinkAsLostRepliesAndNeverFollowLater)
{
    QList<qint32> unanswered;
    qint32 dropped = 0;
    QObject::connect(driver.get(), &QvoDriver::LinkFound, driver.get(),
                     [&](const QList<qint32> &t, qint32 n) {
                         unanswered = t;
                         dropped = n;
                     });
    for (qint32 terminal : {1, 3, 1}) {
        compose(terminal, u"old"_s, 8);
        driver->SendBulkTelegram(terminal);
    }
    base.dropHost();
    ASSERT_TRUE(runLineUntil([&] { return driver->stats().linkLosses == 1; }));
    EXPECT_EQ(driver->waitingTelegrams(), 0);
    ASSERT_TRUE(runLineUntil([&] { return driver->GetLinkStatus() == LinkConnected; }));
    EXPECT_EQ(unanswered, (QList<qint32>{1, 3}));
    EXPECT_EQ(dropped, 3);
    compose(3, u"new"_s, 2);
    driver->SendTelegram(3);
    ASSERT_TRUE(runLineUntil([&] { return tagsOf(3).contains(u"new"_s); }));
    EXPECT_FALSE(tagsOf(3).contains(u"old"_s));
}

// A reply is one frame, however long, and its integers take one byte each on a station that reads
// them so: 40 commands of two small integers are about 250 bytes on the wire then, and about 490
// with four-byte integers. The line stands still meanwhile: all of it waits for its acknowledgement.
TEST_P(WireSchedulingTest, AReplyGoesAsOneFrameInTheShortestIntegersTheStationReads)
{
    ASSERT_EQ(driver->unacknowledgedBytes(), 0);
    const quint64 framesBefore = driver->linkStats().framesOut;
    driver->BeginTelegram(2, InstrScreen);
    for (int row = 0; row < 40; ++row)
        driver->GotoXY(row, 1);
    driver->SendTelegram(2);
    EXPECT_EQ(driver->linkStats().framesOut - framesBefore, 1u);
    if (GetParam() & wire::kSmallIntegers)
        EXPECT_LT(driver->unacknowledgedBytes(), 300);
    else
        EXPECT_GT(driver->unacknowledgedBytes(), 450);

    ASSERT_TRUE(runLineUntil([&] { return !base.hostTelegrams().isEmpty(); }));
    const Frame &got = base.hostTelegrams().last();
    ASSERT_EQ(got.commands.size(), 40);
    EXPECT_EQ(got.commands[39], (wire::Command{25, {qint32(39), qint32(1)}}));
}

// The simulator's base station (parts and one-byte integers), one that takes parts only, and one of
// the first generation that takes whole telegrams only.
INSTANTIATE_TEST_SUITE_P(Stations, WireSchedulingTest,
                         ::testing::Values(quint8(wire::kTakesParts | wire::kSmallIntegers),
                                           quint8(wire::kTakesParts), quint8(0)));

} // namespace
