/*
 * Checks TelegramTimings, a recorder of durations that answers count, max and quantiles, and also
 * the readers of process memory figures. Quantiles are approximate: small values come back exact,
 * larger ones at most one sub-bucket above the true value, and never past the recorded maximum.
 * The status parser is fed text laid out as key, colon, number and unit. Only a whole key with a
 * kB unit gives a number.
 */
#include "app/TelegramTimings.h"
#include "app/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cmath>

using quarvo::app::TelegramTimings;

namespace {

TEST(TelegramTimingsTest, EmptyGivesZeros)
{
    const TelegramTimings t;
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.quantile(0.5), 0);
    EXPECT_EQ(t.quantile(0.99), 0);
    EXPECT_EQ(t.max(), 0);
}

// Quantiles of known distributions, small values exact, large ones within a bucket's width.
TEST(TelegramTimingsTest, QuantilesFollowTheRecordedTimes)
{
    const struct
    {
        qint64 from, to, step; // recorded: from, from + step, ... up to `to`
        double q;
        qint64 expected;
    } cases[] = {
        {1, 60, 1, 0.5, 30},
        {1, 60, 1, 1.0, 60},
        {0, 0, 1, 0.99, 0},
        {1, 100, 1, 0.5, 50},
        {1, 100, 1, 0.99, 99},
        {1, 100, 1, 0.0, 1},
        {1000, 100000, 1000, 0.5, 50000},
        {1000, 100000, 1000, 0.99, 99000},
        {1000000, 1000000, 1, 0.5, 1000000},
    };
    // Expected values are the value of rank ceil(q × count), with q 0 giving the smallest. For
    // 1..60 at 0.5 that is the 30th value, 30. For 1000..100000 by 1000 there are 100 values, so
    // 0.99 is the 99th, 99000.
    for (const auto &c : cases) {
        TelegramTimings t;
        for (qint64 v = c.from; v <= c.to; v += c.step)
            t.record(v);
        const qint64 got = t.quantile(c.q);
        // Never below the true value, and at most one bucket (1/32 of it) above.
        EXPECT_GE(got, c.expected) << c.from << ".." << c.to << " q " << c.q;
        // With 32 sub-buckets, an expected 99000 may come back as at most ceil(99000 × 1.03125) =
        // 102094.
        EXPECT_LE(double(got), std::ceil(double(c.expected) * (1.0 + 1.0 / TelegramTimings::kSubBuckets)))
            << c.from << ".." << c.to << " q " << c.q;
        EXPECT_EQ(t.max(), c.to);
        EXPECT_LE(got, t.max());
    }
}

TEST(TelegramTimingsTest, OneSlowTelegramShowsInMaxAndP99OnlyWhenRareEnough)
{
    TelegramTimings t;
    for (int i = 0; i < 999; ++i)
        t.record(200);
    t.record(250000);
    EXPECT_EQ(t.count(), 1000);
    EXPECT_EQ(t.max(), 250000);
    // Rank 990 of 1000 still falls among the 200s, so the one slow value stays out of the 99th
    // percentile but is exactly the 100th.
    EXPECT_LT(t.quantile(0.99), 210);
    EXPECT_EQ(t.quantile(1.0), 250000);
    // A negative time is still counted.
    t.record(-5);
    EXPECT_EQ(t.count(), 1001);
    t.reset();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.max(), 0);
    EXPECT_EQ(t.quantile(0.5), 0);
}

TEST(ProcessMemoryTest, ReadsTheKilobytesOfAStatusLine)
{
    const QByteArray status =
        "Name:\tquarvohost\nVmHWM:\t   9000 kB\nVmRSS:\t   8123 kB\nRssAnon:\t 100 kB\n";
    const struct
    {
        QByteArray status;
        const char *key;
        qint64 kb;
    } cases[] = {
        {status, "VmRSS", 8123},
        {status, "VmHWM", 9000},
        {status, "Rss", -1},
        {"VmRSS: 1 kB", "VmRSS", 1},
        {"Name:\tx\n", "VmRSS", -1},
        {"VmRSS:\t  lots kB\n", "VmRSS", -1},
        {"VmRSS:\t  12 MB\n", "VmRSS", -1},
        {"", "VmRSS", -1},
    };
    // A key is matched whole, so Rss finds neither VmRSS nor RssAnon. A missing line, a non-number
    // or a unit other than kB gives -1, while a line with no trailing newline still reads.
    for (const auto &c : cases)
        EXPECT_EQ(quarvo::app::statusKilobytes(c.status, c.key), c.kb)
            << c.key << " of " << c.status.toStdString();
    EXPECT_GT(quarvo::app::residentKilobytes(), 0);
    // The peak resident size is never below the current one.
    EXPECT_GE(quarvo::app::peakResidentKilobytes(), quarvo::app::residentKilobytes());
}

} // namespace
