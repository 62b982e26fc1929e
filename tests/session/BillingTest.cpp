/*
 * Checks the Bluetooth bill printout and the session's reprint-and-confirm flow for a Bluetooth
 * receipt. ListBill hands fixed lines to ComponiContoBT, which returns a printout made of copies,
 * each with a log line and a list of sends; logs() and invii() flatten those for comparison. The
 * session tests hand a ListBill to AttendiConfermaConto, then reprint it and fire the confirmation
 * timer, checking the bytes sent to the terminal's printer, the question asked, the state and the
 * recorded confirmation.
 */
#include "SessionFixture.h"

#include "common/DialogueState.h"
#include "common/QvoError.h"
#include "host/HostDocuments.h"
#include "link/QvoDriver.h"
#include "session/BluetoothBill.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// A bill holding given lines; the printout reads nothing else. Confirmations are recorded in
// `conferme` when given.
class ListBill final : public HostBill
{
public:
    // conferme is not owned and must outlive the bill; without it Confirm throws.
    explicit ListBill(QList<BillLine> l, QList<bool> *c = nullptr) : lines(std::move(l)), conferme(c) {}
    // Every method the printout is not expected to call throws QvoError 5, so a layout that starts
    // using one fails the test.
    void LoadTable(qint32) override { fail(); }
    void RestrictToSubAccount(const QString &) override { fail(); }
    qint32 LineCount() const override { return qint32(lines.size()); }
    BillLine Line(qint32 index) const override { return lines.at(index); }
    void SetLineAmount(qint32, double) override { fail(); }
    void AddLine(const QString &, double, double) override { fail(); }
    void SetDocumentType(qint32) override { fail(); }
    // Always proforma, yet the fiscal test prints a "RICEVUTA" header and the proforma one does
    // not, so the kind printed comes from the second field of the argument struct.
    qint32 DocumentType() const override { return kDocProforma; }
    void SetDestination(qint32) override { fail(); }
    void SetDate(const QDateTime &) override { fail(); }
    void SetAdvance(double) override { fail(); }
    void SetCardCode(const QString &) override { fail(); }
    void ChargeToRoom(qint32, qint32, const QString &) override { fail(); }
    // Sums the line amounts; the 18-line case gives 17 × 10 + 1000 = 1170, printed
    // "TOTALE\t1.170,00".
    double Total() const override
    {
        double t = 0;
        for (const BillLine &l : lines)
            t += l.Importo;
        return t;
    }
    qint32 DocumentNumber() override { return 1; }
    void Confirm(bool definitivo) override
    {
        if (!conferme)
            fail();
        conferme->append(definitivo);
    }
    QString Text() const override { return {}; }

private:
    [[noreturn]] static void fail() { throw QvoError(5, u"not used by the printout"_s); }
    QList<BillLine> lines;
    QList<bool> *conferme;
};

BillLine linea(const QString &d, double q, double importo)
{
    BillLine l;
    l.Descrizione = d;
    l.Quant = q;
    l.Importo = importo;
    return l;
}

const QLocale kItaliano(QLocale::Italian, QLocale::Italy);
// Two fixed sends that open every copy in the expected output; the explicit lengths keep the
// embedded zero bytes, which the plain const char* constructor would stop at.
const QByteArray kAvvio1("\x1b\xae\x00\x02\x00\x00", 6);
const QByteArray kAvvio2("\x1b\xaf\x01\x00", 4);

// Each text becomes one printer row ended by '\r'.
QByteArray righe(std::initializer_list<const char *> testi)
{
    QByteArray b;
    for (const char *t : testi)
        b += QByteArray(t) + '\r';
    return b;
}

QStringList logs(const BluetoothPrintout &p)
{
    QStringList l;
    for (const BluetoothCopy &c : p)
        l << c.log;
    return l;
}

QList<QByteArray> invii(const BluetoothPrintout &p)
{
    QList<QByteArray> b;
    for (const BluetoothCopy &c : p)
        b += c.invii;
    return b;
}

TEST(ImportoBT, ShowsEveryDigit)
{
    // Amounts are padded to six characters and grouped with '.': 5 gives "  5,00", 1234567.8 gives
    // "1.234.567,80".
    const struct { double importo; const char *testo; } casi[] = {
        {5, "  5,00"},          {999.99, "999,99"},        {1000, "1.000,00"},
        {1234.5, "1.234,50"},   {1234567.8, "1.234.567,80"}, {-12.5, "-12,50"},
    };
    for (const auto &c : casi)
        EXPECT_EQ(ImportoBT(c.importo, kItaliano), QString::fromLatin1(c.testo)) << c.importo;
}

