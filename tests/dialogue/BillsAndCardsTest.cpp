// Cards read on the terminal and handed to the table, and the bills and room charges that close it.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "common/NullSafe.h"
#include "dialogue/BillsAndCards.h"
#include "link/Telegram.h"
#include "session/CQvo.h"
#include "session/Cards.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Ten characters make one transponder reading. DecodeCardCode of all ten gives the code of the
// second card SetUp registers. The transponder test shows that a nine-character reading logs the
// code -1 and adds nothing.
const QByteArray kTransponder("0123456789");

class BillsAndCardsTest : public DialogueTest
{
protected:
    // Three cards are added on top of the fixture's database: kCard, the transponder's card and
    // card 66, whose expiry cannot be read.
    void SetUp() override
    {
        DialogueTest::SetUp();
        // The inserts need the database the base SetUp prepares, so a fatal failure there ends
        // SetUp before any exec runs.
        if (HasFatalFailure())
            return;
        // A company credit card without limits, valid every day at every hour.
        exec(u"INSERT INTO TESSERE (TCODE, COGNOME, NOME, TIPO, CREDITO) VALUES (?, 'Bianchi', 'Ada', 1, 0)"_s,
             {qlonglong(kCard)});
        // This row is keyed on the decoded transponder. A full reading therefore finds a
        // registered card, and its box title starts with the upper-cased surname.
        exec(u"INSERT INTO TESSERE (TCODE, COGNOME, TIPO, CREDITO) VALUES (?, 'Lettore', 1, 0)"_s,
             {qlonglong(DecodeCardCode(QString::fromLatin1(kTransponder)))});
        // A row the checks cannot read: an expiry that is no date.
        exec(u"INSERT INTO TESSERE (TCODE, TIPO, SCADENZA) VALUES (66, 1, 'presto')"_s);
    }

    // This is the code typed in the first test. It must come back as the table's card and as TCODE
    // of the bill that closes the table.
    static constexpr qint32 kCard = 5001;

    // The message boxes of a reply as "TITLE|text|style".
    static QStringList boxes(const Calls &calls)
    {
        QStringList out;
        // The style is argument 0 but goes last, so expected strings read title first, as in
        // "ATTENZIONE|Card non registrata!|68".
        for (const DriverCall &c : calls)
            if (c.id == cmd::MessageBox)
                out << c.args.value(1).toString() + u"|"_s + c.args.value(2).toString() + u"|"_s
                           + QString::number(c.args.value(0).toInt());
        return out;
    }

    // `mark` is a character offset taken from diskLog().size(), not a line count. The text after
    // it is split on LF or CRLF, and blank lines are dropped.
    QStringList linesSince(qsizetype mark) const
    {
        return diskLog().mid(mark).split(QRegularExpression(u"\r?\n"_s), Qt::SkipEmptyParts);
    }

    // This is a substring match on each line. An expected text may therefore be part of a longer
    // line, such as one carrying the "[7/1]" prefix.
    bool loggedSince(qsizetype mark, const QString &text) const
    {
        for (const QString &line : linesSince(mark))
            if (line.contains(text))
                return true;
        return false;
    }

    // The "[7/1]" label is the prefix the log lines of GotCardCode carry, as the warning checked
    // in SeparateBillAndOtherStates shows.
    Turn turn()
    {
        return Turn{dispatcher->context(), session(), kTerminal, 1, u"[7/1]"_s, QByteArray()};
    }

    // This returns the first column of the first row, or a null QVariant when the query returns no
    // row. Callers then get 0 from toLongLong and an empty string from toString.
    QVariant scalar(const QString &sql)
    {
        RecordSet rs = host->OpenQuery(sql);
        rs.MoveFirst();
        return rs.Eof() ? QVariant() : rs.Field(rs.Columns().first());
    }
};

