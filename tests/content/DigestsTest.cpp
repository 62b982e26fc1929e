/*
 * Tests the digests kept of the restaurant's lists and of its macro settings. These cover the text
 * each digest is computed from, the CRC written as eight hex digits, and how a load stores them.
 * On each load, a digest whose CRC differs from the stored one replaces it. Its CHK value is reset
 * to -1 in memory and in the configuration, and a notice goes to the window log. The
 * RestaurantTest fixture supplies the database, the loaded data in dati, the host configuration
 * and the log.
 */
#include "RestaurantFixture.h"

#include "content/Digests.h"
#include "content/SettingsReader.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

const QString kListsChanged =
    u"Rilevata modifica nelle liste: tutti i palmari verranno aggiornati automaticamente all'accensione."_s;
const QString kMacrosChanged =
    u"Rilevata modifica nelle macro: tutti i palmari verranno aggiornati automaticamente all'accensione."_s;

// Joins the expected lines with CRLF and ends the text with one more CRLF after the last line.
QString lines(const QStringList &l)
{
    return l.join(u"\r\n"_s) + u"\r\n"_s;
}

class DigestsTest : public RestaurantTest
{
};

// The expected values were computed apart from this code, from the texts below, with
//   python3 -c 'import zlib; print("%08X" % zlib.crc32(TEXT.encode("utf-16-le")))'
// (the layout line being "[bly]|" + bytes(i % 256 for i in range(600)).hex().upper()).
TEST_F(DigestsTest, DigestsOfTheRestaurantAreStoredAtTheFirstLoad)
{
    addRestaurant();
    ASSERT_TRUE(load());

    // One tagged line per record with fields split by |, ending with the NewLists setting and a
    // version line. Dish 7's line also carries its pool lists.
    EXPECT_EQ(ListDigestText(dati),
              lines({u"[cam]|1|Mario"_s,
                     u"[cam]|2|Lucia"_s,
                     u"[cam]|3|"_s,
                     u"[scD]|1|Predefinita"_s,
                     u"[scD]|2|Bar"_s,
                     u"[scD]|3|Sala"_s,
                     u"[tav]|1|T1"_s,
                     u"[tav]|2|2"_s,
                     u"[tav]|3|Terrazza 12"_s,
                     u"[cat]|1|Antipasti"_s,
                     u"[cat]|2|Primi"_s,
                     u"[cat]|3|Bevande"_s,
                     u"[cat]|4|Menu"_s,
                     u"[cat]|5|Dolci"_s,
                     u"[art]|1|30|Acqua|False|False"_s,
                     u"[art]|2|20|aglio extra|True|False"_s,
                     u"[art]|3|10|Bruschetta|False|False"_s,
                     u"[art]|4|10|Capr.|False|False"_s,
                     u"[art]|5|20|Lasagne|False|False"_s,
                     u"[art]|6|10|Menu senza pool|False|False"_s,
                     u"[art]|7|50|Menu turistico|False|True|<pm>~300~Primo~(lp)^{p}*1*Lasagne^{p}*2*Tiramisu"
                     u"<pm>~301~Dolce~(lp)^{p}*1*Tiramisu"_s,
                     u"[art]|8|40|Senza sale|True|False"_s,
                     u"[art]|9|70|Tiramisu|False|False"_s,
                     u"[art]|10|-1|SOTTOC|False|False"_s,
                     u"[art]|11|-1|LCARD|False|False"_s,
                     u"[par]|NewLists|False"_s,
                     u"[ver]|6"_s}));
    const QString layout = QString::fromLatin1(layoutHex());
    // One line per category, the layout text given here, the FUNZ scancode line and a version
    // line.
    EXPECT_EQ(MacroDigestText(dati, layout),
              lines({u"[cat]|1|5|True"_s, u"[cat]|2|0|True"_s, u"[cat]|3|7|True"_s, u"[cat]|4|9|False"_s,
                     u"[cat]|5|11|True"_s, u"[bly]|"_s + layout, u"[ssc]|FUNZ|20"_s, u"[ver]|14"_s}));

    // At the first load nothing is stored yet, so both digests count as changed. Both CRCs are
    // written, both CHK values become -1, and both notices are logged.
    EXPECT_EQ(dati.settings.CRCListe, u"716DAF8F"_s);
    EXPECT_EQ(dati.settings.CRCMacro, u"7C14D63E"_s);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CRCListe"_s), u"716DAF8F"_s);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CRCMacro"_s), u"7C14D63E"_s);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKListe"_s), u"-1"_s);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKMacro"_s), u"-1"_s);
    EXPECT_TRUE(windowLog().contains(kListsChanged));
    EXPECT_TRUE(windowLog().contains(kMacrosChanged));
}

TEST_F(DigestsTest, DigestValueIsPaddedToEightDigits)
{
    // python3 -c 'import zlib; print("%08X" % zlib.crc32("a".encode("utf-16-le")))' -> 3D3F4819
    EXPECT_EQ(DigestValue(u"a"_s), u"3D3F4819"_s);
    // Leading zeros are kept, so every digest is eight characters.
    EXPECT_EQ(DigestValue(u""_s), u"00000000"_s);
}

