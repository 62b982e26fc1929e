// Bytes on the line per waiter action, against a full redraw of the screen the action leads to.
// A waiter on the demo restaurant (terminal 1, its lists current) logs in, opens a table that has
// earlier lines, adds dishes, scrolls, orders a dish with a variation and closes the table; the
// dispatcher answers through the recording driver. An action's bytes are its replies as the host's
// wire driver writes them (one frame each, with flags, escapes and CRC) to a base station that
// reads one-byte integers, as the simulator's does (`wide_*`: to one that does not); the redraw is what the
// host sends to restore that same screen from scratch (Dispatcher::RestoreScreens). A change that sends more
// than the screen needs shows as a ratio near or above 1 for an action that changes little.
//
// The figures are the counters; an action runs once (Iterations(1)), so its time is one sample.
#include "FakeOperatorUi.h"
#include "RecordingDriver.h"
#include "common/Clock.h"
#include "common/DialogueState.h"
#include "content/Dati.h"
#include "content/ListLoader.h"
#include "content/SettingsReader.h"
#include "dialogue/Dispatcher.h"
#include "host/SqlHostServer.h"
#include "link/Telegram.h"
#include "link/WireCodec.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionContext.h"
#include "session/SessionRegistry.h"

#include "DemoRestaurant.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

constexpr qint32 kTerminal = 1;
const QString kTable = u"Tavolo 101"_s;
// Order-screen keys and touch areas of the demo restaurant.
constexpr int kScan = 248, kStroke = 249, kTyped = 250, kTouch = 253, kRow = 254, kListChoice = 247;
constexpr int kTouchTableList = 50, kTouchScrollDown = 50, kTouchScrollUp = 51, kTouchOk = 54;
constexpr int kKeyBruschette = 11, kKeySpaghetti = 21, kKeyTagliata = 31, kKeyAcqua = 61, kKeyVar = 87;

QByteArray keys(const std::vector<std::pair<int, int>> &pairs)
{
    QByteArray t;
    t.append(char(kTerminal & 0xFF));
    t.append(char(kTerminal >> 8));
    t.append(char(KEYBSTRINGINSTR));
    t.append('\0');
    for (const auto &[scan, key] : pairs) {
        t.append(char(scan));
        t.append(char(key));
    }
    return t;
}

QByteArray powerOn(qint32 listChk, qint32 macroChk)
{
    QByteArray t;
    t.append(char(kTerminal & 0xFF));
    t.append(char(kTerminal >> 8));
    t.append(char(QUARVOPOWERONINSTR));
    const char data[] = {
        0, 0, 1, char(listChk & 0xFF), char(listChk >> 8), 0, char(macroChk & 0xFF), char(macroChk >> 8)};
    t.append(data, sizeof data);
    return t;
}

// What the recorded telegrams take on the wire as WireDriver writes replies: each one frame, with
// integers in the form `integers`.
qint64 wireBytes(const std::vector<test::RecordedTelegram> &telegrams, wire::Integers integers)
{
    qint64 bytes = 0;
    for (const test::RecordedTelegram &t : telegrams) {
        wire::Frame frame = wire::Frame::telegramOut(quint16(t.terminal), quint8(t.instruction));
        for (const test::DriverCall &c : t.calls)
            frame.commands.append(wire::Command{quint8(c.id), c.args});
        bytes += wire::encode(frame, integers).size();
    }
    return bytes;
}

struct Bytes
{
    qint64 small = 0; // to a base station that reads one-byte integers (the simulator's)
    qint64 wide = 0;  // to one that does not
    Bytes &operator+=(const Bytes &b)
    {
        small += b.small;
        wide += b.wide;
        return *this;
    }
};

Bytes wireBytes(const std::vector<test::RecordedTelegram> &telegrams)
{
    return {wireBytes(telegrams, wire::Integers::Small), wireBytes(telegrams, wire::Integers::Wide)};
}

