/*
 * Exercises the dish lines of an open table: how they are formatted at both character sizes, how
 * their course sequence is chosen and clamped, which additions, indices and quantities are
 * refused, how removals cascade to variations and menu components, and how totals are computed.
 * Each test seeds the fixture's fake database and fonts, makes a session, and calls `open`; the
 * stored lines and results it checks are those of table 12. It then drives `table()` and checks
 * formatted strings, line counts, the driver calls recorded and the disk log.
 */
#include "SessionFixture.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Adds nothing to `SessionFixture`; it exists so these tests share one fixture name.
class DishLinesTest : public SessionFixture
{
};

TEST_F(DishLinesTest, FormatsLinesForBothCharacterSizes)
{
    struct Case
    {
        const char *name;
        bool piccoli;
        std::function<void(CQvo &)> add; // the line under test is the last one
        QString expected;
    };
    // Line widths traced from the expectations: large characters give 20 columns (16 for the
    // description), small ones 26, and the last column always holds the sequence digit. An
    // over-long description is cut and ends in "...". A fax mark takes the column before the
    // digit, so a line that fills its width exactly is cut to 12 characters plus "..." to make
    // room.
    const Case cases[] = {
        {"30 characters, large", false, [](CQvo &s) { s.table().AggiungiPiatto(1, kLungo, -1, {}, -1, 0); },
         u" 1 Penne al pomo...0"_s},
        {"30 characters, small", true, [](CQvo &s) { s.table().AggiungiPiatto(1, kLungo, -1, {}, -1, 0); },
         u" 1 Penne al pomodoro c...0"_s},
        {"exactly the width is kept", false,
         [](CQvo &s) { s.table().AggiungiPiatto(1, kAcqua, 4, u"Sedici caratteri"_s, -1, 0); },
         u" 1 Sedici caratteri4"_s},
        {"two-digit quantity", false, [](CQvo &s) { s.table().AggiungiPiatto(12, kAcqua, -1, {}, -1, 0); },
         u"12 Acqua           0"_s},
        {"fax mark on a short line", false,
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kAcqua, -1, {}, -1, 0);
             s.table().setPiattiFaxMessage(1, u"f"_s);
         },
         u" 1 Acqua          §0"_s},
        {"fax mark on a line of exactly the width", false,
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kAcqua, 4, u"Sedici caratteri"_s, -1, 0);
             s.table().setPiattiFaxMessage(1, u"f"_s);
         },
         u" 1 Sedici carat...§4"_s},
        {"fax mark on a long line", true,
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kLungo, -1, {}, -1, 0);
             s.table().setPiattiFaxMessage(1, u"f"_s);
         },
         u" 1 Penne al pomodoro ...§0"_s},
        {"menu component", false,
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kMenu, -1, {}, -1, 0);
             s.table().AggiungiPiatto(1, kSpaghetti, -1, {}, -1, 5);
         },
         u"-> Spaghetti       1"_s},
        {"SOTTOC marker", false, [](CQvo &s) { s.table().AggiungiPiatto(1, kSottoc, -1, u"12.1"_s, -1, 0); },
         u"12.1"_s},
        {"LCARD marker", false, [](CQvo &s) { s.table().AggiungiPiatto(1, kLCard, -1, u"555"_s, 555, 0); },
         u"Card 555"_s},
    };
    // Each case starts from an empty table, so the line checked is always the one its `add` made
    // last.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.tables.clear();
        // Fonts are set before the session is made, so the session's layout uses the case's
        // character size.
        setFonts(c.piccoli);
        auto s = makeSession();
        open(*s);
        c.add(*s);
        // `numPiatti()` is the index of the last line, so line indices here run from 1.
        EXPECT_EQ(s->table().FormattaPiatto(s->table().numPiatti()), c.expected);
    }
}

