// Order input on the open table: the pair walk with each kind of pair, the function menu, the
// keys, strokes, typed numbers and the long selections.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

class OrderInputTest : public DialogueTest
{
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        openTable(1);
        send(keys(typed(u"1"_s))); // one cover: the table has a line
        ASSERT_EQ(session().table().numPiatti(), 1);
    }

    // Disk-log text after `from`, so each check sees only the lines of its own step.
    QString logged(qsizetype from) const { return diskLog().mid(from); }
    // Lines are numbered from 1 to `numPiatti()`; each is formatted as shown on the terminal,
    // trimmed.
    QStringList dishes()
    {
        QStringList d;
        for (qint32 i = 1; i <= session().table().numPiatti(); ++i)
            d << session().table().FormattaPiatto(i).trimmed();
        return d;
    }
};

TEST_F(OrderInputTest, ListRowsAreReadAgainstTheListTheWalkHasOpened)
{
    struct Case
    {
        const char *what;
        Pairs pairs;
        QString line;
        qint32 added; // dish lines added
    };
    const std::vector<Case> cases = {
        {"row without a list",
         {{254, 2}},
         u"RiceviOrdini: incongruenza nei dati in ingresso (list entry senza alcuna lista corrente specificata)"_s,
         0},
        {"category key, then its row", {{248, 5}, {254, 2}}, u"(RiceviOrdini) Piatto [1][2]"_s, 1},
        {"closed list forgets the category",
         {{248, 5}, {254, 255}, {254, 2}},
         u"RiceviOrdini: incongruenza nei dati in ingresso (list entry senza alcuna lista corrente specificata)"_s,
         0},
        {"row beyond the category's list",
         {{248, 5}, {254, 9}},
         u"(list entry fuori dai limiti della lista)"_s,
         0},
        {"MENU area, category row, dish row",
         {{253, 53}, {254, 2}, {254, 1}},
         u"(RiceviOrdini) Piatto [2][1]"_s,
         1},
        {"several rows of one list", {{248, 5}, {254, 1}, {254, 2}}, u"(RiceviOrdini) Piatto [1][1]"_s, 2},
        {"row 1 of the function menu",
         {{248, 20}, {254, 1}},
         u"(RiceviOrdini) Menu funzioni -> Riepilogo Comande"_s,
         0},
        {"a function menu row beyond the menu",
         {{248, 20}, {254, 9}},
         u"RiceviOrdini: incongruenza nei dati in ingresso (list entry fuori dai limiti della lista)"_s,
         0},
        {"function menu row 0 written with FC pairs",
         {{248, 20}, {254, 0}, {252, 0}, {252, 0}},
         u"RiceviOrdini: incongruenza nei dati in ingresso (list entry fuori dai limiti della lista)"_s,
         0},
        {"function menu row 2 without the function key",
         {{254, 2}},
         u"(list entry senza alcuna lista corrente specificata)"_s,
         0},
        {"price list", {{253, 57}, {254, 3}}, u"(RiceviOrdini) Menu listini -> Listino 3"_s, 0},
        // The variation list answers only the key string that follows the VAR key.
        {"Bruschetta and the VAR key", {{248, 3}, {248, 21}}, u"(RiceviOrdini) Scancode 21 = VAR"_s, 1},
        {"two variation rows", {{254, 1}, {254, 1}}, u"(RiceviOrdini) Variazione [1][1]"_s, 2},
        {"after the variations a category row is a category row again",
         {{248, 5}, {254, 2}},
         u"(RiceviOrdini) Piatto [1][2]"_s,
         1},
        {"VAR key again", {{248, 21}}, u"(RiceviOrdini) Scancode 21 = VAR"_s, 0},
        {"a variation row, then MENU and a dish in the same key string",
         {{254, 1}, {253, 53}, {254, 2}, {254, 1}},
         u"(RiceviOrdini) Piatto [2][1]"_s,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Counts lines before each case, so `added` is measured per case.
        const qint32 before = session().table().numPiatti();
        const qsizetype mark = diskLog().size();
        send(keys(c.pairs));
        EXPECT_TRUE(logged(mark).contains(c.line)) << logged(mark).toStdString();
        EXPECT_EQ(session().table().numPiatti() - before, c.added);
        // No list row, right or wrong, leaves the order screen.
        EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    }
    // The price list picked by the "price list" case is still in use after all the later cases.
    EXPECT_EQ(session().table().listino(), 3);
}

TEST_F(OrderInputTest, FunctionMenuShowsTheTotalAndTheOrderSummary)
{
    send(keys({{248, 3}}));
    // Function menu row 2 answers with a total box and then macro 4.
    const Calls total = send(keys({{248, 20}, {254, 2}}));
    ASSERT_EQ(total.size(), 2u);
    EXPECT_EQ(total[0].id, cmd::MessageBox);
    EXPECT_EQ(total[0].args[1], u"TOTALE CONTO"_s);
    // The total is checked only for containing "5", after one Bruschetta on top of the cover.
    EXPECT_TRUE(total[0].args[2].toString().contains(u"5"_s)) << total[0].args[2].toString().toStdString();
    EXPECT_EQ(total[1], (DriverCall{cmd::CallMacro, {4}}));

    // Function menu row 1 builds a runtime list named RIEP, headed by the summary title.
    const Calls summary = send(keys({{248, 20}, {254, 1}}));
    ASSERT_GE(summary.size(), 4u);
    EXPECT_EQ(summary.front(), (DriverCall{cmd::BeginRuntimeList, {u"RIEP"_s}}));
    EXPECT_EQ(summary[1], (DriverCall{cmd::PrintText, {u"RIEPILOGO COMANDE\r"_s}}));
    // The list is shown by the next-to-last call; the last call is not checked.
    EXPECT_EQ(summary[summary.size() - 2], (DriverCall{cmd::ShowList, {u"RIEP"_s, 1, 0, QString()}}));
}

TEST_F(OrderInputTest, MessageBoxAnswerOnTheOrderScreenNeverActs)
{
    // Key code 3 is the Bruschetta key and 20 the function key: as a box answer they are neither.
    for (qint32 stato : {OS_TAVOLOAPERTO, OS_CODICEPIATTO, OS_PAGACARD, OS_LEGGICARD}) {
        for (int answer : {1, 3, 20, 55}) {
            SCOPED_TRACE(NomeStato(stato).toStdString() + " " + std::to_string(answer));
            session().setStatoCor(stato);
            const qsizetype mark = diskLog().size();
            // The Bruschetta key after the answer adds no line and the reply is only macro 4, so
            // the answer ends the reading of the whole key string.
            EXPECT_EQ(send(keys({{251, answer}, {248, 3}})), (Calls{{cmd::CallMacro, {4}}}));
            EXPECT_EQ(session().table().numPiatti(), 1);
            // The box answer leaves each of the four states as it was.
            EXPECT_EQ(state(), stato);
            EXPECT_TRUE(
                logged(mark).contains(u"Risposta a MsgBox sulla schermata ordini => Nessuna azione"_s));
        }
    }
    // The function-menu flag does not survive the box either.
    send(keys({{251, 1}}));
    const qsizetype mark = diskLog().size();
    // After the box answer, a row is refused as a row without a list: the function menu opened
    // before the answer no longer counts.
    send(keys({{254, 2}}));
    EXPECT_TRUE(logged(mark).contains(u"(list entry senza alcuna lista corrente specificata)"_s));
}

TEST_F(OrderInputTest, StrokeKindsFollowTheListVariant)
{
    struct Case
    {
        bool newLists;
        int kind;
        QString line;
        QStringList dishes; // after the stroke on Bruschetta (x2), row 1
    };
    // Kinds 1 to 4 mean different strokes with each list variant: old lists read 1 as right, 2 as
    // decrease, 3 as remove and 4 as change quantity. New lists read them in reverse, 4 to 1. Kind
    // 0 is a plain pick and 5 is unknown. "Change quantity" and the unknown kind leave the
    // quantity at 2.
    const std::vector<Case> cases = {
        {false, 0, u" Selezione piatto"_s, {u"1 Coperto"_s, u"2 Bruschetta"_s}},
        {false, 1, u" Strisciata dx"_s, {u"1 Coperto"_s, u"3 Bruschetta"_s}},
        {false, 2, u" Strisciata decremento quantità"_s, {u"1 Coperto"_s, u"1 Bruschetta"_s}},
        {false, 3, u" Strisciata rimozione"_s, {u"1 Coperto"_s}},
        {false, 4, u" Strisciata modifica quantità"_s, {u"1 Coperto"_s, u"2 Bruschetta"_s}},
        {true, 4, u" Strisciata dx"_s, {u"1 Coperto"_s, u"3 Bruschetta"_s}},
        {true, 3, u" Strisciata decremento quantità"_s, {u"1 Coperto"_s, u"1 Bruschetta"_s}},
        {true, 2, u" Strisciata rimozione"_s, {u"1 Coperto"_s}},
        {true, 1, u" Strisciata modifica quantità"_s, {u"1 Coperto"_s, u"2 Bruschetta"_s}},
        {false, 5, u"(codice TouchArea con ESI sconosciuto)"_s, {u"1 Coperto"_s, u"2 Bruschetta"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Removes every line after the cover, so each case starts from the same two lines.
        while (session().table().numPiatti() > 1)
            session().table().RimuoviPiatto(2);
        send(keys({{248, 3}}));
        // Sets Bruschetta to 2 so that increase, decrease and remove each leave a different
        // quantity.
        session().table().setPiattiQuant(2, 2);
        dati.settings.NewLists = c.newLists;
        const qsizetype mark = diskLog().size();
        send(keys({{249, 61}, {249, c.kind}}));
        EXPECT_TRUE(logged(mark).contains(c.line)) << logged(mark).toStdString();
        QStringList shown = dishes();
        for (QString &d : shown)
            d = d.left(d.size() - 1).trimmed(); // drop the sequence digit
        EXPECT_EQ(shown, c.dishes);
    }

    // A row below the last line, and a stroke without its kind.
    for (const Pairs &p : {Pairs{{249, 67}, {249, 0}}, Pairs{{249, 61}}}) {
        const qsizetype mark = diskLog().size();
        send(keys(p));
        // Both a row with no line behind it and a stroke without its kind pair are logged as an
        // unknown touch area.
        EXPECT_TRUE(logged(mark).contains(u"(codice TouchArea con ESI sconosciuto)"_s));
    }
}

TEST_F(OrderInputTest, MinusOnAnEarlierLineShowsWhatIsLeftAndStopsAtZero)
{
    // Two Bruschette stored, the table opened again by the same waiter (who may edit earlier lines).
    send(keys({{248, 3}}));
    session().table().setPiattiQuant(2, 2);
    // OK stores the two lines and leaves the table; the row pick below opens it again, so both
    // lines become earlier, stored lines.
    send(keys({{253, 54}}));
    send(keys({{253, 50}, {247, 1}, {247, 0}}));
    // The two earlier lines are the cover and the Bruschetta.
    ASSERT_EQ(session().table().numPiattiPrec(), 2) << diskLog().toStdString();
    qint32 riga = 1;
    while (!session().table().piattiDesc(riga).contains(u"Bruschetta"_s))
        ++riga;
    // Builds the stroke on the row where the Bruschetta line is shown (60 + line - first visible
    // line), with kind 2, which the old list variant in the stroke test reads as decrease.
    const std::pair<int, int> meno[] = {{249, int(60 + riga - session().table().primoVis())}, {249, 2}};
    const Pairs minus(std::begin(meno), std::end(meno));

    // Two strokes take the quantity from 2 to 1 and then to 0; each is drawn again right away.
    for (qint32 left : {1, 0}) {
        SCOPED_TRACE(left);
        const Calls reply = send(keys(minus));
        EXPECT_EQ(session().table().piattiQuant(riga), left);
        // The line is drawn again on the terminal at once.
        EXPECT_TRUE(std::any_of(reply.begin(), reply.end(), [&](const DriverCall &c) {
            return !c.args.isEmpty() && c.args.last().toString().contains(u"%1 Bruschetta"_s.arg(left));
        })) << ::testing::PrintToString(reply);
        // `mid(1)` skips the first character of the formatted line before comparing the quantity
        // and name.
        EXPECT_TRUE(session().table().FormattaPiatto(riga).mid(1).startsWith(u" %1 Bruschetta"_s.arg(left)))
            << session().table().FormattaPiatto(riga).toStdString();
    }
    // A third decrease at 0 is refused with a box; the quantity stays 0 and the order screen
    // stays.
    const Calls refused = send(keys(minus));
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front(), (DriverCall{cmd::MessageBox,
                                           {68, u"Operazione non consentita"_s,
                                            u"Tutte le porzioni del piatto sono già state stornate."_s}}));
    EXPECT_EQ(session().table().piattiQuant(riga), 0);
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);

    // Another program removed the stored line meanwhile: the new order is stored all the same.
    exec(u"DELETE FROM MOVTAV WHERE TAVOLO = 1 AND PIATTO = 101"_s);
    send(keys({{248, 3}, {253, 54}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI) << diskLog().toStdString();
    // Only the new Bruschetta is stored for code 101, with quantity 1; the two decreases on the
    // removed row are not applied to it.
    const QStringList bruschette = orders(1).filter(u"101 x"_s);
    ASSERT_EQ(bruschette.size(), 1) << orders(1).join(u' ').toStdString();
    EXPECT_TRUE(bruschette[0].startsWith(u"101 x1 "_s));
    const auto &window = log->windowEntries();
    EXPECT_EQ(std::count_if(window.begin(), window.end(),
                            [](const QString &line) {
                                return line.contains(u"ATTENZIONE: storno della riga"_s) &&
                                       line.contains(
                                           u"(quantità 1) non applicato (la riga non è più sul tavolo)"_s);
                            }),
              2)
        << "one line for each portion cancelled";
}

TEST_F(OrderInputTest, DishCodeEntryTakesAQuantityBeforeTheCode)
{
    struct Case
    {
        QString typed;
        QString line;
        Calls calls;
        qint32 added;
    };
    const std::vector<Case> cases = {
        {u"2,103"_s, u" Moltiplicatore codice piatto = 2"_s, {}, 1},
        {u"999"_s,
         u" Codice piatto 999 inesistente!"_s,
         {{cmd::MessageBox, {68, u"Operazione annullata"_s, u"Codice piatto 999 inesistente!"_s}}},
         0},
        {u"106"_s,
         u" Codice piatto 106 corrispondente a piatto menù ["_s + QString::number(dati.IndicePiatto(106)) +
             u"] => inserimento annullato"_s,
         {{cmd::MessageBox,
           {68, u"Operazione annullata"_s,
            u"Impossibile inserire un piatto menù attraverso la modalità a codici piatto!"_s}}},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        session().setStatoCor(OS_CODICEPIATTO);
        const qint32 before = session().table().numPiatti();
        const qsizetype mark = diskLog().size();
        const Calls calls = send(keys(typed(c.typed)));
        EXPECT_TRUE(logged(mark).contains(c.line)) << logged(mark).toStdString();
        EXPECT_EQ(session().table().numPiatti() - before, c.added);
        EXPECT_EQ(state(), OS_TAVOLOAPERTO);
        // Compares only as many leading calls as the case lists; an empty list checks no calls.
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + qint32(c.calls.size())), c.calls);
    }
    EXPECT_EQ(session().table().piattiQuant(2), 2);

    session().setStatoCor(OS_CODICEPIATTO);
    const qsizetype mark = diskLog().size();
    // Typing '1' and then the cancel key ends the number input and returns to the order screen.
    send(keys({{250, '1'}, {250, 4}}));
    EXPECT_TRUE(logged(mark).contains(u" Acquisizione numero annullata"_s));
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
}

TEST_F(OrderInputTest, MenuWithAChoiceLeavesThePoolListOnScreen)
{
    // Key 6 adds a menu with a choice, and the Bruschetta key follows in the same key string.
    const Calls calls = send(keys({{248, 6}, {248, 3}}));
    EXPECT_EQ(state(), OS_PIATTOMENU);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].id, cmd::ShowList);
    // The next-to-last call shows the list of the menu's first pool, by its terminal file.
    EXPECT_EQ(calls[calls.size() - 2].args[0].toString(),
              dati.Piatti(dati.IndicePiatto(108)).Pool(1).QvoFile);
    EXPECT_EQ(calls.back(), (DriverCall{37, {255, 255, 0}}));
    // Two lines means the cover and the menu: the Bruschetta key after the menu was not read.
    EXPECT_EQ(session().table().numPiatti(), 2) << "the walk stops at the menu: the key after it is not read";
}

