// The order screen: the screen-update sequence command by command, the full redraw, the range
// checks and the three errors.
#include "DialogueFixture.h"

#include "dialogue/StampaOrdini.h"
#include "link/QvoDriver.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// StampaOrdiniTest adds to DialogueTest a draw helper that runs one update sequence, plus a log
// mark so that each case reads only the log lines its own draw wrote.
class StampaOrdiniTest : public DialogueTest
{
protected:
    // Runs StampaOrdini on `sequence` inside an open telegram and returns every telegram's calls.
    std::vector<Calls> draw(const QString &sequence)
    {
        // The pending update is taken and dropped before queueing, so StampaOrdini sees only
        // `sequence`. The cases rely on this because they share one open table.
        session().table().takeScreenUpdate();
        session().table().queueScreenCommands(sequence);
        qvo.clear();
        // StampaOrdini runs inside an already open telegram. When an error restarts the reply, the
        // new telegram must carry the same instruction, 16.
        qvo.BeginTelegram(kTerminal, 16);
        // The log length before the run. logged() cuts everything before it, so a case in a loop
        // cannot match a line from an earlier case.
        mark = diskLog().size();
        StampaOrdini(session(), qvo, *log, schermo);
        std::vector<Calls> calls;
        for (const RecordedTelegram &t : qvo.telegrams)
            calls.push_back(t.calls);
        return calls;
    }
    QString logged() const { return diskLog().mid(mark); }

    qsizetype mark = 0;
};

// Font 1 is the default here. Tests using ScreenMetrics::For(true) pass 0, and the third argument
// is always 0.
Calls style(int s, int font = 1)
{
    return {{cmd::SetTextStyle, {s, font, 0}}};
}

// Taking `a` by value lets expected call lists be chained left to right without touching the
// operands.
Calls operator+(Calls a, const Calls &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(StampaOrdiniTest, ExecutesEachCommandWithinItsRangeAndLogsTheOthers)
{
    struct Case
    {
        QString sequence;
        Calls calls;
        QString ignored; // the arguments of the logged command, "" when none is ignored
    };
    // 19 letters plus "3" make 20 characters, the longest "E" text accepted. The case that appends
    // "x" makes 21 and is logged as ignored.
    const QString full19 = u"Bruschetta con olio"_s + u"3"_s;
    // Trace of "e|2|5|1|": row 2 becomes GotoXY y 1 at column 19, style 68+1=69, then "5", then
    // back to 65. In "S", 1 and -1 map to calls 26 and 27, and other counts up to 7 map to 54.
    // Zero or out-of-range arguments only log the command.
    const std::vector<Case> cases = {
        {u"S|1|"_s, {{26, {}}}, {}},
        {u"S|-1|"_s, {{27, {}}}, {}},
        {u"S|3|"_s, {{54, {0, 5, 3}}}, {}},
        {u"S|-7|"_s, {{54, {7, 1, -7}}}, {}},
        {u"S|0|"_s, {}, u"S 0"_s},
        {u"S|8|"_s, {}, u"S 8"_s},
        {u"s|7|1|1|"_s, {{54, {6, 1, 1}}}, {}},
        {u"s|8|1|1|"_s, {}, u"s 8 1 1"_s},
        {u"s|3|2|-2|"_s, {{54, {2, 2, -2}}}, {}},
        {u"s|3|2|-3|"_s, {}, u"s 3 2 -3"_s},
        {u"s|3|7|1|"_s, {}, u"s 3 7 1"_s},
        {u"s|3|2|0|"_s, {}, u"s 3 2 0"_s},
        {u"e|2|5|1|"_s,
         Calls{{cmd::GotoXY, {19, 1}}} + style(69) + Calls{{cmd::PrintText, {u"5"_s}}} + style(65),
         {}},
        {u"e|9|5|1|"_s, {}, u"e 9 5 1"_s},
        {u"e|2|10|1|"_s, {}, u"e 2 10 1"_s},
        {u"e|2|5|4|"_s, {}, u"e 2 5 4"_s},
        {u"E|2|"_s + full19 + u"|0|"_s,
         Calls{{cmd::GotoXY, {0, 1}}} + style(65) + Calls{{cmd::PrintText, {u"Bruschetta con olio"_s}}} +
             style(68) + Calls{{cmd::PrintText, {u"3"_s}}} + style(65),
         {}},
        {u"E|1|corto|3|"_s,
         Calls{{cmd::GotoXY, {0, 0}}} + style(72) + Calls{{cmd::PrintText, {u"corto"_s}}} + style(68) +
             Calls{{cmd::PrintText, {u" "_s}}} + style(65),
         {}},
        {u"E|2|"_s + full19 + u"x|0|"_s, {}, u"E 2 \""_s + full19 + u"x\" 0"_s},
        {u"E|0|a|0|"_s, {}, u"E 0 \"a\" 0"_s},
        {u"S|1|e|1|2|0|"_s,
         Calls{{26, {}}, {cmd::GotoXY, {19, 0}}} + style(68) + Calls{{cmd::PrintText, {u"2"_s}}} + style(65),
         {}},
    };
    // Opened once for all cases. Each draw resets the update and the telegram, so the cases do not
    // interfere.
    openTable(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence.toStdString());
        const std::vector<Calls> calls = draw(c.sequence);
        // Ignored commands never cancel the reply, so every case yields exactly one telegram.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.calls);
        EXPECT_TRUE(session().table().screenUpdate().isEmpty());
        const QString line = u"StampaOrdini: comando della sequenza di aggiornamento schermo ignorato ("_s +
                             c.ignored + u")"_s;
        // The ignored line appears exactly when `ignored` is non-empty. Its arguments are
        // space-separated, and an E text is quoted.
        EXPECT_EQ(logged().contains(line), !c.ignored.isEmpty()) << logged().toStdString();
        EXPECT_TRUE(logged().contains(u"[7/-] Aggiornamento video"_s));
    }
}

