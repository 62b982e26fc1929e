/*
 * Checks card helpers and card checks against stored cards. The pure functions cover turning a
 * ten-character reading into a card number, naming card types, time windows that may wrap past
 * midnight, VerificaCard's verdict and requested amount, and the description shown to the waiter.
 * The CardsDatabase fixture inserts TESSERE rows through HostFixture's server, and ValutaCard
 * reads a card back, checks it against an amount and time, and returns validity, verdict, log
 * line, title, text and style together.
 */
#include "HostFixture.h"

#include "session/CQvo.h"
#include "session/Cards.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

Currency eur(double v)
{
    return Currency::fromDouble(v);
}

// Seconds since midnight: ore(23, 30) = 84600.
constexpr int ore(int h, int m = 0)
{
    return h * 3600 + m * 60;
}

// Readings and the card numbers a plain CRC-32 gives for their nibble-reversed bytes.
TEST(DecodeCardCode, TurnsTenCharactersIntoTheCardNumber)
{
    const struct
    {
        const char *testo;
        qint32 card;
    } casi[] = {
        {"0000000000", -970787043},
        {"0123456789", -1923123578},
        {"00A1B2C3D4", 728995187},
        {"9F3E00ZZ17", 1280847097},
        {"012345678", -1},
        {"01234567890", -1},
        {"", -1},
    };
    // Only ten-character readings decode; 9 or 11 characters, or an empty string, give -1, while a
    // reading with letters such as 'Z' still gives a number.
    for (const auto &c : casi)
        EXPECT_EQ(DecodeCardCode(QString::fromLatin1(c.testo)), c.card) << c.testo;
}

TEST(GetCardDesc, NamesEveryTypeAndRefusesOthers)
{
    const QStringList nomi{u"promozionale"_s, u"aziendale a credito"_s, u"aziendale prepagata"_s,
                           u"privata a credito"_s, u"privata prepagata"_s, u"aziendale credito + prepagato"_s};
    for (qint32 tipo = 0; tipo < nomi.size(); ++tipo)
        EXPECT_EQ(GetCardDesc(tipo), nomi[tipo]);
    // Types outside 0..5 throw QvoError with kErrValoreNonValido and a text naming the refused
    // value.
    for (qint32 tipo : {-1, 6}) {
        try {
            GetCardDesc(tipo);
            ADD_FAILURE() << tipo;
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, kErrValoreNonValido);
            EXPECT_EQ(e.text, u"GetCardDesc("_s + QString::number(tipo) + u"): tipo card sconosciuto!"_s);
        }
    }
}

TEST(NellaFascia, WindowsAcrossMidnight)
{
    // Both ends are inside: with 22:00–02:00, 02:00 is in and 02:00:01 out; when the start is
    // later than the end the window wraps past midnight.
    const struct { int dalle, alle, t; bool dentro; } casi[] = {
        {ore(22), ore(2), ore(23, 30), true},  {ore(22), ore(2), ore(1), true},
        {ore(22), ore(2), ore(12), false},     {ore(22), ore(2), ore(22), true},
        {ore(22), ore(2), ore(2), true},       {ore(22), ore(2), ore(2) + 1, false},
        {ore(12), ore(15), ore(12), true},     {ore(12), ore(15), ore(15, 1), false},
        {ore(12), ore(15), ore(11, 59), false},
    };
    for (const auto &c : casi)
        EXPECT_EQ(NellaFascia(c.dalle, c.alle, c.t), c.dentro) << c.dalle << "-" << c.alle << " @" << c.t;
}

// Saturday 14 March 2026, 12:30.
const QDate kOggi(2026, 3, 14);
const QDateTime kSabato(kOggi, QTime(12, 30));

// Only Tipo is set; every other field keeps its default, which the cases treat as no limit.
CardData carta(qint32 tipo)
{
    CardData c;
    c.Tipo = tipo;
    return c;
}

