// Host processing of one telegram through the dispatcher, with the recording driver: a power-on
// with current checksums, a list choice, an order of five dishes with its screen update (also with
// the order journal written before the reply), one dish key on a table that already holds many
// lines, opening and closing a table that holds many lines, a scroll, the confirmed cancellation of
// five dishes.
#include "FakeOperatorUi.h"
#include "RecordingDriver.h"
#include "common/Clock.h"
#include "content/Dati.h"
#include "content/ListLoader.h"
#include "dialogue/Dispatcher.h"
#include "host/OrderJournal.h"
#include "host/SqlHostServer.h"
#include "link/Telegram.h"
#include "link/WireCodec.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionContext.h"
#include "session/SessionRegistry.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kTerminal = 7;

QByteArray keyString(const std::vector<std::pair<int, int>> &pairs)
{
    QByteArray t("\x07\x00\x21\x00", 4);
    for (const auto &[scan, key] : pairs) {
        t.append(char(scan));
        t.append(char(key));
    }
    return t;
}

// A restaurant of 40 dishes on keys 1..40, three printers and a table, with one terminal logged in.
class Bench
{
public:
    Bench()
    {
        host->OpenQuery(u"INSERT INTO ANAGRAF (ID, NOMINATIVO, CAMERIERE) VALUES (1, 'Lucia', 'S')"_s);
        host->OpenQuery(u"INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO) VALUES (1, 'Sala 1', 0)"_s);
        host->OpenQuery(u"INSERT INTO CPIATTI (CODICE, CATEGORIA) VALUES (10, 'Cucina')"_s);
        for (int d = 1; d <= 40; ++d) {
            host->OpenQuery(
                u"INSERT INTO PIATTI (CODICE, CATEGORIA, DESCRIZIONE, SCANCODE) VALUES (?, 10, ?, ?)"_s,
                {100 + d, u"Piatto della casa %1"_s.arg(d), d});
            host->OpenQuery(
                u"INSERT INTO LISTINIPIATTI (CODICEPIATTO, CODICELISTINO, PREZZO) VALUES (?, 1, 4.5)"_s,
                {100 + d});
        }
        host->SetConfigValue(u"7Ext_Rc_EthECRList"_s, u"2_Bar|3_Sala"_s);
        host->SetConfigValue(u"2Ext_Palm_Sc_Msg"_s, u"99"_s);
        if (!CaricaListe(dati, *host, log))
            qFatal("bench_dialogue: lists not loaded");
        dati.settings.CHKListe = 0x0102;
        dati.settings.CHKMacro = 0x0304;
        dispatcher.ReceivedTelegram(powerOn());
        dispatcher.ReceivedTelegram(wire::listSelectionTelegram(kTerminal, 1));
    }

    // The restaurant's database, made before the contexts that hold on to it.
    static std::unique_ptr<SqlHostServer> makeHost(const Clock &clock, const QString &url)
    {
        if (HostDatabase schema(url); !schema.create())
            qFatal("bench_dialogue: %s", qPrintable(schema.lastError()));
        SqlHostServer::Options options;
        options.url = url;
        auto server = std::make_unique<SqlHostServer>(clock, options);
        if (!server->IsReady())
            qFatal("bench_dialogue: %s", qPrintable(server->LastError()));
        return server;
    }

    static QByteArray powerOn() { return QByteArray("\x07\x00\x30\x00\x00\x01\x02\x01\x00\x04\x03", 11); }
    CQvo &session() { return *palmari.Palmare(palmari.GetQvoIndex(kTerminal, false)); }
    // Sessions write their pending work to the order journal, as in the host.
    void journalOn()
    {
        if (!journal.open())
            qFatal("bench_dialogue: %s", qPrintable(journal.lastError()));
        sessionContext.journal = &journal;
    }
    // Earlier visits' lines on the table, as a table reopened all evening has them (the load test's
    // tables gather thousands).
    void storedLines(int count)
    {
        host->OpenQuery(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO MOVTAV (TAVOLO, PIATTO, DESCRIZIONE, QUANT, SEQ) "
                        "SELECT 1, 101 + i % 40, 'Piatto della casa', 1, i % 10 FROM n"_s,
                        {count});
    }
    void openTable()
    {
        qint32 table = 1;
        if (!session().ApriTavolo(table, QString()))
            qFatal("bench_dialogue: table not opened");
        session().setStatoCor(8);
    }

    SystemClock clock;
    QTemporaryDir dir;
    QString url = u"sqlite:"_s + dir.filePath(u"tirlo.sqlite"_s);
    std::unique_ptr<SqlHostServer> host = makeHost(clock, url);
    Logger log{clock, dir.path()};
    test::FakeOperatorUi ui;
    ErrorReport errors{log, ui, [] {}};
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(true);
    QString nomeGestionale = u"Pensio"_s;
    test::RecordingDriver qvo;
    SessionContext sessionContext{dati,
                                  schermo,
                                  log,
                                  qvo,
                                  clock,
                                  [this]() -> std::unique_ptr<HostServer> {
                                      SqlHostServer::Options o;
                                      o.url = url;
                                      return std::make_unique<SqlHostServer>(clock, o);
                                  },
                                  *host,
                                  nomeGestionale};
    OrderJournal journal{OrderJournal::fileIn(dir.path())};
    SessionRegistry palmari{sessionContext};
    Dispatcher dispatcher{DialogueContext{dati, palmari, log, errors, qvo, *host, clock, schermo}};
};

