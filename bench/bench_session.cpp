// The table session's line editing on a long table and the sending of a large order.
#include "ConnectedDriver.h"
#include "../tests/session/FakeHost.h"

#include "common/Clock.h"
#include "content/Dati.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

enum : qint32 { kPiatto = 1, kVariazione = 2 };

struct Bench
{
    Bench()
    {
        TPiatto piatto;
        piatto.Codice = 101;
        piatto.Categoria = 1;
        piatto.Descrizione = u"Spaghetti alle vongole"_s;
        dati.Piatti.Append(piatto);
        TPiatto variazione = piatto;
        variazione.Codice = 201;
        variazione.Descrizione = u"Più parmigiano"_s;
        variazione.Variazione = true;
        dati.Piatti.Append(variazione);
        dati.Tavoli.Append({12, u"Terrazza 12"_s, 0.1});
        dati.Camerieri.Append({7, u"Mario Rossi"_s, QString(), false, false, false});
    }

    std::unique_ptr<CQvo> apri()
    {
        auto s = std::make_unique<CQvo>(ctx);
        s->setSnr(3);
        s->selectWaiter(1);
        qint32 index = 1;
        s->ApriTavolo(index, QString());
        return s;
    }

    // `n` main lines, every fourth with a variation.
    static void riempi(CQvo &s, qint32 n)
    {
        for (qint32 i = 1; i <= n; ++i) {
            s.table().AggiungiPiatto(2, kPiatto, -1, QString(), -1, 0);
            if (i % 4 == 0)
                s.table().AggiungiPiatto(1, kVariazione, -1, QString(), -1, 0);
        }
    }

    SystemClock clock;
    QTemporaryDir dir;
    Logger log{clock, dir.path()};
    quarvo::test::ConnectedDriver qvo;
    test::FakeDatabase db;
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(true);
    QString nomeGestionale = u"Pensio"_s;
    test::FakeHostServer hotelServer{db};
    SessionContext ctx{dati, schermo, log, qvo, clock,
                       [this] { return std::make_unique<test::FakeHostServer>(db); }, hotelServer, nomeGestionale};
};

// Insert a line in the middle of a 500-line table and remove it again.
void BM_AddRemoveMiddleOf500(benchmark::State &state)
{
    Bench b;
    auto s = b.apri();
    Bench::riempi(*s, 500);
    s->table().setPrimoVis(240);
    for (auto _ : state) {
        s->table().selectLine(250);
        s->table().AggiungiPiatto(1, kPiatto, -1, QString(), -1, 0);
        s->table().RimuoviPiatto(s->table().selectedLine());
        s->table().takeScreenUpdate();
    }
}
BENCHMARK(BM_AddRemoveMiddleOf500);

// Change the sequence of a group in the middle of a 500-line table.
void BM_ResequenceOn500(benchmark::State &state)
{
    Bench b;
    auto s = b.apri();
    Bench::riempi(*s, 500);
    s->table().setPrimoVis(240);
    qint32 seq = 3;
    for (auto _ : state) {
        s->table().setPiattiSeq(250, seq);
        seq = seq == 3 ? 4 : 3;
        s->table().takeScreenUpdate();
    }
}
BENCHMARK(BM_ResequenceOn500);

// Scroll a 500-line table by a few rows back and forth.
void BM_ScrollOn500(benchmark::State &state)
{
    Bench b;
    auto s = b.apri();
    Bench::riempi(*s, 500);
    qint32 primo = 240;
    for (auto _ : state) {
        primo = primo == 240 ? 245 : 240;
        s->table().setPrimoVis(primo);
        s->table().takeScreenUpdate();
    }
}
BENCHMARK(BM_ScrollOn500);

// Close a table sending 100 current lines (25 of them with a variation, sent as portions).
void BM_ChiudiTavolo100(benchmark::State &state)
{
    Bench b;
    for (auto _ : state) {
        state.PauseTiming();
        b.db.tables.clear();
        auto s = b.apri();
        Bench::riempi(*s, 80);
        state.ResumeTiming();
        s->ChiudiTavolo();
    }
}
BENCHMARK(BM_ChiudiTavolo100);

} // namespace
} // namespace quarvo

BENCHMARK_MAIN();