TEST_F(DishLinesTest, StoredLinesShowWhetherTheirCourseWasCalled)
{
    // With course 1 already called, stored lines of sequence 1 carry a '>' prefix and the line of
    // sequence 2 carries a '*'.
    db.table(12).seqChiamata = 1;
    storeLines(12, {{1, 101, u"Spaghetti"_s, 2, 0, {}, 1, {}, {}, u"N"_s},
                    {2, 201, u"Panna"_s, 1, 0, 1, 1, {}, {}, u"N"_s},
                    {3, 401, u"Acqua"_s, 1, 0, {}, 2, {}, {}, u"N"_s}});
    auto s = makeSession();
    open(*s);
    EXPECT_EQ(s->table().FormattaPiatto(1), u"> 2 Spaghetti      1"_s);
    EXPECT_EQ(s->table().FormattaPiatto(2), u">   + Panna        1"_s);
    EXPECT_EQ(s->table().FormattaPiatto(3), u"* 1 Acqua          2"_s);
    // A called course's line reports colour 2; the line of an uncalled course reports 0.
    EXPECT_EQ(s->table().piattiSeqColor(1), 2);
    EXPECT_EQ(s->table().piattiSeqColor(3), 0);
}

TEST_F(DishLinesTest, IndicesOutOfRangeRaise)
{
    // Every index error below carries this one number; only the text differs from call to call.
    const qint32 bad = qint32(0x80040201u);
    struct Case
    {
        std::function<void(CQvo &)> call;
        QString text;
    };
    const Case cases[] = {
        {[](CQvo &s) { s.table().piattiDesc(0); }, u"Get CQvo.piattiDesc(0) : Indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiFaxMessage(3); },
         u"Get CQvo.piattiFaxMessage(3) : Indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiSeq(-1); }, u"Get CQvo.piattiSeq(-1) : Indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiSeqColor(3); }, u"Get CQvo.piattiSeqColo(3) : Indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiVar(3); }, u"Get CQvo.piattiVar(3) : indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiQuant(3); }, u"Get CQvo.piattiQuant(3) : indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiIndex(3); }, u"Get CQvo.piattiIndex(3) : indice non valido!"_s},
        {[](CQvo &s) { s.table().piattiComponenteMenu(3); },
         u"Get CQvo.piattiComponenteMenu(3) : indice non valido!"_s},
        {[](CQvo &s) { s.table().FormattaPiatto(3); }, u"Get CQvo.FormattaPiatto(3) : indice non valido!"_s},
        {[](CQvo &s) { s.table().RimuoviPiatto(3); }, u"CQvo.RimuoviPiatto(3) : indice non valido!"_s},
        {[](CQvo &s) { s.table().StornoPiattoPrecedente(2, 1); },
         u"CQvo.StornoPiattoPrecedente(2, 1) : indice non valido!"_s},
        {[](CQvo &s) { s.table().setPiattiSeq(9, 1); }, u"Let CQvo.piattiSeq(9) : indice non valido!"_s},
        {[](CQvo &s) { s.table().setPiattiSeq(1, 1); },
         u"Let CQvo.piattiSeq(1) : modifica non consentita!"_s},
        {[](CQvo &s) { s.table().setPiattiDesc(3, {}); }, u"Let CQvo.piattiDesc(3) : Indice non valido!"_s},
        {[](CQvo &s) { s.table().setPiattiFaxMessage(3, {}); },
         u"Let CQvo.piattiFaxMessage(3) : Indice non valido!"_s},
        {[](CQvo &s) { s.table().setPrimoVis(3); }, u"Let CQvo.primoVis = 3 : indice non valido!"_s},
        {[](CQvo &s) { s.table().sottocontiFrazionati(1); },
         u"Get CQvo.sottocontiFrazionati(1) : indice non valido!"_s},
        {[](CQvo &s) { s.table().AccodaPoolMenu(2); },
         u"CQvo.AccodaPoolMenu(2) : l'indice specificato non corrisponde ad un piatto menu!"_s},
        {[](CQvo &s) { s.table().PoolMenuCorrente_Id(); },
         u"CQvo.PoolMenuCorrente_Id() : nessun pool corrente!"_s},
        {[](CQvo &s) { s.table().PoolMenuCorrente_Piatto(1); },
         u"CQvo.PoolMenuCorrente_Piatto(1) : nessun pool corrente!"_s},
    };
    // One stored line plus one new line makes two lines. Index 3 is therefore past the end, and 0
    // and -1 fall below the start.
    storeLines(12, {{1, 401, u"Acqua"_s, 1, 0, {}, 0, {}, {}, u"N"_s}});
    auto s = makeSession();
    open(*s);
    addLines(*s, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            c.call(*s);
            // Reached only if a call returned normally instead of raising.
            ADD_FAILURE() << "no error";
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, bad);
            EXPECT_EQ(e.text, c.text);
        }
    }
    // None of the refused calls may have added or removed a line.
    EXPECT_EQ(s->table().numPiatti(), 2);
    try {
        // A price list out of range raises under a different error number.
        s->table().setListino(5);
        ADD_FAILURE() << "no error";
    } catch (const QvoError &e) {
        EXPECT_EQ(e.number, qint32(0x80040205u));
        EXPECT_EQ(e.text, u"CQvo.[Let]listino(5): valore non valido!"_s);
    }
}