TEST(VerificaCard, AppliesEachCheckInTurn)
{
    struct Caso
    {
        const char *nome;
        CardData card;
        Currency importo;
        QDateTime adesso;
        CardVerdict verdict;
    };
    // Builds a card of the given type and lets the lambda set the fields under test.
    auto con = [](qint32 tipo, auto &&modifica) {
        CardData c = carta(tipo);
        modifica(c);
        return c;
    };
    const QDateTime lunedi(QDate(2026, 3, 16), QTime(12, 30));
    const QDateTime domenica(QDate(2026, 3, 15), QTime(12, 30));
    // Expiry day itself is valid; type 0 is refused; a negative ResiduoCredito on type 1 means no
    // limit.
    const Caso casi[] = {
        {"expired yesterday", con(1, [](CardData &c) { c.Scadenza = kOggi.addDays(-1); }), {}, kSabato,
         CardVerdict::Scaduta},
        {"expires today", con(1, [](CardData &c) { c.Scadenza = kOggi; }), {}, kSabato, CardVerdict::Valida},
        {"promotional", carta(0), {}, kSabato, CardVerdict::NonSupportata},
        {"credit type, unlimited", con(1, [](CardData &c) { c.ResiduoCredito = eur(-50); }), eur(500), kSabato,
         CardVerdict::Valida},
        {"credit type, short", con(3, [](CardData &c) { c.Credito = eur(100); c.ResiduoCredito = eur(20); }),
         eur(20.01), kSabato, CardVerdict::CreditoInsufficiente},
        {"credit type, exact", con(3, [](CardData &c) { c.Credito = eur(100); c.ResiduoCredito = eur(20); }),
         eur(20), kSabato, CardVerdict::Valida},
        {"credit type, minimum charge", con(1, [](CardData &c) {
             // A minimum charge of 25 exceeds the 20 left, so even a 5.00 bill is refused.
             c.Credito = eur(100); c.ResiduoCredito = eur(20); c.AddebitoMin = eur(25); }),
         eur(5), kSabato, CardVerdict::CreditoInsufficiente},
        {"prepaid, empty, reading only", con(2, [](CardData &c) { c.Residuo = eur(0); }), {}, kSabato,
         CardVerdict::CreditoInsufficiente},
        {"prepaid, a cent left, reading only", con(4, [](CardData &c) { c.Residuo = eur(0.01); }), {}, kSabato,
         CardVerdict::Valida},
        {"prepaid, short", con(4, [](CardData &c) { c.Residuo = eur(30); }), eur(30.5), kSabato,
         CardVerdict::CreditoInsufficiente},
        {"mixed, credit and balance together", con(5, [](CardData &c) {
             // Mixed cards add credit and balance: 10 + 15 covers exactly 25.
             c.Credito = eur(100); c.ResiduoCredito = eur(10); c.Residuo = eur(15); }),
         eur(25), kSabato, CardVerdict::Valida},
        {"mixed, negative balance counts as none", con(5, [](CardData &c) {
             // The negative balance counts as 0, and the 30 credit left still covers 25.
             c.Credito = eur(100); c.ResiduoCredito = eur(30); c.Residuo = eur(-20); }),
         eur(25), kSabato, CardVerdict::Valida},
        {"mixed, short", con(5, [](CardData &c) {
             // 10 + 14 = 24 is one short of 25.
             c.Credito = eur(100); c.ResiduoCredito = eur(10); c.Residuo = eur(14); }),
         eur(25), kSabato, CardVerdict::CreditoInsufficiente},
        {"mixed, unlimited credit", con(5, [](CardData &c) { c.Residuo = eur(-5); }), eur(99), kSabato,
         CardVerdict::Valida},
        {"weekdays only, Saturday", con(1, [](CardData &c) { c.GiorniValidita = 31; }), {}, kSabato,
         CardVerdict::GiornoNonValido},
        {"weekdays only, Sunday", con(1, [](CardData &c) { c.GiorniValidita = 31; }), {}, domenica,
         CardVerdict::GiornoNonValido},
        {"weekdays only, Monday", con(1, [](CardData &c) { c.GiorniValidita = 31; }), {}, lunedi,
         CardVerdict::Valida},
        {"Sunday only, Sunday", con(1, [](CardData &c) { c.GiorniValidita = 64; }), {}, domenica,
         CardVerdict::Valida},
        {"night window at noon", con(1, [](CardData &c) { c.Dalle1 = ore(22); c.Alle1 = ore(2); }), {}, kSabato,
         CardVerdict::OrarioNonValido},
        {"night window at 23:30", con(1, [](CardData &c) { c.Dalle1 = ore(22); c.Alle1 = ore(2); }), {},
         QDateTime(kOggi, QTime(23, 30)), CardVerdict::Valida},
        {"half a window does not count", con(1, [](CardData &c) { c.Dalle1 = ore(22); }), {}, kSabato,
         CardVerdict::Valida},
        {"second window alone, inside", con(1, [](CardData &c) { c.Dalle2 = ore(12); c.Alle2 = ore(13); }), {},
         kSabato, CardVerdict::Valida},
        {"second window alone, outside", con(1, [](CardData &c) {
             // Dalle1 without Alle1 is ignored, so only the 18–20 window counts, and 12:30 falls
             // outside it.
             c.Dalle1 = ore(12); c.Dalle2 = ore(18); c.Alle2 = ore(20); }),
         {}, kSabato, CardVerdict::OrarioNonValido},
        {"either window", con(1, [](CardData &c) {
             // Inside either window is enough: 12:30 falls in 12–14.
             c.Dalle1 = ore(7); c.Alle1 = ore(9); c.Dalle2 = ore(12); c.Alle2 = ore(14); }),
         {}, kSabato, CardVerdict::Valida},
    };
    for (const Caso &c : casi)
        EXPECT_EQ(VerificaCard(c.card, c.importo, kOggi, c.adesso).verdict, c.verdict) << c.nome;
}

