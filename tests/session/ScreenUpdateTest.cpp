/*
 * Checks the update string a table builds for the terminal when lines are inserted, removed,
 * scrolled or changed, with large fonts (an 8-row window) and small fonts (14 rows). Each
 * ScreenCase opens a table, adds lines, sets the first visible line and discards the update built
 * so far. It then runs its action and compares the new update and the first visible line. Commands
 * are E for a whole row, e, s for shifting part of the window, S for a scroll and R for a full
 * redraw, with fields separated by |.
 */
#include "SessionFixture.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Expected "E" commands for the fixture's lines: quantity 1, sequence 0, colour 2 (no course was
// called yet, so course 0 counts as called).
struct Rows
{
    // Width the row text is padded to, taken from the screen's last column.
    qint32 w;
    // Builds an E row: " 1 " plus the text, padded to w, then sequence 0 and colour 2. With w =
    // 19, E(1, "Nuova") pads the 8 characters " 1 Nuova" with 11 spaces before "0|2|".
    QString E(qint32 row, const QString &desc) const
    {
        return u"E|"_s + QString::number(row) + u"|"_s + (u" 1 "_s + desc).leftJustified(w, u' ') + u"0|2|"_s;
    }
    QString E(qint32 row, int riga) const { return E(row, u"Riga "_s + QString::number(riga)); }
    QString blank(qint32 row) const
    {
        // An empty row: w + 1 spaces cover the text and the sequence digit, then colour 0.
        return u"E|"_s + QString::number(row) + u"|"_s + QString(w + 1, u' ') + u"|0|"_s;
    }
    // Rows first..last showing lines from `riga` on.
    QString span(qint32 first, qint32 last, int riga) const
    {
        // span(6, 7, 9) gives row 6 showing Riga 9 and row 7 showing Riga 10.
        QString s;
        for (qint32 row = first; row <= last; ++row)
            s += E(row, riga++);
        return s;
    }
};

// A scenario: the fonts, how many lines the table holds, the first visible line before the action,
// the action, the expected update and the first visible line after it.
struct ScreenCase
{
    const char *name;
    bool piccoli;
    qint32 lines;
    qint32 primoVis;
    std::function<void(CQvo &)> action;
    std::function<QString(const Rows &)> expected;
    qint32 primoVisAfter;
};

void inserisciDopo(CQvo &s, qint32 sel)
{
    s.table().selectLine(sel);
    ASSERT_TRUE(s.table().AggiungiPiatto(1, kAcqua, -1, u"Nuova"_s, -1, 0));
}

class ScreenUpdateTest : public SessionFixture
{
protected:
    void run(const ScreenCase &c)
    {
        SCOPED_TRACE(c.name);
        // Every case runs in the same fixture, so the host's tables are cleared first.
        db.tables.clear();
        setFonts(c.piccoli);
        auto s = makeSession();
        open(*s);
        addLines(*s, c.lines);
        s->table().setPrimoVis(c.primoVis);
        // Drops the update built while adding lines, so only the action's effect is compared.
        s->table().takeScreenUpdate();
        c.action(*s);
        EXPECT_EQ(s->table().screenUpdate(), c.expected(Rows{schermo.UltimaColonna}));
        EXPECT_EQ(s->table().primoVis(), c.primoVisAfter);
    }
};

