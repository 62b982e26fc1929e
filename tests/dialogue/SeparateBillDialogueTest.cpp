// The separate-bill dialogue: from the CSEP key on the order screen through the dish list, the
// document types, the card and the print confirmation, to the table menu.
#include "DialogueFixture.h"

#include "common/Currency.h"
#include "common/DialogueState.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

constexpr int kCsepKey = 28;

// Table 1 ("Sala 1") with a cover and three Bruschetta (2.50 each) stored, the terminal at the
// dish list of its separate bill, Mario (who may print bills) logged in.
class SeparateBillDialogueTest : public DialogueTest
{
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        // The restaurant has no CSEP key: it gets one.
        const auto functions = dati.SpecialScanCodes.Entries();
        dati.SpecialScanCodes.Clear();
        for (const auto &[name, code] : functions)
            dati.SpecialScanCodes.Add(name, name == u"CSEP"_s ? kCsepKey : code);
        openTable(1);
        session().selectWaiter(1);
        send(keys(typed(u"1"_s)));
        send(keys({{250, '3'}, {248, 3}}));
        ASSERT_EQ(session().table().numPiatti(), 2);
        csep = send(keys({{248, kCsepKey}}));
        ASSERT_EQ(state(), OS_CSEP_LISTAPIATTI) << diskLog().toStdString();
        ASSERT_EQ(session().separateBill().items().size(), 2);
    }

    static Calls tail(const Calls &calls, size_t n)
    {
        return calls.size() < n ? calls : Calls(calls.end() - qsizetype(n), calls.end());
    }

    // The rows of "CSTD" as (style, text) after `calls`' ListHeader.
    static QStringList cstd(const Calls &calls)
    {
        QStringList rows;
        qint32 style = -1;
        bool in = false;
        for (const DriverCall &c : calls) {
            if (c.id == cmd::BeginRuntimeList)
                in = c.args.value(0).toString() == u"CSTD"_s;
            else if (in && c.id == cmd::ListRowStyle)
                style = c.args.value(0).toInt();
            else if (in && c.id == cmd::PrintText)
                rows.append(QString::number(style) + u" "_s + c.args.value(0).toString());
            else if (c.id == cmd::EndList)
                in = false;
        }
        return rows;
    }

    QStringList documents()
    {
        RecordSet rs = host->OpenQuery(
            u"SELECT TIPODOC, TOTALE, TCODE FROM DOCUMENTI WHERE TAVOLO = 1 AND SEPARATO = 'S' ORDER BY ID"_s);
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows << u"%1 %2 '%3'"_s.arg(rs.Field(u"TIPODOC"_s).toLongLong())
                        .arg(rs.Field(u"TOTALE"_s).toDouble())
                        .arg(rs.Field(u"TCODE"_s).toString());
        return rows;
    }

    Calls csep;
};

