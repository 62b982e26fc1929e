#include "common/Clock.h"
#include "link/TelegramTrace.h"
#include "log/Logger.h"

#include <QByteArray>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs `body` inside a running event loop, where the host handles its telegrams.
void inEventLoop(const std::function<void()> &body)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        body();
        loop.quit();
    });
    loop.exec();
}

// The disk-log lines an ordinary order telegram leaves (trace, status, session steps), as the
// load test's log shows them, written by the host's logger with the disk log on. Argument 1: in
// the event loop, as the host runs (lines kept and written in blocks); 0: without one, every line
// written at once.
void BM_DiskLogOfAnOrderTelegram(benchmark::State &state)
{
    QTemporaryDir dir;
    const quarvo::SystemClock clock;
    quarvo::Logger log(clock, dir.path());
    if (!log.SetDiskLog(true)) {
        state.SkipWithError("the disk log cannot be opened");
        return;
    }
    const QByteArray telegram("\x06\x07\x00\x21\x00\xFD\x36\x31\x20\x33\x34\x20\x35\x35\x0D", 15);
    const auto run = [&] {
        for (auto _ : state) {
            quarvo::LogTele(log, telegram);
            log.AddDiskLog(u"[7/7] QvStatus: OS_TAVOLOAPERTO / Tav: 25 / Cam: 1 / InterruptMex: False / "
                           u"InterruptFaxDest: False / Nak: False"_s);
            log.AddDiskLog(u"[7/-] ResetTimerTavolo"_s);
            log.AddDiskLog(u"[7/-] Aggiunto piatto 34 x 2 (Spaghetti alle vongole)"_s);
            log.AddDiskLog(u"[7/-] Passaggio allo stato OS_TAVOLOAPERTO"_s);
        }
    };
    if (state.range(0) == 1)
        inEventLoop(run);
    else
        run();
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_DiskLogOfAnOrderTelegram)->Arg(1)->Arg(0);

} // namespace
