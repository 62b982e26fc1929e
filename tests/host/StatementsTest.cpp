/*
 * Runs the SQL the host sends against the small restaurant the fixture seeds, in three ways: each
 * raw statement text goes through OpenQuery, each typed read on HostServer is called, and the
 * methods that return plain values or write table marks are checked directly. Raw and typed cases
 * with the same label expect the same row count and the same first-row value and type. The other
 * tests fix how values come back on either engine, that texts are never read as dates, and that
 * bad columns or statements raise QvoError with a number. They also check that bound values are
 * never spliced, that kept statements see other connections' writes, and that a transaction
 * skipping the disk wait does so only for itself.
 */
#include "HostFixture.h"

#include <functional>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

// One case of the raw statement table; the tests compare both the value and the type of the chosen
// column.
struct Statement
{
    // Label given to SCOPED_TRACE so a failure names the statement.
    const char *what;
    const char *sql; // as the program writes it, codes and dates already in the text
    // Compared with RecordSet::RecordCount(); both UPDATE statements are listed with zero rows.
    qint32 rows;
    const char *column; // checked on the first row when set
    // Its typeId is compared as well, so 10.0 and 10LL are different expectations: a double column
    // must come back as double and an integer one as qlonglong.
    QVariant value;
};

// Every statement the table sessions, the dialogue and the list loading send, against the small
// restaurant.
const Statement kStatements[] = {
    {"waiters", "SELECT ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO FROM ANAGRAF WHERE "
                "(TIPOCONTO = 'D') AND (CAMERIERE = 'S')",
     2, nullptr, {}},
    {"tables with hidden ones", "SELECT CODICE, POSIZIONE, SERVIZIO FROM TAVOLI WHERE (TAVTEMP <> 'S') AND "
                                "(NOEXPTERMINALI <> 'S') AND (CODICE NOT IN (2, 9)) ORDER BY CODICE",
     2, "SERVIZIO", 10.0},
    {"tables", "SELECT CODICE, POSIZIONE, SERVIZIO FROM TAVOLI WHERE (TAVTEMP <> 'S') AND (NOEXPTERMINALI <> 'S') "
               "ORDER BY CODICE",
     3, "POSIZIONE", u"Tavolo 1"_s},
    {"categories with hidden ones", "SELECT CODICE, CATEGORIA, SCANCODE FROM CPIATTI WHERE (CODICE NOT IN (20)) "
                                    "ORDER BY CODICE",
     2, "SCANCODE", 5LL},
    {"categories", "SELECT CODICE, CATEGORIA, SCANCODE FROM CPIATTI ORDER BY CODICE", 3, "CATEGORIA", u"Primi"_s},
    {"dishes with hidden categories",
     "SELECT P.CODICE, P.CATEGORIA, P.DESCBREVE, P.DESCRIZIONE, P.SCANCODE, P.VARIAZIONE, P.MENU, C.SEQDEF FROM "
     "(PIATTI P INNER JOIN CPIATTI C ON P.CATEGORIA = C.CODICE) WHERE (OBSOLETO <> 'S') AND (P.CATEGORIA NOT IN "
     "(30)) ORDER BY UPPER(P.DESCRIZIONE)",
     5, "CODICE", 401LL},
    {"dishes", "SELECT P.CODICE, P.CATEGORIA, P.DESCBREVE, P.DESCRIZIONE, P.SCANCODE, P.VARIAZIONE, P.MENU, C.SEQDEF "
               "FROM (PIATTI P INNER JOIN CPIATTI C ON P.CATEGORIA = C.CODICE) WHERE (OBSOLETO <> 'S') ORDER BY "
               "UPPER(P.DESCRIZIONE)",
     7, "DESCRIZIONE", u"Menu del giorno"_s},
    {"menu pools with hidden categories",
     "SELECT DISTINCT PM.ID, PM.RICORRENZE, PM.DESCRIZIONE FROM ((POOLMENU PM INNER JOIN PIATTIPOOLMENU PPM ON "
     "PM.ID = PPM.IDPOOLMENU) INNER JOIN PIATTI P ON PPM.IDPIATTO = P.CODICE) WHERE (PM.IDPIATTOMENU = 401) AND "
     "(P.CATEGORIA NOT IN (20)) ORDER BY PM.ID",
     1, "DESCRIZIONE", u"Primo"_s},
    {"menu pools", "SELECT DISTINCT PM.ID, PM.RICORRENZE, PM.DESCRIZIONE FROM ((POOLMENU PM INNER JOIN PIATTIPOOLMENU "
                   "PPM ON PM.ID = PPM.IDPOOLMENU) INNER JOIN PIATTI P ON PPM.IDPIATTO = P.CODICE) WHERE "
                   "(PM.IDPIATTOMENU = 401) ORDER BY PM.ID",
     2, "RICORRENZE", 1LL},
    {"pool dishes with hidden categories",
     "SELECT PPM.IDPIATTO FROM (PIATTIPOOLMENU PPM INNER JOIN PIATTI P ON PPM.IDPIATTO = P.CODICE) WHERE "
     "(PPM.IDPOOLMENU = 1) AND (P.CATEGORIA NOT IN (20)) ORDER BY UPPER(P.DESCRIZIONE)",
     2, "IDPIATTO", 102LL},
    {"pool dishes", "SELECT PPM.IDPIATTO FROM (PIATTIPOOLMENU PPM INNER JOIN PIATTI P ON PPM.IDPIATTO = P.CODICE) "
                    "WHERE (PPM.IDPOOLMENU = 2) ORDER BY UPPER(P.DESCRIZIONE)",
     1, "IDPIATTO", 201LL},
    {"mark table", "UPDATE TAVOLI SET STATO = 2 WHERE (CODICE = 2)", 0, nullptr, {}},
    {"pre-bill printed", "UPDATE TAVOLI SET STATO = 1 WHERE (CODICE = 1)", 0, nullptr, {}},
    {"table status", "SELECT T1.CODICE, T1.POSIZIONE, T1.ORAOCCUPAZ AS ORAOCCUPAZ_1, T1.PROGR AS PROGR_1, "
                     "T1.TAVPRINC, T2.ORAOCCUPAZ AS ORAOCCUPAZ_2, T2.PROGR AS PROGR_2 FROM (TAVOLI T1 LEFT OUTER JOIN "
                     "TAVOLI T2 ON T1.TAVPRINC = T2.CODICE) WHERE (T1.TAVTEMP <> 'S') ORDER BY T1.CODICE",
     4, "PROGR_1", 1LL},
    {"table status with hidden tables",
     "SELECT T1.CODICE, T1.POSIZIONE, T1.ORAOCCUPAZ AS ORAOCCUPAZ_1, T1.PROGR AS PROGR_1, T1.TAVPRINC, "
     "T2.ORAOCCUPAZ AS ORAOCCUPAZ_2, T2.PROGR AS PROGR_2 FROM (TAVOLI T1 LEFT OUTER JOIN TAVOLI T2 ON T1.TAVPRINC = "
     "T2.CODICE) WHERE (T1.TAVTEMP <> 'S') AND (T1.CODICE NOT IN (1, 2)) ORDER BY T1.CODICE",
     2, "PROGR_2", 1LL},
    {"card", "SELECT T.COGNOME, T.NOME, T.IMPORTO, T.RESIDUO, T.CREDITO, T.RESIDUOCREDITO, T.SCADENZA, T.LISTINO, "
             "T.SCONTO, T.CREDITO, T.RESIDUOCREDITO, T.TIPO, T.ADDEBITOMIN, T.ADDEBITOMAX, T.GIORNIVALIDITA, T.DALLE1, "
             "T.ALLE1, T.DALLE2, T.ALLE2, A.RAGSOC FROM (TESSERE T LEFT OUTER JOIN AGENZIE A ON T.CODAGENZIA = "
             "A.CODICE) WHERE T.TCODE = 5001",
     1, "SCADENZA", QDate(2026, 12, 31)},
    {"main table", "SELECT TAVPRINC FROM TAVOLI WHERE (CODICE = 3) AND (TAVPRINC IS NOT NULL)", 1, "TAVPRINC", 1LL},
    {"stored lines", "SELECT MT.ID, MT.PIATTO, MT.DESCRIZIONE, MT.QUANT, MT.TIPOSTAMPA, MT.IDMOVCOLLEG, MT.SEQ, "
                     "MT.IDPOOLMENU, MT.IDCONTOSEP, P.MENU FROM (MOVTAV MT INNER JOIN PIATTI P ON MT.PIATTO = "
                     "P.CODICE) WHERE (MT.TAVOLO = 1) ORDER BY MT.SEQ, MT.ID",
     3, "PIATTO", 101LL},
    {"sold out", "SELECT CODICE FROM PIATTI WHERE ESAURITO = 'S' ORDER BY CODICE", 1, "CODICE", 102LL},
    {"sub-accounts", "SELECT DISTINCT IDCONTOSEP FROM MOVTAV WHERE (TAVOLO = 1) AND (IDCONTOSEP IS NOT NULL) ORDER BY "
                     "IDCONTOSEP",
     1, "IDCONTOSEP", u"A"_s},
    {"card check A", "SELECT IMPORTO, RESIDUO, LISTINO, SCONTO, CREDITO, RESIDUOCREDITO, TIPO, ADDEBITOMIN, ADDEBITOMAX "
                     "FROM TESSERE WHERE (TCODE = 5001)",
     1, "RESIDUO", 80.0},
    {"card lines of the table", "SELECT (M.QUANT * M.PREZZO) AS IMPORTO, P.NOSERVIZIO FROM (MOVTAV M INNER JOIN PIATTI "
                                "P ON M.PIATTO = P.CODICE) WHERE (M.TAVOLO = 1) AND (M.TCODE = 5001)",
     1, "IMPORTO", 21.0},
    {"card price list", "SELECT LISTINO, SCONTO FROM TESSERE WHERE TCODE = 5001", 1, "LISTINO", 2LL},
    {"card check B", "SELECT IMPORTO, RESIDUO, CREDITO, RESIDUOCREDITO, TIPO, ADDEBITOMAX FROM TESSERE WHERE TCODE = 5001",
     1, "TIPO", 2LL},
    {"card total", "SELECT SUM(QUANT * PREZZO) AS TOTCARD FROM MOVTAV WHERE TCODE = 5001 GROUP BY TCODE", 1, "TOTCARD",
     21.0},
    {"previous lines at a price list",
     "SELECT (M.QUANT * LP.PREZZO) AS IMPORTO, P.NOSERVIZIO FROM ((MOVTAV M INNER JOIN PIATTI P ON M.PIATTO = "
     "P.CODICE) INNER JOIN LISTINIPIATTI LP ON P.CODICE = LP.CODICEPIATTO) WHERE (M.TAVOLO = 1) AND "
     "(LP.CODICELISTINO = 3)",
     3, nullptr, {}},
    {"previous lines", "SELECT (M.QUANT * M.PREZZO) AS IMPORTO, P.NOSERVIZIO FROM (MOVTAV M INNER JOIN PIATTI P ON "
                       "M.PIATTO = P.CODICE) WHERE (M.TAVOLO = 1)",
     3, nullptr, {}},
    {"previous lines of a sub-account", "SELECT (M.QUANT * M.PREZZO) AS IMPORTO, P.NOSERVIZIO FROM (MOVTAV M INNER JOIN "
                                        "PIATTI P ON M.PIATTO = P.CODICE) WHERE (M.TAVOLO = 1) AND (M.IDCONTOSEP = 'A')",
     1, "NOSERVIZIO", u"S"_s},
    {"current line price", "SELECT LP.PREZZO, P.NOSERVIZIO FROM (LISTINIPIATTI LP INNER JOIN PIATTI P ON "
                           "LP.CODICEPIATTO = P.CODICE) WHERE (LP.CODICELISTINO = 4) AND (LP.CODICEPIATTO = 101)",
     1, "PREZZO", 14.0},
    {"card bill", "SELECT LISTINO, SCONTO, ADDEBITOMIN FROM TESSERE WHERE TCODE = 5001", 1, "SCONTO", 10.0},
    {"card reprice", "SELECT PREZZO FROM LISTINIPIATTI WHERE (CODICEPIATTO = 201) AND (CODICELISTINO = 2)", 1, "PREZZO",
     22.0},
    {"reservations in a room", "SELECT CP.CODCAM, CP.CODPRE, C.COGNOME, C.NOME FROM ((CAMPRE CP INNER JOIN PRENOTAZ P "
                               "ON CP.CODPRE = P.CODICE) INNER JOIN CLIENTI C ON P.CODCLI = C.CODICE) WHERE (P.PRES = "
                               "'S') AND (CP.ARRIVO <= '03/14/2026') AND (CP.PARTENZA >= '03/14/2026') AND (CP.CODCAM = 14)",
     1, "COGNOME", u"Gallo"_s},
};