// The demo restaurant in a fresh SQLite file and the dispatcher in front of it, with terminal 1
// powered on (its lists current).
class Walk
{
public:
    Walk()
    {
        const QString url = u"sqlite:"_s + dir.filePath(u"demo.sqlite"_s);
        createDemoRestaurant(url, clock, dir.filePath(u"files"_s), 1);
        SqlHostServer::Options options;
        options.url = url;
        options.textFolder = dir.filePath(u"files"_s);
        host = std::make_unique<SqlHostServer>(clock, options);
        if (!host->IsReady())
            qFatal("bench_linebytes: %s", qPrintable(host->LastError()));
        ReadHandheldSettings(dati.settings, *host);
        ReadMessagesSetting(dati, *host);
        schermo = ScreenMetrics::For(dati.settings.FontsPiccoli);
        if (!CaricaListe(dati, *host, log))
            qFatal("bench_linebytes: lists not loaded");
        // The checksums the terminals would report after an update.
        dati.settings.CHKListe = 0x0102;
        dati.settings.CHKMacro = 0x0304;
        qvo.listSelection = [](const QByteArray &t) { return wire::listSelection(t); };
        context = std::make_unique<SessionContext>(
            SessionContext{dati, schermo, log, qvo, clock,
                           [this, options]() -> std::unique_ptr<HostServer> {
                               return std::make_unique<SqlHostServer>(clock, options);
                           },
                           *host, nomeGestionale});
        palmari = std::make_unique<SessionRegistry>(*context);
        dispatcher = std::make_unique<Dispatcher>(
            DialogueContext{dati, *palmari, log, errors, qvo, *host, clock, schermo});
        // A terminal with old lists gets them: the table list's rows are read from them.
        send(powerOn(0, 0));
        tableRow = rowOf(u"TAVO"_s, kTable);
        send(powerOn(dati.settings.CHKListe, dati.settings.CHKMacro));
    }

    // Handles the telegrams; the bytes of every reply on the wire.
    Bytes send(const QByteArray &telegram)
    {
        qvo.clear();
        dispatcher->ReceivedTelegram(telegram);
        return wireBytes(qvo.telegrams);
    }
    // The bytes of the current screen drawn afresh, as after a lost link.
    Bytes redraw()
    {
        qvo.clear();
        dispatcher->RestoreScreens({kTerminal});
        return wireBytes(qvo.telegrams);
    }
    qint32 state() { return palmari->Palmare(palmari->GetQvoIndex(kTerminal, false))->statoCor(); }
    void expectState(qint32 expected, const char *after)
    {
        if (state() != expected)
            qFatal("bench_linebytes: state %d after %s, expected %d", state(), after, expected);
    }

    QByteArray openTable() const
    {
        return keys(
            {{kTouch, kTouchTableList}, {kListChoice, tableRow & 0xFF}, {kListChoice, tableRow >> 8}});
    }

    SystemClock clock;
    QTemporaryDir dir;
    std::unique_ptr<SqlHostServer> host;
    Logger log{clock, dir.path()};
    test::FakeOperatorUi ui;
    ErrorReport errors{log, ui, [] {}};
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(true);
    QString nomeGestionale = u"Pensio"_s;
    test::RecordingDriver qvo;
    std::unique_ptr<SessionContext> context;
    std::unique_ptr<SessionRegistry> palmari;
    std::unique_ptr<Dispatcher> dispatcher;
    int tableRow = 0;

private:
    // A list row carries a marker character after its text.
    static bool shows(const QString &row, const QString &text)
    {
        return row.startsWith(text) && (row.size() == text.size() || !row.at(text.size()).isLetterOrNumber());
    }
    // The 1-based row of `text` in the stored list `id` of the recorded update.
    int rowOf(const QString &id, const QString &text) const
    {
        for (const test::RecordedTelegram &t : qvo.telegrams) {
            bool inList = false;
            int row = -1; // the first text of a list is its title
            for (const test::DriverCall &c : t.calls) {
                if (c.id == cmd::BeginList)
                    inList = c.args.value(0).toString().trimmed() == id;
                else if (c.id == cmd::EndList)
                    inList = false;
                else if (inList && c.id == cmd::PrintText && ++row > 0 &&
                         shows(c.args.value(0).toString(), text))
                    return row;
            }
        }
        qFatal("bench_linebytes: %s is not in the list %s", qPrintable(text), qPrintable(id));
    }
};

// The walk up to an action, and the action: the telegrams that make it, the state it ends in.
struct Action
{
    const char *name;
    std::vector<QByteArray> (*telegrams)(const Walk &);
    qint32 endState;
};

const QByteArray &waiterRow()
{
    static const QByteArray row = wire::listSelectionTelegram(kTerminal, 1); // Mario Rossi, no password
    return row;
}
const QByteArray &printerRow()
{
    static const QByteArray row = wire::listSelectionTelegram(kTerminal, 1);
    return row;
}

