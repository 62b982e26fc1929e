/*
 * Checks how ReadSettings turns host config values into dati.settings and the summary line it
 * returns. One test covers the defaults with nothing configured, and a table sets one key at a
 * time on a freshly restarted database. A last test shows that a mandatory card needs cards
 * switched on as well.
 */
#include "RestaurantFixture.h"

#include "content/SettingsReader.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

class SettingsReaderTest : public RestaurantTest
{
};

TEST_F(SettingsReaderTest, DefaultsWhenNothingIsConfigured)
{
    // On a database with no config rows, every setting takes its default.
    const QString line = ReadSettings(dati, *host);
    const Settings &s = dati.settings;
    EXPECT_FALSE(s.DiskLog);
    EXPECT_EQ(s.Port, 1);
    EXPECT_EQ(s.Baud, 57600);
    EXPECT_FALSE(s.FontsPiccoli);
    EXPECT_EQ(s.TimeOut, 0);
    EXPECT_FALSE(s.NewLists);
    EXPECT_FALSE(s.CardAttive);
    EXPECT_FALSE(s.MessaggiDisabilitatiHost);
    EXPECT_EQ(s.NotePiedePRBT, u""_s);
    EXPECT_EQ(s.CHKListe, -1);
    EXPECT_EQ(s.CHKMacro, -1);
    // CRCListe and CRCMacro are empty here, which leaves two spaces between "=" and "/" in the
    // line.
    EXPECT_EQ(line, u"CRCListe =  / CHKListe = -1 / CRCMacro =  / CHKMacro = -1"_s);
}

TEST_F(SettingsReaderTest, EachKeyFollowsItsRule)
{
    struct Case
    {
        QString key, value;
        std::function<bool(const Dati &)> holds;
    };
    // Several cases differ only by spelling. DiskLog turns on for "SI" but not for "yes". Port
    // stays 1 for "3.5" and "COM3". Fonts "0" sets FontsPiccoli but "00" does not. HR_Messaggi
    // "No" sets both the host flag and dati.MessaggiDisabilitati.
    const std::vector<Case> cases{
        {u"2Ext_Palm_Qv_DiskLog"_s, u"SI"_s, [](const Dati &d) { return d.settings.DiskLog; }},
        {u"2Ext_Palm_Qv_DiskLog"_s, u"yes"_s, [](const Dati &d) { return !d.settings.DiskLog; }},
        {u"2Ext_Palm_Qv_Port"_s, u"3"_s, [](const Dati &d) { return d.settings.Port == 3; }},
        {u"2Ext_Palm_Qv_Port"_s, u"3.5"_s, [](const Dati &d) { return d.settings.Port == 1; }},
        {u"2Ext_Palm_Qv_Port"_s, u"COM3"_s, [](const Dati &d) { return d.settings.Port == 1; }},
        {u"2Ext_Palm_Qv_Baud"_s, u""_s, [](const Dati &d) { return d.settings.Baud == 57600; }},
        {u"2Ext_Palm_Qv_Baud"_s, u"19200"_s, [](const Dati &d) { return d.settings.Baud == 19200; }},
        {u"2Ext_Palm_Qv_Fonts"_s, u"0"_s, [](const Dati &d) { return d.settings.FontsPiccoli; }},
        {u"2Ext_Palm_Qv_Fonts"_s, u"00"_s, [](const Dati &d) { return !d.settings.FontsPiccoli; }},
        {u"2Ext_Palm_Qv_TimeOut"_s, u"15"_s, [](const Dati &d) { return d.settings.TimeOut == 15; }},
        {u"2Ext_Palm_Qv_NewLists"_s, u"Si"_s, [](const Dati &d) { return d.settings.NewLists; }},
        {u"2Ext_Palm_Qv_ManualCardCode"_s, u"si"_s, [](const Dati &d) { return d.settings.ManualCardCode; }},
        {u"HR_Ext8Attivo"_s, u"si"_s, [](const Dati &d) { return d.settings.CardAttive; }},
        {u"R_VincoloTavCam"_s, u"si"_s, [](const Dati &d) { return d.settings.VincoloTavCam; }},
        {u"R_CardObbligatoria"_s, u"si"_s, [](const Dati &d) { return !d.settings.CardObbligatoria; }},
        {u"2Ext_Palm_Qv_SottoCAuto"_s, u"si"_s, [](const Dati &d) { return d.settings.SottoCAuto; }},
        {u"2Ext_Palm_Qv_TavoliFrazionati"_s, u"si"_s,
         [](const Dati &d) { return d.settings.TavoliFrazionati; }},
        {u"2Ext_Palm_Qv_PosizionamentoUltimoPiatto"_s, u"si"_s,
         [](const Dati &d) { return d.settings.PosizionamentoUltimoPiatto; }},
        {u"2Ext_Palm_Qv_TrasferimentoCameraManuale"_s, u"si"_s,
         [](const Dati &d) { return d.settings.TrasferimentoCameraManuale; }},
        {u"2Ext_Palm_Qv_NotePiedePRBT"_s, u"Grazie!"_s,
         [](const Dati &d) { return d.settings.NotePiedePRBT == u"Grazie!"_s; }},
        {u"HR_Messaggi"_s, u"No"_s,
         [](const Dati &d) { return d.settings.MessaggiDisabilitatiHost && d.MessaggiDisabilitati; }},
        {u"HR_Messaggi"_s, u"si"_s, [](const Dati &d) { return !d.settings.MessaggiDisabilitatiHost; }},
        {u"2Ext_Palm_Qv_CRCListe"_s, u"0A0B0C0D"_s,
         [](const Dati &d) { return d.settings.CRCListe == u"0A0B0C0D"_s; }},
        {u"2Ext_Palm_Qv_CHKListe"_s, u"4660"_s, [](const Dati &d) { return d.settings.CHKListe == 4660; }},
        {u"2Ext_Palm_Qv_CHKMacro"_s, u"x"_s, [](const Dati &d) { return d.settings.CHKMacro == -1; }},
    };
    // SCOPED_TRACE tags any failure with key = value. restart() gives each case a new database and
    // empty dati, so exactly one key is set per case.
    for (const Case &c : cases) {
        SCOPED_TRACE((c.key + u" = "_s + c.value).toStdString());
        restart();
        setConfig(c.key, c.value);
        ReadSettings(dati, *host);
        EXPECT_TRUE(c.holds(dati));
    }
}

TEST_F(SettingsReaderTest, MandatoryCardNeedsCardsOn)
{
    // Unlike the table case where R_CardObbligatoria alone leaves it false, the flag sticks once
    // HR_Ext8Attivo is also on.
    setConfig(u"R_CardObbligatoria"_s, u"si"_s);
    setConfig(u"HR_Ext8Attivo"_s, u"si"_s);
    ReadSettings(dati, *host);
    EXPECT_TRUE(dati.settings.CardObbligatoria);
}

} // namespace
} // namespace quarvo::test
