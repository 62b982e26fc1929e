/*
 * Tests closing a table: `ChiudiTavolo` turns the current lines into `OrderLineArgs` committed on
 * the fake database, logs a summary and releases the table. Most tests open table 12 with `open`,
 * add lines through `table().AggiungiPiatto` and close, each case on a fresh session. They compare
 * `db.table(12)`, the disk and window logs and `messageBoxes()`. Other tests cover failed commits
 * and their retries, split tables, card checks, and the two timers driven by calling their slots
 * directly. `ConfirmedBill` stands in for a printed bill so the print-confirmation timer's calls
 * can be recorded.
 */
#include "SessionFixture.h"

#include "common/DialogueState.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Builds an expected order line. Defaults are tcode "-1" (no card), pool 0, and empty sub-account,
// description and fax bytes.
OrderLineArgs riga(qint32 piatto, double quant, qint32 seq, const QString &tcode = u"-1"_s, qint32 pool = 0,
                   const QString &conto = QString(), const QString &desc = QString(),
                   const QByteArray &fax = {})
{
    OrderLineArgs a;
    a.piatto = piatto;
    a.descrizione = desc;
    a.quant = quant;
    a.seq = seq;
    a.tcode = tcode;
    a.idPoolMenu = pool;
    a.idContoSep = conto;
    a.faxMessage = fax;
    return a;
}

// One table-driven closing case: the orders placed after opening and the exact lines the commit
// must carry.
struct CloseCase
{
    const char *name;
    std::function<void(CQvo &)> order;
    QList<OrderLineArgs> expected;
};

class TableCloseTest : public SessionFixture
{
};

TEST_F(TableCloseTest, SendsTheCurrentLinesAsOrderLines)
{
    // Sequence -1 takes the dish's SeqDef: Spaghetti 1, Acqua and the menu 0. A variation takes
    // the sequence of the line it follows.
    const CloseCase cases[] = {
        {"plain line with its quantity",
         [](CQvo &s) { s.table().AggiungiPiatto(2, kAcqua, -1, QString(), -1, 0); },
         {riga(401, 2, 0)}},
        {"typed description and sequence",
         [](CQvo &s) { s.table().AggiungiPiatto(1, kSpaghetti, 3, u"Al dente"_s, -1, 0); },
         {riga(101, 1, 3, u"-1"_s, 0, QString(), u"Al dente"_s)}},
        {"three portions, each followed by the variation",
         [](CQvo &s) {
             // Three Spaghetti followed by one Panna go out as three Spaghetti/Panna pairs of
             // quantity 1, not as one line of 3 and one of 1.
             s.table().AggiungiPiatto(3, kSpaghetti, -1, QString(), -1, 0);
             s.table().AggiungiPiatto(1, kPanna, -1, QString(), -1, 0);
         },
         {riga(101, 1, 1), riga(201, 1, 1), riga(101, 1, 1), riga(201, 1, 1), riga(101, 1, 1),
          riga(201, 1, 1)}},
        {"removed ingredient keeps its negative quantity",
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kSpaghetti, 2, QString(), -1, 0);
             // Quantity -1 on a variation is sent as -1 and inherits sequence 2 from the Spaghetti
             // line.
             s.table().AggiungiPiatto(-1, kPanna, -1, QString(), -1, 0);
         },
         {riga(101, 1, 2), riga(201, -1, 2)}},
        {"menu with its components",
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kMenu, -1, QString(), -1, 0);
             // The last argument is the pool id; pool 5 lines get sequence 1 from Spaghetti, and
             // the pool 6 Acqua gets 0.
             s.table().AggiungiPiatto(1, kSpaghetti, -1, QString(), -1, 5);
             s.table().AggiungiPiatto(1, kSpaghetti, -1, QString(), -1, 5);
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 6);
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
         },
         {riga(301, 1, 0), riga(101, 1, 1, u"-1"_s, 5), riga(101, 1, 1, u"-1"_s, 5),
          riga(401, 1, 0, u"-1"_s, 6), riga(401, 1, 0)}},
        {"LCARD marker charges the following lines to its card",
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
             // The marker line itself is never sent; its code "555" becomes the tcode of the lines
             // after it. The quantity-2 Spaghetti stays one line because no variation follows it.
             s.table().AggiungiPiatto(1, kLCard, -1, u"555"_s, 555, 0);
             s.table().AggiungiPiatto(2, kSpaghetti, 1, QString(), -1, 0);
         },
         {riga(401, 1, 0), riga(101, 2, 1, u"555"_s)}},
        {"an active card leaves LCARD markers without effect",
         [](CQvo &s) {
             // With a card already set on the table, the LCARD marker changes nothing and the
             // later Acqua keeps tcode "-1".
             s.table().setCard(77);
             s.table().AggiungiPiatto(1, kLCard, -1, u"555"_s, 555, 0);
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
         },
         {riga(401, 1, 0)}},
        {"SOTTOC marker books the following lines to its sub-account",
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
             // Each SOTTOC marker switches the sub-account of the following lines. The LCARD after
             // the second marker adds its code, so Spaghetti carries both "12.2" and "9".
             s.table().AggiungiPiatto(1, kSottoc, -1, u"12.1"_s, -1, 0);
             s.table().AggiungiPiatto(1, kAcqua, -1, u"Frizzante"_s, -1, 0);
             s.table().AggiungiPiatto(1, kSottoc, -1, u"12.2"_s, -1, 0);
             s.table().AggiungiPiatto(1, kLCard, -1, u"9"_s, 9, 0);
             s.table().AggiungiPiatto(1, kSpaghetti, 1, QString(), -1, 0);
         },
         {riga(401, 1, 0), riga(401, 1, 0, u"-1"_s, 0, u"12.1"_s, u"Frizzante"_s),
          riga(101, 1, 1, u"9"_s, 0, u"12.2"_s)}},
        {"fax message travels with its line, byte for byte",
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
             // The bytes go in through Latin-1 text and must come out unchanged in `faxMessage`.
             s.table().setPiattiFaxMessage(1, QString::fromLatin1(QByteArray("\0\xA7\xFF", 3)));
         },
         {riga(401, 1, 0, u"-1"_s, 0, QString(), QString(), QByteArray("\0\xA7\xFF", 3))}},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the fake database's per-table records so `commits` and `committed` count this
        // case only.
        db.tables.clear();
        auto s = makeSession();
        open(*s);
        c.order(*s);
        ASSERT_TRUE(s->ChiudiTavolo());
        EXPECT_EQ(db.table(12).committed, c.expected);
        EXPECT_EQ(db.table(12).commits, 1);
        EXPECT_FALSE(db.table(12).locked);
        EXPECT_EQ(s->table().tableIndex(), -1);
        EXPECT_EQ(s->table().numPiatti(), 0);
        // After a successful close the table is released, the session has no table and no lines,
        // and the screen update is "R|".
        EXPECT_EQ(s->table().screenUpdate(), u"R|"_s);
    }
}