TEST(VerificaCard, AsksForACentWhenNothingIsCharged)
{
    // With no amount a prepaid card is asked for 0.01; with 3.00 charged and a minimum of 7, 7.00
    // is asked.
    EXPECT_EQ(VerificaCard(carta(2), {}, kOggi, kSabato).richiesto, eur(0.01));
    CardData c = carta(2);
    c.AddebitoMin = eur(7);
    EXPECT_EQ(VerificaCard(c, eur(3), kOggi, kSabato).richiesto, eur(7));
}

TEST(DescrizioneCard, ShowsHolderTypeCreditAndLimits)
{
    CardData c = carta(1);
    c.Cognome = u"  rossi"_s;
    c.Nome = u"anna  "_s;
    // Names are trimmed and upper-cased; with Credito left at its default the remainder reads
    // "illimitato".
    EXPECT_EQ(DescrizioneCard(c), u"ROSSI ANNA -- Tipo: aziendale a credito -- Residuo: illimitato"_s);

    c.Credito = eur(100);
    c.ResiduoCredito = eur(1234.5);
    c.RagSoc = u"Viaggi Srl"_s;
    c.Listino = 2;
    c.Sconto = 10;
    c.AddebitoMin = eur(5);
    c.AddebitoMax = eur(50);
    // Once Credito is set, ResiduoCredito is shown; the agency, price list, discount and limits
    // are appended only when set.
    EXPECT_EQ(DescrizioneCard(c), u"ROSSI ANNA (Viaggi Srl) -- Tipo: aziendale a credito -- Residuo: "_s +
                                      FormatCurrency(eur(1234.5)) +
                                      u" -- Listino: 2 -- Sconto: 10% -- Addebito min: 5 -- Addebito max: 50"_s);

    CardData p = carta(4);
    p.Importo = eur(0);
    p.Residuo = eur(8);
    // Prepaid with Importo 0 reads "illimitato" although 8 remains; with no name the text starts
    // at " -- ".
    EXPECT_EQ(DescrizioneCard(p), u" -- Tipo: privata prepagata -- Residuo: illimitato"_s);
    p.Importo = eur(20);
    EXPECT_TRUE(DescrizioneCard(p).endsWith(u"Residuo: "_s + FormatCurrency(eur(8))));
}

// Cards stored in the database and read back through the card query.
class CardsDatabase : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Agency 7, referenced by CODAGENZIA, supplies the "(Viaggi Srl)" part of the description.
        server->OpenQuery(u"INSERT INTO AGENZIE (CODICE, RAGSOC) VALUES (7, 'Viaggi Srl')"_s);
    }
    void carta(qlonglong tcode, const QString &colonne, const QVariantList &valori)
    {
        // One '?' for TCODE plus one per value: "TIPO" with {0} gives "(TCODE, TIPO) VALUES (?,
        // ?)".
        QString segnaposti = u"?"_s;
        for (qsizetype i = 0; i < valori.size(); ++i)
            segnaposti += u", ?"_s;
        QVariantList params{tcode};
        params += valori;
        server->OpenQuery(u"INSERT INTO TESSERE (TCODE"_s + (colonne.isEmpty() ? QString() : u", "_s + colonne) +
                              u") VALUES ("_s + segnaposti + u")"_s,
                          params);
    }
};

