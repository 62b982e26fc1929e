// The separate bill of the session against the real management database: SQLite, and PostgreSQL
// when configured. What is billed and what stays on the table is read back from the database.
#include "SqlSessionFixture.h"

#include "common/NullSafe.h"
#include "common/QvoError.h"
#include "session/CQvo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Table 2 holds, in this order (rows of the dish list): 1 three Spaghetti (11 each), 2 their
// variation Più parmigiano (1), 3 1.5 l of Vino sfuso (14 a litre, on sub-account A), 4 two
// Tagliata (21 each, on sub-account A).
class SeparateBillTest : public SqlSessionFixture
{
protected:
    // Returns early when the base SetUp skipped or failed. Otherwise it stores the four lines of
    // table 2 through the host in one commit before any session exists, then builds the session on
    // the same context and calls setSnr(3).
    void SetUp() override
    {
        SqlSessionFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The handle lives until the end of SetUp, after the commit.
        auto table = host->OpenTable(2);
        table->AggiungiRiga(order(101, 3, QString()));
        table->AggiungiRiga(order(301, 1, QString()));
        table->AggiungiRiga(order(104, 1.5, u"A"_s));
        table->AggiungiRiga(order(201, 2, u"A"_s));
        table->Commit(NewBatchId());
        session = std::make_unique<CQvo>(ctx);
        session->setSnr(3);
    }

    // Every line is stored with tcode "-1"; `sub` is the sub-account, empty for the main account.
    static OrderLineArgs order(qint32 dish, double quant, const QString &sub)
    {
        OrderLineArgs a;
        a.piatto = dish;
        a.quant = quant;
        a.tcode = u"-1"_s;
        a.idContoSep = sub;
        return a;
    }

    // Opens the separate bill on table 2 and requires that its four lines became four items. On
    // failure, the end of the disk log is printed.
    void start()
    {
        ASSERT_TRUE(session->separateBill().ContoSeparato(tavolo(2))) << diskLog().right(2000).toStdString();
        ASSERT_EQ(session->separateBill().items().size(), 4);
    }

    // Builds the bytes a list sends back: a fixed four-byte header, then each pair as two bytes.
    // The explicit length keeps the zero bytes, where a C string would end. With segmentFollows,
    // one extra 246 byte is appended, which the three-segment test uses to show that another
    // segment follows.
    static QByteArray keys(const Pairs &pairs, bool segmentFollows = false)
    {
        QByteArray t("\x03\x00\x21\x00", 4);
        for (const auto &[scan, key] : pairs) {
            t.append(char(scan));
            t.append(char(key));
        }
        if (segmentFollows)
            t.append(char(246));
        return t;
    }

    // What is chosen of each item, in item order.
    std::vector<qint32> chosen() const
    {
        std::vector<qint32> c;
        for (const TVoceContoSep &v : session->separateBill().items())
            c.push_back(v.Selezionato);
        return c;
    }

    // The lines of table 2 as "dish xQUANT", in id order.
    QStringList tableLines()
    {
        // Read through the seeding connection, so the lines are seen as the database holds them,
        // not as the session remembers them.
        RecordSet rs = seeding.query(u"SELECT PIATTO, QUANT FROM MOVTAV WHERE TAVOLO = 2 ORDER BY ID"_s);
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.append(u"%1 x%2"_s.arg(NullToLng(rs.Field(u"PIATTO"_s), -1)).arg(NullToDbl(rs.Field(u"QUANT"_s), 0)));
        return rows;
    }