const Action kWalk[] = {
    {"login",
     [](const Walk &) {
         return std::vector<QByteArray>{waiterRow(), printerRow()};
     },
     OS_MENUTAVOLI},
    // Untimed set-up: two covers and an order of twenty lines, stored when the table is closed.
    {nullptr,
     [](const Walk &w) {
         std::vector<QByteArray> t{w.openTable(), keys({{kTyped, '2'}, {kTyped, 3}})};
         const int dishes[] = {kKeyBruschette, kKeySpaghetti, kKeyTagliata, kKeyAcqua};
         for (int i = 0; i < 20; ++i)
             t.push_back(keys({{kScan, dishes[i % 4]}}));
         t.push_back(keys({{kTouch, kTouchOk}}));
         return t;
     },
     OS_MENUTAVOLI},
    {"open_table_with_lines", [](const Walk &w) { return std::vector<QByteArray>{w.openTable()}; },
     OS_TAVOLOAPERTO},
    {"add_dish",
     [](const Walk &) {
         return std::vector<QByteArray>{keys({{kScan, kKeyTagliata}})};
     },
     OS_TAVOLOAPERTO},
    // The dish, the VAR key (the variation list comes), then its first row.
    {"variation",
     [](const Walk &) {
         return std::vector<QByteArray>{keys({{kScan, kKeySpaghetti}, {kScan, kKeyVar}}), keys({{kRow, 1}})};
     },
     OS_TAVOLOAPERTO},
    // Untimed set-up: more new lines than the screen shows.
    {nullptr,
     [](const Walk &) {
         return std::vector<QByteArray>(14, keys({{kScan, kKeyTagliata}}));
     },
     OS_TAVOLOAPERTO},
    {"scroll_page_up",
     [](const Walk &) {
         return std::vector<QByteArray>{keys({{kTouch, kTouchScrollUp}})};
     },
     OS_TAVOLOAPERTO},
    // Untimed set-up: a tap selects the line on row 12, and a page down leaves it just above the screen.
    {nullptr,
     [](const Walk &) {
         return std::vector<QByteArray>{keys({{kStroke, 60 + 11}, {kStroke, 0}}),
                                        keys({{kTouch, kTouchScrollDown}})};
     },
     OS_TAVOLOAPERTO},
    // A new line goes after the selected one: above the lines shown.
    {"add_dish_above_the_screen",
     [](const Walk &) {
         return std::vector<QByteArray>{keys({{kScan, kKeyAcqua}})};
     },
     OS_TAVOLOAPERTO},
    {"close_table",
     [](const Walk &) {
         return std::vector<QByteArray>{keys({{kTouch, kTouchOk}})};
     },
     OS_MENUTAVOLI},
};

void BM_BytesPerAction(benchmark::State &state, size_t action)
{
    Walk w;
    for (size_t i = 0; i < action; ++i) {
        for (const QByteArray &t : kWalk[i].telegrams(w))
            w.send(t);
        w.expectState(kWalk[i].endState, kWalk[i].name ? kWalk[i].name : "the set-up");
    }
    const std::vector<QByteArray> telegrams = kWalk[action].telegrams(w);
    Bytes bytes;
    for (auto _ : state) {
        for (const QByteArray &t : telegrams)
            bytes += w.send(t);
    }
    w.expectState(kWalk[action].endState, kWalk[action].name);
    const Bytes redraw = w.redraw();
    state.counters["telegrams"] = double(telegrams.size());
    state.counters["bytes"] = double(bytes.small);
    state.counters["redraw_bytes"] = double(redraw.small);
    state.counters["ratio"] = redraw.small > 0 ? double(bytes.small) / double(redraw.small) : 0.0;
    state.counters["wide_bytes"] = double(bytes.wide);
    state.counters["wide_redraw"] = double(redraw.wide);
    // At 57,600 baud 8N1: 5,760 bytes a second.
    state.counters["line_ms"] = double(bytes.small) / 5.76;
}

const bool registered = [] {
    for (size_t i = 0; i < std::size(kWalk); ++i) {
        if (kWalk[i].name)
            benchmark::RegisterBenchmark((std::string("BM_BytesPerAction/") + kWalk[i].name).c_str(),
                                         BM_BytesPerAction, i)
                ->Iterations(1)
                ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
