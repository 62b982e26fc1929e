// Bills and room charges of closed tables, read back from the management database (SQLite, and
// PostgreSQL when configured).
#include "SessionFixture.h"
#include "SqlSessionFixture.h"

#include "common/DialogueState.h"
#include "common/NullSafe.h"
#include "session/CQvo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// One order line for ordina(): piatto is the dish code that piatto() turns into an index, quant
// the count given to AggiungiPiatto; {101, 2} adds two Spaghetti.
struct Ordine
{
    qint32 piatto;
    qint32 quant;
};

// Runs sessions against the seeded management database and reads back through `seeding` what
// billing wrote to DOCUMENTI, RIGHEDOC, MOVTAV and ADDEBITICAMERA, plus the driver calls recorded
// in `qvo`.
class BillPrintTest : public SqlSessionFixture
{
protected:
    // The fixed moment, Saturday 14 March 2026 at 20:00, is what date-dependent checks rely on,
    // such as room 14's reservation from 13 to 16 March counting as present and room 12's December
    // guest as not.
    BillPrintTest() : SqlSessionFixture({}, QDateTime(QDate(2026, 3, 14), QTime(20, 0))) {}

    void SetUp() override
    {
        SqlSessionFixture::SetUp();
        // When the base fixture skipped the test or failed fatally, the database may not be
        // seeded, so the count below is not checked.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The expected destinations below (dest1 and dest3) come from this three-entry printer
        // list.
        ASSERT_EQ(dati.DestScontrini.Count(), 3);
    }

    // Runs before the lists are loaded; entries are id_name pairs split by '|', here printers 2
    // "Bar" and 3 "Sala".
    void beforeLists() override { host->SetConfigValue(u"7Ext_Rc_EthECRList"_s, u"2_Bar|3_Sala"_s); }

    // Opens table `codice`, orders `righe`, closes it and returns the table's index.
    qint32 ordina(CQvo &s, qint32 codice, const QList<Ordine> &righe)
    {
        // The session works on table indexes, not codes; the index is returned so callers can pass
        // it to StampaConto or TrasferisciACamera.
        qint32 index = tavolo(codice);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
        // returning void, and this helper returns the index.
        EXPECT_TRUE(s.ApriTavolo(index, QString()));
        for (const Ordine &o : righe)
            EXPECT_TRUE(s.table().AggiungiPiatto(o.quant, piatto(o.piatto), -1, QString(), -1, 0));
        EXPECT_TRUE(s.ChiudiTavolo());
        return index;
    }

    // Every document as "type number state total destination card".
    QStringList documenti()
    {
        // Ordered by ID so the list follows creation order; tests compare whole lists, such as the
        // invalidated n1 followed by the new n2.
        RecordSet rs = seeding.query(
            u"SELECT TIPODOC, NUMERO, STATO, TOTALE, DESTINAZIONE, TCODE FROM DOCUMENTI ORDER BY ID"_s);
        QStringList out;
        // NULL columns become -1, an empty string or 0, so a document without a card ends in
        // "card" with nothing after it, as in "3 n1 C 43.00 dest3 card".
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << u"%1 n%2 %3 %4 dest%5 card%6"_s.arg(NullToLng(rs.Field(u"TIPODOC"_s), -1))
                       .arg(NullToLng(rs.Field(u"NUMERO"_s), -1))
                       .arg(NullToStr(rs.Field(u"STATO"_s), QString()))
                       .arg(NullToDbl(rs.Field(u"TOTALE"_s), 0), 0, 'f', 2)
                       .arg(NullToLng(rs.Field(u"DESTINAZIONE"_s), -1))
                       .arg(NullToStr(rs.Field(u"TCODE"_s), QString()));
        return out;
    }

