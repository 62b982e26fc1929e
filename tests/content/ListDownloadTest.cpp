/*
 * Tests for InviaListe, which writes every terminal list of the loaded restaurant into a screen
 * telegram that the caller has already opened and must send itself. Each test fills the
 * RestaurantTest fixture, either from the database through load() or directly in dati. It then
 * calls send() and compares the recorded driver calls with lists built from the call, row,
 * beginList and endList helpers. Afterwards it checks the errors the context reported and the
 * order of the disk-log lines. The fixture must be loaded before send(), except in the last test,
 * which builds dati by hand and never calls load().
 */
#include "DriverCalls.h"
#include "RestaurantFixture.h"

#include "content/ListDownload.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

class ListDownloadTest : public RestaurantTest
{
protected:
    // InviaListe for terminal 7 into an open screen telegram; its calls.
    Calls send()
    {
        // The telegram has to be open before InviaListe runs, because the function only appends
        // calls to the current telegram. Exactly one telegram is expected afterwards, which shows
        // that the function neither opens a telegram of its own nor sends this one.
        qvo.BeginTelegram(7, InstrScreen);
        InviaListe(context(), 7);
        EXPECT_EQ(qvo.telegrams.size(), 1u);
        EXPECT_FALSE(qvo.telegrams.back().sent) << "the caller sends the telegram";
        return qvo.telegrams.back().calls;
    }
};

TEST_F(ListDownloadTest, WritesEveryListOfTheRestaurantInOrder)
{
    addRestaurant();
    ASSERT_TRUE(load());
    // The link sequence joins a row's text to the name of the list that the row opens. Two
    // examples are "Sposta tavolo" opening TAVO and each MENU row opening its own dish list.
    const QString link = chr(3) + chr(4);
    // Dish lists are named by category position padded to four characters, not by category code.
    // For example, Dolci is the fifth category, so its list is "P5  ". V2 carries the variations
    // of the second category, Primi. The menu-pool lists close the download.
    const Calls expected{
        call(168, {1}),
        beginList(u"LIST"_s),
        row(u"LISTINI"_s),
        row(u"Listino 1"_s),
        row(u"Listino 2"_s),
        row(u"Listino 3"_s),
        row(u"Listino 4"_s),
        endList(),
        beginList(u"FUNZ"_s),
        row(u"FUNZIONI"_s),
        row(u"Riepilogo comande"_s),
        row(u"Totale conto"_s),
        row(u"Addebita a camera"_s + chr(3) + chr(2) + u"3"_s),
        row(u"Addebita a camera = tavolo"_s),
        row(u"Libera tavolo"_s),
        row(u"Sposta tavolo"_s + link + u"TAVO"_s),
        row(u"Marca tavolo"_s),
        row(u"Chiudi conto card"_s),
        endList(),
        beginList(u"STPR"_s),
        row(u"STAMPA PROFORMA"_s),
        row(u"Proforma definitiva"_s),
        row(u"Pre-conto"_s),
        call(cmd::ListRowStyle, {6, 0, 0, 0}),
        row(u"-----------------"_s),
        row(u"ANNULLA"_s),
        endList(),
        beginList(u"CAME"_s),
        row(u"CAMERIERI"_s),
        row(u"Mario"_s),
        row(u"Lucia"_s),
        row(u""_s),
        endList(),
        beginList(u"DSCO"_s),
        row(u"STAMPANTE SCONTRINI"_s),
        row(u"Predefinita"_s),
        row(u"Bar"_s),
        row(u"Sala"_s),
        endList(),
        beginList(u"TAVO"_s),
        row(u"TAVOLI"_s),
        row(u"T1"_s),
        row(u"2"_s),
        row(u"Terrazza 12"_s),
        endList(),
        // The menu category (4) has no plain dish: no row, no list.
        beginList(u"MENU"_s),
        row(u"MENU"_s),
        call(cmd::SetName, {u"Antipasti"_s + link + u"P1  \r"_s}),
        call(cmd::SetName, {u"Primi"_s + link + u"P2  \r"_s}),
        call(cmd::SetName, {u"Bevande"_s + link + u"P3  \r"_s}),
        call(cmd::SetName, {u"Dolci"_s + link + u"P5  \r"_s}),
        endList(),
        beginList(u"P1  "_s),
        row(u"Antipasti"_s),
        row(u"Bruschetta"_s),
        row(u"Capr."_s),
        row(u"Menu senza pool"_s),
        endList(),
        beginList(u"P2  "_s),
        row(u"Primi"_s),
        row(u"Lasagne"_s),
        endList(),
        beginList(u"V2  "_s),
        row(u"Primi"_s),
        row(u"aglio extra"_s),
        endList(),
        beginList(u"P3  "_s),
        row(u"Bevande"_s),
        row(u"Acqua"_s),
        endList(),
        beginList(u"P5  "_s),
        row(u"Dolci"_s),
        row(u"Tiramisu"_s),
        endList(),
        beginList(u"M/"_s + chr(2) + chr(1)),
        row(u"Primo"_s),
        row(u"Lasagne"_s),
        row(u"Tiramisu"_s),
        endList(),
        beginList(u"M0"_s + chr(2) + chr(1)),
        row(u"Dolce"_s),
        row(u"Tiramisu"_s),
        endList(),
    };
    // On a mismatch, the dump of the recorded telegrams is printed so the two call lists can be
    // compared by eye.
    EXPECT_EQ(send(), expected) << qvo.dump().toStdString();
    EXPECT_TRUE(errors.empty());

    const QString disk = diskLog();
    qsizetype at = 0;
    // The log shows each character of a pool list name after the "M" as "/" followed by its code.
    // For example, "M/" + chr(2) + chr(1) is logged as "M/47/2/1", and "M0" + chr(2) + chr(1) is
    // logged as "M/48/2/1".
    for (const QString &step :
         {u"[7/-] Cancellazione liste memorizzate sul palmare"_s, u"[7/-] Invio lista \"LIST\""_s,
          u"[7/-] Invio lista \"FUNZ\""_s, u"[7/-] Invio lista \"STPR\""_s, u"[7/-] Invio lista \"CAME\""_s,
          u"[7/-] Invio lista \"DSCO\""_s, u"[7/-] Invio lista \"TAVO\""_s, u"[7/-] Invio lista \"MENU\""_s,
          u"[7/-] Invio lista \"P1  \""_s, u"[7/-] Invio lista \"P2  \""_s, u"[7/-] Invio lista \"V2  \""_s,
          u"[7/-] Invio lista \"P3  \""_s, u"[7/-] Invio lista \"P5  \""_s,
          u"[7/-] Invio lista \"M/47/2/1\""_s, u"[7/-] Invio lista \"M/48/2/1\""_s}) {
        // Each search starts where the previous step was found, so the steps must appear in this
        // order and not merely somewhere in the log.
        const qsizetype found = disk.indexOf(step, at);
        EXPECT_GE(found, 0) << step.toStdString() << " in order";
        // Taking the maximum keeps the search position when a step is missing and indexOf returns
        // -1. Without it, the next step would be searched from the start of the log and could pass
        // even if it appeared out of order.
        at = std::max(at, found);
    }
}