TEST_F(TableCloseTest, LogsTheOrderSummaryAndTheOperatorLine)
{
    auto s = makeSession();
    open(*s);
    s->table().AggiungiPiatto(2, kSpaghetti, -1, QString(), -1, 0);
    s->table().AggiungiPiatto(1, kPanna, -1, QString(), -1, 0);
    ASSERT_TRUE(s->ChiudiTavolo());
    // Each portion is logged as its own "1 x [index]" line, so Spaghetti x2 with Panna gives two
    // pairs. Tav, Cam and the name come from the first table and the first waiter.
    EXPECT_TRUE(diskLog().contains(u"[3/-]  COMANDE (Tav: 12 / Cam: 7 / List: 1):\r\n    1 x [1]\r\n    1 x [2]\r\n"
                                   "    1 x [1]\r\n    1 x [2]\r\n"_s))
        << diskLog().toStdString();
    // `front()` is read after each close, so it holds the newest window entry.
    EXPECT_TRUE(log.windowEntries().front().contains(u"Ricevute ordinazioni dal tavolo \"Terrazza 12\" (Mario Rossi)"_s));

    auto vuota = makeSession();
    open(*vuota);
    // Closing with no new lines still logs a summary, with "Nessuna nuova comanda" in place of the
    // lines.
    ASSERT_TRUE(vuota->ChiudiTavolo());
    EXPECT_TRUE(diskLog().contains(u"List: 1):\r\n    Nessuna nuova comanda\r\n"_s));
    EXPECT_TRUE(log.windowEntries().front().contains(u"Chiuso tavolo \"Terrazza 12\" (Mario Rossi)"_s));
}