    // The lines of the last document as "description xquantity amount card".
    QStringList righeUltimoDocumento()
    {
        // Only the lines of the highest document ID, in RIGA order, so each test sees the bill it
        // has just printed.
        RecordSet rs = seeding.query(u"SELECT DESCRIZIONE, QUANT, IMPORTO, TCODE FROM RIGHEDOC WHERE IDDOC = "
                                     "(SELECT MAX(ID) FROM DOCUMENTI) ORDER BY RIGA"_s);
        QStringList out;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << u"%1 x%2 %3 %4"_s.arg(NullToStr(rs.Field(u"DESCRIZIONE"_s), QString()))
                       .arg(NullToDbl(rs.Field(u"QUANT"_s), 0))
                       .arg(NullToDbl(rs.Field(u"IMPORTO"_s), 0), 0, 'f', 2)
                       .arg(NullToStr(rs.Field(u"TCODE"_s), QString()))
                       .trimmed();
        return out;
    }

    // Counts MOVTAV rows by table code, not index; kCena leaves 2 rows, and the tests expect 0
    // after a bill that consumed them and 2 when they stay.
    qint32 righeSulTavolo(qint32 codice)
    {
        RecordSet rs = seeding.query(u"SELECT COUNT(*) AS N FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(codice)});
        rs.MoveFirst();
        return NullToLng(rs.Field(u"N"_s), -1);
    }

    // Every room charge as "room reservation description amount".
    QStringList addebitiCamera()
    {
        // Rows in creation order; CODPRE reads -1 both when NULL and when a manual transfer stored
        // -1.
        RecordSet rs = seeding.query(u"SELECT CAMERA, CODPRE, DESCRIZIONE, IMPORTO FROM ADDEBITICAMERA ORDER BY ID"_s);
        QStringList out;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << u"%1 %2 '%3' %4"_s.arg(NullToLng(rs.Field(u"CAMERA"_s), -1))
                       .arg(NullToLng(rs.Field(u"CODPRE"_s), -1))
                       .arg(NullToStr(rs.Field(u"DESCRIZIONE"_s), QString()))
                       .arg(NullToDbl(rs.Field(u"IMPORTO"_s), 0), 0, 'f', 2);
        return out;
    }

    // One entry per BluetoothPrinterData call; each copy of a page takes three sends, so one page
    // printed twice gives 6.
    QList<QByteArray> stampatoBT() const
    {
        QList<QByteArray> out;
        for (const DriverCall &c : qvo.strays)
            if (c.id == cmd::BluetoothPrinterData)
                out << c.args.value(0).toByteArray();
        return out;
    }

    // Each MessageBox call is shown as "title|text|arg0": arguments 1, 2 and then 0, as in
    // "Conferma|Conto stampato correttamente?|67".
    QStringList messaggi() const
    {
        QStringList out;
        for (const DriverCall &c : qvo.strays)
            if (c.id == cmd::MessageBox)
                out << c.args.value(1).toString() + u"|"_s + c.args.value(2).toString() + u"|"_s
                           + QString::number(c.args.value(0).toInt());
        return out;
    }
};

// Table 2 (no service): 2 Spaghetti at 11 and a Tagliata at 21.
const QList<Ordine> kCena{{101, 2}, {201, 1}};

TEST_F(BillPrintTest, EveryKindIsStoredWithItsTypeStateAndPrinter)
{
    // Each row gives a document kind and confirmation flag, then the expected document row, table
    // rows left, Bluetooth sends and start-of-print log text.
    const struct {
        const char *tipoDoc;
        bool conferma;
        const char *documento; // as documenti() shows it, printer "Sala" (id 3) chosen at login
        qint32 righeRestanti;
        int inviiBT;
        const char *avvio;
    } casi[] = {
        {"PR", true, "3 n1 C 43.00 dest3 card", 0, 0, "Avviata e confermata la stampa PR del tavolo \"Tavolo 2\""},
        {"PR", false, "3 n1 I 43.00 dest3 card", 2, 0, "Avviata la stampa PR (non definitiva) del tavolo \"Tavolo 2\""},
        {"RF", true, "0 n1 C 43.00 dest1 card", 0, 0, "Avviata e confermata la stampa RF del tavolo \"Tavolo 2\""},
        {"SC", true, "4 n1 C 43.00 dest3 card", 0, 0, "Avviata e confermata la stampa SC del tavolo \"Tavolo 2\""},
        {"CC", true, "3 n1 C 43.00 dest1 card", 0, 0, "Avviata e confermata la stampa CC del tavolo \"Tavolo 2\""},
        {"PRBT", false, "3 n1 I 43.00 dest1 card", 2, 3,
         "Avviata la stampa PRBT (non definitiva) del tavolo \"Tavolo 2\""},
        {"PRBTSC", true, "4 n1 C 43.00 dest1 card", 0, 3,
         "Avviata e confermata la stampa PRBTSC del tavolo \"Tavolo 2\""},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.tipoDoc);
        // Every case starts from empty documents and table lines; resetting the DOC numerators is
        // what keeps "n1" in every expected row.
        seeding.execute(u"DELETE FROM MOVTAV"_s);
        seeding.execute(u"DELETE FROM RIGHEDOC"_s);
        seeding.execute(u"DELETE FROM DOCUMENTI"_s);
        seeding.execute(u"DELETE FROM NUMERATORI WHERE CHIAVE LIKE 'DOC%'"_s);
        // Clearing the recorded driver calls makes stampatoBT() count only this case's sends.
        qvo.clear();
        auto s = makeSession();
        // Printer 3 is chosen, yet only PR and SC rows expect dest3; RF, CC and the Bluetooth
        // kinds expect dest1.
        s->chooseReceiptPrinter(3);
        const qint32 index = ordina(*s, 2, kCena);
        // A Bluetooth error noted before printing: the check below expects it cleared exactly in
        // the cases that sent something by Bluetooth (PRBT, PRBTSC) and kept in the rest.
        s->noteBluetoothError(u"FE02"_s);

        s->StampaConto(QString::fromLatin1(c.tipoDoc), index, c.conferma, QString());

        // 43.00 = 2 × 11.00 + 21.00; table 2 adds no service line.
        EXPECT_EQ(documenti(), QStringList{QString::fromLatin1(c.documento)});
        EXPECT_EQ(righeUltimoDocumento(), (QStringList{u"Spaghetti alle vongole x2 22.00"_s,
                                                       u"Tagliata di manzo x1 21.00"_s}));
        EXPECT_EQ(righeSulTavolo(2), c.righeRestanti);
        EXPECT_EQ(stampatoBT().size(), c.inviiBT);
        EXPECT_EQ(s->lastBluetoothError().isEmpty(), c.inviiBT > 0);
        // The log line must end in CRLF; on failure the last 800 characters of the log are shown.
        EXPECT_TRUE(diskLog().contains(u"(MainLog) "_s + QString::fromLatin1(c.avvio) + u"\r\n"_s))
            << diskLog().right(800).toStdString();
        // None of these kinds leaves a receipt waiting or the confirmation timer running; RFBT,
        // tested next, does.
        EXPECT_EQ(s->contoDaConfermare(), nullptr);
        EXPECT_FALSE(s->timerConfermaStampaConto().isActive());
    }
}