// Fixture that stores three lines on table 1 before each test, so every count below that reads
// MOVTAV or card 5001 depends on them.
class Statements : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // The lines are added only when the base setup left a usable server; a skipped or failed
        // base setup returns before any table is opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Table 1 holds two spaghetti (one with a variation) and a tagliata on card 5001 in sub-account A.
        auto table = server->OpenTable(1);
        // This line and the next carry no card and an empty sub-account, so "lines of no
        // sub-account" below expects exactly these two rows.
        table->AggiungiRiga(line(101, 2, "-1", ""));
        table->AggiungiRiga(line(301, 1, "-1", ""));
        // The only line on card 5001 and in sub-account A, so card lines, card total (21.0),
        // sub-accounts and the sub-account amounts each give one row.
        table->AggiungiRiga(line(201, 1, "5001", "A"));
        // With these three committed lines, "stored lines" and "previous lines" on table 1 give
        // three rows.
        table->Commit(NewBatchId());
    }

    // Builds an order line from dish, quantity, card and sub-account, reading the char texts as
    // Latin-1; the other OrderLineArgs fields keep their defaults.
    static OrderLineArgs line(qint32 dish, double quant, const char *card, const char *sub)
    {
        OrderLineArgs a;
        a.piatto = dish;
        a.quant = quant;
        a.tcode = QString::fromLatin1(card);
        a.idContoSep = QString::fromLatin1(sub);
        return a;
    }
};