TEST_F(DishLinesTest, RefusedAdditions)
{
    auto s = makeSession();
    open(*s);
    // A variation needs a dish before it, so on an empty table it is refused.
    EXPECT_FALSE(s->table().AggiungiPiatto(1, kPanna, -1, {}, -1, 0)) << "variation without a dish";
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSpaghetti, -1, {}, -1, 0));
    EXPECT_FALSE(s->table().AggiungiPiatto(1, kCipolla, -1, {}, -1, 0)) << "variation of another category";
    EXPECT_FALSE(s->table().AggiungiPiatto(1, kVino, -1, {}, -1, 0)) << "sold out";
    // A sold-out dish is the only refusal that shows the waiter a message box.
    EXPECT_EQ(messageBoxes(), QStringList{u"Comanda annullata|Il piatto selezionato è esaurito.|68"_s});
    EXPECT_TRUE(diskLog().contains(u"[3/-] Comanda annullata (piatto [6] esaurito)"_s));
    EXPECT_EQ(s->table().numPiatti(), 1);
    // A negative quantity of the sold-out dish, taking it back, is accepted.
    EXPECT_TRUE(s->table().AggiungiPiatto(-1, kVino, -1, {}, -1, 0)) << "a sold-out dish taken back";
    EXPECT_EQ(s->table().numPiatti(), 2);
}

TEST_F(DishLinesTest, SequenceOfNewDishes)
{
    // Course 2 already called and course 3 current. New dishes whose default course was already
    // called move to the current one.
    db.table(12).seqChiamata = 2;
    db.table(12).seqCorrente = 3;
    auto s = makeSession();
    open(*s);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSpaghetti, -1, {}, -1, 0));
    EXPECT_EQ(s->table().piattiSeq(1), 3) << "a default course already called gives the current one";
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kAcqua, -1, {}, -1, 0));
    // Acqua takes its own default sequence, 0.
    EXPECT_EQ(s->table().piattiSeq(2), 0);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kAcqua, 7, {}, -1, 0));
    EXPECT_EQ(s->table().piattiSeq(3), 7);

    // 1 is logged as invalid and ignored. The following 10 is ignored too, while 2 is accepted.
    s->table().setPiattiSeq(3, 1);
    EXPECT_EQ(s->table().piattiSeq(3), 7);
    s->table().setPiattiSeq(3, 10);
    EXPECT_EQ(s->table().piattiSeq(3), 7);
    s->table().setPiattiSeq(3, 2);
    EXPECT_EQ(s->table().piattiSeq(3), 2);
    EXPECT_TRUE(diskLog().contains(u"Numero di sequenza (1) non valido: cambio di sequenza annullato"_s));

    qvo.clear();
    // Setting 1 is ignored, and 3 is the value already current, so neither redraws anything.
    s->table().setCurSeq(1);
    s->table().setCurSeq(3);
    EXPECT_EQ(s->table().curSeq(), 3);
    EXPECT_TRUE(strays().empty()) << "ignored and unchanged values draw nothing";
    s->table().setCurSeq(5);
    s->table().setCard(9);
    s->table().setCard(-1);
    // In the header above the order area, where and as the table's opening wrote the sequence;
    // then back to the order area.
    const Calls indicatore = {
        {cmd::DefineWindow, {1, 0, 0, 160, 14}}, {cmd::SetTextStyle, {65, 1, 0}}, {70, {0, 0, 0}}};
    const Calls ritorno = {{cmd::SetTextStyle, {65, 1, 0}}, {cmd::DefineWindow, {0, 0, 17, 160, 112}}};
    // Three updates of seven driver calls each: the sequence 5 at calls 0–6, card 9 at 7–13, and
    // card -1 at 14–20.
    ASSERT_EQ(strays().size(), 21u);
    EXPECT_EQ(Calls(strays().begin(), strays().begin() + 3), indicatore);
    EXPECT_EQ(strays()[3], (DriverCall{cmd::GotoXY, {19, 0}}));
    EXPECT_EQ(strays()[4], (DriverCall{cmd::PrintText, {u"5"_s}}));
    EXPECT_EQ(Calls(strays().begin() + 5, strays().begin() + 7), ritorno);
    // The card mark goes at column 17, two columns before the sequence digit at column 19.
    EXPECT_EQ(strays()[10], (DriverCall{cmd::GotoXY, {17, 0}}));
    EXPECT_EQ(strays()[11], (DriverCall{cmd::PrintText, {u"C"_s}}));
    // Setting the card to -1 blanks its mark.
    EXPECT_EQ(strays()[18], (DriverCall{cmd::PrintText, {u" "_s}}));

    // With small characters the opening wrote the header in them: the indicator follows, so it
    // stays clear of the scroll arrows at the header's right end.
    setFonts(true);
    qvo.clear();
    // Only the text style's second argument changes, from 1 to 0, for small characters.
    s->table().setCurSeq(6);
    const Calls piccolo = {{cmd::DefineWindow, {1, 0, 0, 160, 14}}, {cmd::SetTextStyle, {65, 0, 0}}, {70, {0, 0, 0}},
                           {cmd::GotoXY, {19, 0}},                  {cmd::PrintText, {u"6"_s}},
                           {cmd::SetTextStyle, {65, 0, 0}},         {cmd::DefineWindow, {0, 0, 17, 160, 112}}};
    EXPECT_EQ(strays(), piccolo);
}