TEST_F(BillPrintTest, BluetoothReceiptWaitsForTheWaiterAndIsBilledOnce)
{
    auto s = makeSession();
    s->chooseReceiptPrinter(3);
    const qint32 index = ordina(*s, 1, kCena);
    qvo.clear();
    // RFBT on table 1: the receipt is stored as P, printed by Bluetooth and left waiting for the
    // waiter's answer.
    s->StampaConto(u"RFBT"_s, index, true, QString());

    // Table 1 charges 10% service on the Spaghetti only (the Tagliata is exempt).
    EXPECT_EQ(documenti(), QStringList{u"0 n1 P 45.20 dest1 card"_s});
    // Service is 10% of 22.00 = 2.20, so the total is 43.00 + 2.20 = 45.20.
    EXPECT_EQ(righeUltimoDocumento(), (QStringList{u"Spaghetti alle vongole x2 22.00"_s,
                                                   u"Tagliata di manzo x1 21.00"_s, u"Servizio 10% x0 2.20"_s}));
    // The table keeps its two rows until the waiter confirms.
    EXPECT_EQ(righeSulTavolo(1), 2);
    EXPECT_EQ(stampatoBT().size(), 6) << "one page, two copies";
    // Index 2 is the third send of the first copy, the page text after the two leading sends.
    EXPECT_TRUE(stampatoBT().at(2).startsWith("RICEVUTA 1 DEL "));
    EXPECT_EQ(messaggi(), QStringList{u"Conferma|Conto stampato correttamente?|67"_s});
    // The session asks the question, moves to OS_CONFERMARFBT and starts the confirmation timer.
    EXPECT_EQ(s->statoCor(), OS_CONFERMARFBT);
    EXPECT_TRUE(s->timerConfermaStampaConto().isActive());
    ASSERT_NE(s->contoDaConfermare(), nullptr);
    EXPECT_TRUE(diskLog().contains(
        u"(MainLog) Avviata la stampa RFBT del tavolo \"Tavolo 1\" (in attesa di conferma)\r\n"_s));

    // The waiter's yes confirms the waiting receipt; a second confirmation bills nothing more.
    s->contoDaConfermare()->Confirm(true);
    // After the confirmation and the reset the document reads C and the table is empty.
    s->ResetContoDaConfermare();
    EXPECT_EQ(documenti(), QStringList{u"0 n1 C 45.20 dest1 card"_s});
    EXPECT_EQ(righeSulTavolo(1), 0);
    // A second print finds no rows, logs "Conto senza righe" and stores no new document.
    s->StampaConto(u"RFBT"_s, index, true, QString());
    EXPECT_EQ(documenti().size(), 1);
    EXPECT_TRUE(diskLog().contains(u" Conto senza righe => Nessuna stampa"_s));
}