TEST_F(TableCloseTest, SplitTableSendsEverySubAccount)
{
    // With split tables, opening with "12.1" shows only the stored line of that sub-account as
    // previous.
    dati.settings.TavoliFrazionati = true;
    storeLines(12, {{1, 101, u"Spaghetti"_s, 1, 0, {}, 1, {}, u"12.1"_s, u"N"_s},
                    {2, 401, u"Acqua"_s, 1, 0, {}, 0, {}, u"12.2"_s, u"N"_s}});
    auto s = makeSession();
    open(*s, 1, u"12.1"_s);
    EXPECT_EQ(s->table().numPiattiPrec(), 1);
    s->table().AggiungiPiatto(1, kAcqua, 2, QString(), -1, 0);
    // Returns the shown sub-account's lines to the table before switching. The lines of "12.1" are
    // still sent, and "12.2" starts with its own stored line and no current ones.
    s->table().ReintegraSottocontoFrazionatoCorrente();
    s->table().AttivaSottocontoFrazionato(u"12.2"_s);
    EXPECT_EQ(s->table().numPiattiPrec(), 1);
    EXPECT_EQ(s->table().numPiattiCor(), 0);
    s->table().AggiungiPiatto(2, kSpaghetti, 1, QString(), -1, 0);
    s->table().ReintegraSottocontoFrazionatoCorrente();
    // An empty name leaves no active sub-account, so the next line goes out without one.
    s->table().AttivaSottocontoFrazionato(QString());
    s->table().AggiungiPiatto(1, kAcqua, 3, QString(), -1, 0);
    ASSERT_TRUE(s->ChiudiTavolo());
    // Every sub-account's new lines are sent in one commit, in the order they were added.
    EXPECT_EQ(db.table(12).committed,
              (QList<OrderLineArgs>{riga(401, 1, 2, u"-1"_s, 0, u"12.1"_s), riga(101, 2, 1, u"-1"_s, 0, u"12.2"_s),
                                    riga(401, 1, 3)}));
}

TEST_F(TableCloseTest, FreeingSendsNothing)
{
    auto s = makeSession();
    open(*s);
    addLines(*s, 2);
    // Freeing releases the table without sending the two lines: `frees` is 1 and nothing is
    // committed.
    ASSERT_TRUE(s->ChiudiTavolo({.freeTable = true}));
    EXPECT_TRUE(db.table(12).committed.isEmpty());
    EXPECT_EQ(db.table(12).frees, 1);
    EXPECT_FALSE(db.table(12).locked);
    EXPECT_EQ(s->table().tableIndex(), -1);
    EXPECT_TRUE(log.windowEntries().front().contains(u"Chiuso e liberato tavolo \"Terrazza 12\" (Mario Rossi)"_s));
}

TEST_F(TableCloseTest, AFailedCommitKeepsEveryLineAndARetrySendsThemOnce)
{
    // Two stored lines with ids 40 and 41; removing the second previous line (Acqua, id 41) must
    // later produce a cancellation.
    storeLines(12, {{40, 101, u"Spaghetti"_s, 2, 0, {}, 1, {}, {}, u"N"_s},
                    {41, 401, u"Acqua"_s, 1, 0, {}, 0, {}, {}, u"N"_s}});
    auto s = makeSession();
    open(*s);
    s->table().RimuoviPiatto(2);
    s->table().AggiungiPiatto(2, kSpaghetti, -1, QString(), -1, 0);
    s->table().AggiungiPiatto(1, kPanna, -1, QString(), -1, 0);
    // Only the next commit fails; the retry below succeeds.
    db.failCommits = 1;

    EXPECT_FALSE(s->ChiudiTavolo({.advanceSequence = true}));
    // After the failure the table is still open with its previous and current lines untouched, and
    // nothing is counted as committed.
    EXPECT_EQ(s->table().tableIndex(), 1);
    EXPECT_EQ(s->table().numPiattiPrec(), 1);
    EXPECT_EQ(s->table().numPiattiCor(), 2);
    EXPECT_TRUE(s->table().isOpen());
    EXPECT_EQ(db.table(12).commits, 0);
    // The error names the management program from `nomeGestionale` and the reason reported by the
    // database.
    EXPECT_TRUE(log.windowEntries().front().contains(
        u"ERRORE: le ordinazioni ricevute dal tavolo \"Terrazza 12\" (Mario Rossi) non sono potute essere "
        "trasmesse a Pensio (Connessione al database interrotta)!"_s));
    EXPECT_EQ(messageBoxes().last(),
              u"ORDINI NON INVIATI|Le ordinazioni non sono state trasmesse e il tavolo resta aperto: inviarle di "
              "nuovo.|68"_s);

    // The waiter goes on ordering, then sends again.
    s->table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
    ASSERT_TRUE(s->ChiudiTavolo({.advanceSequence = true}));
    OrderLineArgs storno;
    storno.cancelledLineId = 41;
    storno.piatto = 401;
    storno.quant = -1;
    storno.tcode = u"-1"_s;
    EXPECT_EQ(db.table(12).committed, (QList<OrderLineArgs>{storno, riga(101, 1, 1), riga(201, 1, 1), riga(101, 1, 1),
                                                            riga(201, 1, 1), riga(401, 1, 0)}));
    EXPECT_EQ(db.table(12).commits, 1);
    EXPECT_EQ(db.table(12).opens, 2);
    EXPECT_EQ(db.table(12).seqChiamata, 1);
    EXPECT_FALSE(db.table(12).locked);
    EXPECT_EQ(s->table().tableIndex(), -1);
}