TEST_F(ListDownloadTest, ControlCharactersInNamesNeverShiftTheRowsOfAList)
{
    addRestaurant();
    // A CR would make an extra row, so that every following row named another element; a byte 3
    // would start a link.
    struct Case
    {
        const char *what;
        QString sql;
        QString stored; // the name in the database
        QString name;   // the name the terminal gets
        // Reads the name back from dati after load(), to show what replaced each control character
        // before any list is written.
        std::function<QString(const Dati &)> loaded;
    };
    // Carriage return, line feed, tab, DEL and the link bytes 3 and 4 each become one space. For
    // example, "Anti" + chr(3) + chr(4) + "pasti" turns into "Anti  pasti" with two spaces.
    const Case cases[] = {
        {"waiter", u"UPDATE ANAGRAF SET NOMINATIVO = ? WHERE ID = 1"_s, u"Ma"_s + chr(13) + u"rio"_s,
         u"Ma rio"_s,
         [](const Dati &d) {
             // Waiters come in the database's order: PostgreSQL gives an updated row last.
             for (const TCameriere &c : d.Camerieri)
                 if (c.Id == 1)
                     return c.Nominativo;
             return QString();
         }},
        {"table", u"UPDATE TAVOLI SET POSIZIONE = ? WHERE CODICE = 1"_s, u"T"_s + chr(10) + u"1"_s, u"T 1"_s,
         [](const Dati &d) { return d.Tavoli(1).Posizione; }},
        {"category", u"UPDATE CPIATTI SET CATEGORIA = ? WHERE CODICE = 10"_s,
         u"Anti"_s + chr(3) + chr(4) + u"pasti"_s, u"Anti  pasti"_s,
         [](const Dati &d) { return d.Categorie(1).Categoria; }},
        {"dish", u"UPDATE PIATTI SET DESCRIZIONE = ? WHERE CODICE = 101"_s,
         u"Bru"_s + chr(9) + u"schetta"_s + chr(127), u"Bru schetta "_s,
         [](const Dati &d) { return d.Piatti(d.IndicePiatto(101)).Descrizione; }},
        {"menu pool", u"UPDATE POOLMENU SET DESCRIZIONE = ? WHERE ID = 300"_s, u"Pri"_s + chr(13) + u"mo"_s,
         u"Pri mo"_s, [](const Dati &d) { return d.Piatti(d.IndicePiatto(106)).Pool(1).Descrizione; }},
    };
    for (const Case &c : cases)
        exec(c.sql, {c.stored});
    setConfig(u"7Ext_Rc_EthECRDefaultDesc"_s, u"Cas"_s + chr(13) + u"sa"_s);
    ASSERT_TRUE(load());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.loaded(dati), c.name);
    }
    EXPECT_EQ(dati.DestScontrini(1).Descrizione, u"Cas sa"_s);
    // The count of six is the five cases above plus the default receipt printer description set
    // just before load(). The warning quotes the first name it met.
    EXPECT_EQ(windowLog().filter(u"caratteri di controllo"_s),
              QStringList{u"ATTENZIONE: 6 nomi per le liste dei palmari contengono caratteri di controllo, "
                          u"sostituiti da spazi (il primo: \"Ma rio\")."_s});

    // Every row of every list ends with its own CR; only the fixed links carry a byte below 32.
    for (const DriverCall &c : send()) {
        // Only PrintText and SetName calls carry row text, so the other calls are skipped.
        if (c.id != cmd::PrintText && c.id != cmd::SetName)
            continue;
        QString text = c.args.value(0).toString();
        ASSERT_TRUE(text.endsWith(u'\r')) << text.toStdString();
        text.chop(1);
        // The trailing CR and the two fixed link sequences are the only control characters a row
        // may hold. Once they are stripped, any control character left would have come from a
        // name.
        text.remove(chr(3) + chr(4)).remove(chr(3) + chr(2));
        for (QChar ch : std::as_const(text))
            EXPECT_NE(ch.category(), QChar::Other_Control) << text.toStdString();
    }
}