    // The separate bills stored, as "type number total card state separate", in id order.
    QStringList documents()
    {
        RecordSet rs = seeding.query(
            u"SELECT TIPODOC, NUMERO, TOTALE, TCODE, STATO, SEPARATO FROM DOCUMENTI WHERE TAVOLO = 2 ORDER BY ID"_s);
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.append(u"%1 n%2 %3 card'%4' %5 %6"_s.arg(NullToLng(rs.Field(u"TIPODOC"_s), -1))
                            .arg(NullToLng(rs.Field(u"NUMERO"_s), -1))
                            .arg(NullToDbl(rs.Field(u"TOTALE"_s), 0))
                            .arg(NullToStr(rs.Field(u"TCODE"_s), QString()))
                            .arg(NullToStr(rs.Field(u"STATO"_s), QString()))
                            .arg(NullToStr(rs.Field(u"SEPARATO"_s), QString())));
        return rows;
    }

    // The lines of the document numbered `numero` of type `tipo`, as "dish xQUANT amount".
    QStringList documentLines(qint32 tipo, qint32 numero)
    {
        // The type and number are bound as qlonglong parameters, and lines come in their RIGA
        // order within the document.
        RecordSet rs = seeding.query(u"SELECT M.IDMOV, M.QUANT, M.IMPORTO, M.DESCRIZIONE FROM RIGHEDOC M INNER JOIN "
                                     "DOCUMENTI D ON M.IDDOC = D.ID WHERE D.TIPODOC = ? AND D.NUMERO = ? ORDER BY M.RIGA"_s,
                                     {qlonglong(tipo), qlonglong(numero)});
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.append(u"%1 x%2 %3"_s.arg(NullToStr(rs.Field(u"DESCRIZIONE"_s), QString()))
                            .arg(NullToDbl(rs.Field(u"QUANT"_s), 0))
                            .arg(NullToDbl(rs.Field(u"IMPORTO"_s), 0)));
        return rows;
    }

    // Texts of the rows of run-time list `id` the session put on the terminal last.
    QStringList listRows(const QString &id) const
    {
        // Walks the driver calls that went out outside telegrams, in order. Each BeginRuntimeList
        // for `id` clears the rows gathered so far, so only the last time the list was sent
        // counts. The PrintText calls between it and EndList are its rows.
        QStringList rows;
        bool inList = false;
        for (const DriverCall &c : qvo.strays) {
            if (c.id == cmd::BeginRuntimeList) {
                inList = c.args.value(0).toString() == id;
                if (inList)
                    rows.clear();
            } else if (c.id == cmd::EndList) {
                inList = false;
            } else if (inList && c.id == cmd::PrintText) {
                rows.append(c.args.value(0).toString());
            }
        }
        return rows;
    }

    // Created in SetUp after table 2 is stored, so ContoSeparato finds the lines.
    std::unique_ptr<CQvo> session;
};

TEST_F(SeparateBillTest, ListsShowWhatIsLeftAndWhoseItIs)
{
    start();
    // The main list holds a title and two rows that lead to the sub-lists CSPI and CSSC.
    EXPECT_EQ(listRows(u"CSEP"_s),
              (QStringList{u"\rCONTO SEPARATO"_s, u"\rLista piatti\x03\x04" "CSPI"_s, u"\rLista sottoconti\x03\x04" "CSSC"_s}));
    // The dish list shows what is left to bill: 3 Spaghetti, 1,5 of wine marked with *, and 2
    // Tagliata. The variation has no count and is indented under its dish. The sub-account list
    // below groups the same items under Conto Principale and A.
    EXPECT_EQ(listRows(u"CSPI"_s), (QStringList{u"\rPIATTI"_s, u"\r(3) Spaghetti alle vongole"_s,
                                                u"\r             + Più parmigiano"_s, u"\r(1,5*) Vino sfuso"_s,
                                                u"\r(2) Tagliata di manzo"_s}));
    EXPECT_EQ(listRows(u"CSSC"_s),
              (QStringList{u"\rSOTTOCONTI"_s, u"\rConto Principale"_s, u"\r      (3) Spaghetti alle vongole"_s,
                           u"\r            + Più parmigiano"_s, u"\rA"_s, u"\r      (1*) Vino sfuso"_s,
                           u"\r      (2) Tagliata di manzo"_s}));
    // The table is held: no other terminal opens it, nor this session while the bill is going on.
    EXPECT_THROW(newServer()->OpenTable(2), QvoError);
    // While the bill is going on, ApriTavolo on the same table returns false. Starting a second
    // separate bill throws with number 516.
    qint32 index = tavolo(2);
    EXPECT_FALSE(session->ApriTavolo(index, QString()));
    try {
        session->separateBill().ContoSeparato(tavolo(1));
        ADD_FAILURE() << "a second separate bill was started";
    } catch (const QvoError &e) {
        EXPECT_EQ(e.number, 516);
    }
    // FineContoSep releases the table, so another server can open it again.
    session->separateBill().FineContoSep();
    EXPECT_NO_THROW(newServer()->OpenTable(2));
}

