#pragma once

#include <QtGlobal>

#include <array>

namespace quarvo::app {

// How long the host took over each telegram, in microseconds: a log-linear histogram (exact below
// 64 µs, buckets at most 1/32 of their value wide above), so a quantile costs one pass over a
// fixed table and the memory stays the same however long the host runs.
class TelegramTimings
{
public:
    static constexpr int kSubBuckets = 32;

    // Counts one telegram that took `microseconds` (a negative value counts as 0).
    void record(qint64 microseconds);
    qint64 count() const { return samples; }
    // The longest time recorded, exactly; 0 when nothing was recorded.
    qint64 max() const { return longest; }
    // The time that `q` (0..1) of the telegrams took at most, to the bucket's precision (never
    // above max()); 0 when nothing was recorded.
    qint64 quantile(double q) const;
    void reset();

private:
    static int bucketOf(quint64 microseconds);
    static quint64 upperBoundOf(int bucket);

    // 64 exact buckets, then kSubBuckets per power of two from 2^6 to 2^63.
    std::array<qint64, 64 + (63 - 6 + 1) * kSubBuckets> buckets{};
    qint64 samples = 0;
    qint64 longest = 0;
};

} // namespace quarvo::app