TEST_F(BillsAndCardsTest, TypedCardBecomesTheTablesPayingCard)
{
    openTable(2);
    // This key pair asks for a card, and the assertion confirms the session now waits for one in
    // OS_PAGACARD.
    send(keys({{248, 27}}));
    ASSERT_EQ(state(), OS_PAGACARD);

    // Letters are no card code: the reading ends without a check.
    qsizetype mark = diskLog().size();
    // Letters decode to no code. No box is shown, the table is back on its order screen and its
    // card stays -1, the value for no card.
    EXPECT_TRUE(boxes(send(keys(typed(u"AB"_s)))).isEmpty());
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_EQ(session().table().card(), -1);
    EXPECT_TRUE(loggedSince(mark, u" Acquisizione numero annullata"_s));

    // Each reading leaves OS_PAGACARD, so the key pair is sent again before every attempt.
    send(keys({{248, 27}}));
    mark = diskLog().size();
    // Code 77 has no row in TESSERE. The session warns with style 68 and leaves the table without
    // a card.
    EXPECT_EQ(boxes(send(keys(typed(u"77"_s)))), QStringList{u"ATTENZIONE|Card non registrata!|68"_s});
    EXPECT_EQ(session().table().card(), -1);
    EXPECT_TRUE(loggedSince(mark, u"[7/1]Card 77 non registrata!"_s));

    send(keys({{248, 27}}));
    // Card 66 exists, but its expiry 'presto' is no date, so its data cannot be read.
    EXPECT_EQ(boxes(send(keys(typed(u"66"_s)))),
              QStringList{u"ATTENZIONE|Impossibile leggere i dati della card!|68"_s});
    EXPECT_EQ(session().table().card(), -1);

    send(keys({{248, 27}}));
    mark = diskLog().size();
    // The card has CREDITO 0, which the box shows as an unlimited balance. Surname and name appear
    // upper-cased.
    EXPECT_EQ(boxes(send(keys(typed(u"5001"_s)))),
              QStringList{u"DATI CARD|BIANCHI ADA -- Tipo: aziendale a credito -- Residuo: illimitato|68"_s});
    EXPECT_EQ(session().table().card(), kCard);
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_TRUE(loggedSince(mark, u"[7/1]Card 5001 ok"_s));

    // The card bill of the function menu carries the card.
    send(keys({{248, 3}}));
    // The function menu's row 8 closes the table with a definitive bill carrying TCODE 5001. No
    // MOVTAV row is left for table 12, because the definitive bill settles the orders.
    send(keys({{248, 20}, {254, 8}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    EXPECT_EQ(scalar(u"SELECT TCODE FROM DOCUMENTI WHERE STATO = 'C'"_s).toString(), u"5001"_s);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 12"_s).toLongLong(), 0);
}

TEST_F(BillsAndCardsTest, TransponderCardAddsItsLineAndChargesTheFollowingDishes)
{
    openTable(2);
    send(keys({{248, 27}}));
    // The state is forced to OS_LEGGICARD, so the reading adds a card line to the order instead of
    // setting the paying card.
    session().setStatoCor(OS_LEGGICARD);

    // Nine characters are no reading.
    qsizetype mark = diskLog().size();
    // A reading one character short logs the code -1, shows no box and adds no line.
    EXPECT_TRUE(boxes(send(telegram(TAGDATAINSTR, "\x80" + kTransponder.left(9)))).isEmpty());
    EXPECT_TRUE(loggedSince(mark, u"[7/1] Letto codice transponder (-1)"_s));
    EXPECT_EQ(session().table().numPiatti(), 0);

    const qint32 card = DecodeCardCode(QString::fromLatin1(kTransponder));
    // The state is set again, so the full reading is handled from the same state as the short one.
    session().setStatoCor(OS_LEGGICARD);
    const Calls reply = send(telegram(TAGDATAINSTR, "\x80" + kTransponder));
    ASSERT_EQ(boxes(reply).size(), 1);
    EXPECT_TRUE(boxes(reply).first().startsWith(u"DATI CARD|LETTORE"_s));
    // The reading adds exactly one line: the card dish IdxPiattoLCard, whose TCode is the decoded
    // card.
    ASSERT_EQ(session().table().numPiatti(), 1);
    EXPECT_EQ(session().table().piattiIndex(1), dati.IdxPiattoLCard);
    EXPECT_EQ(session().table().riga(1).TCode, card);
    EXPECT_TRUE(std::any_of(reply.begin(), reply.end(),
                            [](const DriverCall &c) { return c.id == cmd::PrintText; }))
        << "the order screen shows the card line";

    // A dish is ordered after the card line. Closing the table stores the order with the card's
    // TCODE in MOVTAV.
    send(keys({{248, 3}}));
    ASSERT_TRUE(session().ChiudiTavolo());
    EXPECT_EQ(scalar(u"SELECT TCODE FROM MOVTAV WHERE TAVOLO = 12"_s).toLongLong(), card);
}

TEST_F(BillsAndCardsTest, SeparateBillAndOtherStates)
{
    openTable(2);
    // GotCardCode is called directly with this turn, without a telegram, so each state's handling
    // is checked on its own.
    Turn t = turn();
    // In OS_CSEP_CARD the card pays the separate bill. The table's own card stays -1.
    session().setStatoCor(OS_CSEP_CARD);
    EXPECT_TRUE(GotCardCode(t, kCard, Currency()));
    EXPECT_EQ(session().separateBill().paymentCard(), kCard);
    EXPECT_EQ(session().table().card(), -1);

    session().setStatoCor(OS_TAVOLOAPERTO);
    const qsizetype mark = diskLog().size();
    // In OS_TAVOLOAPERTO the call still returns true. It only logs a warning and changes neither
    // the card nor the order lines.
    EXPECT_TRUE(GotCardCode(t, kCard, Currency()));
    EXPECT_TRUE(loggedSince(mark, u"[7/1]WARNING: CQvo.statoCor incompatibile con lettura card code!"_s));
    EXPECT_EQ(session().table().card(), -1);
    EXPECT_EQ(session().table().numPiatti(), 0);

    // A charge beyond a prepaid card's balance is refused whatever the state.
    exec(u"INSERT INTO TESSERE (TCODE, TIPO, IMPORTO, RESIDUO) VALUES (9, 4, 50, 10)"_s);
    session().setStatoCor(OS_CSEP_CARD);
    // The kCard set earlier is cleared, so an unchanged -1 afterwards shows the refusal.
    session().separateBill().setPaymentCard(-1);
    EXPECT_FALSE(GotCardCode(t, 9, Currency::fromDouble(12)));
    EXPECT_EQ(session().separateBill().paymentCard(), -1);
}

TEST_F(BillsAndCardsTest, ManualRoomTransferFromTheFunctionMenu)
{
    // With manual transfer on, row 4 of the function menu charges the table's room directly,
    // without a reservation list.
    dati.settings.TrasferimentoCameraManuale = true;
    openTable(2);
    send(keys({{248, 3}}));
    // The charge goes to room 12 with no reservation, with the description "Trasf. a cam. 12" and
    // the amount 2.5. MOVTAV stays empty for table 12.
    send(keys({{248, 20}, {254, 4}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    RecordSet rs = host->OpenQuery(u"SELECT CAMERA, CODPRE, DESCRIZIONE, IMPORTO FROM ADDEBITICAMERA"_s);
    rs.MoveFirst();
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(NullToLng(rs.Field(u"CAMERA"_s), 0), 12);
    EXPECT_TRUE(rs.Field(u"CODPRE"_s).isNull());
    EXPECT_EQ(NullToStr(rs.Field(u"DESCRIZIONE"_s), QString()), u"Trasf. a cam. 12"_s);
    EXPECT_DOUBLE_EQ(NullToDbl(rs.Field(u"IMPORTO"_s), 0), 2.5);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 12"_s).toLongLong(), 0);
}

TEST_F(BillsAndCardsTest, RoomListForTheTablesRoom)
{
    // One guest with a present reservation, 900, is in room 12, the room the transfer looks up for
    // this table. The list therefore has one row.
    exec(u"INSERT INTO CLIENTI (CODICE, COGNOME, NOME) VALUES (1, 'Neri', 'Paola')"_s);
    exec(u"INSERT INTO PRENOTAZ (CODICE, CODCLI, PRES) VALUES (900, 1, 'S')"_s);
    exec(u"INSERT INTO CAMPRE (CODCAM, CODPRE, ARRIVO, PARTENZA) VALUES (12, 900, '2026-03-10', '2026-03-14')"_s);
    openTable(2);
    send(keys({{248, 3}}));
    // Without manual transfer, the same menu row opens the reservation list PCAM: a title row,
    // then one row for each guest.
    const Calls reply = send(keys({{248, 20}, {254, 4}}));
    EXPECT_EQ(state(), OS_TRASFACAMERA2);
    const Calls expected{{cmd::BeginRuntimeList, {u"PCAM"_s}}, {cmd::PrintText, {u"PRENOTAZIONE"_s}},
                         {cmd::PrintText, {u"\rNeri Paola"_s}}, {cmd::EndList, {}}};
    // The size is checked first, so the slice below cannot run past the reply's end.
    ASSERT_GE(reply.size(), expected.size());
    EXPECT_EQ(Calls(reply.begin(), reply.begin() + qsizetype(expected.size())), expected);
    EXPECT_EQ(session().numPrenotazioni(), 1);

    // A row beyond the list is refused before anything is closed: the table stays open with its
    // orders not yet sent.
    const qsizetype mark = diskLog().size();
    // Row 2 is past the one-row list. The refusal is logged with the row count, and nothing is
    // charged or sent.
    const Calls refused = send(listRow(2));
    EXPECT_TRUE(loggedSince(mark, u" Prenotazione [2] fuori dalla lista (1 righe)"_s));
    EXPECT_TRUE(boxes(refused).isEmpty());
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_EQ(session().table().numPiatti(), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM ADDEBITICAMERA"_s).toLongLong(), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 12"_s).toLongLong(), 0);

    // The guest's row charges the room and the reservation.
    send(keys({{248, 20}, {254, 4}}));
    // Row 1 charges room 12 under reservation 900, closes the table and leaves no MOVTAV row.
    send(listRow(1));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    EXPECT_EQ(scalar(u"SELECT CODPRE FROM ADDEBITICAMERA WHERE CAMERA = 12"_s).toLongLong(), 900);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 12"_s).toLongLong(), 0);
}

} // namespace
} // namespace quarvo::test
