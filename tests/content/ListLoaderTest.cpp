/*
 * Tests for the list loader run by load(), which reads waiters, receipt printers, tables,
 * categories, dishes, menu pools and scancodes from the fixture database into dati. The tests
 * cover the settings and the hidden-tables and hidden-categories files. They check the loaded
 * values, the defaults used for NULL columns, and the fatal conditions that make load() return
 * false together with their window messages. They also check the lines written to the disk log.
 * Most tests call restart() and addRestaurant() for each case, so that every case starts from the
 * same restaurant before a single change is applied.
 */
#include "RestaurantFixture.h"

#include "content/ListLoader.h"

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Copies a OneBased list of dish indices into a vector, so it can be compared with a braced list
// and printed by gtest.
std::vector<qint32> indices(const OneBased<qint32> &list)
{
    return {list.begin(), list.end()};
}

class ListLoaderTest : public RestaurantTest
{
};

TEST_F(ListLoaderTest, LoadsEveryListOfTheRestaurantInTerminalOrder)
{
    addRestaurant();
    ASSERT_TRUE(load()) << windowLog().join(u'\n').toStdString();

    ASSERT_EQ(dati.Camerieri.Count(), 3);
    // Waiter 2 has no password and may change quantities. Waiter 3 has an empty name but is still
    // loaded.
    EXPECT_EQ(dati.Camerieri(1).Nominativo, u"Mario"_s);
    EXPECT_EQ(dati.Camerieri(1).Passwd, u"1234"_s);
    EXPECT_EQ(dati.Camerieri(2).Passwd, u""_s);
    EXPECT_TRUE(dati.Camerieri(2).ModQuantita);
    EXPECT_FALSE(dati.Camerieri(1).ModQuantita);
    EXPECT_EQ(dati.Camerieri(3).Id, 3);
    EXPECT_EQ(dati.Camerieri(3).Nominativo, u""_s);

    ASSERT_EQ(dati.DestScontrini.Count(), 3);
    EXPECT_EQ(dati.DestScontrini(1).Id, 1);
    EXPECT_EQ(dati.DestScontrini(1).Descrizione, u"Predefinita"_s);
    EXPECT_EQ(dati.DestScontrini(2).Id, 2);
    EXPECT_EQ(dati.DestScontrini(2).Descrizione, u"Bar"_s);
    EXPECT_EQ(dati.DestScontrini(3).Id, 3);
    EXPECT_EQ(dati.DestScontrini(3).Descrizione, u"Sala"_s);

    ASSERT_EQ(dati.Tavoli.Count(), 3);
    EXPECT_EQ(dati.Tavoli(1).Posizione, u"T1"_s);
    EXPECT_DOUBLE_EQ(dati.Tavoli(1).Servizio, 0.1);
    EXPECT_EQ(dati.Tavoli(2).Posizione, u"2"_s);
    EXPECT_DOUBLE_EQ(dati.Tavoli(2).Servizio, 0);
    EXPECT_EQ(dati.Tavoli(3).Codice, 12);

    // The expected order follows the descriptions alphabetically regardless of case. SOTTOC and
    // LCARD come after all the ordinary dishes, at indices 10 and 11, and their index fields are
    // checked below.
    const QStringList dishes{u"Acqua"_s,    u"aglio extra"_s,     u"Bruschetta"_s,     u"Capr."_s,
                             u"Lasagne"_s,  u"Menu senza pool"_s, u"Menu turistico"_s, u"Senza sale"_s,
                             u"Tiramisu"_s, u"SOTTOC"_s,          u"LCARD"_s};
    ASSERT_EQ(dati.Piatti.Count(), dishes.size());
    for (qint32 i = 1; i <= dati.Piatti.Count(); ++i)
        EXPECT_EQ(dati.Piatti(i).Descrizione, dishes[i - 1]) << i;
    EXPECT_EQ(dati.IdxPiattoSottoconto, 10);
    EXPECT_EQ(dati.IdxPiattoLCard, 11);
    EXPECT_EQ(dati.Piatti(10).Codice, -1);
    EXPECT_EQ(dati.Piatti(11).Categoria, -1);
    EXPECT_EQ(dati.Piatti(11).SeqDef, 0);
    EXPECT_TRUE(dati.Piatti(2).Variazione);
    EXPECT_EQ(dati.Piatti(3).SeqDef, 1);
    EXPECT_EQ(dati.Piatti(1).SeqDef, -1); // Bevande has no default sequence
    EXPECT_FALSE(dati.Piatti(6).Menu) << "a menu dish without pools is a plain dish";

    const TPiatto &menu = dati.Piatti(7);
    ASSERT_TRUE(menu.Menu);
    ASSERT_EQ(menu.Pool.Count(), 2);
    EXPECT_EQ(menu.Pool(1).Id, 300);
    EXPECT_EQ(menu.Pool(1).Descrizione, u"Primo"_s);
    // Pool entries are indices into dati.Piatti, not dish codes. Here 5 is Lasagne and 9 is
    // Tiramisu.
    EXPECT_EQ(indices(menu.Pool(1).Piatti), (std::vector<qint32>{5, 9})) << "the obsolete dish is left out";
    EXPECT_EQ(menu.Pool(1).QvoFile, u"M/"_s + QChar(2) + QChar(1)); // 300 = 46 + 1 * 254
    EXPECT_EQ(menu.Pool(2).Ricorrenze, 2);
    EXPECT_EQ(indices(menu.Pool(2).Piatti), (std::vector<qint32>{9}));

    struct ExpectedCategory
    {
        qint32 codice;
        const char16_t *name;
        qint32 scanCode;
        std::vector<qint32> piatti, piattiMenu, variazioni;
    };
    // Categories 40 and 60 have no dish and are missing from this list. Menu holds only a menu
    // dish, in PiattiMenu. Primi has scancode 0 and a variation at index 2.
    const std::vector<ExpectedCategory> categories{
        {10, u"Antipasti", 5, {3, 4, 6}, {}, {}}, {20, u"Primi", 0, {5}, {}, {2}},
        {30, u"Bevande", 7, {1}, {}, {}},         {50, u"Menu", 9, {}, {7}, {}},
        {70, u"Dolci", 11, {9}, {}, {}},
    };
    ASSERT_EQ(dati.Categorie.Count(), qint32(categories.size()));
    for (qint32 i = 1; i <= dati.Categorie.Count(); ++i) {
        const TCategoria &c = dati.Categorie(i);
        const ExpectedCategory &e = categories[size_t(i - 1)];
        EXPECT_EQ(c.Codice, e.codice) << i;
        EXPECT_EQ(c.Categoria, QString::fromUtf16(e.name)) << i;
        EXPECT_EQ(c.ScanCode, e.scanCode) << i;
        EXPECT_EQ(indices(c.Piatti), e.piatti) << i;
        EXPECT_EQ(indices(c.PiattiMenu), e.piattiMenu) << i;
        EXPECT_EQ(indices(c.Variazioni), e.variazioni) << i;
    }

    for (qint32 n = 1; n <= ScanCodeTable::kSize; ++n) {
        // A positive entry is a dish index and a negative entry is minus a category's position.
        // For example, scancode 11 maps to -5 because Dolci is the fifth category; that category
        // overrides Tiramisu, which had the same scancode. Scancode 3 maps to 3, which is
        // Bruschetta.
        const qint32 expected = n == 3 ? 3 : n == 5 ? -1 : n == 7 ? -3 : n == 9 ? -4 : n == 11 ? -5 : 0;
        EXPECT_EQ(dati.ScanCodes(n), expected) << "scancode " << n;
    }
    EXPECT_EQ(dati.SpecialScanCodes.Value(u"FUNZ"_s), 20);
    EXPECT_EQ(dati.SpecialScanCodes.Value(u"mex"_s), 30);
    // The special scancodes keep a fixed order of 17 names, from PR to SOTTOC, as the disk-log
    // summary also lists them.
    EXPECT_EQ(dati.SpecialScanCodes.Entries().size(), 17u);
    EXPECT_EQ(dati.SpecialScanCodes.Entries().front().first, u"PR"_s);
    EXPECT_EQ(dati.SpecialScanCodes.Entries().back().first, u"SOTTOC"_s);
    EXPECT_FALSE(dati.MessaggiDisabilitati);

    // A category with a NULL name is logged under its code, as category 60 shows.
    EXPECT_TRUE(diskLog().contains(
        u"CaricaListe: la categoria \"Varianti\" (codice 40) non contiene alcun piatto => Ignorata"_s));
    EXPECT_TRUE(diskLog().contains(
        u"CaricaListe: la categoria \"60\" (codice 60) non contiene alcun piatto => Ignorata"_s));
}