TEST_F(DishLinesTest, SequencesBeyondOneDigitAreBroughtIntoIt)
{
    // A second digit would make the row one character too wide and the terminal would not show it.
    struct Case
    {
        const char *what;
        QList<Movimento> stored;
        std::function<void(CQvo &)> add;
        qint32 seq;
        QString line;
    };
    // Values above 9 become 9 and negative ones become 0. The log line names a new dish by its
    // dish number and a stored line by its row id.
    const std::vector<Case> cases = {
        {"a category's default of 12",
         {},
         [this](CQvo &s) {
             dati.Piatti(kSpaghetti).SeqDef = 12;
             s.table().AggiungiPiatto(1, kSpaghetti, -1, {}, -1, 0);
         },
         9,
         u" Sequenza 12 (piatto [1]) fuori da 0..9 => 9"_s},
        {"a sequence of 15 given with the dish",
         {},
         [](CQvo &s) { s.table().AggiungiPiatto(1, kAcqua, 15, {}, -1, 0); },
         9,
         u" Sequenza 15 (piatto [4]) fuori da 0..9 => 9"_s},
        {"a stored line of sequence 11",
         {{7, 401, u"Acqua"_s, 1, 0, {}, 11, {}, {}, u"N"_s}},
         {},
         9,
         u" Sequenza 11 (riga memorizzata 7) fuori da 0..9 => 9"_s},
        {"a stored line of sequence -2",
         {{8, 401, u"Acqua"_s, 1, 0, {}, -2, {}, {}, u"N"_s}},
         {},
         0,
         u" Sequenza -2 (riga memorizzata 8) fuori da 0..9 => 0"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db.tables.clear();
        if (!c.stored.isEmpty())
            storeLines(12, c.stored);
        auto s = makeSession();
        open(*s);
        if (c.add)
            c.add(*s);
        // Exactly one line in every case: either the stored one or the one just added.
        ASSERT_EQ(s->table().numPiatti(), 1);
        EXPECT_EQ(s->table().piattiSeq(1), c.seq);
        // The clamped line keeps the exact row width, which a two-digit sequence would exceed by
        // one.
        EXPECT_EQ(s->table().FormattaPiatto(1).size(), schermo.UltimaColonna + 1);
        EXPECT_TRUE(diskLog().contains(c.line)) << diskLog().right(800).toStdString();
    }
}

TEST_F(DishLinesTest, MenusAndTheirComponents)
{
    auto s = makeSession();
    open(*s);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kMenu, -1, {}, -1, 0));
    // The last argument makes this line a component of the menu line above it.
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSpaghetti, -1, {}, -1, 5));
    // Even with the menu line selected, the next dish goes after the menu's component, at position
    // 3.
    s->table().selectLine(1);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kAcqua, -1, u"Dopo il menu"_s, -1, 0));
    EXPECT_EQ(s->table().piattiDesc(3), u"Dopo il menu"_s);
    EXPECT_TRUE(s->table().piattiComponenteMenu(2));

    // Removing a menu's only component is refused and logged rather than done.
    s->table().RimuoviPiatto(2);
    EXPECT_EQ(s->table().numPiatti(), 3) << "the only component stays";
    s->table().setPiattiQuant(2, 2);
    EXPECT_EQ(s->table().piattiQuant(2), 1) << "a component's quantity is fixed";
    EXPECT_TRUE(diskLog().contains(u"Rimozione ultimo componente di un menu (2/3) => annullata"_s));
    EXPECT_TRUE(diskLog().contains(u"Annullato incremento di quantità del componente di menu 2/3"_s));

    // Removing the menu line also removes its component, leaving only the line added after them.
    s->table().RimuoviPiatto(1);
    EXPECT_EQ(s->table().numPiatti(), 1);
    EXPECT_EQ(s->table().piattiDesc(1), u"Dopo il menu"_s);
    EXPECT_TRUE(diskLog().contains(u"Rimozione piatto 1/3 e relativi 1 variazioni/componenti"_s));
}