TEST_F(CardsDatabase, ValidCardShowsItsDescription)
{
    carta(1280847097, u"COGNOME, NOME, TIPO, CREDITO, RESIDUOCREDITO, CODAGENZIA, LISTINO, SCADENZA"_s,
          {u"Bianchi"_s, u"Luca"_s, 1, 500.0, 1500.0, 7, 3, QDate(2026, 12, 31)});
    // The card is stored under the number the ten-character reading decodes to, and 1200 is within
    // its 1500 left.
    const CardOutcome o = ValutaCard(*server, DecodeCardCode(u"9F3E00ZZ17"_s), eur(1200), clock.now());
    EXPECT_TRUE(o.valida);
    EXPECT_EQ(o.log, u"Card 1280847097 ok"_s);
    EXPECT_EQ(o.titolo, u"DATI CARD"_s);
    EXPECT_EQ(o.testo, u"BIANCHI LUCA (Viaggi Srl) -- Tipo: aziendale a credito -- Residuo: "_s +
                           FormatCurrency(eur(1500)) + u" -- Listino: 3"_s);
    // The style follows the text length: 68 up to 80 characters, 4 beyond.
    EXPECT_EQ(o.stile, o.testo.size() <= 80 ? 68 : 4);
}

TEST_F(CardsDatabase, RefusalsNameTheReason)
{
    // Card 9 is never stored, so it gives NonRegistrata; the others each trip one check.
    carta(1, u"TIPO, SCADENZA"_s, {1, QDate(2026, 3, 13)});
    carta(2, u"TIPO"_s, {0});
    carta(3, u"TIPO, RESIDUO"_s, {2, 10.0});
    carta(4, u"TIPO, GIORNIVALIDITA"_s, {1, 31});
    carta(5, u"TIPO, DALLE1, ALLE1"_s, {1, QTime(22, 0), QTime(2, 0)});
    const struct
    {
        qint32 card;
        CardVerdict verdict;
        const char *log;
        const char *testo;
        qint32 stile;
    } casi[] = {
        {9, CardVerdict::NonRegistrata, "Card 9 non registrata!", "Card non registrata!", 68},
        {1, CardVerdict::Scaduta, "Card 1 scaduta!", "Card scaduta!", 68},
        {2, CardVerdict::NonSupportata, "Card 2 non supportata!", "Tipo di Card non supportata!", 68},
        {3, CardVerdict::CreditoInsufficiente, nullptr,
         "Il credito della card risulta esaurito o insufficiente a coprire l'importo/addebito minimo!", 4},
        {4, CardVerdict::GiornoNonValido, "Card 4 non valida per il corrente giorno della settimana!",
         "Card non valida per il corrente giorno della settimana!", 68},
        {5, CardVerdict::OrarioNonValido, "Card 5 non valida per l'orario corrente!",
         "Card non valida per l'orario corrente!", 68},
    };
    for (const auto &c : casi) {
        const CardOutcome o = ValutaCard(*server, c.card, eur(10.5), clock.now());
        EXPECT_FALSE(o.valida) << c.card;
        EXPECT_EQ(o.check.verdict, c.verdict) << c.card;
        // The insufficient-credit log contains an amount, so only its start is checked; card 3 has
        // 10.00 against 10.50.
        if (c.log)
            EXPECT_EQ(o.log, QString::fromUtf8(c.log));
        else
            EXPECT_TRUE(o.log.startsWith(u"Credito della card 3 insufficiente (< "_s)) << o.log.toStdString();
        EXPECT_EQ(o.titolo, u"ATTENZIONE"_s);
        EXPECT_EQ(o.testo, QString::fromUtf8(c.testo));
        // Insufficient credit shows style 4, every other refusal 68.
        EXPECT_EQ(o.stile, c.stile);
    }
}

TEST_F(CardsDatabase, StoredNightWindowAndNullColumns)
{
    carta(5, u"TIPO, DALLE1, ALLE1"_s, {1, QTime(22, 0), QTime(2, 0)});
    // A row with every optional column NULL: no limits, no expiry, GIORNIVALIDITA by default.
    carta(6, u"TIPO"_s, {3});
    // 23:30 and 01:00 both fall in the stored 22:00–02:00 window, read back from TIME columns.
    for (const QTime ora : {QTime(23, 30), QTime(1, 0)}) {
        clock.set(QDateTime(QDate(2026, 3, 14), ora));
        EXPECT_TRUE(ValutaCard(*server, 5, {}, clock.now()).valida) << ora.toString().toStdString();
    }
    // The clock was last set to 01:00; card 6 has no window, so the hour does not matter.
    const CardOutcome o = ValutaCard(*server, 6, eur(2000), clock.now());
    EXPECT_TRUE(o.valida);
    EXPECT_EQ(o.testo, u" -- Tipo: privata a credito -- Residuo: illimitato"_s);
}

} // namespace
} // namespace quarvo::test