// Runs the statements in table order. ASSERT_NO_THROW ends the test at the first one that throws,
// and SCOPED_TRACE names it.
TEST_F(Statements, EveryStatementRunsWithTheRowsItExpects)
{
    for (const Statement &s : kStatements) {
        SCOPED_TRACE(s.what);
        RecordSet rs;
        ASSERT_NO_THROW(rs = server->OpenQuery(QString::fromUtf8(s.sql))) << s.sql;
        // The UPDATE statements also go through OpenQuery and must give an empty record set.
        EXPECT_EQ(rs.RecordCount(), s.rows);
        if (!s.column)
            continue;
        // MoveFirst then Eof guard the field read: a case with a column but no rows fails here
        // instead of reading past the end.
        rs.MoveFirst();
        ASSERT_FALSE(rs.Eof());
        const QVariant v = rs.Field(QString::fromLatin1(s.column));
        // The type is checked on its own so that a right value of the wrong type, such as an
        // integer where a double is expected, still fails.
        EXPECT_EQ(v.typeId(), s.value.typeId()) << v.typeName();
        EXPECT_EQ(v, s.value) << v.toString().toStdString();
    }
    // The two UPDATE statements changed what they name.
    EXPECT_EQ(scalar(u"SELECT STATO FROM TAVOLI WHERE CODICE = 2"_s).toLongLong(), 2);
    EXPECT_EQ(scalar(u"SELECT STATO FROM TAVOLI WHERE CODICE = 1"_s).toLongLong(), 1);
}

