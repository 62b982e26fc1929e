/*
 * Tests turning the lines of table 1 into bill documents. Each case starts with four committed
 * lines: two spaghetti followed by their variation, plus a tagliata and 1.5 l of wine on
 * sub-account A. Bills come from NewBill or SeparateBill, which load a table and take a document
 * type, then Confirm or Print. The test then reads DOCUMENTI, RIGHEDOC, ADDEBITICAMERA, MOVTAV and
 * TAVOLI back to see which lines left the table and whether the table is still held. Document
 * numbers count separately per document type.
 */
#include "HostFixture.h"

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

class Bills : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // The base SetUp may have skipped or failed fatally; returning here keeps the table from
        // being opened on a server that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Table 1: 2 spaghetti with extra parmesan, and on sub-account A a tagliata and 1.5 l of wine.
        auto table = server->OpenTable(1);
        table->AggiungiRiga(order(101, 2, u""_s));
        table->AggiungiRiga(order(301, 1, u""_s));
        table->AggiungiRiga(order(201, 1, u"A"_s));
        table->AggiungiRiga(order(104, 1.5, u"A"_s));
        // All four lines go in one batch before any case loads the table.
        table->Commit(NewBatchId());
    }

    // `quant` may be fractional, as for the 1.5 l of wine; `sub` names the sub-account, and an
    // empty one leaves the line on the main account.
    static OrderLineArgs order(qint32 dish, double quant, const QString &sub)
    {
        OrderLineArgs a;
        a.piatto = dish;
        a.quant = quant;
        a.tcode = u"-1"_s;
        a.idContoSep = sub;
        return a;
    }

    qlonglong count(const QString &sql) { return scalar(sql).toLongLong(); }
    qlonglong tableLines() { return count(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 1"_s); }
};

TEST_F(Bills, ConfirmedBillSettlesTheTableInvalidatedOneKeepsIt)
{
    auto invalid = server->NewBill();
    invalid->LoadTable(1);
    ASSERT_EQ(invalid->LineCount(), 4);
    EXPECT_EQ(invalid->Line(0).Descrizione, u"Spaghetti alle vongole"_s);
    EXPECT_EQ(invalid->Line(1).Descrizione, u"Più parmigiano"_s); // a variation follows its dish
    EXPECT_TRUE(invalid->Line(2).NoServizio);
    EXPECT_EQ(invalid->Line(2).IdContoSep, u"A"_s);
    // 22 + 1 + 21 + 21 = 65, where the wine line counts 21 for its 1.5 l.
    EXPECT_DOUBLE_EQ(invalid->Total(), 22.0 + 1.0 + 21.0 + 21.0);
    EXPECT_THROW(invalid->Line(4), QvoError);
    invalid->SetDocumentType(kDocRicevutaFiscale);
    EXPECT_EQ(invalid->DocumentNumber(), 1);
    // Reading the number twice gives 1 both times, so asking for it does not use it up.
    EXPECT_EQ(invalid->DocumentNumber(), 1);
    // Confirm(false) stores the document as invalidated (STATO "I") and leaves all four table
    // lines; a second Confirm on the same bill throws.
    invalid->Confirm(false);
    EXPECT_THROW(invalid->Confirm(true), QvoError);
    EXPECT_EQ(tableLines(), 4);

    auto bill = server->NewBill();
    bill->LoadTable(1);
    bill->SetDocumentType(kDocRicevutaFiscale);
    bill->SetDestination(3);
    bill->SetDate(clock.now());
    bill->SetAdvance(5);
    bill->AddLine(u"Servizio 10%"_s, 0, 4.4);
    // 65 plus the 4.4 service line minus the 5 advance gives 64.4, the TOTALE read back below.
    EXPECT_DOUBLE_EQ(bill->Total(), 65.0 + 4.4 - 5.0);
    bill->Confirm(true);
    // The invalidated receipt already took number 1.
    EXPECT_EQ(bill->DocumentNumber(), 2); // numbered within its type
    EXPECT_EQ(tableLines(), 0);
    EXPECT_TRUE(scalar(u"SELECT PROGR FROM TAVOLI WHERE CODICE = 1"_s).isNull());

    RecordSet docs = server->OpenQuery(u"SELECT TIPODOC, NUMERO, STATO, TOTALE, DESTINAZIONE, ACCONTO, TESTO FROM "
                                       "DOCUMENTI ORDER BY ID"_s);
    ASSERT_EQ(docs.RecordCount(), 2);
    docs.MoveFirst();
    EXPECT_EQ(docs.Field(u"STATO"_s).toString(), u"I"_s);
    docs.MoveNext();
    EXPECT_EQ(docs.Field(u"STATO"_s).toString(), u"C"_s);
    EXPECT_DOUBLE_EQ(docs.Field(u"TOTALE"_s).toDouble(), 64.4);
    EXPECT_EQ(docs.Field(u"DESTINAZIONE"_s).toLongLong(), 3);
    const QString text = docs.Field(u"TESTO"_s).toString();
    EXPECT_TRUE(text.startsWith(u"RICEVUTA FISCALE N. 2 DEL 14/03/2026\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"2 x Spaghetti alle vongole"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Servizio 10%"_s));
    EXPECT_TRUE(text.contains(u"64,40\n"_s)) << text.toStdString();
    // 4 lines of the invalidated receipt, plus 4 table lines and the service line of the confirmed
    // one.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM RIGHEDOC"_s), 4 + 5);

    auto proforma = server->NewBill();
    proforma->LoadTable(2);
    proforma->SetDocumentType(kDocProforma);
    // Proforma numbering is separate from receipts, so it starts at 1 again.
    EXPECT_EQ(proforma->DocumentNumber(), 1);
}

TEST_F(Bills, ASubAccountBillTakesOnlyItsLines)
{
    auto bill = server->NewBill();
    bill->LoadTable(1);
    // Only A's two lines stay: the tagliata and the wine, with the wine at index 1. Confirming
    // removes just those, and PROGR stays set, so the table remains open.
    bill->RestrictToSubAccount(u"A"_s);
    ASSERT_EQ(bill->LineCount(), 2);
    EXPECT_DOUBLE_EQ(bill->Line(1).Quant, 1.5);
    bill->Confirm(true);
    EXPECT_EQ(tableLines(), 2);
    EXPECT_GE(scalar(u"SELECT PROGR FROM TAVOLI WHERE CODICE = 1"_s).toLongLong(), 1);
}

TEST_F(Bills, RoomChargeBooksTheTotalOnTheReservation)
{
    auto bill = server->NewBill();
    bill->LoadTable(1);
    bill->SetDocumentType(kDocProforma);
    bill->AddLine(u"Servizio 10%"_s, 0, 2.3);
    bill->ChargeToRoom(14, 901, u"Trasf. a cam. 14"_s);
    bill->Confirm(true);
    RecordSet rs = server->OpenQuery(u"SELECT CAMERA, CODPRE, DESCRIZIONE, IMPORTO, DATA FROM ADDEBITICAMERA"_s);
    ASSERT_EQ(rs.RecordCount(), 1);
    rs.MoveFirst();
    EXPECT_EQ(rs.Field(u"CAMERA"_s).toLongLong(), 14);
    EXPECT_EQ(rs.Field(u"CODPRE"_s).toLongLong(), 901);
    EXPECT_EQ(rs.Field(u"DESCRIZIONE"_s).toString(), u"Trasf. a cam. 14"_s);
    // 65 + 2.3 is booked whole on room 14.
    EXPECT_DOUBLE_EQ(rs.Field(u"IMPORTO"_s).toDouble(), 67.3);
    EXPECT_EQ(tableLines(), 0);
}

TEST_F(Bills, ABillWhoseLinesChangedMeanwhileIsRefusedWhole)
{
    auto bill = server->NewBill();
    bill->LoadTable(1);
    bill->SetDocumentType(kDocScontrino);
    bill->ChargeToRoom(12, 900, u"Trasf. a cam. 12"_s);
    auto table = server->OpenTable(1);
    OrderLineArgs cancel = order(0, -1, u""_s);
    // A -1 line naming the bill's first IdMov, committed through a second handle after the bill
    // was loaded, changes the lines under the bill.
    cancel.cancelledLineId = qint32(bill->Line(0).IdMov);
    table->AggiungiRiga(cancel);
    table->Commit(NewBatchId());
    EXPECT_THROW(bill->Confirm(true), QvoError);
    EXPECT_EQ(tableLines(), 4);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM ADDEBITICAMERA"_s), 0);
    // The numbering did not move either.
    auto next = server->NewBill();
    next->LoadTable(1);
    next->SetDocumentType(kDocScontrino);
    EXPECT_EQ(next->DocumentNumber(), 1);
}

TEST_F(Bills, SeparateBillTakesChosenQuantitiesAndHoldsTheTable)
{
    auto sep = server->SeparateBill(1);
    QList<SeparateBillItem> items = sep->Items();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1].Collegamento, items[0].Id);
    EXPECT_EQ(items[3].Um, u"l"_s);
    EXPECT_DOUBLE_EQ(items[0].Prezzo, 11.0);

    // While the separate bill holds table 1, a second server can neither open it nor start another
    // separate bill on it.
    auto other = newServer();
    ASSERT_TRUE(other->IsReady());
    EXPECT_THROW(other->OpenTable(1), QvoError);
    EXPECT_THROW(other->SeparateBill(1), QvoError);

    // Item 0 holds 2 spaghetti, so 3 is refused; index 9 does not exist. Neither call writes a
    // document.
    EXPECT_THROW(sep->Print({{0, 3}}, 33, u""_s), QvoError); // beyond the quantity
    EXPECT_THROW(sep->Print({{9, 1}}, 1, u""_s), QvoError);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 0);

    sep->SetDocumentType(kDocScontrino);
    // Print returns the document number. Taking the whole wine and one spaghetti leaves 3 items.
    EXPECT_EQ(sep->Print({{0, 1}, {3, 1.5}}, 32, u"5001"_s), 1);
    items = sep->Items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_DOUBLE_EQ(items[0].Quant, 1.0);
    EXPECT_TRUE(sep->LastText().startsWith(u"SCONTRINO N. 1"_s));
    EXPECT_TRUE(sep->LastText().contains(u"CARD 5001"_s));

    // The last spaghetti goes with its variation.
    EXPECT_EQ(sep->Print({{0, 1}}, 11, u""_s), 2);
    // Only the tagliata (201) remains. Document 1's TOTALE is the 32 passed to Print.
    items = sep->Items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Piatto, 201);
    RecordSet doc = server->OpenQuery(u"SELECT SEPARATO, TOTALE, TCODE FROM DOCUMENTI WHERE NUMERO = 1"_s);
    doc.MoveFirst();
    EXPECT_EQ(doc.Field(u"SEPARATO"_s).toString(), u"S"_s);
    EXPECT_DOUBLE_EQ(doc.Field(u"TOTALE"_s).toDouble(), 32.0);

    EXPECT_EQ(sep->Print({{0, 1}}, 21, u""_s), 3);
    EXPECT_TRUE(sep->Items().isEmpty());
    EXPECT_TRUE(scalar(u"SELECT PROGR FROM TAVOLI WHERE CODICE = 1"_s).isNull());
    // Dropping the separate bill releases the table for the other server.
    sep.reset();
    EXPECT_NO_THROW(other->OpenTable(1));
}

} // namespace