TEST_F(ListLoaderTest, NullInEveryNullableColumnGetsItsDefault)
{
    addRestaurant();
    // The NULL columns are a category's name and scancode, a dish's sequence and description, and
    // a pool's description.
    addCategory(80, QVariant(), QVariant());
    addDish(111, 80, QVariant(), QVariant());
    addPool(302, 106, QVariant(), 1, {111});
    ASSERT_TRUE(load()) << windowLog().join(u'\n').toStdString();

    const qint32 cat = dati.IndiceCategoria(80);
    ASSERT_GT(cat, 0);
    // A category with no name falls back to its code written as text.
    EXPECT_EQ(dati.Categorie(cat).Categoria, u"80"_s);
    EXPECT_EQ(dati.Categorie(cat).ScanCode, 0);
    const qint32 dish = dati.IndicePiatto(111);
    ASSERT_GT(dish, 0);
    EXPECT_EQ(dati.Piatti(dish).Descrizione, u""_s);
    EXPECT_EQ(dati.Piatti(dish).ScanCode, 0);
    EXPECT_EQ(dati.Piatti(dish).SeqDef, -1);
    const TPiatto &menu = dati.Piatti(dati.IndicePiatto(106));
    ASSERT_EQ(menu.Pool.Count(), 3);
    EXPECT_EQ(menu.Pool(3).Descrizione, u""_s);
}