TEST(ComponiContoBT, FiscalReceiptOfTwoPagesPrintsEachPageTwice)
{
    QList<BillLine> l;
    // Seventeen lines of quantity 1 at 10.00 fill page 1; the eighteenth, quantity 0 and 1000.00,
    // moves to page 2 and prints blanks instead of "1x".
    for (int i = 1; i <= 18; ++i)
        l << linea(u"Piatto %1"_s.arg(i), i == 18 ? 0 : 1, i == 18 ? 1000 : 10);
    const ListBill conto(l);
    const BluetoothPrintout p =
        ComponiContoBT(conto, {u"T12"_s, u"RFBT"_s, 42, QDate(2026, 3, 14), u"nota"_s, u"MARIO"_s}, kItaliano);

    EXPECT_EQ(logs(p), (QStringList{u" Stampa BT: pagina 1, copia 1"_s, u" Stampa BT: pagina 1, copia 2"_s,
                                    u" Stampa BT: pagina 2, copia 1"_s, u" Stampa BT: pagina 2, copia 2"_s}));
    // 12 = 2 pages × 2 copies × 3 sends.
    ASSERT_EQ(invii(p).size(), 12);
    QByteArray prima = righe({"RICEVUTA 42 DEL 14/03/26", "TAVOLO T12"});
    for (int i = 1; i <= 17; ++i)
        prima += " 1x Piatto " + QByteArray::number(i) + "\t 10,00\r";
    prima += righe({"                     SEGUE >>"});
    const QByteArray seconda = righe({"RICEVUTA 42 DEL 14/03/26", "TAVOLO T12"}) + "    Piatto 18\t1.000,00\r" +
                               "TOTALE\t1.170,00\r" + righe({"Tavolo: T12", "Cameriere: MARIO"});
    const QList<QByteArray> pagine[] = {{kAvvio1, kAvvio2, prima}, {kAvvio1, kAvvio2, seconda}};
    // k / 2 maps copies 0 and 1 to page 1 and copies 2 and 3 to page 2.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(invii(p).mid(3 * k, 3), pagine[k / 2]) << "send " << k;
}

TEST(ComponiContoBT, ProformaIsOnePageWithFooterNote)
{
    const ListBill conto({linea(u"Aragosta alla catalana con patate"_s, 2, 1234.5), linea(u"Sconto"_s, 0, -4.5)});
    const QString nota = u"Grazie e arrivederci! Vi aspettiamo presto."_s;
    const BluetoothPrintout p =
        ComponiContoBT(conto, {u"Terrazza 3"_s, u"PRBT"_s, 7, QDate(2026, 3, 14), nota, u"LUCIA"_s}, kItaliano);

    EXPECT_EQ(logs(p), QStringList{u" Stampa BT: pagina 1, copia 1"_s});
    // The proforma has no "RICEVUTA" header; the description is cut to 19 characters plus "...",
    // the note is split into rows of 29 characters, and 1234.50 - 4.50 = 1230.00.
    const QByteArray atteso = righe({"TAVOLO Terrazza 3"}) + " 2x Aragosta alla catal...\t1.234,50\r" +
                              "    Sconto\t -4,50\r" + "TOTALE\t1.230,00\r" +
                              righe({"Grazie e arrivederci! Vi aspe", "ttiamo presto.", "Tavolo: Terrazza 3",
                                     "Cameriere: LUCIA"});
    EXPECT_EQ(invii(p), (QList<QByteArray>{kAvvio1, kAvvio2, atteso}));
}

using BluetoothSession = SessionFixture;

// The bytes the session sent to the terminal's printer.
QList<QByteArray> stampato(const Calls &calls)
{
    QList<QByteArray> b;
    for (const DriverCall &c : calls)
        if (c.id == cmd::BluetoothPrinterData)
            b << c.args.value(0).toByteArray();
    return b;
}

TEST_F(BluetoothSession, ReprintAsksAgainAndATimeOutInvalidatesTheReceipt)
{
    auto s = makeSession();
    QList<bool> conferme;
    const QList<BillLine> righe{linea(u"Grigliata mista"_s, 1, 1500), linea(u"Vino"_s, 2, 30)};
    const ListBill copia(righe);
    // The session takes the bill with the confirmation list; `copia` holds the same lines for
    // building the expected printout.
    s->AttendiConfermaConto(std::make_unique<ListBill>(righe, &conferme), u"T12"_s, 42);
    // The reprint's date must be 14 March 2026 to match the printout composed below.
    clock.set(QDateTime(QDate(2026, 3, 14), QTime(21, 0)));

    s->RistampaContoDaConfermare();
    // The expected printout has an empty note and the current waiter's name.
    const BluetoothPrintout atteso =
        ComponiContoBT(copia, {u"T12"_s, u"RFBT"_s, 42, QDate(2026, 3, 14), QString(),
                               dati.Camerieri(s->waiterIndex()).Nominativo});
    EXPECT_EQ(stampato(strays()), invii(atteso));
    // 1500 + 30 = 1530.
    EXPECT_TRUE(invii(atteso).last().contains("TOTALE\t" + ImportoBT(1530).toLatin1()));
    EXPECT_TRUE(diskLog().contains(u" Stampa BT: pagina 1, copia 2"_s));
    EXPECT_EQ(messageBoxes().last(), u"Conferma|Conto stampato correttamente?|67"_s);
    EXPECT_EQ(s->statoCor(), OS_CONFERMARFBT);
    EXPECT_TRUE(s->timerConfermaStampaConto().isActive());
    ASSERT_NE(s->contoDaConfermare(), nullptr);

    // A timeout answers the waiting bill with Confirm(false) and drops it.
    s->p_tmrConfermaStampaConto_Timer();
    EXPECT_EQ(conferme, QList<bool>{false});
    EXPECT_EQ(s->contoDaConfermare(), nullptr);
    EXPECT_FALSE(s->timerConfermaStampaConto().isActive());
}

TEST_F(BluetoothSession, ReprintWithoutABillSendsNothing)
{
    auto s = makeSession();
    s->RistampaContoDaConfermare();
    EXPECT_TRUE(stampato(strays()).isEmpty());
    EXPECT_FALSE(s->timerConfermaStampaConto().isActive());
    EXPECT_TRUE(diskLog().contains(u" Nessun conto in attesa di conferma da ristampare"_s));
}

} // namespace
} // namespace quarvo::test