TEST_F(OrderInputTest, KeysThatStartADialogueLeaveTheWalk)
{
    struct Case
    {
        Pairs pairs;
        qint32 state;
        Calls calls;
    };
    // Each key leaves the order walk and starts its own dialogue, so a key after it in the same
    // string (the Bruschetta after 23) adds no line. The table move from function menu row 3 sends
    // no calls.
    const std::vector<Case> cases = {
        {{{248, 23}, {248, 3}}, OS_STAMPAPR, {{cmd::CallMacro, {34}}}},
        {{{248, 24}}, OS_STAMPAPC, {{cmd::CallMacro, {36}}}},
        {{{248, 25}}, OS_AVANZASEQUENZA, {{cmd::CallMacro, {42}}}},
        {{{253, 55}}, OS_CANCELLAORDINI, {{cmd::CallMacro, {32}}}},
        {{{248, 26}}, OS_SOTTOCONTO, {{cmd::CallMacro, {53}}, {cmd::CallMacro, {54}}}},
        {{{248, 20}, {254, 3}}, OS_TRASFACAMERA1, {}},
    };
    session().selectWaiter(1); // Mario, who may print bills
    for (const Case &c : cases) {
        SCOPED_TRACE(NomeStato(c.state).toStdString());
        // Puts the order screen back, since each case leaves the state of its dialogue.
        session().setStatoCor(OS_TAVOLOAPERTO);
        EXPECT_EQ(send(keys(c.pairs)), c.calls);
        EXPECT_EQ(state(), c.state);
        // No case adds a line to the table.
        EXPECT_EQ(session().table().numPiatti(), 1);
    }
}

