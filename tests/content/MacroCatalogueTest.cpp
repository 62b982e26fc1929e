/*
 * Tests for InviaMacro, which sends terminal 7 a first screen telegram that drops the stored
 * macros, followed by each macro in a telegram of its own. send() checks this framing and returns
 * the macro numbers in the order they went out. body() finds a macro's calls by the SetName that
 * opens its telegram. The tests cover the full catalogue content, the sending order with its log
 * lines, and the paging of keyed categories into touchpad macros. They also cover the checks on
 * the layout file and the way a driver error stops the catalogue.
 */
#include "ConnectedDriver.h"
#include "DriverCalls.h"
#include "RestaurantFixture.h"

#include "common/QvoError.h"
#include "content/MacroCatalogue.h"

#include <QDir>
#include <QFile>

#include <optional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// The expected content of one macro, without the SetName call that names it.
struct Macro
{
    int number;
    Calls body;
};

// A touchpad key definition made of scancode, action, parameter and the name of the list to open.
// For example, key(5, 6, 5, "P1  ") opens the first category's dish list.
DriverCall key(int scanCode, int action, int parameter, const QString &list)
{
    return call(cmd::TouchpadKey, {scanCode, action, parameter, list});
}
DriverCall button(int x, int y, int width, int code, const QString &label, const QString &list = {})
{
    return call(cmd::Button, {x, y, width, code, label, list});
}
DriverCall confirm(const QString &text)
{
    return call(cmd::MessageBox, {67, u"CONFERMA"_s, text});
}
// Builds 200 characters whose codes run from "from" modulo 256. For example, layoutPart(400)
// starts at code 144 and wraps after code 255.
QString layoutPart(int from)
{
    QString text;
    for (int i = from; i < from + 200; ++i)
        text += chr(i % 256);
    return text;
}

class MacroCatalogueTest : public RestaurantTest
{
protected:
    // InviaMacro for terminal 7; the numbers of the macros it defined, in order. Checks that the first
    // telegram drops the stored macros and that each macro went in a telegram of its own.
    std::vector<int> send()
    {
        InviaMacro(context(), 7);
        std::vector<int> numbers;
        EXPECT_FALSE(qvo.telegrams.empty());
        if (qvo.telegrams.empty())
            return numbers;
        const RecordedTelegram &drop = qvo.telegrams.front();
        EXPECT_EQ(drop.instruction, InstrScreen);
        EXPECT_EQ(drop.calls, (Calls{call(168, {2})}));
        for (size_t t = 1; t < qvo.telegrams.size(); ++t) {
            const RecordedTelegram &m = qvo.telegrams[t];
            EXPECT_EQ(m.terminal, 7);
            EXPECT_EQ(m.instruction, InstrDefineMacro);
            EXPECT_TRUE(m.sent);
            EXPECT_EQ(m.sentTo, 7);
            EXPECT_FALSE(m.calls.empty());
            if (m.calls.empty() || m.calls[0].id != cmd::SetName)
                continue;
            // The macro number is the code of the first character of the SetName argument. For
            // example, chr(52) gives 52.
            numbers.push_back(m.calls[0].args.value(0).toString().at(0).unicode());
        }
        EXPECT_TRUE(qvo.strays.empty());
        return numbers;
    }
    const Calls &body(int number)
    {
        static const Calls none;
        // Index 0 is skipped because it is the drop telegram, which holds no macro.
        for (size_t t = 1; t < qvo.telegrams.size(); ++t)
            if (qvo.telegrams[t].calls.front() == call(cmd::SetName, {chr(number)}))
                return qvo.telegrams[t].calls;
        ADD_FAILURE() << "macro " << number << " not sent";
        return none;
    }
    void addKeyedCategories(int count)
    {
        for (int i = 0; i < count; ++i) {
            addCategory(1000 + i, u"K%1"_s.arg(i), 40 + i);
            // Each added category gets one plain dish, so the loader does not ignore it as empty.
            // Its scancode starts at 40, which keeps clear of the fixture's scancodes for up to 56
            // categories.
            addDish(2000 + i, 1000 + i, QVariant(), u"Z%1"_s.arg(i, 3, 10, QChar(u'0')));
        }
    }
};