TEST_F(BillPrintTest, LateConfirmationFindsTheReceiptInvalidated)
{
    auto s = makeSession();
    const qint32 index = ordina(*s, 2, kCena);
    s->StampaConto(u"RFBT"_s, index, true, QString());
    ASSERT_NE(s->contoDaConfermare(), nullptr);

    // The clock moves 30 seconds and the timer slot is called directly, so the test does not wait
    // on a real timer.
    clock.advanceSecs(30);
    s->p_tmrConfermaStampaConto_Timer();
    EXPECT_EQ(s->contoDaConfermare(), nullptr) << "the answer that comes now finds nothing to confirm";
    EXPECT_EQ(documenti(), QStringList{u"0 n1 I 43.00 dest1 card"_s});
    EXPECT_EQ(righeSulTavolo(2), 2);

    // Printing again makes a new receipt of the same lines.
    s->StampaConto(u"RFBT"_s, index, true, QString());
    // The invalidated n1 stays stored; the reprint takes the next number, n2, and waits again in
    // state P.
    EXPECT_EQ(documenti(), (QStringList{u"0 n1 I 43.00 dest1 card"_s, u"0 n2 P 43.00 dest1 card"_s}));
}

TEST_F(BillPrintTest, AReceiptAwaitingConfirmationIsInvalidatedWhenItsSessionEnds)
{
    auto s = makeSession();
    const qint32 index = ordina(*s, 2, kCena);
    s->StampaConto(u"RFBT"_s, index, true, QString());
    ASSERT_NE(s->contoDaConfermare(), nullptr);
    ASSERT_EQ(documenti(), QStringList{u"0 n1 P 43.00 dest1 card"_s});

    // The terminal powers off (or a power-on replaces its session) before the waiter answers.
    s.reset();
    EXPECT_EQ(documenti(), QStringList{u"0 n1 I 43.00 dest1 card"_s}) << "not left printed and unconfirmed";
    EXPECT_EQ(righeSulTavolo(2), 2);
    EXPECT_TRUE(diskLog().contains(
        u" Fine sessione con conto in attesa di conferma => Invalidazione della stampa"_s));
}