// Same checks through HostServer's typed reads, which take codes, lists and dates as arguments
// instead of text. It adds cases with no raw form: an unknown card gives 0 rows, and a sub-account
// of "" selects only the two lines without one (2 rows) while nullopt selects all three. A
// sub-account id carrying quote text gives 0 rows, because it is matched whole rather than
// widening the filter.
TEST_F(Statements, EveryTypedReadBindsItsArgumentsAndGivesTheRowsItExpects)
{
    using Read = std::function<RecordSet(HostServer &)>;
    // Local form of Statement with a callable in place of SQL text, so each case can call a
    // different typed method.
    const struct
    {
        const char *what;
        // Called with *server; std::function lets lambdas with different argument lists sit in one
        // array.
        Read read;
        qint32 rows;
        const char *column; // checked on the first row when set
        QVariant value;
    } reads[] = {
        {"waiters", [](HostServer &h) { return h.Waiters(); }, 2, "NOMINATIVO", u"Mario Rossi"_s},
        {"tables with hidden ones",
         [](HostServer &h) {
             // The list holds table codes to leave out; the raw form of this case writes them as
             // NOT IN (2, 9).
             return h.TerminalTables({2, 9});
         },
         2, "SERVIZIO", 10.0},
        {"tables", [](HostServer &h) { return h.TerminalTables({}); }, 3, "POSIZIONE", u"Tavolo 1"_s},
        {"categories with hidden ones", [](HostServer &h) { return h.Categories({20}); }, 2, "SCANCODE", 5LL},
        {"categories", [](HostServer &h) { return h.Categories({}); }, 3, "CATEGORIA", u"Primi"_s},
        {"dishes with hidden categories", [](HostServer &h) { return h.Dishes({30}); }, 5, "CODICE", 401LL},
        {"dishes", [](HostServer &h) { return h.Dishes({}); }, 7, "DESCRIZIONE", u"Menu del giorno"_s},
        {"menu pools with hidden categories", [](HostServer &h) { return h.MenuPools(401, {20}); }, 1,
         "DESCRIZIONE", u"Primo"_s},
        {"menu pools", [](HostServer &h) { return h.MenuPools(401, {}); }, 2, "RICORRENZE", 1LL},
        {"pool dishes with hidden categories", [](HostServer &h) { return h.PoolDishes(1, {20}); }, 2,
         "IDPIATTO", 102LL},
        {"pool dishes", [](HostServer &h) { return h.PoolDishes(2, {}); }, 1, "IDPIATTO", 201LL},
        {"table status", [](HostServer &h) { return h.TableOccupancy({}); }, 4, "PROGR_1", 1LL},
        {"table status with hidden tables",
         [](HostServer &h) {
             // Leaving out tables 1 and 2 from the four non-temporary tables leaves the two rows
             // expected.
             return h.TableOccupancy({1, 2});
         },
         2, "PROGR_2", 1LL},
        {"card", [](HostServer &h) { return h.CardHolder(5001); }, 1, "SCADENZA", QDate(2026, 12, 31)},
        {"unknown card", [](HostServer &h) { return h.CardHolder(5002); }, 0, nullptr, {}},
        {"card limits", [](HostServer &h) { return h.CardLimits(5001); }, 1, "RESIDUO", 80.0},
        {"card price terms", [](HostServer &h) { return h.CardPriceTerms(5001); }, 1, "LISTINO", 2LL},
        {"card balance", [](HostServer &h) { return h.CardBalance(5001); }, 1, "TIPO", 2LL},
        {"card bill terms", [](HostServer &h) { return h.CardBillTerms(5001); }, 1, "SCONTO", 10.0},
        {"lines at a price list",
         [](HostServer &h) { return h.TableAmounts(1, 3, std::nullopt); },
         3,
         nullptr,
         {}},
        {"lines", [](HostServer &h) { return h.TableAmounts(1, 0, std::nullopt); }, 3, nullptr, {}},
        {"lines of a sub-account", [](HostServer &h) { return h.TableAmounts(1, 0, u"A"_s); }, 1,
         "NOSERVIZIO", u"S"_s},
        {"lines of no sub-account",
         [](HostServer &h) { return h.TableAmounts(1, 0, u""_s); },
         2,
         nullptr,
         {}},
        {"a sub-account id that is SQL text",
         [](HostServer &h) { return h.TableAmounts(1, 0, u"A' OR '1'='1"_s); },
         0,
         nullptr,
         {}},
        {"current line price", [](HostServer &h) { return h.DishPrice(4, 101); }, 1, "PREZZO", 14.0},
        {"guests in a room", [](HostServer &h) { return h.RoomGuests(14, QDate(2026, 3, 14)); }, 1, "COGNOME",
         u"Gallo"_s},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.what);
        RecordSet rs;
        // A read that throws stops the test here, with the trace naming the case.
        ASSERT_NO_THROW(rs = r.read(*server));
        EXPECT_EQ(rs.RecordCount(), r.rows);
        if (!r.column)
            continue;
        rs.MoveFirst();
        ASSERT_FALSE(rs.Eof());
        const QVariant v = rs.Field(QString::fromLatin1(r.column));
        EXPECT_EQ(v.typeId(), r.value.typeId()) << v.typeName();
        EXPECT_EQ(v, r.value) << v.toString().toStdString();
    }
}