TEST_F(SeparateBillTest, ChoicesOnTheDishList)
{
    start();
    const qint32 kRefused = kSelezioneContoSepNonValida;
    struct Case
    {
        const char *what;
        Pairs pairs;
        qint32 result;
        std::vector<qint32> chosen;
        double total;
    };
    // Totals follow the item prices. Row 1 takes one Spaghetti and its variation: 11 + 1 = 12. The
    // second case picks rows 1 and 4 with a typed 2: 2 × 11 + 1 + 21 = 44, the variation taken
    // once. The wine always goes whole: 1.5 × 14 = 21. In the 254 pairs the second byte is the
    // row; 250 pairs carry typed characters.
    const Case cases[] = {
        {"a row takes one dish and its variation", {{254, 1}}, 1, {1, 1, 0, 0}, 12},
        {"a typed 2 applies to the next row only", {{250, '2'}, {250, 3}, {254, 1}, {254, 4}}, 2, {2, 1, 0, 1}, 44},
        {"wine by the litre goes whole", {{254, 3}}, 1, {0, 0, 1, 0}, 21},
        {"a quantity typed for wine still takes it whole", {{250, '3'}, {254, 3}}, 1, {0, 0, 1, 0}, 21},
        {"a row chosen twice adds up", {{254, 4}, {254, 4}}, 1, {0, 0, 0, 2}, 42},
        {"cancel forgets the typed digits", {{250, '9'}, {250, 4}, {254, 4}}, 1, {0, 0, 0, 1}, 21},
        {"a row past 254 is written with FC pairs", {{254, 0}, {252, 4}, {252, 0}}, 1, {0, 0, 0, 1}, 21},
        {"a row the terminal reports with F7 pairs", {{247, 4}, {247, 0}}, 1, {0, 0, 0, 1}, 21},
        {"the list closed", {{254, 255}}, 0, {0, 0, 0, 0}, 0},
        {"the list closed, F7 pairs", {{247, 255}, {247, 255}}, 0, {0, 0, 0, 0}, 0},
        {"a row that does not exist", {{254, 1}, {254, 5}}, kRefused, {0, 0, 0, 0}, 0},
        {"a far row that does not exist", {{254, 0}, {252, 44}, {252, 1}}, kRefused, {0, 0, 0, 0}, 0},
        {"a variation alone", {{254, 2}}, kRefused, {0, 0, 0, 0}, 0},
        {"more than is left", {{250, '4'}, {254, 1}}, kRefused, {0, 0, 0, 0}, 0},
        {"more than is left in two picks", {{250, '2'}, {254, 1}, {250, '2'}, {254, 1}}, kRefused, {0, 0, 0, 0}, 0},
        {"a quantity of 0", {{250, '0'}, {254, 1}}, kRefused, {0, 0, 0, 0}, 0},
        {"a decimal quantity", {{250, '1'}, {250, ','}, {250, '5'}, {254, 4}}, kRefused, {0, 0, 0, 0}, 0},
        {"a quantity too long to be one", {{250, '1'}, {250, '0'}, {250, '0'}, {250, '0'}, {250, '0'}, {250, '0'}, {250, '0'}, {254, 1}}, kRefused, {0, 0, 0, 0}, 0},
        {"digits without a row", {{250, '1'}, {250, 3}}, kRefused, {0, 0, 0, 0}, 0},
        {"rows and then the list closed", {{254, 1}, {254, 255}}, kRefused, {0, 0, 0, 0}, 0},
        {"a row 0 without its extension", {{254, 0}}, kRefused, {0, 0, 0, 0}, 0},
        {"a row 0 written with FC pairs", {{254, 0}, {252, 0}, {252, 0}}, kRefused, {0, 0, 0, 0}, 0},
        {"a row 0 the terminal reports with F7 pairs", {{247, 0}, {247, 0}}, kRefused, {0, 0, 0, 0}, 0},
        {"a touch area", {{253, 50}}, kRefused, {0, 0, 0, 0}, 0},
        {"a message-box answer", {{251, 1}}, kRefused, {0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every choice starts from a different earlier one: it never adds to it.
        ASSERT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 4}})), 1);
        // A refused case also drops the row 4 chosen just above, leaving every item at 0 and a
        // total of 0.
        EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys(c.pairs)), c.result);
        EXPECT_EQ(chosen(), c.chosen);
        EXPECT_DOUBLE_EQ(session->separateBill().chosenTotal().toDouble(), c.total);
    }
    // The log gives the reason for two refusals: row 5 does not exist, and 4 Spaghetti exceed the
    // 3 left.
    EXPECT_TRUE(diskLog().contains(u" Selezione dalla lista conto separato rifiutata (riga 5 inesistente)"_s));
    EXPECT_TRUE(diskLog().contains(
        u" Selezione dalla lista conto separato rifiutata (quantità 4 oltre le 3 rimaste di \"Spaghetti alle vongole\")"_s));
}