TEST_F(MacroCatalogueTest, SendsTheWholeCatalogueOfTheRestaurant)
{
    addRestaurant();
    ASSERT_TRUE(load());
    send();
    const QString p1 = u"P1  "_s, p3 = u"P3  "_s, p5 = u"P5  "_s, none;
    const std::vector<Macro> expected{
        {1, {call(cmd::SetName, {chr(27) + chr(250) + chr(5)}), call(cmd::SetName, {layoutPart(200)})}},
        {2, {call(cmd::SetName, {chr(27) + chr(250) + chr(6)}), call(cmd::SetName, {layoutPart(400)})}},
        {3, {call(cmd::DefineWindow, {0, 0, 0, 160, 160}), call(cmd::ClearWindow), call(138), call(155)}},
        {4, {call(127), call(155), call(37)}},
        {5, {call(155, {0})}},
        {6, {call(cmd::InputField, {10, u"CODICE CARD:"_s})}},
        {52, {call(cmd::InputField, {9, u"CODICE PIATTO:"_s})}},
        {7, {call(40, {QByteArray(99, char(20))})}},
        {8, {call(40, {QByteArray(99, char(0))})}},
        {9,
         {call(155, {0}),
          call(cmd::MessageBox,
               {68, u"ATTENZIONE"_s,
                u"La categoria richiesta non contiene alcun piatto selezionabile tramite lista."_s})}},
        {10,
         {key(20, 6, 5, u"FUNZ"_s), key(5, 6, 5, p1), key(7, 6, 5, p3), key(9, 2, 9, none),
          key(11, 6, 5, p5)}},
        {11,
         {key(20, 0, 0, none), key(5, 0, 0, none), key(7, 0, 0, none), key(9, 0, 0, none),
          key(11, 0, 0, none)}},
        {20,
         {call(cmd::CallMacro, {1}), call(cmd::CallMacro, {2}), call(cmd::CallMacro, {8}), call(156, {4}),
          call(35), call(147, {0}), call(cmd::DefineString, {0, u"SI"_s}),
          call(cmd::DefineString, {1, u"NO"_s}), call(cmd::DefineString, {2, u"OK"_s}),
          call(cmd::DefineString, {3, u"ANNULLA"_s}), call(cmd::DefineString, {4, u"Numero:"_s}),
          call(cmd::DefineString, {5, u"Quantità:"_s}), call(cmd::ListHeader, {0, 0, 0, 1}), call(106),
          call(38), call(33), call(cmd::CallMacro, {3})}},
        {21, {call(cmd::ShowList, {u"CAME"_s, 1, 0, none}), call(37, {0, 255, 255})}},
        {22, {call(cmd::InputField, {14, u"PASSWORD:"_s}), call(37)}},
        {23, {call(cmd::ShowList, {u"DSCO"_s, 1, 0, none}), call(37)}},
        {24,
         {call(cmd::CallMacro, {3}), call(cmd::SetTextStyle, {65, 1, 0}), call(cmd::GotoXY, {1, 1}),
          button(10, 30, 140, 50, u"LISTA TAVOLI"_s + chr(0), u"TAVO"_s),
          button(10, 70, 140, 51, u"DIGITA  NUMERO"_s + chr(0)),
          button(10, 110, 140, 52, u"STATO TAVOLI"_s + chr(0)), call(127), call(37)}},
        {25, {call(cmd::InputField, {9, u"NUMERO TAVOLO:"_s})}},
        {26,
         {call(cmd::ClearWindow), call(33), call(70), call(cmd::SetTextStyle, {65, 65, 0}),
          call(cmd::GotoXY, {2, 3}), call(cmd::PrintText, {u"APERTURA  TAVOLO"_s}), call(cmd::GotoXY, {2, 5}),
          call(cmd::SetTextStyle, {65, 1, 0}), call(cmd::PrintText, {u"Attendere prego..."_s})}},
        {27, {call(cmd::InputField, {1, u"SEQUENZA:"_s})}},
        {28,
         {call(cmd::DefineWindow, {1, 0, 0, 160, 14}), call(140), call(cmd::PrintText, {chr(31) + u" "_s}),
          call(141), call(140), call(cmd::PrintText, {chr(30) + u" "_s}), call(141),
          call(139, {0, 0, 159, 13})}},
        {29,
         {call(cmd::DefineWindow, {2, 0, 132, 160, 28}),
          button(0, 134, 40, 53, u"MENU"_s + chr(0), u"MENU"_s), button(40, 134, 40, 55, u"CANC"_s + chr(0)),
          button(80, 134, 40, 54, u"OK"_s + chr(0)), button(120, 134, 40, 57, u"LIST"_s + chr(0), u"LIST"_s),
          call(139, {0, 132, 159, 159})}},
        {30, {call(139, {0, 104, 159, 149}), call(139, {0, 150, 159, 159}), call(cmd::CallMacro, {4})}},
        {31, {call(139, {0, 104, 159, 151}), call(139, {0, 152, 159, 159}), call(cmd::CallMacro, {4})}},
    };
    for (const Macro &m : expected) {
        SCOPED_TRACE(m.number);
        Calls whole{call(cmd::SetName, {chr(m.number)})};
        whole.insert(whole.end(), m.body.begin(), m.body.end());
        EXPECT_EQ(body(m.number), whole);
    }

    Calls keyboard{call(cmd::SetName, {chr(53)}), call(151, {14}),
                   call(cmd::DefineWindow, {3, 0, 20, 160, 140}), call(153, {u"DESCRIZIONE:"_s})};
    for (int k = 0; k < 26; ++k)
        keyboard.push_back(button(3 + (k % 7) * 22, 40 + (k / 7) * 16, 22, 'A' + k, chr('A' + k)));
    EXPECT_EQ(body(53), keyboard);
    Calls keyboard2{call(cmd::SetName, {chr(54)})};
    const std::vector<std::pair<int, QString>> keys2{
        {'0', u"0"_s}, {'1', u"1"_s}, {'2', u"2"_s}, {'3', u"3"_s}, {'4', u"4"_s},
        {'5', u"5"_s}, {'6', u"6"_s}, {'7', u"7"_s}, {'8', u"8"_s}, {'9', u"9"_s},
        {'.', u"."_s}, {17, chr(17)}, {8, u"CL"_s},  {13, u"OK"_s}};
    for (size_t k = 0; k < keys2.size(); ++k) {
        // Macro 54 continues the same grid after the 26 letters. For example, its '0' key takes
        // slot 26, at x = 113 and y = 88.
        const int slot = int(26 + k);
        keyboard2.push_back(
            button(3 + (slot % 7) * 22, 40 + (slot / 7) * 16, 22, keys2[k].first, keys2[k].second));
    }
    for (int command : {16, 15, 123, 127, 35, 34})
        keyboard2.push_back(call(command));
    EXPECT_EQ(body(54), keyboard2);

    const std::vector<std::pair<int, Calls>> dialogs{
        {32, {confirm(u"Cancellare tutti gli ordini inseriti in questa sessione?"_s)}},
        {33, {confirm(u"Resettare la card attiva per il conto corrente?"_s)}},
        {34, {confirm(u"Chiudere il tavolo e stampare la Proforma definitiva del conto?"_s)}},
        {36, {confirm(u"Chiudere il tavolo e stampare il pre-conto?"_s)}},
        {37, {confirm(u"Chiudere il tavolo e stampare la Ricevuta Fiscale del conto?"_s)}},
        {38, {confirm(u"Chiudere il tavolo e stampare lo Scontrino del conto?"_s)}},
        {39, {confirm(u"Chiudere il tavolo e stampare la Proforma BlueTooth del conto?"_s)}},
        {40, {confirm(u"Chiudere il tavolo e stampare la Proforma BlueTooth e lo Scontrino del conto?"_s)}},
        {41, {confirm(u"Chiudere il tavolo e stampare la Ricevuta Fiscale BlueTooth del conto?"_s)}},
        {43, {confirm(u"Chiudere e liberare il tavolo corrente?"_s)}},
        {51, {call(cmd::InputField, {9, u"CAMERA:"_s})}},
        {42, {confirm(u"Chiudere il tavolo e avanzare alla prossima sequenza?"_s)}},
        {44, {call(cmd::ShowList, {u"CSEP"_s, 1, 0, none}), call(37)}},
        {45,
         {call(cmd::MessageBox,
               {68, u"CONTO SEPARATO"_s,
                u"Il tavolo non contiene (più) alcun piatto: disattivazione modalità conto separato."_s})}},
        {46, {call(cmd::ShowList, {u"CSTD"_s, 1, 0, none}), call(37)}},
        {47,
         {call(cmd::SetTextStyle, {65, 1, 0}), call(70), call(cmd::GotoXY, {1, 3}),
          call(cmd::PrintText, {u"Avvicinare la card"_s}), call(cmd::GotoXY, {1, 4}),
          call(cmd::PrintText, {u"al lettore"_s}), call(50)}},
        {48, {call(cmd::MessageBox, {68, u"ATTENZIONE"_s, u"Card non rilevata o operazione interrotta!"_s})}},
        {49, {confirm(u"Procedere con la stampa del conto?"_s)}},
        {50,
         {call(cmd::MessageBox,
               {68, u"ERRORE"_s,
                u"Errore durante la stampa: il conto NON è stato stampato correttamente!"_s})}},
    };
    for (const auto &[number, calls] : dialogs) {
        SCOPED_TRACE(number);
        Calls whole{call(cmd::SetName, {chr(number)})};
        whole.insert(whole.end(), calls.begin(), calls.end());
        EXPECT_EQ(body(number), whole);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(MacroCatalogueTest, MacrosGoInTheirOrderWithLogLines)
{
    addRestaurant();
    ASSERT_TRUE(load());
    // Macro 52 is sent right after 6, macros 53 and 54 after 31, and 51 between 43 and 42. Numbers
    // 12 to 19 and 35 are absent, because the fixture's four keyed categories fit in one key
    // macro.
    EXPECT_EQ(send(), (std::vector<int>{1,  2,  3,  4,  5,  6,  52, 7,  8,  9,  10, 11, 20, 21, 22,
                                        23, 24, 25, 26, 27, 28, 29, 30, 31, 53, 54, 32, 33, 34, 36,
                                        37, 38, 39, 40, 41, 43, 51, 42, 44, 45, 46, 47, 48, 49, 50}));
    const QString disk = diskLog();
    EXPECT_TRUE(disk.contains(u"[7/-] Cancellazione macro memorizzate sul palmare"_s));
    EXPECT_TRUE(disk.contains(u"[7/-] Invio macro TOUCHPADLAYOUT1\r\n"_s));
    EXPECT_TRUE(disk.contains(u"[7/-] Invio macro GETCARD\r\n"_s));
    EXPECT_TRUE(disk.contains(u"[7/-] Invio macro CSEP_NOPRINT\r\n"_s));
}

TEST_F(MacroCatalogueTest, KeyedCategoriesArePagedBy26)
{
    struct Case
    {
        int added; // keyed categories beside the fixture's four
        std::vector<int> keyMacros;
        std::vector<int> pageSizes; // key definitions per page macro, FUNZ included
    };
    const std::vector<Case> cases{
        {22, {10, 11}, {}},
        {23, {12, 16, 13, 17, 10, 11}, {27, 1}},
        {48, {12, 16, 13, 17, 10, 11}, {27, 26}},
        {49, {12, 16, 13, 17, 14, 18, 10, 11}, {27, 26, 1}},
    };
    for (const Case &c : cases) {
        const int keyed = 4 + c.added;
        SCOPED_TRACE(keyed);
        restart();
        addRestaurant();
        addKeyedCategories(c.added);
        ASSERT_TRUE(load());
        const std::vector<int> numbers = send();
        // The key macros are sent right after macro 9 and are followed by macro 20.
        const auto from = std::find(numbers.begin(), numbers.end(), 9) + 1;
        EXPECT_EQ(std::vector<int>(from, from + qint32(c.keyMacros.size())), c.keyMacros);
        EXPECT_EQ(*(from + qint32(c.keyMacros.size())), 20);
        if (c.pageSizes.empty()) {
            EXPECT_EQ(body(10).size(), size_t(keyed + 2)) << "macro number, FUNZ and every category key";
            continue;
        }
        Calls pageCalls{call(cmd::SetName, {chr(10)})}, resetCalls{call(cmd::SetName, {chr(11)})};
        for (int p = 0; p < int(c.pageSizes.size()); ++p) {
            // The expected size adds one call for the SetName that opens the macro.
            EXPECT_EQ(body(12 + p).size(), size_t(c.pageSizes[size_t(p)] + 1)) << "page " << p;
            EXPECT_EQ(body(16 + p).size(), size_t(c.pageSizes[size_t(p)] + 1)) << "reset page " << p;
            pageCalls.push_back(call(cmd::CallMacro, {12 + p}));
            resetCalls.push_back(call(cmd::CallMacro, {16 + p}));
        }
        EXPECT_EQ(body(10), pageCalls);
        EXPECT_EQ(body(11), resetCalls);
        EXPECT_EQ(body(12)[1], key(20, 6, 5, u"FUNZ"_s)) << "FUNZ opens page 0";
        EXPECT_EQ(body(16)[1], key(20, 0, 0, QString()));
        EXPECT_TRUE(diskLog().contains(u"[7/-] Invio macro TOUCHPADFUNCBASE(1)\r\n"_s));
        EXPECT_TRUE(diskLog().contains(u"[7/-] Invio macro TOUCHPADFUNCBASERESET(1)\r\n"_s));
    }
}

TEST_F(MacroCatalogueTest, KeyedCategoriesBeyond104HaveNoKeyAndAreReported)
{
    addRestaurant();
    addKeyedCategories(56); // 4 + 56 = 60 keyed: fits
    ASSERT_TRUE(load());
    EXPECT_FALSE(windowLog().join(u'\n').contains(u"touchpad dei palmari"_s));

    restart();
    addRestaurant();
    for (int i = 0; i < 110; ++i) {
        addCategory(1000 + i, u"K%1"_s.arg(i), 1 + i % 99);
        addDish(2000 + i, 1000 + i, QVariant(), u"Z%1"_s.arg(i, 3, 10, QChar(u'0')));
    }
    ASSERT_TRUE(load());
    EXPECT_TRUE(
        windowLog().contains(u"ATTENZIONE: 114 categorie hanno uno scancode ma il touchpad dei palmari ne "
                             u"gestisce al massimo 104: i tasti delle categorie oltre la 104ª non apriranno "
                             u"la lista dei piatti."_s));
    const std::vector<int> numbers = send();
    // There are 114 keyed categories but the keys stop at 104, which is four full pages. The
    // fourth page has no FUNZ, so it holds 26 keys plus SetName. Macro 10 is SetName followed by
    // four calls.
    for (int m : {12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), m), numbers.end()) << m;
    EXPECT_EQ(body(15).size(), 27u) << "the fourth page is full";
    EXPECT_EQ(body(10).size(), 5u);
}

TEST_F(MacroCatalogueTest, NoFunzKeyWithoutItsScancode)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Sc_Funz"_s, u"0"_s);
    ASSERT_TRUE(load());
    send();
    const Calls &keys = body(10);
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                            [](const DriverCall &c) { return c.args.value(3) == QVariant(u"FUNZ"_s); }),
              0);
    // That is the SetName plus the four category keys, with no FUNZ key.
    EXPECT_EQ(keys.size(), 5u);
}