TEST_F(OrderInputTest, PrintKeysNeedTheWaitersPermission)
{
    // The terminal logged in as Lucia, who may not print bills.
    const Calls calls = send(keys({{248, 23}}));
    // The refusal box is followed by macro 4, and the order screen stays.
    EXPECT_EQ(calls, (Calls{{cmd::MessageBox,
                             {68, u"Operazione non consentita"_s,
                              u"Il cameriere corrente non è autorizzato a stampare conti."_s}},
                            {cmd::CallMacro, {4}}}));
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);

    // Mario may; with PR and PC on one key the kind of bill is asked with a list.
    session().selectWaiter(1);
    // With PR and PC on the same key, pressing 23 shows the STPR list to choose between them,
    // instead of starting either print.
    dati.SpecialScanCodes.Clear();
    dati.SpecialScanCodes.Add(u"PR"_s, 23);
    dati.SpecialScanCodes.Add(u"PC"_s, 23);
    EXPECT_EQ(send(keys({{248, 23}})), (Calls{{cmd::ShowList, {u"STPR"_s, 1, 0, QString()}}}));
    EXPECT_EQ(state(), OS_STAMPAPRMENU);
}

TEST_F(OrderInputTest, LongSelectionIsActedUponOnlyWhenItsLastSegmentArrives)
{
    // `{246, 246}` ends a segment that has more to follow; only the segment without it completes
    // the selection.
    const QByteArray first = keys({{248, 5}, {254, 1}, {246, 246}});
    const QByteArray middle = keys({{254, 2}, {246, 246}});
    const QByteArray last = keys({{254, 1}});
    for (const QByteArray &segment : {first, middle}) {
        // A segment that has more to follow gets only call 37 back and adds no line.
        EXPECT_EQ(send(segment), (Calls{{37, {255, 255, 0}}}));
        EXPECT_EQ(session().table().numPiatti(), 1);
    }
    send(last);
    // The held segments are read together once the last one arrives: three dish rows on top of the
    // cover.
    EXPECT_EQ(session().table().numPiatti(), 4);
    // Nothing stays held after the last segment.
    EXPECT_TRUE(session().dialogue().heldSelection().isEmpty());
    for (const QString &segment : {u"iniziale"_s, u"intermedio"_s, u"finale"_s})
        EXPECT_TRUE(diskLog().contains(u"Segmento "_s + segment + u" di selezione multipla"_s));

    // A selection whose last segment never comes does not join the next table's first one.
    dati.settings.TimeOut = 1;
    send(first);
    // The table times out while the first segment is held.
    session().p_tmrTavoloAperto_Timer(); // the table times out with the segment held
    // OK to the time-out box ends the table and returns to the table menu.
    send(msgBoxAnswer(true));
    ASSERT_EQ(state(), OS_MENUTAVOLI);
    send(keys({{253, 50}, {247, 1}, {247, 0}}));
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    const qint32 lines = session().table().numPiatti();
    send(keys({{248, 3}})); // one Bruschetta
    // The held segment was dropped with the timed-out table, so the next key string stands alone.
    EXPECT_EQ(session().table().numPiatti(), lines + 1) << "only the Bruschetta, none of the held choice";
}