TEST_F(ScreenUpdateTest, Insertions)
{
    const ScreenCase cases[] = {
        {"large, top row", false, 10, 3, [](CQvo &s) { inserisciDopo(s, 2); },
         [](const Rows &r) { return u"s|1|7|1|"_s + r.E(1, u"Nuova"_s); }, 3},
        {"large, middle", false, 10, 1, [](CQvo &s) { inserisciDopo(s, 3); },
         [](const Rows &r) { return u"s|4|4|1|"_s + r.E(4, u"Nuova"_s); }, 1},
        {"large, bottom row", false, 10, 1, [](CQvo &s) { inserisciDopo(s, 7); },
         [](const Rows &r) { return r.E(8, u"Nuova"_s); }, 1},
        {"large, after the last line of a short list", false, 3, 1, [](CQvo &s) { inserisciDopo(s, 3); },
         [](const Rows &r) { return r.E(4, u"Nuova"_s); }, 1},
        {"large, below the window scrolls", false, 10, 1, [](CQvo &s) { inserisciDopo(s, 10); },
         [](const Rows &r) { return u"S|-3|"_s + r.span(6, 7, 9) + r.E(8, u"Nuova"_s); }, 4},
        {"large, above the window scrolls", false, 10, 5, [](CQvo &s) { inserisciDopo(s, 2); },
         [](const Rows &r) { return u"S|3|"_s + r.E(1, u"Nuova"_s) + r.span(2, 3, 3); }, 3},
        {"large, just above the window", false, 10, 5, [](CQvo &s) { inserisciDopo(s, 3); },
         [](const Rows &r) { return u"S|2|"_s + r.E(1, u"Nuova"_s) + r.E(2, 4); }, 4},
        {"large, far above the window redraws", false, 20, 12, [](CQvo &s) { inserisciDopo(s, 2); },
         [](const Rows &) { return u"R|"_s; }, 3},
        {"small, top row", true, 20, 3, [](CQvo &s) { inserisciDopo(s, 2); },
         [](const Rows &r) { return u"s|1|13|1|"_s + r.E(1, u"Nuova"_s); }, 3},
        {"small, middle", true, 20, 1, [](CQvo &s) { inserisciDopo(s, 3); },
         [](const Rows &r) { return u"s|4|10|1|"_s + r.E(4, u"Nuova"_s); }, 1},
        {"small, bottom row", true, 20, 1, [](CQvo &s) { inserisciDopo(s, 13); },
         [](const Rows &r) { return r.E(14, u"Nuova"_s); }, 1},
        {"small, below the window scrolls", true, 20, 1, [](CQvo &s) { inserisciDopo(s, 20); },
         [](const Rows &r) { return u"S|-7|"_s + r.span(8, 13, 15) + r.E(14, u"Nuova"_s); }, 8},
    };
    for (const ScreenCase &c : cases)
        run(c);
}

TEST_F(ScreenUpdateTest, Removals)
{
    const ScreenCase cases[] = {
        {"large, top row", false, 10, 3, [](CQvo &s) { s.table().RimuoviPiatto(3); },
         [](const Rows &r) { return u"s|2|7|-1|"_s + r.blank(8); }, 3},
        {"large, middle", false, 10, 1, [](CQvo &s) { s.table().RimuoviPiatto(4); },
         [](const Rows &r) { return u"s|5|4|-1|"_s + r.E(8, 9); }, 1},
        {"large, bottom row", false, 10, 1, [](CQvo &s) { s.table().RimuoviPiatto(8); },
         [](const Rows &r) { return r.E(8, 9); }, 1},
        {"large, the list fits again and goes back to the top", false, 9, 2,
         [](CQvo &s) { s.table().RimuoviPiatto(5); },
         [](const Rows &r) { return u"s|5|4|-1|"_s + r.blank(8) + u"S|1|"_s + r.E(1, 1); }, 1},
        {"large, the last line", false, 1, 1, [](CQvo &s) { s.table().RimuoviPiatto(1); },
         [](const Rows &r) { return u"s|2|7|-1|"_s + r.blank(8); }, 1},
        {"small, top row", true, 20, 3, [](CQvo &s) { s.table().RimuoviPiatto(3); },
         [](const Rows &r) { return u"s|2|13|-1|"_s + r.E(14, 17); }, 3},
        {"small, middle", true, 20, 1, [](CQvo &s) { s.table().RimuoviPiatto(7); },
         [](const Rows &r) { return u"s|8|7|-1|"_s + r.E(14, 15); }, 1},
        {"small, bottom row", true, 20, 1, [](CQvo &s) { s.table().RimuoviPiatto(14); },
         [](const Rows &r) { return r.E(14, 15); }, 1},
    };
    for (const ScreenCase &c : cases)
        run(c);
}