TEST_F(MacroCatalogueTest, LayoutFileProblemsKeepTheTerminalsOwnLayout)
{
    const QString missing =
        u"ATTENZIONE: impossibile trovare il file contenente il layout del touchpad (Quarvo.bly)!"_s;
    const QString invalid =
        u"ATTENZIONE: il file contenente il layout del touchpad (Quarvo.bly) non è valido!"_s;
    const QByteArray good = layoutHex();
    struct Case
    {
        const char *name;
        std::optional<QByteArray> file;
        bool sent;
        QString message;
    };
    const std::vector<Case> cases{
        {"missing", std::nullopt, false, missing},
        {"599 characters", good.left(1198), false,
         invalid + u" (599 caratteri decodificati, ne servono 600)"_s},
        {"odd length", good + "F", true, {}},
        {"lower case in the sent part", good.left(500) + good.mid(500).toLower(), false,
         invalid + u" (carattere \"f\" in posizione 501: sono ammesse solo le cifre 0-9 e A-F)"_s},
        {"lower case in the part that is not sent", good.left(400).toLower() + good.mid(400), true, {}},
        {"longer", good + "0D0A", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        addRestaurant();
        if (c.file)
            writeFile(u"Quarvo.bly"_s, *c.file);
        else
            QFile::remove(QDir(db->folder()).filePath(u"Quarvo.bly"_s));
        ASSERT_TRUE(load());
        const qsizetype logged = windowLog().size();
        const std::vector<int> numbers = send();
        ASSERT_FALSE(numbers.empty());
        // When the layout is rejected, macros 1 and 2 are left out. The catalogue then starts at 3
        // and holds 43 macros instead of 45.
        EXPECT_EQ(numbers.front(), c.sent ? 1 : 3);
        EXPECT_EQ(numbers.size(), c.sent ? 45u : 43u);
        const QStringList added = windowLog().mid(logged);
        EXPECT_EQ(added, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.sent) {
            EXPECT_EQ(body(1)[2], call(cmd::SetName, {layoutPart(200)}));
        }
    }
}

// A driver whose link fails at a given command: everything before it is recorded.
class FailingDriver final : public quarvo::test::ConnectedDriver
{
public:
    explicit FailingDriver(int failingCommand) : failAt(failingCommand) {}
    void SendTelegram(qint32) override { ++sent; }
    // Counts every command, including the failing one, and throws a QvoError on the failAt-th
    // command. No calls are recorded.
    void Cmd(int, const QVariantList &) override
    {
        if (++commands == failAt)
            throw QvoError(-1010, u"collegamento interrotto"_s);
    }

    int failAt;
    int commands = 0;
    int sent = 0;
};

TEST_F(MacroCatalogueTest, ADriverErrorEndsTheCatalogueAndIsReported)
{
    addRestaurant();
    ASSERT_TRUE(load());
    // Commands: 1 drop, 3 + 3 for the layout macros, then macro 3 whose fourth command fails.
    FailingDriver failing(11);
    ContentContext ctx = context();
    InviaMacro(ContentContext{ctx.dati, ctx.host, ctx.log, failing, ctx.reportError}, 7);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].dove, u"formMain.InviaMacro(7)"_s);
    EXPECT_EQ(errors[0].numero, -1010);
    EXPECT_EQ(errors[0].descrizione, u"collegamento interrotto"_s);
    // SendTelegram ran for the drop and for macros 1 and 2 only. Macro 3 was never sent, because
    // the error came before its telegram was complete.
    EXPECT_EQ(failing.sent, 3) << "the drop and the two layout macros were sent; nothing after the error";
    EXPECT_EQ(failing.commands, 11);
}

} // namespace
} // namespace quarvo::test