TEST_F(SeparateBillDialogueTest, TwoDocumentsUntilNoDishIsLeftThenTheTableMenu)
{
    EXPECT_EQ(tail(csep, 5), (Calls{{cmd::CallMacro, {3}},
                                    {cmd::CallMacro, {8}},
                                    {cmd::CallMacro, {11}},
                                    {35, {}},
                                    {cmd::CallMacro, {44}}}));

    // Two Bruschetta: the document types follow, with the total and the card row (the terminal
    // has a card reader).
    Calls calls = send(keys({{250, '2'}, {254, 2}}));
    EXPECT_EQ(state(), OS_CSEP_TIPODOC);
    EXPECT_EQ(cstd(calls), (QStringList{u"6 TIPO DI DOCUMENTO:\r"_s, u"1 Proforma\r"_s, u"1 Ricevuta\r"_s,
                                        u"1 Scontrino\r"_s, u"6 -----------------\r"_s, u"2 Pagamento con card\r"_s,
                                        u"6 -----------------\r"_s,
                                        u"6 TOTALE:   "_s + FormatCurrency(Currency::fromDouble(5)) + u"\r"_s}));
    EXPECT_EQ(tail(calls, 1), (Calls{{cmd::CallMacro, {46}}}));
    EXPECT_EQ(calls[1], (DriverCall{cmd::ListHeader, {2, 0, 0, 0}}));

    // A receipt, refused at the confirmation: back to the dishes with nothing kept.
    EXPECT_EQ(send(keys({{254, 2}})), (Calls{{cmd::CallMacro, {49}}}));
    EXPECT_EQ(state(), OS_CSEP_CONFERMA);
    EXPECT_EQ(send(msgBoxAnswer(false)), (Calls{{cmd::CallMacro, {44}}}));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
    EXPECT_EQ(session().separateBill().documentType(), 0);
    EXPECT_EQ(session().separateBill().chosenTotal(), Currency());
    EXPECT_TRUE(documents().isEmpty());

    // Again, as a till receipt, confirmed: the other dishes are still there.
    send(keys({{250, '2'}, {254, 2}}));
    send(keys({{254, 3}}));
    calls = send(msgBoxAnswer(true));
    EXPECT_EQ(tail(calls, 1), (Calls{{cmd::CallMacro, {44}}}));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
    EXPECT_EQ(documents(), QStringList{u"4 5 ''"_s});
    EXPECT_EQ(orders(1), (QStringList{u"190 x1 seq 0"_s, u"101 x1 seq 0"_s}));

    // The rest as a proforma: no dish is left, the notice, then the table menu.
    send(keys({{254, 1}, {254, 2}}));
    send(keys({{254, 1}}));
    EXPECT_EQ(send(msgBoxAnswer(true)).back(), (DriverCall{cmd::CallMacro, {45}}));
    EXPECT_EQ(state(), OS_CSEP_TAVOLOVUOTO);
    EXPECT_TRUE(diskLog().contains(u" Piatti esauriti => uscita dal conto separato"_s));
    EXPECT_FALSE(session().separateBill().inProgress());
    EXPECT_EQ(documents(), (QStringList{u"4 5 ''"_s, u"3 5 ''"_s}));
    EXPECT_TRUE(orders(1).isEmpty());

    EXPECT_EQ(send(listRow(1)), Calls{});
    EXPECT_EQ(state(), OS_CSEP_TAVOLOVUOTO);
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
}

