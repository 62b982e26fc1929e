#include "common/Crc32.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The list and macro digests hash every downloadable list at start-up and after each reload.
void BM_Crc32(benchmark::State &state)
{
    QByteArray data(state.range(0), '\0');
    std::mt19937 rng(1);
    for (char &c : data)
        c = char(rng());
    for (auto _ : state)
        benchmark::DoNotOptimize(quarvo::CRC32(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc32)->Arg(64 * 1024);

} // namespace

BENCHMARK_MAIN();