TEST_F(ListLoaderTest, HiddenTablesAndCategoriesFilesSkipJunkLines)
{
    addRestaurant();
    addTable(15, u"Quindici"_s, QVariant());
    addTable(16, u"Sedici"_s, QVariant());
    // Lines are trimmed before they are parsed, so " 15 " hides table 15, while "abc" is logged
    // and skipped.
    writeFile(u"NascondiTav.txt"_s, "12\r\nabc\r\n 15 \r\n\r\n");
    // A file written with bare line feeds is read the same way.
    writeFile(u"NascondiCat.txt"_s, "30\n1.5\n");
    ASSERT_TRUE(load()) << windowLog().join(u'\n').toStdString();

    EXPECT_EQ(dati.TavoliIgnorati, u"12, 15"_s);
    // Five tables minus the two hidden ones leaves three. These are codes 1, 2 and 16, so Sedici
    // ends up at position 3.
    ASSERT_EQ(dati.Tavoli.Count(), 3);
    EXPECT_EQ(dati.Tavoli(3).Posizione, u"Sedici"_s);
    EXPECT_EQ(dati.IndiceCategoria(30), -1);
    // Hiding category 30 also drops its dish 110, along with the scancode 7 that the category
    // held.
    EXPECT_EQ(dati.IndicePiatto(110), -1) << "dishes of a hidden category are not loaded";
    EXPECT_EQ(dati.ScanCodes(7), 0);

    const QString disk = diskLog();
    EXPECT_TRUE(disk.contains(u"Analisi del file \"NascondiTav.txt\"..."_s));
    EXPECT_TRUE(disk.contains(u"Tavoli ignorati: 12, 15\r\n"_s));
    EXPECT_TRUE(disk.contains(u"Riga ignorata nel file \"NascondiTav.txt\" (non è un codice): \"abc\""_s));
    EXPECT_TRUE(disk.contains(u"Categorie ignorate: 30\r\n"_s));
    EXPECT_TRUE(disk.contains(u"Riga ignorata nel file \"NascondiCat.txt\" (non è un codice): \"1.5\""_s));

    restart();
    addRestaurant();
    // Hiding Dolci removes Tiramisu from both pools. Pool 2 held only Tiramisu, so it disappears
    // without the fatal error that an obsolete-only pool causes. Pool 1 keeps only Lasagne.
    writeFile(u"NascondiCat.txt"_s, "70");
    ASSERT_TRUE(load());
    const TPiatto &menu = dati.Piatti(dati.IndicePiatto(106));
    ASSERT_EQ(menu.Pool.Count(), 1) << "a pool made only of hidden dishes is not read at all";
    EXPECT_EQ(indices(menu.Pool(1).Piatti), (std::vector<qint32>{qint32(dati.IndicePiatto(103))}));
}