// Checks the methods that return plain values rather than record sets, then stores a menu and a
// component on table 2 and sets two table marks.
TEST_F(Statements, TypedValuesAndMarks)
{
    // Table 3 has table 1 as its main table; table 1 has none, which comes back as 0 rather than
    // an error.
    EXPECT_EQ(server->MainTableOf(3), 1);
    EXPECT_EQ(server->MainTableOf(1), 0);
    // Dish 102 is the only one marked ESAURITO = 'S' in the seed.
    EXPECT_EQ(server->SoldOutDishes(), QList<qint32>{102});
    EXPECT_EQ(server->TableSubAccounts(1), QStringList{u"A"_s});
    const TableLines stored = server->StoredTableLines(1);
    ASSERT_EQ(stored.lines.size(), 3);
    EXPECT_EQ(stored.lines.first().dish, 101);
    // 21.0 is the one line on card 5001 stored by SetUp; a card with no lines gives 0.0.
    EXPECT_EQ(server->CardCharged(5001), 21.0);
    EXPECT_EQ(server->CardCharged(5002), 0.0);
    // A price list with no price for the dish gives nullopt, not zero.
    EXPECT_EQ(server->ListPrice(201, 2), std::optional<double>(22.0));
    EXPECT_EQ(server->ListPrice(201, 9), std::nullopt);
    // None of the lines SetUp stored on table 1 has a menu pool, so the list is empty.
    EXPECT_TRUE(server->MenuComponentLines(1).isEmpty());
    {
        // The handle lives only in this block, so it is destroyed before table 2 is read and
        // marked below.
        auto table = server->OpenTable(2);
        OrderLineArgs menu = line(401, 1, "-1", "");
        OrderLineArgs component = line(101, 1, "-1", "");
        // Only this line has idPoolMenu set; MenuComponentLines(2) must return just its id, whose
        // dish is then checked to be 101.
        component.idPoolMenu = 1;
        table->AggiungiRiga(menu);
        table->AggiungiRiga(component);
        table->Commit(NewBatchId());
    }
    const QList<qint32> components = server->MenuComponentLines(2);
    ASSERT_EQ(components.size(), 1);
    EXPECT_EQ(scalar(u"SELECT PIATTO FROM MOVTAV WHERE ID = ?"_s, {qlonglong(components[0])}).toLongLong(),
              101);
    // The seeded restaurant has every item the host requires, so nothing is reported missing.
    EXPECT_TRUE(server->MissingRestaurantData().isEmpty());
    // These calls must leave the same STATO values as the two raw UPDATE statements: 2 on table 2
    // and 1 on table 1.
    server->MarkTable(2);
    server->MarkTableBillPrinted(1);
    EXPECT_EQ(scalar(u"SELECT STATO FROM TAVOLI WHERE CODICE = 2"_s).toLongLong(), 2);
    EXPECT_EQ(scalar(u"SELECT STATO FROM TAVOLI WHERE CODICE = 1"_s).toLongLong(), 1);
}