TEST_F(DishLinesTest, RemovingAStoredDishCancelsItOnce)
{
    // Rows 31 and 32 are variations of row 30, and row 33 is an independent stored line.
    storeLines(12, {{30, 101, u"Spaghetti"_s, 2, 0, {}, 1, {}, {}, u"N"_s},
                    {31, 201, u"Panna"_s, 1, 0, 30, 1, {}, {}, u"N"_s},
                    {32, 701, u"Cipolla"_s, 1, 0, 30, 1, {}, {}, u"N"_s},
                    {33, 401, u"Acqua"_s, 1, 0, {}, 2, {}, {}, u"N"_s}});
    auto s = makeSession();
    open(*s);
    addLines(*s, 1);
    s->table().selectLine(5);
    s->table().RimuoviPiatto(1);
    EXPECT_EQ(s->table().numPiattiPrec(), 1);
    EXPECT_EQ(s->table().numPiattiCor(), 1);
    EXPECT_EQ(s->table().selectedLine(), 2);
    // Closing commits two entries: a single cancellation of the stored dish, and the new line.
    ASSERT_TRUE(s->ChiudiTavolo());
    OrderLineArgs storno;
    storno.cancelledLineId = 30;
    storno.piatto = 101;
    storno.quant = -2;
    storno.tcode = u"-1"_s;
    ASSERT_EQ(db.table(12).committed.size(), 2);
    // The cancellation refers to row 30 with quantity -2; no separate cancellation is committed
    // for its variations.
    EXPECT_EQ(db.table(12).committed[0], storno);
    EXPECT_TRUE(diskLog().contains(u"[3/-] Storno piatto precedente: Spaghetti"_s));
}

TEST_F(DishLinesTest, QuantityChanges)
{
    auto s = makeSession();
    open(*s);
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSpaghetti, -1, {}, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kPanna, -1, {}, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kSottoc, -1, u"12.1"_s, -1, 0));
    // A variation's quantity keeps only its sign: -5 becomes -1 and 3 becomes 1.
    s->table().setPiattiQuant(2, -5);
    EXPECT_EQ(s->table().piattiQuant(2), -1);
    s->table().setPiattiQuant(2, 3);
    EXPECT_EQ(s->table().piattiQuant(2), 1);
    // The SOTTOC marker line stays at quantity 1.
    s->table().setPiattiQuant(3, 4);
    EXPECT_EQ(s->table().piattiQuant(3), 1);
    s->table().setPiattiQuant(1, 4);
    EXPECT_EQ(s->table().piattiQuant(1), 4);
    // Quantity 0 removes the line rather than keeping it at zero.
    s->table().setPiattiQuant(3, 0);
    EXPECT_EQ(s->table().numPiatti(), 2);
    // Zeroing the dish also removes its variation, so the table is left empty and nothing is
    // selected.
    s->table().setPiattiQuant(1, 0);
    EXPECT_EQ(s->table().numPiatti(), 0);
    EXPECT_EQ(s->table().selectedLine(), -1);
}