TEST_F(ScreenUpdateTest, Scrolls)
{
    // These cases mark where a scroll turns into a redraw. On the 8-row window, 6 rows scroll and
    // 7 redraw; on the 14-row window, 12 scroll and 13 redraw. Setting the same first line sends
    // nothing.
    const ScreenCase cases[] = {
        {"large, up two rows", false, 20, 5, [](CQvo &s) { s.table().setPrimoVis(3); },
         [](const Rows &r) { return u"S|2|"_s + r.span(1, 2, 3); }, 3},
        {"large, down two rows", false, 20, 3, [](CQvo &s) { s.table().setPrimoVis(5); },
         [](const Rows &r) { return u"S|-2|"_s + r.span(7, 8, 11); }, 5},
        {"large, down six rows is still a scroll", false, 20, 1, [](CQvo &s) { s.table().setPrimoVis(7); },
         [](const Rows &r) { return u"S|-6|"_s + r.span(3, 8, 9); }, 7},
        {"large, down seven rows redraws", false, 20, 1, [](CQvo &s) { s.table().setPrimoVis(8); },
         [](const Rows &) { return u"R|"_s; }, 8},
        {"large, past the end shows blank rows", false, 10, 1, [](CQvo &s) { s.table().setPrimoVis(5); },
         [](const Rows &r) { return u"S|-4|"_s + r.span(5, 6, 9) + r.blank(7) + r.blank(8); }, 5},
        {"large, to the same line", false, 10, 2, [](CQvo &s) { s.table().setPrimoVis(2); },
         [](const Rows &) { return QString(); }, 2},
        {"small, down twelve rows", true, 30, 1, [](CQvo &s) { s.table().setPrimoVis(13); },
         [](const Rows &r) { return u"S|-12|"_s + r.span(3, 14, 15); }, 13},
        {"small, up thirteen rows redraws", true, 30, 14, [](CQvo &s) { s.table().setPrimoVis(1); },
         [](const Rows &) { return u"R|"_s; }, 1},
        {"small, up one row", true, 30, 14, [](CQvo &s) { s.table().setPrimoVis(13); },
         [](const Rows &r) { return u"S|1|"_s + r.E(1, 13); }, 13},
    };
    for (const ScreenCase &c : cases)
        run(c);
}

TEST_F(ScreenUpdateTest, GroupRemovalAndLineChanges)
{
    auto s = makeSession();
    open(*s);
    addLines(*s, 2);
    s->table().selectLine(1);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSpaghetti, 2, u"Primo"_s, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kPanna, -1, QString(), -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(-1, kPanna, -1, u"Senza panna"_s, -1, 0));
    // Riga 1, Primo, + Panna, - Senza panna, Riga 2
    EXPECT_EQ(s->table().FormattaPiatto(3), u"   + Panna         2"_s);
    EXPECT_EQ(s->table().FormattaPiatto(4), u"   - Senza panna   2"_s);
    s->table().takeScreenUpdate();

    s->table().setPiattiSeq(3, 4);
    EXPECT_EQ(s->table().screenUpdate(), u"e|2|4|0|e|3|4|0|e|4|4|0|"_s);
    s->table().takeScreenUpdate();

    // The new quantity 3 shows in the row, and the sequence 4 from the step before stays.
    s->table().setPiattiQuant(2, 3);
    EXPECT_EQ(s->table().screenUpdate(), u"E|2| 3 Primo           4|0|"_s);
    s->table().takeScreenUpdate();

    // The | in the description is written as /, so it cannot split the fields of the E command.
    s->table().setPiattiDesc(5, u"A|B"_s);
    EXPECT_EQ(s->table().screenUpdate(), u"E|5| 1 A/B             0|2|"_s);
    s->table().takeScreenUpdate();

    // Removing Primo takes its two variations with it. Rows 5 to 8 move up three, rows 6 to 8 go
    // blank, and two lines remain.
    s->table().RimuoviPiatto(2);
    Rows r{19};
    EXPECT_EQ(s->table().screenUpdate(), u"s|5|4|-3|"_s + r.blank(6) + r.blank(7) + r.blank(8));
    EXPECT_EQ(s->table().numPiattiCor(), 2);
}

} // namespace
} // namespace quarvo::test