TEST_F(BillPrintTest, CardPricesDiscountsAndMinimumCharge)
{
    // Card 5001: price list 2, 10% discount. Table 1 charges 10% service except on the Tagliata.
    auto s = makeSession();
    qint32 index = tavolo(1);
    ASSERT_TRUE(s->ApriTavolo(index, QString()));
    // The card is set after opening the table and before adding dishes, so the added lines are
    // priced with it.
    s->table().setCard(5001);
    ASSERT_TRUE(s->table().AggiungiPiatto(2, piatto(101), -1, QString(), -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, piatto(201), -1, QString(), -1, 0));
    ASSERT_TRUE(s->ChiudiTavolo());
    s->StampaConto(u"CC"_s, index, true, QString());
    // Price list 2 gives 2 × 12.00 + 22.00 = 46.00; the 10% discount is -4.60; service is 10% of
    // the discounted Spaghetti, 21.60 × 10% = 2.16; 46.00 - 4.60 + 2.16 = 43.56.
    EXPECT_EQ(documenti(), QStringList{u"3 n1 C 43.56 dest1 card5001"_s});
    EXPECT_EQ(righeUltimoDocumento(),
              (QStringList{u"Spaghetti alle vongole x2 24.00"_s, u"Tagliata di manzo x1 22.00"_s,
                           u"Sconto card 10% x0 -4.60"_s, u"Servizio 10% x0 2.16"_s}));
    EXPECT_TRUE(diskLog().contains(
        u"(MainLog) Avviata e confermata la stampa CC del tavolo \"Tavolo 1\" (card: 5001)\r\n"_s));

    // Cards of LCARD lines: only their lines take the card's prices; a minimum charge tops them up.
    seeding.execute(u"UPDATE TESSERE SET ADDEBITOMIN = 30 WHERE TCODE = 5001"_s);
    auto t = makeSession();
    qint32 due = tavolo(2);
    ASSERT_TRUE(t->ApriTavolo(due, QString()));
    ASSERT_TRUE(t->table().AggiungiPiatto(1, piatto(101), -1, QString(), -1, 0));
    // The LCARD line with card 5001: the Spaghetti and Vino added after it are priced and tagged
    // with the card, the Spaghetti before it are not.
    ASSERT_TRUE(t->table().AggiungiPiatto(1, dati.IdxPiattoLCard, 0, QString(), 5001, 0));
    ASSERT_TRUE(t->table().AggiungiPiatto(1, piatto(101), -1, QString(), -1, 0));
    ASSERT_TRUE(t->table().AggiungiPiatto(1, piatto(104), -1, QString(), -1, 0));
    ASSERT_TRUE(t->ChiudiTavolo());
    t->StampaConto(u"PR"_s, due, true, QString());
    EXPECT_EQ(documenti().last(), u"3 n2 C 41.00 dest1 card5001"_s);
    EXPECT_EQ(righeUltimoDocumento(),
              (QStringList{u"Spaghetti alle vongole x1 11.00"_s, u"Spaghetti alle vongole x1 12.00 5001"_s,
                           u"Vino sfuso x1 15.00 5001"_s, u"Sconto card 10% x0 -2.70"_s,
                           u"Servizio card x1 5.70"_s}));
    EXPECT_EQ(righeSulTavolo(2), 0);
}

TEST_F(BillPrintTest, SubAccountBillLeavesTheOtherLines)
{
    auto s = makeSession();
    qint32 index = tavolo(2);
    ASSERT_TRUE(s->ApriTavolo(index, QString()));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, piatto(101), -1, QString(), -1, 0));
    // The sub-account marker "2.1": only the Tagliata added after it belongs to that sub-account.
    ASSERT_TRUE(s->table().AggiungiPiatto(1, dati.IdxPiattoSottoconto, 0, u"2.1"_s, -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, piatto(201), -1, QString(), -1, 0));
    ASSERT_TRUE(s->ChiudiTavolo());
    // Printing sub-account "2.1" bills only the Tagliata, 21.00; the Spaghetti before the marker
    // is the one row left.
    s->StampaConto(u"SC"_s, index, true, u"2.1"_s);
    EXPECT_EQ(documenti(), QStringList{u"4 n1 C 21.00 dest1 card"_s});
    EXPECT_EQ(righeSulTavolo(2), 1);
    EXPECT_TRUE(diskLog().contains(u" Stampa SC del tavolo ["_s + QString::number(index)
                                   + u"] del sottoconto \"2.1\""_s));
}