TEST_F(TableCloseTest, AFailedReopeningKeepsTheLinesForTheNextTry)
{
    auto s = makeSession();
    open(*s);
    addLines(*s, 1);
    // Only the first close fails on the commit; the second fails because the table cannot be
    // opened again.
    db.failCommits = 1;
    ASSERT_FALSE(s->ChiudiTavolo());
    db.refuseOpen.insert(12);
    EXPECT_FALSE(s->ChiudiTavolo());
    // Both failures keep the line, and each shows its own message box.
    EXPECT_EQ(s->table().numPiattiCor(), 1);
    EXPECT_EQ(messageBoxes().size(), 2);
    db.refuseOpen.clear();
    ASSERT_TRUE(s->ChiudiTavolo());
    // Once the table opens again, the line is sent exactly once.
    EXPECT_EQ(db.table(12).committed.size(), 1);
}

TEST_F(TableCloseTest, SplitTableCommitFailureRestoresTheShownSubAccount)
{
    dati.settings.TavoliFrazionati = true;
    storeLines(12, {{1, 101, u"Spaghetti"_s, 1, 0, {}, 1, {}, u"12.1"_s, u"N"_s},
                    {2, 401, u"Acqua"_s, 1, 0, {}, 0, {}, u"12.2"_s, u"N"_s}});
    auto s = makeSession();
    open(*s, 1, u"12.1"_s);
    s->table().AggiungiPiatto(1, kAcqua, 2, QString(), -1, 0);
    db.failCommits = 1;
    ASSERT_FALSE(s->ChiudiTavolo());
    // The failure puts back the sub-account that was on screen, with its previous and current
    // lines.
    EXPECT_EQ(s->table().sottocontoFrazionatoCorrente(), u"12.1"_s);
    EXPECT_EQ(s->table().numPiattiPrec(), 1);
    EXPECT_EQ(s->table().numPiattiCor(), 1);
    ASSERT_TRUE(s->ChiudiTavolo());
    // The retry sends only the new line, booked to "12.1".
    EXPECT_EQ(db.table(12).committed, (QList<OrderLineArgs>{riga(401, 1, 2, u"-1"_s, 0, u"12.1"_s)}));
}