TEST_F(SeparateBillTest, ASelectionInThreeSegmentsIsAppliedOnceAfterTheLast)
{
    start();
    // The first segment ends with a lone F6, the second with the pair F6 F6; a typed quantity
    // crosses the first boundary.
    EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 4}, {250, '2'}}, true)), -1);
    EXPECT_EQ(chosen(), (std::vector<qint32>{0, 0, 0, 0}));
    EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 1}, {246, 246}})), -1);
    // Only the last segment applies the whole selection: row 4, two Spaghetti with their
    // variation, and the wine, for 21 + 22 + 1 + 21 = 65. The result 3 matches the three rows
    // picked.
    EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 3}})), 3);
    EXPECT_EQ(chosen(), (std::vector<qint32>{2, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(session->separateBill().chosenTotal().toDouble(), 21 + 22 + 1 + 21);
    const QString written = diskLog();
    EXPECT_EQ(written.count(u" Segmento iniziale di selezione multipla da lista conto separato"_s), 1);
    EXPECT_EQ(written.count(u" Segmento intermedio di selezione multipla da lista conto separato"_s), 1);
    EXPECT_EQ(written.count(u" Segmento finale di selezione multipla da lista conto separato"_s), 1);
    // The three segments are logged one each, but the selection is applied and logged once.
    EXPECT_EQ(written.count(u" Selezionate "_s), 1);

    // Row 246 as the last pair is a row, not the mark of a further segment.
    EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 246}})), kSelezioneContoSepNonValida);
    // The refused selection leaves no segment held for a later call.
    EXPECT_TRUE(session->separateBill().heldSelection().isEmpty());
}