// Table 3's own occupation time is null while its main table's is set, so the self join gives one
// null and one QDateTime equal to the fixture clock's now.
TEST_F(Statements, OccupationTimeComesBackAsADateTime)
{
    RecordSet rs = server->OpenQuery(u"SELECT T1.ORAOCCUPAZ AS ORAOCCUPAZ_1, T2.ORAOCCUPAZ AS ORAOCCUPAZ_2 FROM "
                                     "(TAVOLI T1 LEFT OUTER JOIN TAVOLI T2 ON T1.TAVPRINC = T2.CODICE) WHERE "
                                     "(T1.CODICE = 3)"_s);
    rs.MoveFirst();
    EXPECT_TRUE(rs.Field(u"ORAOCCUPAZ_1"_s).isNull());
    EXPECT_EQ(rs.Field(u"ORAOCCUPAZ_2"_s), QVariant(clock.now()));
}

// Reads room 12 at days around the year end with the date spliced as quoted text, spliced between
// # signs, and passed as a QDate to RoomGuests; all three must give the same count. The stay
// starts on the second day and ends on the fifth, so the first and sixth days give 0. The two days
// a year away give 0 too, although one of them would pass a text comparison against the stay's
// ends, so the values must be compared as dates.
TEST_F(Statements, ReservationsAcrossTheYearEnd)
{
    const char *const sql = "SELECT CP.CODCAM, CP.CODPRE, C.COGNOME, C.NOME FROM ((CAMPRE CP INNER JOIN PRENOTAZ P ON "
                            "CP.CODPRE = P.CODICE) INNER JOIN CLIENTI C ON P.CODCLI = C.CODICE) WHERE (P.PRES = 'S') AND "
                            "(CP.ARRIVO <= '%1') AND (CP.PARTENZA >= '%1') AND (CP.CODCAM = 12)";
    const struct
    {
        QDate today;
        qint32 rows;
    } cases[] = {
        {QDate(2026, 12, 27), 0}, {QDate(2026, 12, 28), 1}, {QDate(2026, 12, 31), 1}, {QDate(2027, 1, 2), 1},
        {QDate(2027, 1, 3), 1},   {QDate(2027, 1, 4), 0},   {QDate(2026, 2, 1), 0},   {QDate(2027, 12, 30), 0},
    };
    for (const auto &c : cases) {
        // The month-first text form the raw statements carry; the same QString fills both %1
        // places.
        const QString today = c.today.toString(u"MM/dd/yyyy"_s);
        SCOPED_TRACE(today.toStdString());
        EXPECT_EQ(server->OpenQuery(QString::fromLatin1(sql).arg(today)).RecordCount(), c.rows);
        // The same with the other literal form.
        EXPECT_EQ(server->OpenQuery(QString::fromLatin1(sql).replace(u"'%1'"_s, u"#%1#"_s).arg(today)).RecordCount(),
                  c.rows);
        // RoomGuests takes the QDate itself and must agree with both spliced forms.
        EXPECT_EQ(server->RoomGuests(12, c.today).RecordCount(), c.rows);
    }
}

