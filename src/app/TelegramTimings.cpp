/*
 * Keeps telegram times in a fixed log-linear histogram. bucketOf maps a time to its index,
 * upperBoundOf gives the largest time in an index, and quantile walks the cumulative counts. For
 * example, 100 µs gives msb 6, shift 1 and sub 18, so bucket 82, whose upper bound is (51<<1)-1 =
 * 101.
 */
#include "app/TelegramTimings.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quarvo::app {

namespace {
constexpr int kExact = 64;
constexpr int kExactBits = 6;
} // namespace

int TelegramTimings::bucketOf(quint64 us)
{
    if (us < kExact)
        return int(us);
    const int msb = std::bit_width(us) - 1;
    const int shift = msb - (kExactBits - 1);
    const int sub = int(us >> shift) - kSubBuckets;
    return kExact + (msb - kExactBits) * kSubBuckets + sub;
}

quint64 TelegramTimings::upperBoundOf(int bucket)
{
    if (bucket < kExact)
        return quint64(bucket);
    const int msb = kExactBits + (bucket - kExact) / kSubBuckets;
    const int shift = msb - (kExactBits - 1);
    const quint64 sub = quint64(kSubBuckets + (bucket - kExact) % kSubBuckets);
    return ((sub + 1) << shift) - 1;
}

void TelegramTimings::record(qint64 microseconds)
{
    const qint64 us = std::max<qint64>(microseconds, 0);
    ++buckets[size_t(bucketOf(quint64(us)))];
    ++samples;
    longest = std::max(longest, us);
}

qint64 TelegramTimings::quantile(double q) const
{
    if (samples == 0)
        return 0;
    // Example: q 0.99 with 200 samples gives rank 198, and q 0 is clamped up to rank 1, the
    // smallest sample.
    const qint64 rank =
        std::clamp<qint64>(qint64(std::ceil(std::clamp(q, 0.0, 1.0) * double(samples))), 1, samples);
    qint64 seen = 0;
    for (size_t b = 0; b < buckets.size(); ++b) {
        seen += buckets[b];
        // The bucket's upper bound is capped at longest, so the answer never exceeds the exact
        // maximum.
        if (seen >= rank)
            return std::min(qint64(upperBoundOf(int(b))), longest);
    }
    return longest;
}

void TelegramTimings::reset()
{
    buckets.fill(0);
    samples = 0;
    longest = 0;
}

} // namespace quarvo::app