TEST_F(OrderInputTest, TableMoveClosesTheTableAndMovesItsOrders)
{
    send(keys({{248, 3}}));
    // Row 3 of the table list, written in the long-row form of the order screen.
    const Calls calls = send(keys({{248, 20}, {254, 6}, {254, 0}, {252, 3}, {252, 0}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              (DriverCall{cmd::MessageBox, {68, u"OPERAZIONE RIUSCITA"_s, u"Spostamento effettuato."_s}}));
    EXPECT_TRUE(diskLog().contains(u"(RiceviOrdini) Menu tavoli -> Tavolo [3]"_s));
    // After the move, table 1 has no orders and its cover and Bruschetta are under `orders(20)`.
    EXPECT_EQ(orders(1), QStringList{});
    EXPECT_EQ(orders(20), (QStringList{u"190 x1 seq 0"_s, u"101 x1 seq 0"_s}));
}

TEST_F(OrderInputTest, ScrollingMovesOnePageWithinTheLines)
{
    for (int i = 0; i < 10; ++i)
        send(keys({{248, 3}}));
    ASSERT_EQ(session().table().numPiatti(), 11);
    ASSERT_EQ(session().table().primoVis(), 4) << "the last line added is in view";
    send(keys({{253, 51}}));
    EXPECT_EQ(session().table().primoVis(), 1) << "not above the first line";
    send(keys({{253, 50}}));
    // A page down from 1 moves eight lines, to 9.
    EXPECT_EQ(session().table().primoVis(), 9);
    send(keys({{253, 50}}));
    // From 9, a further page would start at 17, past the 11 lines, so the view stays at 9.
    EXPECT_EQ(session().table().primoVis(), 9) << "no page follows";
    const qsizetype mark = diskLog().size();
    send(keys({{253, 70}}));
    // Area 70 has no meaning on the order screen and is logged as an unknown touch area.
    EXPECT_TRUE(logged(mark).contains(u"(codice TouchArea senza ESI sconosciuto)"_s));
}

TEST_F(OrderInputTest, AFailedSendOnASplitTableRedrawsTheLinesShownAgain)
{
    // Table 1 opened again with split tables and ten Bruschetta: the last lines are in view.
    dati.settings.TavoliFrazionati = true;
    // OK stores the cover and leaves table 1; the row pick below opens it again with split tables
    // on.
    send(keys({{253, 54}}));
    send(keys({{253, 50}, {247, 1}, {247, 0}}));
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    for (int i = 0; i < 10; ++i)
        send(keys({{248, 3}}));

    struct Case
    {
        const char *what;
        std::vector<QByteArray> telegrams; // the close that fails, then the answer to its notice
    };
    const Case cases[] = {
        {"OK on the order screen", {keys({{253, 54}}), msgBoxAnswer(true)}},
        {"pre-bill key confirmed", {keys({{248, 24}}), msgBoxAnswer(true), msgBoxAnswer(true)}},
    };
    // Makes every insert into MOVTAV fail, so each close below cannot store its orders.
    exec(u"CREATE TRIGGER guasto BEFORE INSERT ON MOVTAV BEGIN SELECT RAISE(ABORT, 'guasto'); END"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        send(keys({{248, 3}}));
        ASSERT_GT(session().table().primoVis(), 1);
        Calls calls;
        // Joins the replies of all telegrams of a case, because the redraw may come in any of
        // them.
        for (const QByteArray &telegram : c.telegrams) {
            const Calls reply = send(telegram);
            calls.insert(calls.end(), reply.begin(), reply.end());
        }
        ASSERT_EQ(session().table().tableIndex(), 1) << "the send failed and the table stayed open";
        ASSERT_EQ(state(), OS_TAVOLOAPERTO);
        // The sub-account shown again starts from its first line and the terminal draws it, so
        // that the next stroke acts on the line the waiter sees.
        EXPECT_EQ(session().table().primoVis(), 1);
        const auto firstRow = std::find(calls.begin(), calls.end(), DriverCall{cmd::GotoXY, {0, 0}});
        ASSERT_TRUE(firstRow != calls.end() && firstRow + 2 < calls.end()) << describe(calls).toStdString();
        EXPECT_EQ(
            *(firstRow + 2),
            (DriverCall{cmd::PrintText, {session().table().FormattaPiatto(1).left(schermo.UltimaColonna)}}));
    }
    // Removes the trigger so inserts into MOVTAV work again.
    exec(u"DROP TRIGGER guasto"_s);
}

} // namespace
} // namespace quarvo::test