TEST_F(SeparateBillTest, DocumentTypeAndCardRows)
{
    start();
    // With cards active and a reader present, the cases place the card row at 5, a separator at 4
    // and the total at 7. When a card is mandatory, row 5 is the total instead.
    dati.settings.CardAttive = true;
    session->setCardReader(true);
    struct Case
    {
        const char *what;
        Pairs pairs;
        bool mandatory;
        qint32 result;
        bool card;
    };
    const Case cases[] = {
        {"proforma", {{254, 1}}, false, 1, false},
        {"receipt", {{254, 2}}, false, 2, false},
        {"till receipt with the card row", {{254, 3}, {254, 5}}, false, 3, true},
        {"F7 pairs", {{247, 2}, {247, 0}}, false, 2, false},
        {"closed", {{254, 255}}, false, 0, false},
        {"the card row alone", {{254, 5}}, false, -1, false},
        {"a separator row", {{254, 4}}, false, -1, false},
        {"the total row", {{254, 7}}, false, -1, false},
        {"two document types", {{254, 1}, {254, 2}}, false, -1, false},
        {"a card is mandatory", {{254, 2}}, true, 2, true},
        // The card row is not offered: row 5 is the total.
        {"row 5 while a card is mandatory", {{254, 2}, {254, 5}}, true, -1, true},
    };
    // A refusal (-1) or a closed list (0) leaves documentType at 0. A mandatory card turns
    // cardPayment on without the card row being picked.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dati.settings.CardObbligatoria = c.mandatory;
        EXPECT_EQ(session->separateBill().SetTipoDocContoSep(keys(c.pairs)), c.result);
        EXPECT_EQ(session->separateBill().documentType(), c.result > 0 ? c.result : 0);
        EXPECT_EQ(session->separateBill().cardPayment(), c.card);
    }
}

TEST_F(SeparateBillTest, PaidInTwoDocumentsUntilTheTableIsEmpty)
{
    start();
    // First document: two Spaghetti (with the variation) and the wine, as a till receipt.
    ASSERT_EQ(session->separateBill().SelPiattiContoSep(keys({{250, '2'}, {254, 1}, {254, 3}})), 2);
    ASSERT_EQ(session->separateBill().SetTipoDocContoSep(keys({{254, 3}})), 3);
    bool esaurito = true;
    // esaurito starts true, so the false expected after the call can only come from the call.
    ASSERT_TRUE(session->separateBill().StampaContoSep(esaurito)) << diskLog().right(2000).toStdString();
    EXPECT_FALSE(esaurito);
    // The list row 3 chosen above is stored with TIPODOC 4, so list rows are not the stored types.
    EXPECT_EQ(documents(), QStringList{u"4 n1 44 card'' C S"_s});
    EXPECT_EQ(documentLines(kDocScontrino, 1), (QStringList{u"Spaghetti alle vongole x2 22"_s,
                                                             u"Più parmigiano x1 1"_s, u"Vino sfuso x1.5 21"_s}));
    // Left on the table are one Spaghetti and the two Tagliata. The variation and wine lines are
    // gone, and the items are rebuilt as two, both unchosen.
    EXPECT_EQ(tableLines(), (QStringList{u"101 x1"_s, u"201 x2"_s}));
    EXPECT_EQ(chosen(), (std::vector<qint32>{0, 0}));
    EXPECT_EQ(listRows(u"CSPI"_s),
              (QStringList{u"\rPIATTI"_s, u"\r(1) Spaghetti alle vongole"_s, u"\r(2) Tagliata di manzo"_s}));

    // Printing again without a new choice bills nothing twice.
    ASSERT_EQ(session->separateBill().SetTipoDocContoSep(keys({{254, 3}})), 3);
    // The print cleared the choice, so printing again throws and stores no second document.
    EXPECT_THROW(session->separateBill().StampaContoSep(esaurito), QvoError);
    EXPECT_EQ(documents().size(), 1);

    // Second document: the rest, as a proforma paid with card 5001.
    dati.settings.CardAttive = true;
    session->setCardReader(true);
    // Rows 1 and 2 of the rebuilt list: 11 + 2 × 21 = 53.
    ASSERT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 1}, {250, '2'}, {254, 2}})), 2);
    ASSERT_EQ(session->separateBill().SetTipoDocContoSep(keys({{254, 1}, {254, 5}})), 1);
    ASSERT_TRUE(session->separateBill().cardPayment());
    try {
        session->separateBill().StampaContoSep(esaurito);
        ADD_FAILURE() << "printed with a card payment and no card";
    } catch (const QvoError &e) {
        // A card payment with no card set: the print throws 516 with this text and stores nothing,
        // as the two documents below show.
        EXPECT_EQ(e.number, 516);
        EXPECT_EQ(e.text, u"Parametri di stampa del conto separato errati!"_s);
    }
    session->separateBill().setPaymentCard(5001);
    ASSERT_TRUE(session->separateBill().StampaContoSep(esaurito));
    // The table is now empty, so esaurito is true and no items remain.
    EXPECT_TRUE(esaurito);
    EXPECT_EQ(documents(), (QStringList{u"4 n1 44 card'' C S"_s, u"3 n1 53 card'5001' C S"_s}));
    EXPECT_EQ(documentLines(kDocProforma, 1),
              (QStringList{u"Spaghetti alle vongole x1 11"_s, u"Tagliata di manzo x2 42"_s}));
    EXPECT_TRUE(tableLines().isEmpty());
    EXPECT_TRUE(session->separateBill().items().isEmpty());

    // Ending the bill resets the payment card to -1 and releases the table.
    session->separateBill().FineContoSep();
    EXPECT_FALSE(session->separateBill().inProgress());
    EXPECT_EQ(session->separateBill().paymentCard(), -1);
    EXPECT_NO_THROW(newServer()->OpenTable(2));
}