TEST_F(DishLinesTest, RemovingAllCurrentLines)
{
    QList<Movimento> rows;
    for (int i = 1; i <= 10; ++i)
        rows.append({i, 401, u"Acqua"_s, 1, 0, {}, 0, {}, {}, u"N"_s});
    storeLines(12, rows);
    auto s = makeSession();
    open(*s);
    // Ten stored lines plus three current ones.
    addLines(*s, 3);
    // Only lines not yet stored are removed. The first visible line becomes 3, and a full redraw
    // ("R|") is queued.
    s->table().RimuoviPiattiCor();
    EXPECT_EQ(s->table().numPiatti(), 10);
    EXPECT_EQ(s->table().primoVis(), 3);
    EXPECT_EQ(s->table().selectedLine(), -1);
    EXPECT_EQ(s->table().screenUpdate(), u"R|"_s);
    EXPECT_TRUE(diskLog().contains(u"Rimozione di tutti i piatti correnti (3)"_s));
}

TEST_F(DishLinesTest, BillTotalAndOrderSummary)
{
    storeLines(12, {});
    // Amounts keyed by table and price list. The row marked "S" in NOSERVIZIO is added without the
    // 10% the other rows get.
    db.answers.tableAmounts[{12, 0}] =
        RecordSet({u"IMPORTO"_s, u"NOSERVIZIO"_s}, {{10.0, u"N"_s}, {3.0, u"S"_s}});
    db.answers.tableAmounts[{12, 2}] = RecordSet({u"IMPORTO"_s, u"NOSERVIZIO"_s}, {{20.0, u"N"_s}});
    for (qint32 listino : {1, 2})
        db.answers.dishPrices[{listino, 101}] =
            RecordSet({u"PREZZO"_s, u"NOSERVIZIO"_s}, {{5.0 * listino, u"N"_s}});
    auto s = makeSession();
    open(*s);
    ASSERT_TRUE(s->table().AggiungiPiatto(2, kSpaghetti, -1, {}, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kPanna, -1, {}, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(3, kAcqua, -1, {}, -1, 0));
    // Prices are answered only for dish 101 in the two price lists. The other new lines here add
    // nothing to either total.
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kAcqua, -1, {}, 44, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, kMenu, -1, {}, -1, 0));
    // 10 + 10% + 3 stored; 2 x 5 + 10% new.
    EXPECT_EQ(s->table().totaleConto(), Currency::fromDouble(25.0));
    // 20 + 10% stored; 2 x 10 + 10% new.
    EXPECT_EQ(s->table().totaleConto(2), Currency::fromDouble(44.0));
    EXPECT_EQ(s->table().riepilogoComande(), u"Primi: 3\r\nBevande: 3\r\n"_s);
}

TEST_F(DishLinesTest, SplitTableTotalIsOfTheOpenSubAccount)
{
    dati.settings.TavoliFrazionati = true;
    // A sub-account code containing quotes.
    storeLines(12, {{1, 401, u"Acqua"_s, 1, 0, {}, 0, {}, u"12.1' OR '1'='1"_s, u"N"_s}});
    auto s = makeSession();
    open(*s, 1, u"12.1' OR '1'='1"_s);
    // Cleared after opening, so only the total's own lookup is recorded.
    db.amountSubAccounts.clear();
    s->table().totaleConto();
    // The amount lookup receives the sub-account text as a single value, quotes included.
    EXPECT_EQ(db.amountSubAccounts, QList<std::optional<QString>>{u"12.1' OR '1'='1"_s});
}

} // namespace
} // namespace quarvo::test
