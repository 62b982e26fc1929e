// A waiter's shift on one terminal, telegram by telegram: power-on, login, table choice, ordering
// (menus with pools, a new description), the table closed with the next course called and whose
// orders are stored in MOVTAV, then closed again with OK.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/QvoDriver.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Concatenates two key-code lists, the left one taken by value so neither operand changes. A
// braced list cannot be the left operand of a binary operator, which is why the walk writes
// Pairs{{253, 51}} + typed(...) with the type named.
Pairs operator+(Pairs a, const Pairs &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One dish row of the order area as an "E" command draws it (large characters, colour 2: the
// sequence of a new dish is already called).
Calls dishRow(int row, const QString &text, const QString &digit, int colour = 2)
{
    // The dish text is drawn in style 65 and the trailing digit in style 68 + colour, then style
    // 65 is restored. With the default colour 2 the digit uses 70. The Bruschetta added after
    // sequence 2 passes 0, so its digit uses 68.
    return {{cmd::GotoXY, {0, row}},   {cmd::SetTextStyle, {65, 1, 0}},
            {cmd::PrintText, {text}},  {cmd::SetTextStyle, {68 + colour, 1, 0}},
            {cmd::PrintText, {digit}}, {cmd::SetTextStyle, {65, 1, 0}}};
}

// Same by-value concatenation for driver-call lists, used to join dish rows, single calls and the
// closing macro into one expected reply.
Calls operator+(Calls a, const Calls &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Most order-screen replies in the walk end with this single call, so the expected lists append it
// last.
const Calls kMacro4{{cmd::CallMacro, {4}}};

// One telegram of the walk: `what` labels failures through SCOPED_TRACE, `state` is the dialogue
// state expected afterwards and `calls` is the exact reply.
struct Step
{
    const char *what;
    QByteArray telegram;
    qint32 state;
    Calls calls;
};

// Three phases share one session: login and the table menu, table 12 ordered on, then the table
// reopened and closed. Each phase starts from the state the previous one left, so the steps cannot
// be reordered.
TEST_F(DialogueTest, WalksAShiftFromPowerOnToAClosedTableWithItsOrdersStored)
{
    // The list row sent while the password error box is up leaves OS_PWDERRATA unchanged and gets
    // an empty reply; only the box answer goes back to the waiter choice. The "99" table code
    // takes the same path through an error box back to OS_MENUTAVOLI.
    const std::vector<Step> steps = {
        {"power-on with current lists",
         powerOn(),
         OS_SELCAMERIERE,
         {{cmd::CallMacro, {20}}, {cmd::CallMacro, {21}}}},
        {"waiter with password", listRow(1), OS_PWDCAMERIERE, {{cmd::CallMacro, {22}}}},
        {"wrong password",
         keys(typed(u"99"_s)),
         OS_PWDERRATA,
         {{cmd::MessageBox, {68, u"PASSWORD ERRATA"_s, u"Password errata: impossibile proseguire!"_s}}}},
        {"a list row instead of the box answer", listRow(1), OS_PWDERRATA, {}},
        {"box confirmed", msgBoxAnswer(true), OS_SELCAMERIERE, {{cmd::CallMacro, {21}}}},
        {"waiter again", listRow(1), OS_PWDCAMERIERE, {{cmd::CallMacro, {22}}}},
        {"right password, three printers",
         keys(typed(u"1234"_s)),
         OS_SELDESTSCONTRINI,
         {{147, {1}}, {cmd::CallMacro, {23}}}},
        {"printer 2", listRow(2), OS_MENUTAVOLI, {{cmd::CallMacro, {24}}}},
        {"typed table code that does not exist",
         keys(Pairs{{253, 51}} + typed(u"99"_s)),
         OS_TAVOLOERRATO,
         {{cmd::MessageBox, {68, u"ERRORE"_s, u"Tavolo errato o inesistente!"_s}}}},
        {"box confirmed", msgBoxAnswer(true), OS_MENUTAVOLI, {{cmd::CallMacro, {24}}}},
        {"status list",
         keys({{253, 52}}),
         OS_STATOTAVOLI,
         {{cmd::BeginRuntimeList, {u"TOCC"_s}},
          {cmd::PrintText, {u"STATO TAVOLI  (* = occ.)\r"_s}},
          {cmd::PrintText, {u"      Sala 1\r"_s}},
          {cmd::PrintText, {u"      Terrazza 12\r"_s}},
          {cmd::PrintText, {u"      Bar\r"_s}},
          {cmd::EndList, {}},
          {cmd::ShowList, {u"TOCC"_s, 1, 0, QString()}},
          {37, {255, 255, 0}}}},
        {"status list closed", keys({{255, 0}}), OS_MENUTAVOLI, {{cmd::CallMacro, {24}}}},
    };
    // EXPECT rather than ASSERT keeps the walk going after a mismatch, so one wrong reply may be
    // followed by others that it caused.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(send(step.telegram), step.calls);
        EXPECT_EQ(state(), step.state);
    }
    // The row chosen in the "printer 2" step is kept as the session's receipt printer.
    EXPECT_EQ(session().receiptPrinter(), 2);

    // Table 12 typed with sub-account 3: the order screen, and the covers asked for the empty table.
    const Calls opened = send(keys(Pairs{{253, 51}} + typed(u"12,3"_s)));
    // ASSERT stops here because every later check needs the open table. The index 2 checked next
    // is the table's position in the data, not the typed code 12.
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_EQ(session().table().tableIndex(), 2);
    // The opening reply has other calls before and after the header. std::search only requires
    // this run to appear somewhere, while the first call and the covers prompt at the end are
    // pinned separately.
    const Calls header{{cmd::ClearWindow, {}}, {cmd::CallMacro, {28}},
                       {cmd::GotoXY, {0, 0}},  {cmd::PrintText, {u"Terrazza 12 "_s}},
                       {cmd::GotoXY, {19, 0}}, {cmd::PrintText, {u"0"_s}},
                       {cmd::CallMacro, {29}}, {cmd::DefineWindow, {0, 0, 17, 160, 112}},
                       {70, {0, 0, 0}},        {cmd::ClearWindow, {}}};
    const auto at = std::search(opened.begin(), opened.end(), header.begin(), header.end());
    EXPECT_NE(at, opened.end()) << describe(opened).toStdString();
    EXPECT_EQ(opened.front(), (DriverCall{cmd::CallMacro, {26}}));
    const Calls tail{{cmd::CallMacro, {31}},
                     {cmd::CallMacro, {7}},
                     {cmd::CallMacro, {10}},
                     {cmd::InputField, {9, u"NUMERO COPERTI:"_s}}};
    // Guards the iterator arithmetic below: a reply shorter than the tail would put end() - size
    // before begin().
    ASSERT_GE(opened.size(), tail.size());
    EXPECT_EQ(Calls(opened.end() - qint32(tail.size()), opened.end()), tail);
    // The log carries both the typed code 12 and the index [2], along with the sub-account "3"
    // taken from the part after the comma.
    EXPECT_TRUE(
        diskLog().contains(u"[7/1] Selezionato tavolo 12/[2] (sottoconto \"3\") digitandone il codice"_s));
    EXPECT_TRUE(diskLog().contains(u"[7/1] Richiesta automatica numero coperti"_s));

    // Each new dish is drawn on the next free row. The variation goes onto row 2, which is why the
    // Caprese quantity step then redraws it on row 3. The menu step draws three rows: the menu and
    // one "->" row for each single-dish pool.
    const std::vector<Step> ordering = {
        {"two covers", keys(typed(u"2"_s)), OS_TAVOLOAPERTO,
         dishRow(0, u" 2 Coperto         "_s, u"0"_s) + kMacro4},
        {"dish key", keys({{248, 3}}), OS_TAVOLOAPERTO,
         dishRow(1, u" 1 Bruschetta      "_s, u"0"_s) + kMacro4},
        {"category key then a row of its list", keys({{248, 5}, {254, 2}}), OS_TAVOLOAPERTO,
         dishRow(2, u" 1 Caprese         "_s, u"0"_s) + kMacro4},
        {"menu whose pools have one dish each", keys({{248, 4}}), OS_TAVOLOAPERTO,
         dishRow(3, u" 1 Menu del giorno "_s, u"0"_s) + dishRow(4, u"-> Lasagne         "_s, u"0"_s) +
             dishRow(5, u"-> Tiramisu        "_s, u"0"_s) + kMacro4},
        {"tap on Bruschetta, then the variation key", keys({{249, 61}, {249, 0}, {248, 21}}), OS_TAVOLOAPERTO,
         Calls{{cmd::ShowList, {u"V1  "_s, 1, 0, QString()}}} + kMacro4},
        {"variation row", keys({{254, 1}}), OS_TAVOLOAPERTO,
         Calls{{54, {2, 5, 1}}} + dishRow(2, u"   + aglio extra   "_s, u"0"_s) + kMacro4},
        {"quantity stroke on Caprese", keys({{249, 63}, {249, 4}}), OS_TAVOLOAPERTO,
         Calls{{cmd::InputField, {9, u"QUANTITA':"_s}}} + kMacro4},
        {"quantity typed", keys(typed(u"3"_s)), OS_TAVOLOAPERTO,
         dishRow(3, u" 3 Caprese         "_s, u"0"_s) + kMacro4},
        {"sequence 2, then a dish in it", keys(Pairs{{253, 52}} + typed(u"2"_s) + Pairs{{248, 3}}),
         OS_TAVOLOAPERTO,
         Calls{{cmd::DefineWindow, {1, 0, 0, 160, 14}},
               {cmd::SetTextStyle, {65, 1, 0}},
               {70, {0, 0, 0}},
               {cmd::GotoXY, {19, 0}},
               {cmd::PrintText, {u"2"_s}},
               {cmd::SetTextStyle, {65, 1, 0}},
               {cmd::DefineWindow, {0, 0, 17, 160, 112}},
               {54, {4, 3, 1}}} +
             dishRow(4, u" 1 Bruschetta      "_s, u"2"_s, 0) + kMacro4},
        {"description key on the selected dish",
         keys({{248, 22}}),
         OS_CAMBIODESCR,
         {{cmd::CallMacro, {53}}, {cmd::CallMacro, {54}}, {cmd::PrintText, {u"Bruschetta"_s}}}},
    };
    for (const Step &step : ordering) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(send(step.telegram), step.calls);
        EXPECT_EQ(state(), step.state);
    }

    // The pool's list file is read from the data for dish code 108, so the expected ShowList does
    // not hard-code the file name.
    const QString pool = dati.Piatti(dati.IndicePiatto(108)).Pool(1).QvoFile;
    // Choosing a pool dish needs its own state, OS_PIATTOMENU, and list row 2 picks Lasagne from
    // it. The sequence key first asks for confirmation in OS_AVANZASEQUENZA, and only the
    // confirmation stores the orders and closes the table.
    const std::vector<Step> dialogues = {
        {"new description on the on-screen keyboard", keyboardText(u"al forno"_s), OS_TAVOLOAPERTO,
         Calls{{33, {}}, {151, {15}}} + dishRow(4, u" 1 al forno        "_s, u"2"_s, 0) + kMacro4},
        {"menu with a choice of pool dishes", keys({{248, 6}}), OS_PIATTOMENU,
         Calls{{54, {5, 2, 1}}} + dishRow(5, u" 1 Menu degustaz..."_s, u"2"_s, 0) +
             Calls{{cmd::ShowList, {pool, 1, 0, QString()}}, {37, {255, 255, 0}}}},
        {"Lasagne from the pool's list", listRow(2), OS_TAVOLOAPERTO,
         Calls{{54, {6, 1, 1}}} + dishRow(6, u"-> Lasagne         "_s, u"2"_s, 0) + kMacro4},
        {"sequence key", keys({{248, 25}}), OS_AVANZASEQUENZA, {{cmd::CallMacro, {42}}}},
        {"advance confirmed: orders sent, table closed",
         msgBoxAnswer(true),
         OS_MENUTAVOLI,
         {{cmd::CallMacro, {8}}, {cmd::CallMacro, {11}}, {35, {}}, {cmd::CallMacro, {24}}}},
    };
    for (const Step &step : dialogues) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(send(step.telegram), step.calls);
        EXPECT_EQ(state(), step.state);
    }
    // -1 means no table is open after the confirmed advance.
    EXPECT_EQ(session().table().tableIndex(), -1);
    // The expected list fixes both the codes and the order orders() returns them in. It includes
    // the quantity 3 set on Caprese and the three lines entered after sequence 2 was called.
    EXPECT_EQ(orders(12),
              (QStringList{u"190 x2 seq 0"_s, u"101 x1 seq 0"_s, u"104 x1 seq 0"_s, u"102 x3 seq 0"_s,
                           u"101 x1 seq 2"_s, u"108 x1 seq 2"_s, u"103 x1 seq 2"_s, u"106 x1 seq 0"_s,
                           u"103 x1 seq 0"_s, u"107 x1 seq 0"_s}));
    // The new description belongs to the seq 2 line of dish 101, the Bruschetta added after the
    // sequence change, not the seq 0 one entered earlier.
    RecordSet renamed =
        host->OpenQuery(u"SELECT DESCRIZIONE FROM MOVTAV WHERE TAVOLO = 12 AND PIATTO = 101 AND SEQ = 2"_s);
    renamed.MoveFirst();
    // Checked before Field() so an empty result fails here instead of reading past the end.
    ASSERT_FALSE(renamed.Eof());
    EXPECT_EQ(renamed.Field(u"DESCRIZIONE"_s).toString(), u"al forno"_s);

    // The table again, one more dish, and OK.
    send(keys(Pairs{{253, 51}} + typed(u"12,3"_s)));
    // Reopening the same code with the same sub-account brings back the table whose orders were
    // just stored.
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    send(keys({{248, 3}}));
    // Closing with this key gives the same four calls as the confirmed sequence advance.
    EXPECT_EQ(send(keys({{253, 54}})),
              (Calls{{cmd::CallMacro, {8}}, {cmd::CallMacro, {11}}, {35, {}}, {cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    // 11 is the 10 lines already stored plus the one dish just added, so reopening does not store
    // the earlier lines a second time.
    EXPECT_EQ(orders(12).size(), 11);
    // An error reported to the operator would show up as a question in the fake UI.
    EXPECT_TRUE(ui.questions.empty()) << "no error was reported";
}

} // namespace
} // namespace quarvo::test