TEST_F(SeparateBillTest, AHostFaultWhilePrintingKeepsTheChoiceAndTheTable)
{
    start();
    ASSERT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 4}})), 1);
    ASSERT_EQ(session->separateBill().SetTipoDocContoSep(keys({{254, 2}})), 2);
    // With DOCUMENTI renamed, the print cannot store its document; it returns false and logs the
    // cause instead of throwing.
    seeding.execute(u"ALTER TABLE DOCUMENTI RENAME TO DOCUMENTI_ALTROVE"_s);
    bool esaurito = false;
    EXPECT_FALSE(session->separateBill().StampaContoSep(esaurito));
    seeding.execute(u"ALTER TABLE DOCUMENTI_ALTROVE RENAME TO DOCUMENTI"_s);
    EXPECT_TRUE(diskLog().contains(u" Stampa del conto separato non riuscita ("_s));
    // Row 4 stays chosen and all four table lines are unchanged, so the same print can be retried
    // once the table has its name back.
    EXPECT_EQ(chosen(), (std::vector<qint32>{0, 0, 0, 1}));
    EXPECT_EQ(tableLines(), (QStringList{u"101 x3"_s, u"301 x1"_s, u"104 x1.5"_s, u"201 x2"_s}));

    ASSERT_TRUE(session->separateBill().StampaContoSep(esaurito));
    // The retry stores one document of 21, one Tagliata, and leaves one Tagliata on the table.
    EXPECT_EQ(documents(), QStringList{u"0 n1 21 card'' C S"_s});
    EXPECT_EQ(tableLines(), (QStringList{u"101 x3"_s, u"301 x1"_s, u"104 x1.5"_s, u"201 x1"_s}));
}

TEST_F(SeparateBillTest, APriceOutOfRangeRefusesTheChoiceInsteadOfFailing)
{
    // A price of 1e300 cannot be totalled: any choice that includes row 4 is refused and logged
    // instead of throwing, and nothing stays chosen.
    seeding.execute(u"UPDATE MOVTAV SET PREZZO = 1e300 WHERE PIATTO = 201"_s);
    start();
    EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 1}, {254, 4}})),
              kSelezioneContoSepNonValida);
    EXPECT_EQ(chosen(), (std::vector<qint32>{0, 0, 0, 0}));
    EXPECT_EQ(session->separateBill().chosenTotal(), Currency());
    EXPECT_TRUE(diskLog().contains(u" Selezione dalla lista conto separato rifiutata (totale non calcolabile: "_s));
    // Row 1 alone does not involve that price and is accepted.
    EXPECT_EQ(session->separateBill().SelPiattiContoSep(keys({{254, 1}})), 1);
}