void BM_PowerOnCurrentChecksums(benchmark::State &state)
{
    Bench b;
    const QByteArray tele = Bench::powerOn();
    for (auto _ : state) {
        b.qvo.clear();
        b.dispatcher.ReceivedTelegram(tele);
    }
}
BENCHMARK(BM_PowerOnCurrentChecksums)->Unit(benchmark::kMicrosecond);

void BM_ListSelection(benchmark::State &state)
{
    Bench b;
    const QByteArray tele = wire::listSelectionTelegram(kTerminal, 2);
    for (auto _ : state) {
        b.session().setStatoCor(4);
        b.qvo.clear();
        b.dispatcher.ReceivedTelegram(tele);
    }
}
BENCHMARK(BM_ListSelection)->Unit(benchmark::kMicrosecond);

// Five dish keys on an empty table; `fullRedraw` makes the screen update redraw the whole area;
// `journaled` writes the five lines to the order journal before the reply.
void orderFive(benchmark::State &state, bool fullRedraw, bool journaled = false)
{
    Bench b;
    if (journaled)
        b.journalOn();
    b.openTable();
    const QByteArray tele = keyString({{248, 1}, {248, 2}, {248, 3}, {248, 4}, {248, 5}});
    for (auto _ : state) {
        state.PauseTiming();
        b.session().table().RimuoviPiattiCor();
        b.session().table().updateJournal(); // the row leaves: the telegram writes it anew
        b.session().table().takeScreenUpdate();
        if (fullRedraw)
            b.session().table().redrawScreen();
        b.qvo.clear();
        state.ResumeTiming();
        b.dispatcher.ReceivedTelegram(tele);
    }
}

void BM_OrderOfFiveDishes(benchmark::State &state)
{
    orderFive(state, false);
}
BENCHMARK(BM_OrderOfFiveDishes)->Unit(benchmark::kMicrosecond);

void BM_OrderOfFiveDishesFullRedraw(benchmark::State &state)
{
    orderFive(state, true);
}
BENCHMARK(BM_OrderOfFiveDishesFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_OrderOfFiveDishesJournaled(benchmark::State &state)
{
    orderFive(state, false, true);
}
BENCHMARK(BM_OrderOfFiveDishesJournaled)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One dish key, journaled, on a table that holds state.range(0) lines of earlier visits: what an
// ordinary telegram of the load test costs as its tables fill up.
void BM_OneDishOnAFullTable(benchmark::State &state)
{
    Bench b;
    b.journalOn();
    b.storedLines(int(state.range(0)));
    b.openTable();
    const QByteArray tele = keyString({{248, 1}});
    for (auto _ : state) {
        state.PauseTiming();
        b.session().table().RimuoviPiattiCor();
        b.session().table().updateJournal();
        b.qvo.clear();
        state.ResumeTiming();
        b.dispatcher.ReceivedTelegram(tele);
    }
}
BENCHMARK(BM_OneDishOnAFullTable)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// A waiter's visit to a table that holds N stored lines, as the load test's never-billed tables
// do: the telegram that opens the table from the table list and the OK that closes it with one new
// dish (the dish key itself is not timed).
void BM_OpenAndCloseAFullTable(benchmark::State &state)
{
    Bench b;
    b.journalOn();
    b.storedLines(int(state.range(0)));
    // The table list's first row, as the recording driver reads it.
    b.qvo.listSelection = [](const QByteArray &) { return 1; };
    const QByteArray open = keyString({{253, 50}, {247, 1}, {247, 0}});
    const QByteArray dish = keyString({{248, 1}});
    const QByteArray ok = keyString({{253, 54}});
    b.openTable();
    b.dispatcher.ReceivedTelegram(ok);
    for (auto _ : state) {
        b.qvo.clear();
        b.dispatcher.ReceivedTelegram(open);
        state.PauseTiming();
        if (b.session().table().tableIndex() < 1) {
            state.SkipWithError("the table did not open");
            break;
        }
        b.dispatcher.ReceivedTelegram(dish);
        b.qvo.clear();
        state.ResumeTiming();
        b.dispatcher.ReceivedTelegram(ok);
        state.PauseTiming();
        if (b.session().table().tableIndex() >= 1) {
            state.SkipWithError("the table did not close");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndCloseAFullTable)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_Scroll(benchmark::State &state)
{
    Bench b;
    b.openTable();
    for (int d = 1; d <= 30; ++d)
        b.session().table().AggiungiPiatto(1, d, -1, QString(), -1, 0);
    const QByteArray down = keyString({{253, 50}});
    const QByteArray up = keyString({{253, 51}});
    bool goDown = false;
    for (auto _ : state) {
        b.qvo.clear();
        b.dispatcher.ReceivedTelegram(goDown ? down : up);
        goDown = !goDown;
    }
}
BENCHMARK(BM_Scroll)->Unit(benchmark::kMicrosecond);

// The "cancel every order" question answered yes with five new dishes on the table.
void BM_CancelOrdersConfirmed(benchmark::State &state)
{
    Bench b;
    b.openTable();
    const QByteArray yes = keyString({{251, 1}});
    for (auto _ : state) {
        state.PauseTiming();
        for (int d = 1; d <= 5; ++d)
            b.session().table().AggiungiPiatto(1, d, -1, QString(), -1, 0);
        b.session().setStatoCor(10);
        b.qvo.clear();
        state.ResumeTiming();
        b.dispatcher.ReceivedTelegram(yes);
    }
}
BENCHMARK(BM_CancelOrdersConfirmed)->Unit(benchmark::kMicrosecond);

} // namespace