TEST_F(BillPrintTest, AHostErrorWhilePrintingKeepsTheLinesAndTellsTheWaiter)
{
    auto s = makeSession();
    const qint32 index = ordina(*s, 2, kCena);
    // Renaming RIGHEDOC makes writing the bill lines fail in the middle of a print.
    seeding.execute(u"ALTER TABLE RIGHEDOC RENAME TO RIGHEDOC_OFF"_s);
    qvo.clear();
    // A known starting state, so the move to OS_TAVOLOERRATO after the error notice can be
    // checked.
    s->setStatoCor(OS_MENUTAVOLI);
    s->StampaConto(u"RF"_s, index, true, QString());
    EXPECT_EQ(righeSulTavolo(2), 2);
    // No document row survives the failure and both table rows stay.
    EXPECT_TRUE(documenti().isEmpty());
    ASSERT_EQ(messaggi().size(), 1);
    EXPECT_TRUE(messaggi().first().startsWith(u"OPERAZIONE NON RIUSCITA|Il conto non "_s));
    EXPECT_EQ(s->statoCor(), OS_TAVOLOERRATO) << "the notice's answer leads back to the table menu";
    EXPECT_TRUE(diskLog().contains(u"(MainLog) ERRORE: non è riuscita la stampa RF del tavolo \"Tavolo 2\""_s));

    // A failed Bluetooth receipt does not stay numbered and waiting.
    s->StampaConto(u"RFBT"_s, index, true, QString());
    EXPECT_EQ(s->contoDaConfermare(), nullptr);
    EXPECT_FALSE(s->timerConfermaStampaConto().isActive());
    EXPECT_EQ(righeSulTavolo(2), 2);

    seeding.execute(u"ALTER TABLE RIGHEDOC_OFF RENAME TO RIGHEDOC"_s);
    // With the table restored the first RF succeeds as n1, showing the failed attempts left no
    // document behind; the second finds no rows and adds nothing.
    s->StampaConto(u"RF"_s, index, true, QString());
    s->StampaConto(u"RF"_s, index, true, QString());
    EXPECT_EQ(documenti(), QStringList{u"0 n1 C 43.00 dest1 card"_s});
    EXPECT_EQ(righeSulTavolo(2), 0);
}