// Expects one QVariant type per kind of value on SQLite and PostgreSQL alike: double for 1.5 and
// MAX of a price, qlonglong for 2 and COUNT, QString, an invalid QVariant for NULL, and QDate and
// QTime for declared date and time columns.
TEST_F(Statements, ValuesComeBackAsTheSameTypesOnBothEngines)
{
    // The cross join makes COUNT(*) the product of the row counts of LISTINIPIATTI and TESSERE, 32
    // in the seed.
    RecordSet rs =
        server->OpenQuery(u"SELECT 1.5 AS X, 2 AS N, COUNT(*) AS C, 'x' AS T, NULL AS Z, MAX(PREZZO) AS P "
                          "FROM LISTINIPIATTI, TESSERE"_s);
    rs.MoveFirst();
    // Columns declared as a date or a time, also under another name.
    RecordSet dates =
        server->OpenQuery(u"SELECT T.SCADENZA AS D, T.DALLE1 AS H FROM TESSERE T WHERE T.SCADENZA = "
                          "(SELECT MAX(SCADENZA) FROM TESSERE) AND T.DALLE1 IS NOT NULL"_s);
    dates.MoveFirst();
    const struct
    {
        const char *column;
        QVariant value;
    } cases[] = {{"X", 1.5},
                 {"N", 2LL},
                 {"C", 32LL},
                 {"T", u"x"_s},
                 {"Z", QVariant()},
                 {"P", 44.0},
                 {"D", QDate(2026, 12, 31)},
                 {"H", QTime(12, 0)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        // Each case reads from whichever record set has the column: D and H exist only in the
        // second query.
        const RecordSet &from = rs.HasField(QString::fromLatin1(c.column)) ? rs : dates;
        const QVariant v = from.Field(QString::fromLatin1(c.column));
        EXPECT_EQ(v.typeId(), c.value.typeId()) << v.typeName();
        EXPECT_EQ(v, c.value);
    }
}

// Settings, messages and names are texts whatever they look like: only a column declared as a
// date or a time is read back as one.
TEST_F(Statements, TextsThatLookLikeDatesComeBackUnchanged)
{
    // Texts shaped like a time, a date, a date with a time, and a timestamp with milliseconds.
    const QString texts[] = {u"12:30:00"_s, u"2026-03-14"_s, u"2026-03-14 12:30:05"_s,
                             u"2026-03-14T12:30:05.250"_s};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each text is stored as a configuration value and as a dish description, and both must
        // come back as the same QString.
        server->SetConfigValue(u"Prova"_s, text);
        EXPECT_EQ(server->GetConfigValue(u"Prova"_s), text);
        server->OpenQuery(u"UPDATE PIATTI SET DESCRIZIONE = ? WHERE CODICE = 101"_s, {text});
        const QVariant v = scalar(u"SELECT DESCRIZIONE FROM PIATTI WHERE CODICE = 101"_s);
        EXPECT_EQ(v.typeId(), QMetaType::QString) << v.typeName();
        EXPECT_EQ(v.toString(), text);
    }
}

// Reading a field the query did not select throws QvoError with kNoSuchColumn and a message naming
// the field, instead of giving an empty value.
TEST_F(Statements, AColumnTheQueryDoesNotReturnIsAnError)
{
    RecordSet rs = server->OpenQuery(u"SELECT CODICE, DESCRIZIONE FROM PIATTI WHERE CODICE = 101"_s);
    rs.MoveFirst();
    try {
        rs.Field(u"DESCRIZONE"_s);
        // Reached only if Field returned; FAIL ends the test.
        FAIL() << "a misspelt column read as a value";
    } catch (const QvoError &e) {
        EXPECT_EQ(e.number, kNoSuchColumn);
        EXPECT_TRUE(e.text.contains(u"DESCRIZONE"_s)) << e.text.toStdString();
    }
}