TEST_F(TableCloseTest, CardBillRefusals)
{
    struct Case
    {
        const char *name;
        bool obbligatoria;
        QList<Movimento> stored;
        std::function<void(CQvo &)> order;
        QString box; // "" = the closing goes through
    };
    // Each case expects exactly one box; an empty box means the card bill closes.
    const Case cases[] = {
        {"mandatory card without one",
         true,
         {},
         [](CQvo &) {},
         u"CARD RICHIESTA|Non è stata specificata una card di pagamento: impossibile procedere alla chiusura "
         u"del "
         "conto card!|4"_s},
        {"previous lines without a card",
         false,
         {{1, 401, u"Acqua"_s, 1, 0, {}, 0, {}, {}, u"N"_s}},
         [](CQvo &) {},
         u"CARD RICHIESTA|Non è possibile chiudere un conto card con movimenti precedenti senza specificare "
         u"una "
         "card di pagamento generale!|4"_s},
        {"first current line not on a card",
         false,
         {},
         [](CQvo &s) { s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0); },
         u"CARD ERRATA|Uno o più articoli del conto non sono coperti da una card: impossibile procedere alla "
         "chiusura del conto card!|4"_s},
        {"lines on an LCARD card",
         false,
         {},
         [](CQvo &s) {
             s.table().AggiungiPiatto(1, kLCard, -1, u"5"_s, 5, 0);
             s.table().AggiungiPiatto(1, kAcqua, -1, QString(), -1, 0);
         },
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded driver calls so `messageBoxes()` holds only this case's boxes.
        qvo.clear();
        db.tables.clear();
        dati.settings.CardObbligatoria = c.obbligatoria;
        storeLines(12, c.stored);
        auto s = makeSession();
        open(*s);
        c.order(*s);
        const qint32 lines = s->table().numPiatti();
        const bool closed = s->ChiudiTavolo({.cardBill = true});
        EXPECT_EQ(closed, c.box.isEmpty());
        if (!c.box.isEmpty()) {
            EXPECT_EQ(messageBoxes(), QStringList{c.box});
            // A refused card bill leaves every line in place and the table open.
            EXPECT_EQ(s->table().numPiatti(), lines);
            EXPECT_TRUE(s->table().isOpen());
        }
    }
}