TEST_F(ListLoaderTest, FatalConditionsStopTheLoadWithTheirMessage)
{
    struct Case
    {
        const char *name;
        std::function<void(RestaurantTest &)> change;
        QString message;
    };
    const std::vector<Case> cases{
        {"no waiter", [](RestaurantTest &t) { t.exec(u"UPDATE ANAGRAF SET CAMERIERE = 'N'"_s); },
         u"ERRORE: nessun cameriere definito!"_s},
        {"no table", [](RestaurantTest &t) { t.exec(u"UPDATE TAVOLI SET TAVTEMP = 'S'"_s); },
         u"ERRORE: nessun tavolo definito!"_s},
        {"no category",
         [](RestaurantTest &t) {
             // Every category of the fixture is listed as hidden.
             t.writeFile(u"NascondiCat.txt"_s, "10\r\n20\r\n30\r\n40\r\n50\r\n60\r\n70");
         },
         u"ERRORE: nessuna categoria definita!"_s},
        {"no dish", [](RestaurantTest &t) { t.exec(u"UPDATE PIATTI SET OBSOLETO = 'S'"_s); },
         u"ERRORE: nessun piatto definito!"_s},
        {"pool of obsolete dishes",
         [](RestaurantTest &t) { t.exec(u"UPDATE PIATTI SET OBSOLETO = 'S' WHERE CODICE = 107"_s); },
         u"ERRORE: il pool \"Dolce\" del piatto menù \"Menu turistico\" è vuoto o contiene tutti piatti "
         u"obsoleti o "
         u"non reperibili!"_s},
        {"only variations",
         [](RestaurantTest &t) { t.exec(u"UPDATE PIATTI SET VARIAZIONE = 'S', MENU = 'N'"_s); },
         u"ERRORE: nessuna delle categorie contiene piatti!"_s},
        {"undecodable password",
         [](RestaurantTest &t) { t.exec(u"UPDATE ANAGRAF SET PASSWD = 'ab#' WHERE ID = 1"_s); },
         u"ERRORE: caricamento della lista dei camerieri fallito (-2147220987 - password del cameriere 1 non "
         u"decodificabile)!"_s},
        {"password of 18 characters",
         [](RestaurantTest &t) {
             t.exec(u"UPDATE ANAGRAF SET PASSWD = 'GK51GK51GK51GK51GK51GK51' WHERE ID = 2"_s);
         },
         u"ERRORE: caricamento della lista dei camerieri fallito (5 - Chiamata di routine o argomento non "
         u"validi "
         u"(password del cameriere 2, carattere 18))!"_s},
        {"settings store gone", [](RestaurantTest &t) { t.exec(u"DROP TABLE "_s + u"IMPOSTAZIONI"_s); },
         u"ERRORE: caricamento della lista delle destinazioni scontrini fallito ("_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        addRestaurant();
        c.change(*this);
        EXPECT_FALSE(load());
        QStringList window = windowLog();
        // A list left empty is followed by the line saying how to fill it.
        if (!window.isEmpty() && window.last().startsWith(u"The database holds no "_s))
            window.removeLast();
        ASSERT_FALSE(window.isEmpty());
        EXPECT_TRUE(window.last().startsWith(c.message)) << window.last().toStdString();
        EXPECT_TRUE(window.last().endsWith(u"\r\nImpossibile proseguire."_s)) << window.last().toStdString();
        // The undecodable password case stores "ab#", and this check makes sure that value is
        // absent from the disk log in every case.
        EXPECT_FALSE(diskLog().contains(u"ab#"_s)) << "a stored password never reaches the log";
    }
}

TEST_F(ListLoaderTest, AnEmptyListSaysWhatIsMissingAndHowToFillIt)
{
    const struct
    {
        const char *name;
        // An empty value means the data is present but cannot be served, so only the fatal message
        // ending in "Impossibile proseguire." is expected.
        QString missing; // "" = no line: the data is there but cannot be served
        QString sql;
    } cases[] = {
        {"empty database", u"waiters, tables, categories, dishes"_s, {}},
        {"no dishes", u"dishes"_s, u"DELETE FROM PIATTI"_s},
        {"no waiters", u"waiters"_s, u"UPDATE ANAGRAF SET CAMERIERE = 'N'"_s},
        {"only obsolete dishes", u"dishes"_s, u"UPDATE PIATTI SET OBSOLETO = 'S'"_s},
        {"only temporary tables", {}, u"UPDATE TAVOLI SET TAVTEMP = 'S'"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        if (!c.sql.isEmpty()) {
            addRestaurant();
            exec(c.sql);
        }
        EXPECT_FALSE(load());
        const QStringList window = windowLog();
        ASSERT_FALSE(window.isEmpty());
        if (c.missing.isEmpty()) {
            EXPECT_TRUE(window.last().endsWith(u"Impossibile proseguire."_s)) << window.last().toStdString();
            continue;
        }
        // The list names go into a single help line, which is the last line in the window log.
        EXPECT_EQ(
            window.last(),
            u"The database holds no %1 to serve the terminals with. Add the restaurant with \"quarvoctl --db "
            "URL import DIR\" (docs/restaurant-files.md), then load it with \"quarvoctl --db URL event "
            "refresh\"; no restart is needed."_s.arg(c.missing));
    }
}

TEST_F(ListLoaderTest, AFailedReloadKeepsTheListsItDidNotReach)
{
    addRestaurant();
    ASSERT_TRUE(load());
    exec(u"UPDATE ANAGRAF SET NOMINATIVO = 'Marco' WHERE ID = 1"_s);
    // The waiters load before the dishes. The failing dish step leaves the previous dish list in
    // dati, while the waiters already show the new name.
    exec(u"UPDATE PIATTI SET OBSOLETO = 'S'"_s);
    EXPECT_FALSE(load());
    // Waiters come in the database's own order, which an update may change on PostgreSQL.
    const auto marco = std::find_if(dati.Camerieri.begin(), dati.Camerieri.end(),
                                    [](const TCameriere &c) { return c.Id == 1; });
    ASSERT_NE(marco, dati.Camerieri.end());
    EXPECT_EQ(marco->Nominativo, u"Marco"_s);
    EXPECT_EQ(dati.Piatti.Count(), 11);
    EXPECT_EQ(dati.Piatti(3).Descrizione, u"Bruschetta"_s);
}

TEST_F(ListLoaderTest, ScanCodesAreReassignedOnReloadAndDuplicatesAreTraced)
{
    addRestaurant();
    addDish(112, 10, QVariant(), u"Crostini"_s, 3);
    ASSERT_TRUE(load());
    const qint32 crostini = dati.IndicePiatto(112);
    // When two entries share a scancode, the one loaded later takes it, and the override is logged
    // with both names.
    EXPECT_EQ(dati.ScanCodes(3), crostini) << "the later dish wins";
    EXPECT_TRUE(diskLog().contains(
        u"CaricaListe: scancode 3 già assegnato (piatto \"Bruschetta\"), ora assegnato a piatto \"Crostini\""_s));
    EXPECT_TRUE(diskLog().contains(
        u"CaricaListe: scancode 11 già assegnato (piatto \"Tiramisu\"), ora assegnato a categoria \"Dolci\""_s));

    // Reloading rebuilds the scancode table from scratch. Clearing the dish scancodes empties
    // slots 3 and 5. Category 10, at position 1, moves to scancode 12 and gets -1.
    exec(u"UPDATE PIATTI SET SCANCODE = NULL"_s);
    exec(u"UPDATE CPIATTI SET SCANCODE = 12 WHERE CODICE = 10"_s);
    ASSERT_TRUE(load());
    EXPECT_EQ(dati.ScanCodes(3), 0);
    EXPECT_EQ(dati.ScanCodes(5), 0);
    EXPECT_EQ(dati.ScanCodes(12), -1);
}

TEST_F(ListLoaderTest, ReceiptPrinterPiecesWithoutANumberAreSkippedAndReported)
{
    addRestaurant();
    setConfig(u"7Ext_Rc_EthECRDefaultDesc"_s, u"Cassa"_s);
    // The list is split on "|". "y_Cucina" has no number and is reported. "4_Pizzeria_Forno" gives
    // id 4 with the text up to the next underscore. The empty piece adds nothing. "5_" gives id 5
    // with an empty name. The default description fills position 1.
    setConfig(u"7Ext_Rc_EthECRList"_s, u"y_Cucina|4_Pizzeria_Forno||5_"_s);
    ASSERT_TRUE(load());
    ASSERT_EQ(dati.DestScontrini.Count(), 3);
    EXPECT_EQ(dati.DestScontrini(1).Descrizione, u"Cassa"_s);
    EXPECT_EQ(dati.DestScontrini(2).Id, 4);
    EXPECT_EQ(dati.DestScontrini(2).Descrizione, u"Pizzeria"_s);
    EXPECT_EQ(dati.DestScontrini(3).Id, 5);
    EXPECT_EQ(dati.DestScontrini(3).Descrizione, u""_s);
    EXPECT_TRUE(windowLog().contains(
        u"ATTENZIONE: stampante scontrini \"y_Cucina\" ignorata: \"y\" non è un numero."_s));
}

TEST_F(ListLoaderTest, MessageScancodeOutsideTheKeysDisablesIncomingMessages)
{
    const QString warning =
        u"ATTENZIONE: scancode per la lettura dei messaggi non valido/impostato! Messaggi in arrivo disabilitati."_s;
    struct Case
    {
        QString mex;
        bool alreadyDisabled;
        bool disabled;
        bool warned;
    };
    // Values 0, 120 and empty disable messages with a warning, while 1 and 99 are accepted. A flag
    // that is already set stays set and no warning is repeated.
    for (const Case &c : {Case{u"0"_s, false, true, true}, Case{u"120"_s, false, true, true},
                          Case{u""_s, false, true, true}, Case{u"99"_s, false, false, false},
                          Case{u"1"_s, false, false, false}, Case{u"0"_s, true, true, false}}) {
        SCOPED_TRACE(c.mex.toStdString());
        restart();
        addRestaurant();
        setConfig(u"2Ext_Palm_Sc_Msg"_s, c.mex);
        dati.MessaggiDisabilitati = c.alreadyDisabled;
        ASSERT_TRUE(load());
        EXPECT_EQ(dati.MessaggiDisabilitati, c.disabled);
        EXPECT_EQ(windowLog().contains(warning), c.warned);
    }
}

TEST_F(ListLoaderTest, CardScancodesNeedCardsOnAndNoSplitTables)
{
    struct Case
    {
        bool cardAttive, tavoliFrazionati;
        qint32 pcard, lcard;
        bool warned;
    };
    for (const Case &c :
         {Case{true, false, 40, 41, false}, Case{false, false, 0, 0, true}, Case{true, true, 0, 0, true}}) {
        restart();
        addRestaurant();
        setConfig(u"2Ext_Palm_Sc_Pcard"_s, u"40"_s);
        setConfig(u"2Ext_Palm_Sc_Lcard"_s, u"41"_s);
        dati.settings.CardAttive = c.cardAttive;
        dati.settings.TavoliFrazionati = c.tavoliFrazionati;
        ASSERT_TRUE(load());
        EXPECT_EQ(dati.SpecialScanCodes.Value(u"PCARD"_s), c.pcard);
        EXPECT_EQ(dati.SpecialScanCodes.Value(u"LCARD"_s), c.lcard);
        EXPECT_EQ(
            windowLog().contains(
                u"ATTENZIONE: scancode P.CARD e L.CARD disabilitati (funzioni card non attive o tavoli frazionati)."_s),
            c.warned);
    }
}

TEST_F(ListLoaderTest, CoverChargeUsesExistingDishesThatAreNotVariations)
{
    const QString none = u"Nessuno dei codici piatto specificati per la funzione di \"Coperto automatico\" è "
                         u"esistente/valido: la funzione non sarà operativa."_s;
    struct Case
    {
        const char *name;
        QString coperto, colazione, pranzo, cena;
        qint32 idx, idxColazione, idxPranzo, idxCena;
        bool warned;
    };
    // Piatti: 1 Acqua (110), 2 aglio extra (104, a variation), 9 Tiramisu (107).
    const std::vector<Case> cases{
        {"none configured", u""_s, u"0"_s, u"-3"_s, u"abc"_s, -1, -1, -1, -1, false},
        {"general and dinner", u"110"_s, u""_s, u""_s, u"107"_s, 1, -1, -1, 9, false},
        {"variation and unknown code", u"104"_s, u"999"_s, u""_s, u""_s, -1, -1, -1, -1, true},
        {"variation dropped, others kept", u""_s, u"110"_s, u"104"_s, u""_s, -1, 1, -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        addRestaurant();
        setConfig(u"R_CodCoperto"_s, c.coperto);
        setConfig(u"R_CopertoColazione"_s, c.colazione);
        setConfig(u"R_CopertoPranzo"_s, c.pranzo);
        setConfig(u"R_CopertoCena"_s, c.cena);
        ASSERT_TRUE(load());
        EXPECT_EQ(dati.Coperto.IdxCoperto, c.idx);
        EXPECT_EQ(dati.Coperto.IdxCopertoColazione, c.idxColazione);
        EXPECT_EQ(dati.Coperto.IdxCopertoPranzo, c.idxPranzo);
        EXPECT_EQ(dati.Coperto.IdxCopertoCena, c.idxCena);
        EXPECT_EQ(windowLog().contains(none), c.warned);
    }
}

TEST_F(ListLoaderTest, SummaryOfTheLoadedListsGoesToTheDiskLog)
{
    addRestaurant();
    dati.settings.DiskLog = true;
    ASSERT_TRUE(load());
    const QString disk = diskLog();
    // Each expected line is a fragment of the summary written when DiskLog is on. It covers the
    // lists with their indices and codes, the category members (P, PM, V), and the dish flags (V)
    // and (M) with their pools. It also covers the scancode table and the special scancodes.
    for (
        const QString &line : {
            u" - "_s + u"  LISTE CARICATE:\r\n    - CAMERIERI\r\n        [1] 1 - Mario\r\n"_s,
            u"    - DESTINAZIONI SCONTRINI\r\n        [1] 1 - Predefinita\r\n        [2] 2 - Bar\r\n"_s,
            u"    - TAVOLI\r\n        [1] 1 - T1\r\n        [2] 2 - 2\r\n        [3] 12 - Terrazza 12\r\n"_s,
            u"        [1] 10 - Antipasti (SC 5)\r\n          P (3): 3 4 6\r\n          PM (0):\r\n          V (0):\r\n"_s,
            u"        [2] 20 - Primi (SC 0)\r\n          P (1): 5\r\n          PM (0):\r\n          V (1): 2\r\n"_s,
            u"    - PIATTI\r\n        [1] 110 - Acqua (C 30/SC 0)\r\n        [2] 104 - (V) aglio extra (C 20/SC 0)\r\n"_s,
            u"        [7] 106 - (M) Menu turistico (C 50/SC 0) (PPM: 5 9 / 9)\r\n"_s,
            u"        [11] -1 - LCARD (C -1/SC 0)\r\n"_s,
            u"  SCANCODES:  [1] 0  [2] 0  [3] 3  [4] 0  [5] -1  [6] 0  [7] -3"_s,
            u"  [11] -5  [12] 0"_s,
            u"  [99] 0\r\n  SPECIAL SCANCODES:  [VAR] 0 / [DESCR] 0 / [FUNZ] 20 / [MEX] 30 / [PR] 0 / [PC] 0 "
            u"/ "
            u"[RF] 0 / [SC] 0 / [PRBT] 0 / [PRBTSC] 0 / [RFBT] 0 / [SEQ] 0 / [PCARD] 0 / [LCARD] 0 / [CSEP] "
            u"0 / "
            u"[CODICEP] 0 / [SOTTOC] 0\r\n"_s,
        })
        EXPECT_TRUE(disk.contains(line)) << line.toStdString();
}

TEST_F(ListLoaderTest, NoSummaryWhenTheDiskLogSettingIsOff)
{
    addRestaurant();
    ASSERT_TRUE(load());
    EXPECT_FALSE(diskLog().contains(u"LISTE CARICATE"_s));
}

} // namespace
} // namespace quarvo::test