// The hostile text is bound, so it is compared whole against DESCRIZIONE and matches nothing.
// Eight dishes remaining afterwards shows the DELETE inside it never ran, and the Vino sfuso read
// shows binding still finds a real match.
TEST_F(Statements, ValuesFromOutsideAreBoundNeverSpliced)
{
    const QString hostile = u"x'); DELETE FROM PIATTI; --"_s;
    EXPECT_EQ(server->OpenQuery(u"SELECT CODICE FROM PIATTI WHERE DESCRIZIONE = ?"_s, {hostile}).RecordCount(), 0);
    EXPECT_EQ(server->OpenQuery(u"SELECT CODICE FROM PIATTI WHERE DESCRIZIONE = ?"_s, {u"Vino sfuso"_s}).RecordCount(), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PIATTI"_s).toLongLong(), 8);
}

TEST_F(Statements, AFailingStatementThrowsWithTheReason)
{
    try {
        server->OpenQuery(u"SELECT NONESISTE FROM PIATTI"_s);
        FAIL() << "no error";
    } catch (const QvoError &e) {
        EXPECT_EQ(e.number, kDatabaseError);
        // Matched without regard to case, since the engine's message may write the identifier in
        // another case.
        EXPECT_TRUE(e.text.contains(u"NONESISTE"_s, Qt::CaseInsensitive)) << e.text.toStdString();
    }
}

// Statements with values are prepared once per connection and run again: each run must still see
// what another connection wrote since, and one that failed must not spoil its next run.
TEST(KeptStatements, ARunAgainSeesOtherWritesAndAFailureLeavesItUsable)
{
    // Uses its own database and two HostDatabase connections instead of the fixture, so each write
    // by one is read back through the other.
    TestDatabase tdb;
    QUARVO_REQUIRE_DATABASE(tdb);
    HostDatabase reader(tdb.url());
    HostDatabase writer(tdb.url());
    ASSERT_TRUE(reader.open()) << reader.lastError().toStdString();
    ASSERT_TRUE(writer.open()) << writer.lastError().toStdString();
    const QString insert = u"INSERT INTO TAVOLI (CODICE, POSIZIONE) VALUES (?, ?)"_s;
    const QString read = u"SELECT POSIZIONE FROM TAVOLI WHERE CODICE = ?"_s;
    // The same text runs with a new value each time, so the reader reuses its kept statement; a
    // missing row reads as (none).
    const auto position = [&](int code) {
        RecordSet rs = reader.query(read, {code});
        rs.MoveFirst();
        return rs.Eof() ? u"(none)"_s : rs.Field(u"POSIZIONE"_s).toString();
    };
    EXPECT_EQ(position(1), u"(none)"_s);
    writer.execute(insert, {1, u"Sala"_s});
    EXPECT_EQ(position(1), u"Sala"_s);
    writer.execute(u"UPDATE TAVOLI SET POSIZIONE = ? WHERE CODICE = ?"_s, {u"Terrazza"_s, 1});
    EXPECT_EQ(position(1), u"Terrazza"_s);
    // The same statement in a transaction that fails and in one that holds.
    EXPECT_THROW(reader.transaction([&] {
        reader.execute(insert, {2, u"Veranda"_s});
        reader.execute(insert, {1, u"doppio"_s});
    }),
                 QvoError);
    EXPECT_EQ(position(2), u"(none)"_s) << "rolled back with the failed statement";
    // The same insert text, run again after the failure, must store and commit normally.
    reader.transaction([&] { reader.execute(insert, {2, u"Veranda"_s}); });
    EXPECT_EQ(position(2), u"Veranda"_s);
    // A delete by the other connection must be seen by the reader's next run of the kept read.
    writer.execute(u"DELETE FROM TAVOLI WHERE CODICE = ?"_s, {2});
    EXPECT_EQ(position(2), u"(none)"_s);
}

// A transaction that may be lost skips the disk wait for its own commit only: the next one waits
// again, also after one that failed, and a nested one keeps the outer one's wait.
TEST(TransactionDurability, OnlyTheTransactionThatAsksForItSkipsTheDiskWait)
{
    TestDatabase tdb;
    QUARVO_REQUIRE_DATABASE(tdb);
    HostDatabase db(tdb.url());
    ASSERT_TRUE(db.open()) << db.lastError().toStdString();
    const bool sqlite = db.engine() == DatabaseUrl::Engine::Sqlite;
    const auto setting = [&] {
        RecordSet rs = db.query(sqlite ? u"PRAGMA synchronous"_s : u"SHOW synchronous_commit"_s);
        rs.MoveFirst();
        return rs.FieldAt(0).toString();
    };
    const QString waits = sqlite ? u"2"_s : u"on"_s;
    const QString noWait = sqlite ? u"1"_s : u"off"_s;
    constexpr auto mayBeLost = HostDatabase::Durability::MayBeLost;
    // Before any transaction the connection waits.
    EXPECT_EQ(setting(), waits);

    QString inside;
    // The setting is read inside the body, so inside holds what the transaction ran with.
    db.transaction(
        [&] {
            inside = setting();
            db.execute(u"INSERT INTO TAVOLI (CODICE, POSIZIONE) VALUES (?, ?)"_s, {7, u"Sala"_s});
        },
        mayBeLost);
    EXPECT_EQ(inside, noWait);
    // After the commit the setting is back to waiting, and the inserted row is there.
    EXPECT_EQ(setting(), waits);
    EXPECT_EQ(db.query(u"SELECT POSIZIONE FROM TAVOLI WHERE CODICE = ?"_s, {7}).Field(u"POSIZIONE"_s), u"Sala"_s);

    // A transaction with the default durability waits.
    db.transaction([&] { inside = setting(); });
    EXPECT_EQ(inside, waits);

    // Throwing from the body rolls back the delete and must still restore the waiting setting, so
    // code 7 still reads Sala.
    EXPECT_THROW(db.transaction(
                     [&] {
                         db.execute(u"DELETE FROM TAVOLI WHERE CODICE = ?"_s, {7});
                         throw QvoError(kDatabaseError, u"a failure half-way"_s);
                     },
                     mayBeLost),
                 QvoError);
    EXPECT_EQ(setting(), waits);
    EXPECT_EQ(db.query(u"SELECT POSIZIONE FROM TAVOLI WHERE CODICE = ?"_s, {7}).Field(u"POSIZIONE"_s), u"Sala"_s)
        << "rolled back";

    // The setting is read inside the inner body: the inner MayBeLost request must not change the
    // outer transaction's wait.
    db.transaction([&] { db.transaction([&] { inside = setting(); }, mayBeLost); });
    EXPECT_EQ(inside, waits);
}

} // namespace