TEST_F(TableCloseTest, CardCreditChecks)
{
    // Columns of the card row the fake returns for card 77; each case's `card` list follows this
    // order.
    const QStringList cols{u"IMPORTO"_s, u"RESIDUO"_s,        u"LISTINO"_s, u"SCONTO"_s,      u"CREDITO"_s,
                           u"RESIDUOCREDITO"_s, u"TIPO"_s, u"ADDEBITOMIN"_s, u"ADDEBITOMAX"_s};
    // Acqua costs 2.0 on price list 1, so the two Acqua below make a bill of 4.
    db.answers.dishPrices[{1, 401}] = RecordSet({u"PREZZO"_s, u"NOSERVIZIO"_s}, {{2.0, u"S"_s}});
    struct Case
    {
        const char *name;
        QVariantList card; // a TESSERE row, empty = unknown card
        bool passes;
    };
    // With the bill of 4: a balance of 10 covers it, a balance of 3 does not, and SCONTO 50 must
    // bring it within 3.
    const Case cases[] = {
        {"prepaid balance covers the bill", {50, 10, 0, 0, 0, 0, 2, 0, 0}, true},
        {"prepaid balance too small", {50, 3, 0, 0, 0, 0, 2, 0, 0}, false},
        {"discount brings the bill within the balance", {50, 3, 0, 50, 0, 0, 2, 0, 0}, true},
        {"credit card without limit", {0, 0, 0, 0, 0, 0, 1, 0, 0}, true},
        {"credit card whose credit is used up", {0, 0, 0, 0, 100, 0, 1, 0, 0}, false},
        {"minimum charge above the balance", {50, 3, 0, 50, 0, 0, 2, 5, 0}, false},
        {"unknown card type", {0, 100, 0, 0, 0, 0, 9, 0, 0}, false},
        {"card not found", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qvo.clear();
        db.tables.clear();
        // An empty record set stands for a card that does not exist.
        db.answers.cardLimits[77] = c.card.isEmpty() ? RecordSet(cols, {}) : RecordSet(cols, {c.card});
        auto s = makeSession();
        open(*s);
        s->table().setCard(77);
        s->table().AggiungiPiatto(2, kAcqua, -1, QString(), -1, 0);
        // The checks run only because `checkCards` is set; a refused check keeps the table open
        // and shows one box.
        EXPECT_EQ(s->ChiudiTavolo({.checkCards = true}), c.passes);
        if (!c.passes) {
            EXPECT_EQ(messageBoxes().last(),
                      u"CREDITO INSUFFICIENTE|Credito residuo o addebito massimo della card insufficiente: "
                      "impossibile procedere alla chiusura del tavolo!|4"_s);
        }
    }
}

TEST_F(TableCloseTest, LCardCreditCountsWhatTheCardAlreadyOwes)
{
    db.answers.dishPrices[{1, 401}] = RecordSet({u"PREZZO"_s, u"NOSERVIZIO"_s}, {{2.0, u"S"_s}});
    db.answers.cardBalances[5] = RecordSet(
        {u"IMPORTO"_s, u"RESIDUO"_s, u"CREDITO"_s, u"RESIDUOCREDITO"_s, u"TIPO"_s, u"ADDEBITOMAX"_s},
        {{QVariant(), 10, QVariant(), QVariant(), 4, QVariant()}});
    // The LCARD card 5 has a balance of 10 and a new bill of 4. Owed 5 gives 9 and passes; owed 7
    // gives 11 and is refused.
    for (double owed : {5.0, 7.0}) {
        SCOPED_TRACE(owed);
        qvo.clear();
        db.tables.clear();
        db.answers.cardCharged[5] = owed;
        auto s = makeSession();
        open(*s);
        s->table().AggiungiPiatto(1, kLCard, -1, u"5"_s, 5, 0);
        s->table().AggiungiPiatto(2, kAcqua, -1, QString(), -1, 0);
        const bool passes = owed + 4 <= 10;
        EXPECT_EQ(s->ChiudiTavolo({.checkCards = true}), passes);
        if (!passes) {
            EXPECT_EQ(messageBoxes().last(),
                      u"CREDITO INSUFFICIENTE|Credito residuo o addebito massimo della card 5 insufficiente: "
                      "impossibile procedere alla chiusura del tavolo!|4"_s);
        }
    }
}

TEST_F(TableCloseTest, InactivityTimeOutClosesTheTableWithItsOrders)
{
    dati.settings.TimeOut = 2;
    auto s = makeSession();
    // Sets the session's state before opening so the timer starts as if the table were shown.
    s->setStatoCor(OS_TAVOLOAPERTO);
    open(*s);
    EXPECT_TRUE(s->timerTavolo().isActive());
    // The table timer ticks every minute; the print-confirmation timer waits 30 seconds.
    EXPECT_EQ(s->timerTavolo().interval(), 60000);
    EXPECT_EQ(s->timerConfermaStampaConto().interval(), 30000);
    addLines(*s, 1);
    // One tick of two does not close the table.
    s->p_tmrTavoloAperto_Timer();
    EXPECT_EQ(s->table().tableIndex(), 1);
    // Resetting restarts the count, so the tick after it is again the first of two.
    s->ResetTimerTavolo();
    s->p_tmrTavoloAperto_Timer();
    EXPECT_EQ(s->table().tableIndex(), 1);
    EXPECT_TRUE(qvo.telegrams.empty());
    // The second tick since the reset closes the table and commits its line.
    s->p_tmrTavoloAperto_Timer();
    EXPECT_EQ(s->table().tableIndex(), -1);
    EXPECT_EQ(db.table(12).committed, (QList<OrderLineArgs>{riga(401, 1, 0, u"-1"_s, 0, {}, u"Riga 1"_s)}));
    EXPECT_EQ(s->statoCor(), OS_TIMEOUTTAVOLO);
    EXPECT_FALSE(s->timerTavolo().isActive());
    // The forced close reaches terminal 3 as one sent telegram carrying the timeout notice.
    ASSERT_EQ(qvo.telegrams.size(), 1u) << qvo.dump().toStdString();
    EXPECT_TRUE(qvo.telegrams[0].sent);
    EXPECT_EQ(qvo.telegrams[0].terminal, 3);
    EXPECT_EQ(messageBoxes(),
              QStringList{u"TIMEOUT|Il tavolo è stato chiuso in seguito a prolungata inattività.|68"_s});
    EXPECT_TRUE(diskLog().contains(u"[3/-] Timeout apertura tavolo => Chiusura forzata del tavolo"_s));
}

TEST_F(TableCloseTest, TimeOutWhoseCommitFailsPassesTheOrdersToTheHost)
{
    dati.settings.TimeOut = 1;
    auto s = makeSession();
    open(*s);
    addLines(*s, 1);
    // Starts from another state to show the timeout notice replaces it.
    s->setStatoCor(OS_CANCELLAORDINI);
    db.failCommits = 1;
    // With `TimeOut` 1 a single tick closes, and the commit fails.
    s->p_tmrTavoloAperto_Timer();
    EXPECT_EQ(s->table().tableIndex(), -1);
    EXPECT_EQ(s->statoCor(), OS_TIMEOUTTAVOLO) << "the notice's state, not the question's";
    EXPECT_FALSE(s->timerTavolo().isActive());
    EXPECT_EQ(messageBoxes().size(), 1);
    EXPECT_TRUE(messageBoxes().front().startsWith(u"ORDINI IN ATTESA|"_s));
    // The failed commit's lines go to the journal, held by the host, instead of staying open on
    // the terminal. The table stays locked and nothing is committed.
    const std::optional<PendingOrder> row = journal.find(12);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->heldByHost);
    EXPECT_EQ(row->lines.size(), 1);
    EXPECT_TRUE(db.table(12).locked) << "the host keeps the table";
    EXPECT_TRUE(db.table(12).committed.isEmpty());
}