TEST_F(SeparateBillDialogueTest, ClosingTheDishListEndsTheSeparateBill)
{
    // A long choice: the first segment is kept and the terminal asked for the next.
    EXPECT_EQ(send(keys({{254, 1}, {246, 246}})), (Calls{{37, {255, 255, 0}}}));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
    // A row that does not exist: the dish list again, nothing chosen.
    EXPECT_EQ(send(keys({{254, 9}})), (Calls{{cmd::CallMacro, {44}}}));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
    EXPECT_TRUE(diskLog().contains(u"(riga 9 inesistente)"_s));

    EXPECT_EQ(send(keys({{254, 255}})), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    EXPECT_FALSE(session().separateBill().inProgress());
    EXPECT_EQ(orders(1).size(), 2);
    // The table is free again: the waiter opens it.
    send(keys({{253, 50}, {247, 1}, {247, 0}}));
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
}

TEST_F(SeparateBillDialogueTest, InconsistentAnswersChangeNothing)
{
    send(keys({{254, 2}}));
    ASSERT_EQ(state(), OS_CSEP_TIPODOC);
    struct Case
    {
        qint32 state;
        QByteArray telegram;
        QString awaited;
    };
    const Case cases[] = {
        {OS_CSEP_CARD, keys(typed(u"12"_s)), u"attesa lettura card da CardReader, non telegramma KEYBSTRINGINSTR"_s},
        {OS_CSEP_CARDOK, listRow(1), u"attesa risposta al MsgBox CSEP_CARDOK/CSEP_NOCARD"_s},
        {OS_CSEP_NOCARD, keys({{254, 1}}), u"attesa risposta al MsgBox CSEP_CARDOK/CSEP_NOCARD"_s},
        {OS_CSEP_CONFERMA, listRow(2), u"attesa risposta al MsgBox di conferma stampa conto separato"_s},
        {OS_CSEP_NOPRINT, keys(typed(u"1"_s)), u"attesa risposta al MsgBox CSEP_NOPRINT"_s},
        {OS_CSEP_TAVOLOVUOTO, listRow(1), u"attesa risposta al MsgBox CSEP_TAVOLOVUOTO"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(NomeStato(c.state).toStdString());
        session().setStatoCor(c.state);
        const qsizetype logged = diskLog().size();
        EXPECT_EQ(send(c.telegram), Calls{});
        EXPECT_EQ(state(), c.state);
        EXPECT_TRUE(diskLog().mid(logged).contains(u" Incongruenza nei dati in ingresso ("_s + c.awaited + u")"_s));
        EXPECT_EQ(session().separateBill().items()[1].Selezionato, 1);
        EXPECT_EQ(session().separateBill().chosenTotal(), Currency::fromDouble(2.5));
    }
    EXPECT_TRUE(documents().isEmpty());

    // An invalid document row asks again; closing the list goes back to the dishes.
    session().setStatoCor(OS_CSEP_TIPODOC);
    EXPECT_EQ(send(keys({{254, 4}})), (Calls{{cmd::CallMacro, {46}}}));
    EXPECT_EQ(state(), OS_CSEP_TIPODOC);
    EXPECT_EQ(send(keys({{254, 255}})), (Calls{{cmd::CallMacro, {44}}}));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
}

TEST_F(SeparateBillDialogueTest, MandatoryCardHidesTheCardRowAndAsksTheReader)
{
    dati.settings.CardObbligatoria = true;
    const Calls calls = send(keys({{254, 1}}));
    EXPECT_EQ(cstd(calls), (QStringList{u"6 TIPO DI DOCUMENTO:\r"_s, u"2 Proforma\r"_s, u"1 Ricevuta\r"_s,
                                        u"1 Scontrino\r"_s, u"6 -----------------\r"_s,
                                        u"6 TOTALE:   "_s + FormatCurrency(Currency::fromDouble(2.5)) + u"\r"_s}));
    EXPECT_EQ(send(keys({{254, 2}})), (Calls{{cmd::CallMacro, {47}}}));
    EXPECT_EQ(state(), OS_CSEP_CARD);
    EXPECT_TRUE(session().separateBill().cardPayment());
    EXPECT_TRUE(diskLog().contains(u" Attivazione CardReader..."_s));
}

TEST_F(SeparateBillDialogueTest, ManualCardCode)
{
    dati.settings.ManualCardCode = true;
    // Two company cards whose credit left brackets the 2.50 of the Bruschetta chosen below: the
    // check is made for the separate bill's total.
    const QString card =
        u"INSERT INTO TESSERE (TCODE, COGNOME, TIPO, CREDITO, RESIDUOCREDITO) VALUES (?, ?, 1, 50, ?)"_s;
    exec(card, {5001, u"Bianchi"_s, 2.5});
    exec(card, {5002, u"Neri"_s, 2.49});
    const auto boxTitles = [](const Calls &calls) {
        QStringList titles;
        for (const DriverCall &c : calls)
            if (c.id == cmd::MessageBox)
                titles << c.args.value(1).toString();
        return titles;
    };
    send(keys({{254, 1}}));
    EXPECT_EQ(send(keys({{254, 2}, {254, 5}})), (Calls{{cmd::CallMacro, {6}}, {37, {255, 255, 0}}}));
    EXPECT_EQ(state(), OS_CSEP_CARD);

    // Letters are no card code: the notice, then the document types again without the card.
    EXPECT_EQ(send(keys({{250, 'A'}, {250, 'B'}, {250, 3}})), (Calls{{cmd::CallMacro, {48}}}));
    EXPECT_EQ(state(), OS_CSEP_NOCARD);
    EXPECT_EQ(session().separateBill().paymentCard(), -1);
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::ClearWindow, {}}, {cmd::CallMacro, {46}}}));
    EXPECT_EQ(state(), OS_CSEP_TIPODOC);
    EXPECT_FALSE(session().separateBill().cardPayment());

    // A card whose credit does not cover the total is refused.
    send(keys({{254, 2}, {254, 5}}));
    EXPECT_EQ(boxTitles(send(keys(typed(u"5002"_s)))), QStringList{u"ATTENZIONE"_s});
    EXPECT_EQ(state(), OS_CSEP_NOCARD);
    EXPECT_EQ(session().separateBill().paymentCard(), -1);
    send(msgBoxAnswer(true));
    ASSERT_EQ(state(), OS_CSEP_TIPODOC);

    send(keys({{254, 2}, {254, 5}}));
    EXPECT_EQ(boxTitles(send(keys(typed(u"5001"_s)))), QStringList{u"DATI CARD"_s});
    EXPECT_EQ(state(), OS_CSEP_CARDOK);
    EXPECT_EQ(session().separateBill().paymentCard(), 5001);
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::ClearWindow, {}}, {cmd::CallMacro, {49}}}));
    EXPECT_EQ(state(), OS_CSEP_CONFERMA);
    send(msgBoxAnswer(true));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
    EXPECT_EQ(documents(), QStringList{u"0 2.5 '5001'"_s});
}

