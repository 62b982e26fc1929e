// The handheld's screen drawn into a picture: a full order screen in small characters (the most
// characters the display holds), and a full list over it.
#include "HandheldScreen.h"
#include "ScreenImage.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace quarvo::sim {
namespace {

// Puts a title window on top, four 40-pixel buttons at x 0, 40, 80 and 120 along the bottom, then
// fills all 14 order rows. Each row holds a dish line and one digit whose style cycles through 68
// to 71.
HandheldScreen fullOrderScreen()
{
    HandheldScreen s;
    s.defineWindow(1, QRect(0, 0, 160, 14));
    s.setTextStyle(65, 1);
    s.printText(u"Tavolo 12 Terrazza   1"_s);
    s.defineWindow(2, QRect(0, 132, 160, 28));
    for (int i = 0; i < 4; ++i)
        s.addButton(i * 40, 134, 40, 53 + i, u"TASTO"_s, {});
    s.defineWindow(0, HandheldScreen::kOrderArea);
    for (int row = 0; row < 14; ++row) {
        s.setTextStyle(65, 0);
        s.gotoXY(0, row);
        // The quantity runs from 1 to 9, right-aligned in a field two wide.
        s.printText(u"%1 Spaghetti alle vongole"_s.arg(row % 9 + 1, 2));
        s.setTextStyle(68 + row % 4, 0);
        s.printText(QString::number(row % 10));
    }
    return s;
}

void BM_DrawFullOrderScreen(benchmark::State &state)
{
    const HandheldScreen s = fullOrderScreen();
    for (auto _ : state)
        benchmark::DoNotOptimize(drawScreen(s));
    // Records how many glyphs one drawing covers.
    state.counters["characters"] = double(s.glyphs().size());
}
BENCHMARK(BM_DrawFullOrderScreen)->Unit(benchmark::kMicrosecond);

void BM_DrawListOverOrderScreen(benchmark::State &state)
{
    HandheldScreen s = fullOrderScreen();
    // The 40 rows are added before the list is shown, and the drawing then includes the list over
    // the order screen.
    HandheldScreen::ShownList list{u"P1  "_s, u"PRIMI"_s, {}, {}, HandheldScreen::Font::Small, 0};
    for (int i = 0; i < 40; ++i)
        list.rows.append(u"Piatto del giorno numero %1"_s.arg(i));
    s.showList(list);
    for (auto _ : state)
        benchmark::DoNotOptimize(drawScreen(s));
}
BENCHMARK(BM_DrawListOverOrderScreen)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quarvo::sim

BENCHMARK_MAIN();