TEST_F(ListDownloadTest, NewListFormatAddsAHeaderToDishAndVariationLists)
{
    addRestaurant();
    ASSERT_TRUE(load());
    dati.settings.NewLists = true;
    const Calls calls = send();
    // With NewLists on, a ListHeader call follows the opening of each dish and variation list,
    // ahead of its title row. The eight calls checked run from the start of P2 to the title of V2.
    const auto p2 = std::find(calls.begin(), calls.end(), beginList(u"P2  "_s));
    ASSERT_NE(p2, calls.end());
    EXPECT_EQ(Calls(p2, p2 + 8), (Calls{beginList(u"P2  "_s), call(cmd::ListHeader, {3, 0, 0, 0}),
                                        row(u"Primi"_s), row(u"Lasagne"_s), endList(), beginList(u"V2  "_s),
                                        call(cmd::ListHeader, {5, 0, 0, 0}), row(u"Primi"_s)}));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const DriverCall &c) { return c.id == cmd::ListHeader; }),
              5)
        << "four dish lists and one variation list; none for the fixed lists or the pools";
}

TEST_F(ListDownloadTest, MenuRowsAreConvertedForTheTerminal)
{
    addRestaurant();
    exec(u"UPDATE CPIATTI SET CATEGORIA = 'Caffè ☕' WHERE CODICE = 30"_s);
    ASSERT_TRUE(load());
    const Calls calls = send();
    // In MENU rows, the euro-free accented letter survives but the emoji becomes "?". This shows
    // that SetName rows are converted to the terminal's character set.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        call(cmd::SetName, {u"Caffè ?"_s + chr(3) + chr(4) + u"P3  \r"_s})),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), row(u"Caffè ☕"_s)), calls.end())
        << "list titles go unconverted; the driver converts them";
}

TEST_F(ListDownloadTest, AnErrorEndsTheDownloadAndIsReported)
{
    addRestaurant();
    ASSERT_TRUE(load());
    // Index 99 is past the end of dati.Piatti, so writing list P2 fails after its title and first
    // dish.
    dati.Categorie(2).Piatti.Append(99); // a dish index the list does not have
    const Calls calls = send();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].dove, u"formMain.InviaListe(7)"_s);
    EXPECT_EQ(errors[0].numero, 9);
    ASSERT_GE(calls.size(), 3u);
    // The calls already written stay in the telegram, and nothing of V2 or the later lists
    // follows.
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
              (Calls{beginList(u"P2  "_s), row(u"Primi"_s), row(u"Lasagne"_s)}))
        << "what was written before the error stays in the telegram";
}

TEST_F(ListDownloadTest, CategoriesBeyondPosition999GetNoList)
{
    // Built in memory: a restaurant of 1001 categories of one dish each.
    for (qint32 i = 1; i <= 1001; ++i) {
        TPiatto p;
        p.Codice = qint32(i);
        p.Categoria = qint32(i);
        p.Descrizione = u"Piatto %1"_s.arg(i);
        dati.Piatti.Append(p);
        TCategoria c;
        c.Codice = qint32(i);
        c.Categoria = u"Cat %1"_s.arg(i);
        c.Piatti.Append(qint32(i));
        dati.Categorie.Append(c);
    }
    const Calls calls = send();
    qint32 p100 = 0, menuRows = 0;
    for (const DriverCall &c : calls) {
        p100 += c == beginList(u"P100"_s);
        menuRows += c.id == cmd::SetName;
    }
    EXPECT_EQ(p100, 1) << "position 1000 would write a second P100";
    // Only positions 1 to 999 get a MENU row. Categories 1000 and 1001 are left out without any
    // error being reported.
    EXPECT_EQ(menuRows, 999);
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace quarvo::test
