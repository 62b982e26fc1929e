#include "SerialLine.h"

#include "ManualClock.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace quarvo;
using sim::LineSchedule;

namespace {

constexpr qint64 kSecondNs = 1000000000;

// Bytes 0, 1, 2, ... so that an order or a loss shows in the contents.
QByteArray counting(qsizetype n, qsizetype from = 0)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((from + i) & 0xFF);
    return b;
}

} // namespace

// A busy line carries baud/10 bytes a second, however the bytes are handed to it and however
// often they are looked for; they come out whole and in order.
TEST(LineSchedule, ABusyLineCarriesTenBitsAByteAtItsRate)
{
    struct Case
    {
        int baud;
        qsizetype chunk; // bytes handed over at a time
        qint64 pollNs;   // how often the far end looks
    };
    for (const Case c : {Case{57600, 1, 1000000}, Case{57600, 300, 7000000}, Case{9600, 4096, 3000000},
                         Case{115200, 17, 250000}, Case{300, 8, 50000000}}) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud, chunks of " << c.chunk);
        LineSchedule line(c.baud);
        const qint64 bytesPerSecond = c.baud / 10;
        const qint64 total = bytesPerSecond * 4; // four seconds of line time
        QByteArray arrived;
        qsizetype handed = 0;
        qint64 now = 0;
        qint64 arrivedAtOneSecond = -1;
        // The sender keeps more on the line than it carries between two looks, so it never idles.
        const qint64 perPoll = c.pollNs * c.baud / (10 * kSecondNs) + 1;
        while (arrived.size() < total && now < 10 * kSecondNs) {
            arrived += line.take(now);
            while (handed < total && line.onLine() < c.chunk + perPoll) {
                const qsizetype n = std::min<qsizetype>(c.chunk, total - handed);
                line.push(now, counting(n, handed));
                handed += n;
            }
            if (arrivedAtOneSecond < 0 && now >= kSecondNs)
                arrivedAtOneSecond = arrived.size();
            now += c.pollNs;
        }
        EXPECT_EQ(arrived, counting(total));
        const double seconds = double(now - c.pollNs) / kSecondNs;
        EXPECT_NEAR(double(total) / seconds, double(bytesPerSecond), bytesPerSecond * 0.05);
        EXPECT_NEAR(double(arrivedAtOneSecond), double(bytesPerSecond), bytesPerSecond * 0.05);
    }
}

TEST(LineSchedule, EachByteArrivesWhenItsStopBitHasCrossed)
{
    LineSchedule line(57600);
    const qint64 byteNs = LineSchedule::durationNs(1, 57600);
    EXPECT_EQ(byteNs, 173612); // 10 bits at 57,600 bit/s, rounded up
    line.push(0, "abc");
    EXPECT_EQ(line.nextArrivalNs(), byteNs);
    EXPECT_EQ(line.take(byteNs - 1), QByteArray());
    EXPECT_EQ(line.take(byteNs), "a");
    EXPECT_EQ(line.take(LineSchedule::durationNs(3, 57600) - 1), "b");
    // Bytes handed over while the line is busy wait for it.
    line.push(LineSchedule::durationNs(1, 57600), "d");
    EXPECT_EQ(line.take(LineSchedule::durationNs(3, 57600)), "c");
    EXPECT_EQ(line.take(LineSchedule::durationNs(3, 57600) + byteNs - 1), QByteArray());
    EXPECT_EQ(line.take(LineSchedule::durationNs(3, 57600) + byteNs), "d");
    EXPECT_EQ(line.nextArrivalNs(), -1);

    // An idle line saves nothing: bytes handed over after a pause take their full time.
    line.push(kSecondNs, "e");
    EXPECT_EQ(line.take(kSecondNs + byteNs - 1), QByteArray());
    EXPECT_EQ(line.take(kSecondNs + byteNs), "e");
}

// The device in front of a real one, on a clock that the test moves: nothing arrives before its
// time, and a second's worth arrives in a second.
TEST(DelayedLine, WhatIsWrittenReachesTheRealDeviceAtTheLineRate)
{
    test::ManualClock clock;
    const QDateTime start = clock.now();
    QBuffer far;
    far.open(QIODevice::ReadWrite);
    sim::DelayedLine line(&far, 57600, clock);
    const QByteArray sent = counting(11520); // two seconds at 57,600 baud
    line.write(sent);
    line.pump();
    EXPECT_EQ(far.data().size(), 0);
    clock.set(start.addMSecs(500));
    line.pump();
    EXPECT_NEAR(double(far.data().size()), 2880.0, 2880 * 0.05);
    clock.set(start.addMSecs(1000));
    line.pump();
    EXPECT_NEAR(double(far.data().size()), 5760.0, 5760 * 0.05);
    EXPECT_EQ(line.onLineOut(), sent.size() - far.data().size());
    clock.set(start.addMSecs(2000));
    line.pump();
    EXPECT_EQ(far.data(), sent);
    EXPECT_EQ(line.onLineOut(), 0);
}