TEST_F(SeparateBillTest, TheTablesServiceChargeIsBilledAsOnEveryOtherBill)
{
    // Table 1 charges 10% service: three Spaghetti (11) with Più parmigiano (1), and two Tagliata
    // (21), a dish not subject to the service charge.
    {
        auto table = host->OpenTable(1);
        table->AggiungiRiga(order(101, 3, QString()));
        table->AggiungiRiga(order(301, 1, QString()));
        table->AggiungiRiga(order(201, 2, QString()));
        table->Commit(NewBatchId());
    }
    ASSERT_TRUE(session->separateBill().ContoSeparato(tavolo(1))) << diskLog().right(2000).toStdString();
    ASSERT_EQ(session->separateBill().items().size(), 3);
    struct Case
    {
        const char *what;
        Pairs pairs;
        double total; // what the waiter is shown and a card is checked for
    };
    // Service is 10% of the dishes subject to it. Row 1 is 11 + 1 = 12 plus 1.2. Three Spaghetti
    // and the variation make 34 plus 3.4. Tagliata adds 21 each with no service.
    const Case cases[] = {
        {"a dish with its variation", {{254, 1}}, 12 + 1.2},
        {"a dish without service", {{254, 3}}, 21},
        {"both", {{254, 1}, {254, 3}}, 12 + 21 + 1.2},
        {"the whole table", {{250, '3'}, {254, 1}, {250, '2'}, {254, 3}}, 34 + 42 + 3.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(session->separateBill().SelPiattiContoSep(keys(c.pairs)), 0);
        EXPECT_DOUBLE_EQ(session->separateBill().chosenTotal().toDouble(), c.total);
    }

    // The whole table in one separate bill is billed as one bill would bill it.
    ASSERT_EQ(session->separateBill().SetTipoDocContoSep(keys({{254, 3}})), 3);
    bool esaurito = false;
    ASSERT_TRUE(session->separateBill().StampaContoSep(esaurito)) << diskLog().right(2000).toStdString();
    EXPECT_TRUE(esaurito);
    // The service line follows the dish lines, with quantity 0 and amount 3.4.
    EXPECT_EQ(documentLines(kDocScontrino, 1),
              (QStringList{u"Spaghetti alle vongole x3 33"_s, u"Più parmigiano x1 1"_s,
                           u"Tagliata di manzo x2 42"_s, u"Servizio 10% x0 3.4"_s}));
    RecordSet rs = seeding.query(u"SELECT TOTALE FROM DOCUMENTI WHERE TAVOLO = 1"_s);
    rs.MoveFirst();
    ASSERT_FALSE(rs.Eof());
    // 79.4 = 33 + 1 + 42 + 3.4, the sum of the document lines.
    EXPECT_DOUBLE_EQ(NullToDbl(rs.Field(u"TOTALE"_s), 0), 79.4);
}

TEST_F(SeparateBillTest, OutsideASeparateBillEveryStepIsRefused)
{
    // No ContoSeparato is called, so each step must throw 516. The names in this table are the
    // words each error text must contain, which is not always the method's name.
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"AggiornaListaContoSep", [&] { session->separateBill().AggiornaListaContoSep(); }},
        {"SelPiattiContoSep",
         [&] {
             session->separateBill().SelPiattiContoSep(keys({{254, 1}}));
         }},
        {"SelTipoDocContoSep",
         [&] {
             session->separateBill().SetTipoDocContoSep(keys({{254, 1}}));
         }},
        {"Parametri",
         [&] {
             bool esaurito = false;
             session->separateBill().StampaContoSep(esaurito);
         }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        try {
            step();
            ADD_FAILURE() << "accepted outside a separate bill";
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, 516);
            EXPECT_TRUE(e.text.contains(QString::fromLatin1(name))) << e.text.toStdString();
        }
    }
    // No refused step stored a document.
    EXPECT_TRUE(documents().isEmpty());
}

} // namespace
} // namespace quarvo::test
