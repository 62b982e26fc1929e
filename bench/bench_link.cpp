/*
 * Builds representative wire frames and times the codec on them: encoding a single screen reply,
 * checking its command arguments, decoding a reply and a terminal telegram, and encoding a large
 * terminal update compared with the time the serial line needs to carry it. Each benchmark builds
 * its frames once, outside the timed loop. The decoder benchmarks reuse one Decoder and feed it
 * the same complete bytes on every iteration.
 */
#include "link/QvoDriver.h"
#include "link/WireCodec.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace quarvo;
using wire::Command;
using wire::Frame;

namespace {

// 57,600 baud, 8N1: ten bit times per byte.
constexpr double kLineBytesPerSecond = 57600.0 / 10.0;

// Wraps one string as the command's only argument; the id is narrowed to quint8, so ids above 255
// wrap.
Command text(int id, const QString &s)
{
    return Command{quint8(id), {s}};
}
Command ints(int id, QVariantList v)
{
    return Command{quint8(id), std::move(v)};
}

// The reply to one key press: a macro, a cursor move and a few lines of the order screen.
Frame screenReply()
{
    QList<Command> c{ints(cmd::CallMacro, {qint32(7)}), ints(cmd::GotoXY, {qint32(1), qint32(3)})};
    for (int i = 0; i < 8; ++i)
        c.append(text(cmd::PrintText, u"2 Tagliatelle al ragù %1"_s.arg(i)));
    Frame f = Frame::telegramOut(12, InstrScreen, c);
    // A fixed sequence number, so every iteration encodes the identical frame.
    f.seq = 4711;
    return f;
}

// Emits BeginList with the id, the title, one line per row and an argument-less EndList, each text
// line ending in "\r"; `row` must hold %1, filled with 1..rows. For example, rows = 4 gives 7
// commands.
void addList(QList<Command> &c, const QString &id, const QString &title, int rows, const QString &row)
{
    c.append(text(cmd::BeginList, id));
    c.append(text(cmd::PrintText, title + u"\r"_s));
    for (int i = 1; i <= rows; ++i)
        c.append(text(cmd::PrintText, row.arg(i) + u"\r"_s));
    c.append(Command{cmd::EndList, {}});
}

// A complete terminal update of a large restaurant: 100 categories of 20 dishes (2,000 dishes),
// half of them with 6 variations, 30 menus of 3 pools of 8 dishes, 40 waiters, 6 printers,
// 150 tables, the fixed lists, then the 54 stored macros of about 14 commands each.
QList<Frame> largeUpdate()
{
    // All lists go into the first frame. The 54 macros follow as one frame each, 55 frames in all.
    QList<Command> lists{ints(168, {qint32(1)})};
    addList(lists, u"LIST"_s, u"LISTINI"_s, 4, u"Listino %1"_s);
    addList(lists, u"FUNZ"_s, u"FUNZIONI"_s, 8, u"Funzione numero %1"_s);
    addList(lists, u"STPR"_s, u"STAMPA PROFORMA"_s, 4, u"Riga %1"_s);
    addList(lists, u"CAME"_s, u"CAMERIERI"_s, 40, u"Cameriere Rossi %1"_s);
    addList(lists, u"DSCO"_s, u"STAMPANTE SCONTRINI"_s, 6, u"Stampante sala %1"_s);
    addList(lists, u"TAVO"_s, u"TAVOLI"_s, 150, u"Terrazza %1"_s);
    lists.append(text(cmd::BeginList, u"MENU"_s));
    for (int i = 1; i <= 100; ++i)
        lists.append(text(cmd::SetName, u"Categoria %1\x03\x04P%1  \r"_s.arg(i).left(20)));
    lists.append(Command{cmd::EndList, {}});
    for (int i = 1; i <= 100; ++i) {
        // Padded with spaces, then cut to four characters: i = 7 gives "P7  " and i = 100 gives
        // "P100".
        const QString id = (u"P%1  "_s.arg(i)).left(4);
        lists.append(ints(cmd::ListHeader, {qint32(3), qint32(0), qint32(0), qint32(0)}));
        addList(lists, id, u"Categoria %1"_s.arg(i), 20, u"Piatto della casa n. %1"_s);
        // Only even categories get a variation list, 50 in all.
        if (i % 2 == 0)
            addList(lists, (u"V%1  "_s.arg(i)).left(4), u"Categoria %1"_s.arg(i), 6, u"Senza cipolla %1"_s);
    }
    // There are 90 pool lists. For m below 200 the second id character is always QChar(1) and the
    // third is QChar(1 + m), so each id is distinct.
    for (int m = 0; m < 30 * 3; ++m)
        addList(lists, u"M"_s + QChar(1 + m / 200) + QChar(1 + m % 200) + QChar(1), u"Primo a scelta"_s, 8,
                u"Risotto ai funghi %1"_s);

    QList<Frame> frames{Frame::telegramOut(12, InstrScreen, lists)};
    for (int macro = 1; macro <= 54; ++macro) {
        QList<Command> c{
            text(cmd::SetName, u"M%1"_s.arg(macro)), Command{cmd::ClearWindow, {}},
            ints(cmd::DefineWindow, {qint32(0), qint32(0), qint32(0), qint32(160), qint32(160)})};
        // Each macro has 3 commands, plus 2 for each of five rows, plus the style: 14 commands.
        for (int i = 0; i < 5; ++i) {
            c.append(ints(cmd::GotoXY, {qint32(1), qint32(i + 1)}));
            c.append(text(cmd::PrintText, u"Testo della schermata %1"_s.arg(i)));
        }
        c.append(ints(cmd::SetTextStyle, {qint32(1), qint32(2), qint32(0)}));
        frames.append(Frame::telegramOut(12, InstrDefineMacro, c));
    }
    return frames;
}

void BM_EncodeScreenReply(benchmark::State &state)
{
    const Frame f = screenReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(wire::encode(f));
    // One item per iteration, meaning one encoded frame.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeScreenReply);

// What the driver checks of each command as the session adds it, before the reply is encoded.
void BM_CheckScreenReplyArguments(benchmark::State &state)
{
    const Frame f = screenReply();
    for (auto _ : state) {
        // Ten commands are checked per iteration, but items still count whole frames.
        for (const Command &c : f.commands)
            benchmark::DoNotOptimize(wire::checkArguments(c.args));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckScreenReplyArguments);

void BM_DecodeScreenReply(benchmark::State &state)
{
    const QByteArray bytes = wire::encode(screenReply());
    wire::Decoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.feed(bytes));
    state.SetItemsProcessed(state.iterations());
    // Bytes per iteration are the encoded frame's size, giving a decode throughput.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeScreenReply);

void BM_DecodeTerminalTelegram(benchmark::State &state)
{
    Frame in = Frame::telegramIn(wire::listSelectionTelegram(12, 300));
    const QByteArray bytes = wire::encode(in);
    wire::Decoder decoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.feed(bytes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeTerminalTelegram);

// Host encoding time of a complete terminal update against the time the line needs to carry it.
void BM_LargeUpdateVersusLine(benchmark::State &state)
{
    const QList<Frame> frames = largeUpdate();
    // The wire size is measured once, before timing, since every iteration encodes the same
    // frames.
    qint64 wireBytes = 0;
    for (const Frame &f : frames)
        wireBytes += wire::encode(f).size();
    double encodingSeconds = 0;
    for (auto _ : state) {
        // Timed by hand so the total encoding time can feed the ratio counter below.
        const auto start = std::chrono::steady_clock::now();
        for (const Frame &f : frames)
            benchmark::DoNotOptimize(wire::encode(f));
        encodingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // At 5,760 bytes per second, a 57,600-byte update would need 10 s on the line.
    const double lineSeconds = double(wireBytes) / kLineBytesPerSecond;
    state.counters["wire_bytes"] = double(wireBytes);
    state.counters["line_s"] = lineSeconds;
    // Mean encoding time per iteration as a percentage of line time. For example, 20 ms against 10
    // s gives 0.2.
    state.counters["encode_to_line_pct"] = 100.0 * encodingSeconds / double(state.iterations()) / lineSeconds;
}
BENCHMARK(BM_LargeUpdateVersusLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