TEST_F(SeparateBillDialogueTest, AFailedPrintKeepsTheDishes)
{
    send(keys({{254, 1}}));
    send(keys({{254, 3}}));
    exec(u"ALTER TABLE DOCUMENTI RENAME TO DOCUMENTI_ALTROVE"_s);
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::CallMacro, {50}}}));
    exec(u"ALTER TABLE DOCUMENTI_ALTROVE RENAME TO DOCUMENTI"_s);
    EXPECT_EQ(state(), OS_CSEP_NOPRINT);
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::CallMacro, {44}}}));
    EXPECT_EQ(state(), OS_CSEP_LISTAPIATTI);
    EXPECT_EQ(session().separateBill().documentType(), 0);
    EXPECT_EQ(session().separateBill().items().size(), 2);
    EXPECT_EQ(orders(1).size(), 2);
    EXPECT_TRUE(documents().isEmpty());
}

TEST_F(SeparateBillDialogueTest, ADocumentStoredIsPrintedEvenWhenWhatIsLeftCannotBeReadBack)
{
    // Once a separate document exists, reading the dishes of the table fails: the fault strikes
    // right after the document's transaction, when the separate bill reads what is left.
    exec(u"ALTER TABLE PIATTI RENAME TO PIATTI_VERI"_s);
    exec(u"CREATE VIEW PIATTI AS SELECT CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE, VARIAZIONE, "
         u"MENU, "
         "OBSOLETO, ESAURITO, NOSERVIZIO, CASE WHEN EXISTS (SELECT 1 FROM DOCUMENTI WHERE SEPARATO = 'S') "
         "THEN abs(-9223372036854775807 - 1) ELSE UM END AS UM FROM PIATTI_VERI"_s);
    send(keys({{250, '1'}, {254, 2}}));
    send(keys({{254, 3}}));
    const Calls calls = send(msgBoxAnswer(true));
    // Reported as printed: the separate bill ends with nothing more to choose from the old list.
    EXPECT_EQ(tail(calls, 1), (Calls{{cmd::CallMacro, {45}}}));
    EXPECT_EQ(state(), OS_CSEP_TAVOLOVUOTO);
    EXPECT_FALSE(session().separateBill().inProgress());
    EXPECT_TRUE(diskLog().contains(u" Rilettura dei piatti rimasti non riuscita"_s))
        << diskLog().toStdString();
    EXPECT_EQ(documents(), QStringList{u"4 2.5 ''"_s});
    EXPECT_EQ(orders(1), (QStringList{u"190 x1 seq 0"_s, u"101 x2 seq 0"_s}));

    // A new separate bill offers what is really left.
    exec(u"DROP VIEW PIATTI"_s);
    exec(u"ALTER TABLE PIATTI_VERI RENAME TO PIATTI"_s);
    send(msgBoxAnswer(true));
    send(keys({{253, 50}, {247, 1}, {247, 0}}));
    send(keys({{248, kCsepKey}}));
    ASSERT_EQ(state(), OS_CSEP_LISTAPIATTI);
    ASSERT_EQ(session().separateBill().items().size(), 2);
    EXPECT_EQ(session().separateBill().items()[1].Quant, 2.0);
}

TEST_F(SeparateBillDialogueTest, AnEmptyTableShowsTheNoDishesNotice)
{
    // The waiter leaves the separate bill and comes back to the table after everything was paid.
    send(keys({{254, 255}}));
    exec(u"DELETE FROM MOVTAV WHERE TAVOLO = 1"_s);
    send(keys({{253, 50}, {247, 1}, {247, 0}}));
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    const Calls calls = send(keys({{248, kCsepKey}}));
    EXPECT_EQ(tail(calls, 5), (Calls{{cmd::CallMacro, {3}},
                                     {cmd::CallMacro, {8}},
                                     {cmd::CallMacro, {11}},
                                     {35, {}},
                                     {cmd::CallMacro, {45}}}));
    EXPECT_EQ(state(), OS_CSEP_TAVOLOVUOTO);
    EXPECT_FALSE(session().separateBill().inProgress());
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
}

} // namespace
} // namespace quarvo::test