TEST_F(StampaOrdiniTest, FaxMarkerIsDrawnOnlyByTheRowCommand)
{
    // Here rows are 26 characters and the font is 0.
    schermo = ScreenMetrics::For(true);
    openTable(1);
    const QString text = u"Bruschetta con olio e ba"_s + u"§"_s + u"1"_s; // 26 characters, § in column 25
    ASSERT_EQ(text.size(), 26);
    // The § is printed as "f" in style 72, and the last character uses style 68+1. Only "E" draws
    // the fax marker this way.
    const Calls expected = Calls{{cmd::GotoXY, {0, 1}}} + style(65, 0) +
                           Calls{{cmd::PrintText, {u"Bruschetta con olio e ba"_s}}} + style(72, 0) +
                           Calls{{cmd::PrintText, {u"f"_s}}} + style(69, 0) +
                           Calls{{cmd::PrintText, {u"1"_s}}} + style(65, 0);
    EXPECT_EQ(draw(u"E|2|"_s + text + u"|1|"_s)[0], expected);
}

TEST_F(StampaOrdiniTest, ErrorsDropTheRestAndRestartTheReply)
{
    struct Case
    {
        QString sequence;
        Calls before; // what ran before the error
        QString error;
    };
    // The four errors are a non-numeric argument, too few arguments, an unknown command, and an
    // empty command between "||". Commands before the error have already run, and the rest are
    // dropped.
    const std::vector<Case> cases = {
        {u"S|1|e|2|X|1|S|1|"_s,
         {{26, {}}},
         u"formato degli argomenti errato in almeno uno dei comandi della sequenza"_s},
        {u"S|1|e|2|5|"_s,
         {{26, {}}},
         u"numero di argomenti errato in almeno uno dei comandi della sequenza"_s},
        {u"X|S|1|"_s, {}, u"comando errato nella sequenza"_s},
        {u"S|1||"_s, {{26, {}}}, u"comando errato nella sequenza"_s},
    };
    openTable(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence.toStdString());
        const std::vector<Calls> calls = draw(c.sequence);
        ASSERT_EQ(calls.size(), 2u) << "a new telegram follows the cancelled one";
        // The cancelled telegram ends with call 76(7). An empty telegram, again with instruction
        // 16, follows it.
        const Calls cancelled = c.before + Calls{{76, {7}}};
        EXPECT_EQ(calls[0], cancelled);
        EXPECT_EQ(calls[1], Calls{});
        EXPECT_EQ(qvo.telegrams[1].instruction, 16);
        EXPECT_TRUE(session().table().screenUpdate().isEmpty());
        EXPECT_TRUE(logged().contains(u"StampaOrdini: "_s + c.error + u" di aggiornamento schermo (\""_s +
                                      c.sequence + u"\")"_s))
            << logged().toStdString();
    }
}

TEST_F(StampaOrdiniTest, FullRedrawWritesTheVisibleLinesAndBlanksTheRest)
{
    schermo = ScreenMetrics::For(true);
    openTable(1);
    send(keys({{248, 3}, {248, 5}, {254, 2}, {248, 3}}));
    ASSERT_EQ(session().table().numPiatti(), 3);

    // An "E" before the "R" is not executed: the redraw replaces everything.
    const std::vector<Calls> calls = draw(u"E|2|xx|0|R|"_s);
    ASSERT_EQ(calls.size(), 1u);
    Calls expected{{cmd::DefineWindow, {0, 0, 17, 160, 112}}, {70, {0, 0, 0}}, {cmd::ClearWindow, {}}};
    // Each dish row is printed as 25 characters in style 65, with the 26th character in style 68
    // plus that dish's sequence colour.
    for (int row = 0; row < 3; ++row) {
        const QString text = session().table().FormattaPiatto(row + 1);
        ASSERT_EQ(text.size(), 26);
        expected = expected + Calls{{cmd::GotoXY, {0, row}}} + style(65, 0) +
                   Calls{{cmd::PrintText, {text.left(25)}}} +
                   style(68 + int(session().table().piattiSeqColor(row + 1)), 0) +
                   Calls{{cmd::PrintText, {text.right(1)}}};
    }
    // Rows 3 to 13 are blanked in two passes: column 25 in style 68 first, then columns 0 to 24 in
    // style 65.
    expected = expected + style(68, 0);
    for (int row = 3; row < 14; ++row)
        expected = expected + Calls{{cmd::GotoXY, {25, row}}, {cmd::PrintText, {u" "_s}}};
    expected = expected + style(65, 0);
    for (int row = 3; row < 14; ++row)
        expected = expected + Calls{{cmd::GotoXY, {0, row}}, {cmd::PrintText, {QString(25, u' ')}}};
    EXPECT_EQ(calls[0], expected);
    EXPECT_TRUE(session().table().screenUpdate().isEmpty());

    // An empty sequence produces no calls at all.
    EXPECT_EQ(draw(QString())[0], Calls{});
}

} // namespace
} // namespace quarvo::test