TEST_F(BillPrintTest, RoomTransferByReservation)
{
    // Room 14 today: Gallo (leaving today) and a second present guest; Costa is not checked in.
    seeding.execute(u"INSERT INTO CLIENTI (CODICE, COGNOME, NOME) VALUES (4, ' Russo ', NULL)"_s);
    // A present reservation 903 for guest 4, whose surname is stored padded with blanks and whose
    // first name is NULL.
    seeding.execute(u"INSERT INTO PRENOTAZ (CODICE, CODCLI, PRES) VALUES (903, 4, 'S')"_s);
    seeding.execute(u"INSERT INTO CAMPRE (CODCAM, CODPRE, ARRIVO, PARTENZA) VALUES (14, 903, '2026-03-13', "
                    "'2026-03-16')"_s);
    auto s = makeSession();
    const qint32 index = ordina(*s, 1, kCena);
    qvo.clear();
    // Room 14 lists two present reservations, Gallo and Russo; Costa, not checked in, is left out.
    ASSERT_TRUE(s->AggiornaListaPrenotazioni(14));
    ASSERT_EQ(s->numPrenotazioni(), 2);
    Calls lista;
    for (const DriverCall &c : qvo.strays)
        if (c.id == cmd::BeginRuntimeList || c.id == cmd::PrintText || c.id == cmd::EndList)
            lista.push_back(c);
    // Five calls: the list start, the "PRENOTAZIONE" header, one row per reservation and the list
    // end.
    ASSERT_EQ(lista.size(), 5u) << qvo.dump().toStdString();
    EXPECT_EQ(lista.front(), (DriverCall{cmd::BeginRuntimeList, {u"PCAM"_s}}));
    EXPECT_EQ(lista.at(1), (DriverCall{cmd::PrintText, {u"PRENOTAZIONE"_s}}));
    // The second row shown decides the reservation charged.
    const QString seconda = lista.at(3).args.value(0).toString();
    ASSERT_TRUE(seconda == u"\rRusso"_s || seconda == u"\rGallo Piero"_s) << seconda.toStdString();
    // The order of the two rows is not fixed, so the reservation expected in the charge is read
    // from the row actually shown second.
    const qint32 codPre = seconda == u"\rRusso"_s ? 903 : 901;
    // The surname is logged trimmed, with nothing for the NULL first name.
    EXPECT_TRUE(diskLog().contains(u"    * (903) Russo"_s));

    // With two rows the valid choices are 1 and 2, so 0 and 3 are refused and logged, and the
    // table keeps its rows.
    for (qint32 fuori : {0, 3}) {
        EXPECT_FALSE(s->TrasferisciACamera(fuori, index, 0));
        EXPECT_TRUE(diskLog().contains(u" Prenotazione ["_s + QString::number(fuori)
                                       + u"] fuori dalla lista (2 righe) => Trasferimento a camera annullato (!)"_s));
    }
    EXPECT_EQ(righeSulTavolo(1), 2);

    ASSERT_TRUE(s->TrasferisciACamera(2, index, 0));
    // Choice 2 charges the second row's reservation 45.20, which includes table 1's service.
    EXPECT_EQ(addebitiCamera(), QStringList{u"14 %1 'Trasf. a cam. 14' 45.20"_s.arg(codPre)});
    // The transfer also stores a confirmed type 3 document and empties the table.
    EXPECT_EQ(documenti(), QStringList{u"3 n1 C 45.20 dest1 card"_s});
    EXPECT_EQ(righeSulTavolo(1), 0);
    // mid(1) drops the leading '\r' of the list row.
    EXPECT_TRUE(diskLog().contains(u" Trasferimento del conto del tavolo \"Tavolo 1\" alla camera 14/"_s
                                   + seconda.mid(1)));
    EXPECT_TRUE(diskLog().contains(u"(MainLog) Trasferimento completato\r\n"_s));
}

TEST_F(BillPrintTest, ManualRoomTransferAndRoomsWithoutGuests)
{
    auto s = makeSession();
    qvo.clear();
    // Room 12's guest arrives in December; Costa in room 99 does not exist at all.
    for (qint32 camera : {12, 99}) {
        // Both room 12, whose guest arrives in December, and room 99, which does not exist, give
        // false, no reservations and the same notice.
        EXPECT_FALSE(s->AggiornaListaPrenotazioni(camera));
        EXPECT_EQ(s->numPrenotazioni(), 0);
    }
    EXPECT_EQ(messaggi(), (QStringList{u"OPERAZIONE ANNULLATA|Camera inesistente o non occupata!|68"_s,
                                       u"OPERAZIONE ANNULLATA|Camera inesistente o non occupata!|68"_s}));
    EXPECT_TRUE(diskLog().contains(u"    * Nessuna prenotazione trovata"_s));

    const qint32 index = ordina(*s, 2, kCena);
    // Reservation index -1 with an explicit room charges room 12 directly, stored with CODPRE -1,
    // although the room has no present guest.
    ASSERT_TRUE(s->TrasferisciACamera(-1, index, 12));
    EXPECT_EQ(addebitiCamera(), QStringList{u"12 -1 'Trasf. a cam. 12' 43.00"_s});
    EXPECT_EQ(righeSulTavolo(2), 0);
    // The first transfer emptied the table, so the second fails and adds no charge.
    EXPECT_FALSE(s->TrasferisciACamera(-1, index, 12)) << "nothing left to charge";
    EXPECT_EQ(addebitiCamera().size(), 1);
}

} // namespace
} // namespace quarvo::test