TEST_F(DigestsTest, EachChangeResetsOnlyTheChecksumOfWhatItChanges)
{
    struct Case
    {
        const char *name;
        std::function<void(RestaurantTest &)> change;
        bool listsChange, macrosChange;
    };
    const std::vector<Case> cases{
        {"nothing", [](RestaurantTest &) {}, false, false},
        {"dish description",
         [](RestaurantTest &t) { t.exec(u"UPDATE PIATTI SET DESCBREVE = 'Capresina' WHERE CODICE = 102"_s); },
         true, false},
        {"pool dish order",
         [](RestaurantTest &t) { t.exec(u"UPDATE PIATTI SET DESCRIZIONE = 'Zuppa' WHERE CODICE = 103"_s); },
         true, false},
        {"list format", [](RestaurantTest &t) { t.setConfig(u"2Ext_Palm_Qv_NewLists"_s, u"si"_s); }, true,
         false},
        {"category scancode",
         [](RestaurantTest &t) { t.exec(u"UPDATE CPIATTI SET SCANCODE = 6 WHERE CODICE = 10"_s); }, false,
         true},
        // The terminals must learn the new key: the old one may now open a category.
        {"FUNZ scancode to another key",
         [](RestaurantTest &t) { t.setConfig(u"2Ext_Palm_Sc_Funz"_s, u"25"_s); }, false, true},
        {"FUNZ key removed", [](RestaurantTest &t) { t.setConfig(u"2Ext_Palm_Sc_Funz"_s, u"0"_s); }, false,
         true},
        {"layout file",
         [](RestaurantTest &t) { t.writeFile(u"Quarvo.bly"_s, RestaurantTest::layoutHex() + "00"); }, false,
         true},
        {"new category with a scancode",
         [](RestaurantTest &t) {
             // The new category adds list lines and, having scancode 15, a macro line, so both
             // digests change.
             t.addCategory(90, u"Pizze"_s, 15);
             t.addDish(120, 90, QVariant(), u"Margherita"_s);
         },
         true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh database and a first load, so the baseline CRCs are the
        // ones that load just stored.
        restart();
        addRestaurant();
        ASSERT_TRUE(load());
        // Learned from a terminal since.
        dati.settings.CHKListe = 4660;
        dati.settings.CHKMacro = 22136;
        setConfig(u"2Ext_Palm_Qv_CHKListe"_s, u"4660"_s);
        setConfig(u"2Ext_Palm_Qv_CHKMacro"_s, u"22136"_s);
        const QString crcListe = dati.settings.CRCListe;
        const QString crcMacro = dati.settings.CRCMacro;
        // Only notices logged after this point are checked, so the first load's notices do not
        // count.
        const qsizetype logged = windowLog().size();

        c.change(*this);
        // Copies the stored NewLists setting into dati.settings, so the list-format case changes
        // the value the reload works with.
        dati.settings.NewLists = IsYes(host->GetConfigValue(u"2Ext_Palm_Qv_NewLists"_s));
        ASSERT_TRUE(load());

        const QStringList added = windowLog().mid(logged);
        EXPECT_EQ(added.contains(kListsChanged), c.listsChange);
        EXPECT_EQ(added.contains(kMacrosChanged), c.macrosChange);
        // Only a changed digest replaces its CRC and resets its CHK to -1; the other keeps the
        // value set above.
        EXPECT_EQ(dati.settings.CRCListe != crcListe, c.listsChange);
        EXPECT_EQ(dati.settings.CRCMacro != crcMacro, c.macrosChange);
        EXPECT_EQ(dati.settings.CHKListe, c.listsChange ? -1 : 4660);
        EXPECT_EQ(dati.settings.CHKMacro, c.macrosChange ? -1 : 22136);
        EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKListe"_s), c.listsChange ? u"-1"_s : u"4660"_s);
        EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKMacro"_s), c.macrosChange ? u"-1"_s : u"22136"_s);
        // Either way, the configuration ends up holding the CRCs that are in memory.
        EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CRCListe"_s), dati.settings.CRCListe);
        EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CRCMacro"_s), dati.settings.CRCMacro);
    }
}

TEST_F(DigestsTest, AFailingDigestWriteFailsTheLoad)
{
    if (TestDatabase::postgres())
        GTEST_SKIP() << "the refusing trigger is written for SQLite";
    addRestaurant();
    // Any insert of the CRCListe key is aborted with the message shown, so storing the list digest
    // fails.
    exec(u"CREATE TRIGGER REFUSE_DIGEST BEFORE INSERT ON IMPOSTAZIONI WHEN NEW.CHIAVE = "
         u"'2Ext_Palm_Qv_CRCListe' "
         u"BEGIN SELECT RAISE(ABORT, 'impostazione in sola lettura'); END"_s);
    // The load fails, and its last log line wraps the database's message between the pool-list
    // error prefix and the closing text.
    EXPECT_FALSE(load());
    const QString last = windowLog().last();
    EXPECT_TRUE(last.startsWith(u"ERRORE: caricamento della lista dei pool dei piatti Menu fallito ("_s))
        << last.toStdString();
    EXPECT_TRUE(last.contains(u"impostazione in sola lettura"_s)) << last.toStdString();
    EXPECT_TRUE(last.endsWith(u")!\r\nImpossibile proseguire."_s)) << last.toStdString();
}

} // namespace
} // namespace quarvo::test