TEST_F(TableCloseTest, WithoutTimeOutTheTimerNeverRuns)
{
    // `TimeOut` is not set here, so neither opening nor a reset starts the table timer.
    auto s = makeSession();
    open(*s);
    EXPECT_FALSE(s->timerTavolo().isActive());
    s->ResetTimerTavolo();
    EXPECT_FALSE(s->timerTavolo().isActive());
}

// A printed bill that only records its confirmation.
class ConfirmedBill final : public HostBill
{
public:
    // `recorded` is held by reference, so the caller's list must outlive the bill, including past
    // the session's end.
    explicit ConfirmedBill(QList<bool> &recorded, bool refuseConfirmation = false)
        : confirmations(recorded), refuse(refuseConfirmation) {}
    void LoadTable(qint32) override {}
    void RestrictToSubAccount(const QString &) override {}
    qint32 LineCount() const override { return 0; }
    BillLine Line(qint32) const override { return {}; }
    void SetLineAmount(qint32, double) override {}
    void AddLine(const QString &, double, double) override {}
    void SetDocumentType(qint32) override {}
    qint32 DocumentType() const override { return 0; }
    void SetDestination(qint32) override {}
    void SetDate(const QDateTime &) override {}
    void SetAdvance(double) override {}
    void SetCardCode(const QString &) override {}
    void ChargeToRoom(qint32, qint32, const QString &) override {}
    double Total() const override { return 0; }
    qint32 DocumentNumber() override { return 7; }
    // Each call is recorded before any refusal, so a refused confirmation still appears in the
    // list.
    void Confirm(bool definitivo) override
    {
        confirmations.append(definitivo);
        if (refuse)
            throw QvoError(-1, u"Documento già confermato"_s);
    }
    QString Text() const override { return {}; }

private:
    QList<bool> &confirmations;
    bool refuse;
};

// Runs with a bill that accepts its confirmation and with one that throws. Either way the pending
// bill must be dropped and the timer stopped.
TEST_F(TableCloseTest, UnconfirmedPrintIsInvalidatedAfterThirtySeconds)
{
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        QList<bool> confirmations;
        auto s = makeSession();
        EXPECT_EQ(s->contoDaConfermare(), nullptr);
        // A tick with no bill waiting must do nothing.
        s->p_tmrConfermaStampaConto_Timer();
        s->AttendiConfermaConto(std::make_unique<ConfirmedBill>(confirmations, refuse), u"Terrazza 12"_s, 7);
        EXPECT_TRUE(s->timerConfermaStampaConto().isActive());
        // The tick confirms the bill as not definitive (`false`) and forgets it.
        s->p_tmrConfermaStampaConto_Timer();
        EXPECT_EQ(confirmations, QList<bool>{false});
        EXPECT_EQ(s->contoDaConfermare(), nullptr);
        EXPECT_FALSE(s->timerConfermaStampaConto().isActive());
        EXPECT_TRUE(diskLog().contains(u"[3/-] Timeout conferma stampa conto => Invalidazione forzata della stampa"_s));
    }
    // The session's end invalidates the receipt still waiting: the answers outlive the session.
    QList<bool> confirmations;
    auto s = makeSession();
    s->AttendiConfermaConto(std::make_unique<ConfirmedBill>(confirmations), u"Terrazza 12"_s, 7);
    // Resetting stops the timer but keeps the bill waiting.
    s->ResetTimerConfermaStampaConto();
    EXPECT_FALSE(s->timerConfermaStampaConto().isActive());
    EXPECT_NE(s->contoDaConfermare(), nullptr);
    // Destroying the session confirms the waiting bill as not definitive; `confirmations` is
    // declared before `s`, so it is still alive.
    s.reset();
    EXPECT_EQ(confirmations, QList<bool>{false});
}

} // namespace
} // namespace quarvo::test
