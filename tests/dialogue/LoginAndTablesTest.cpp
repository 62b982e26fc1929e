// Waiter login, receipt-printer choice and the table menu: typed codes, list rows, the status list,
// wrong and busy tables, and table lists longer than 254 rows.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Joins two pair lists into one key string, so an area pair can be put in front of `typed(...)` as
// in `Pairs{{253, 51}} + typed(u"12"_s)`.
Pairs operator+(Pairs a, const Pairs &b)
{
    // `a` is taken by value, so the caller's left operand is not changed; the pairs of `b` follow
    // those of `a` in order.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds log slicing and a single-printer setup to the dialogue fixture for the login and table-menu
// tests.
class LoginAndTablesTest : public DialogueTest
{
protected:
    // Returns only the disk-log text written after `from`, so a check cannot match a line left by
    // an earlier step or case.
    QString logged(qsizetype from) const { return diskLog().mid(from); }
    // Keeps only the first receipt printer, which takes login straight to the table menu
    // (`OS_MENUTAVOLI`) instead of the printer list.
    void onePrinter() { dati.DestScontrini = OneBased<TDestScontrino>({dati.DestScontrini(1)}); }
};

TEST_F(LoginAndTablesTest, LoginEndsAtThePrinterListOrTheTableMenu)
{
    struct Case
    {
        const char *what;
        qint32 waiter;
        QString password; // typed after the waiter row when not empty
        bool severalPrinters;
        bool messagesOff;
        Calls calls; // of the last telegram
        qint32 state;
    };
    const std::vector<Case> cases = {
        {"no password, three printers",
         2,
         {},
         true,
         false,
         {{147, {1}}, {cmd::CallMacro, {23}}},
         OS_SELDESTSCONTRINI},
        {"no password, one printer",
         2,
         {},
         false,
         false,
         {{147, {1}}, {cmd::CallMacro, {24}}},
         OS_MENUTAVOLI},
        {"password, one printer",
         1,
         u"1234"_s,
         false,
         false,
         {{147, {1}}, {cmd::CallMacro, {24}}},
         OS_MENUTAVOLI},
        {"password, messages off on the host",
         1,
         u"1234"_s,
         true,
         true,
         {{cmd::CallMacro, {23}}},
         OS_SELDESTSCONTRINI},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.severalPrinters)
            onePrinter();
        // With the host's messages off, the expected calls lose the `{147, {1}}` call that every
        // other case gets before the macro.
        dati.settings.MessaggiDisabilitatiHost = c.messagesOff;
        send(powerOn());
        const Calls waiter = send(listRow(c.waiter));
        // With no password the waiter row is the last telegram; otherwise the typed password is.
        const Calls last = c.password.isEmpty() ? waiter : send(keys(typed(c.password)));
        EXPECT_EQ(last, c.calls);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(session().waiterIndex(), c.waiter);
        EXPECT_EQ(session().receiptPrinter(), -1) << "kept from the session's creation";
        // Login registers exactly one message destination: this terminal, under the chosen
        // waiter's name.
        const QList<MessageDestination> destinations = host->MessageDestinations();
        ASSERT_EQ(destinations.size(), 1);
        EXPECT_EQ(destinations[0].Number, kTerminal);
        EXPECT_EQ(destinations[0].Name, dati.Camerieri(c.waiter).Nominativo);
        // Powering off removes the destination, so the next case logs in from scratch with no
        // destination left over.
        send(telegram(QUARVOPOWEROFFINSTR, {}));
        ASSERT_TRUE(host->MessageDestinations().isEmpty());
        // Adds a printer after every case; the case list above relies on this count.
        dati.DestScontrini.Append({2, u"Bar"_s});
    }
}

TEST_F(LoginAndTablesTest, WaiterListPasswordAndPrinterListEdges)
{
    send(powerOn());
    qsizetype mark = diskLog().size();
    // A waiter row with no waiter (9) is refused: macro 21 shows the waiter list again and a
    // warning with the row is logged.
    EXPECT_EQ(send(listRow(9)), (Calls{{cmd::CallMacro, {21}}}));
    EXPECT_TRUE(logged(mark).contains(u"[7/1] WARNING: Selezione cameriere non valida (9)"_s));
    // Closing the waiter list also just shows it again; the session stays on waiter selection.
    EXPECT_EQ(send(listRow(kListClosed)), (Calls{{cmd::CallMacro, {21}}}));
    EXPECT_EQ(state(), OS_SELCAMERIERE);

    // Only digits and commas are typed: a password with letters never matches, one with a comma can.
    dati.Camerieri(1).Passwd = u"12a"_s;
    send(listRow(1));
    send(keys(typed(u"12"_s)));
    EXPECT_EQ(state(), OS_PWDERRATA);
    // Answering the wrong-password box is what lets the following `listRow(1)` pick the waiter
    // again.
    send(msgBoxAnswer(false));
    dati.Camerieri(1).Passwd = u"1,5"_s;
    send(listRow(1));
    send(keys(typed(u"1,5"_s)));
    // With the right password, login goes on to the printer list, because the fixture has several
    // printers.
    EXPECT_EQ(state(), OS_SELDESTSCONTRINI);

    // Rows the printer list does not have are refused and the list is shown again.
    for (qint32 row : {0, 4, 254}) {
        SCOPED_TRACE(row);
        mark = diskLog().size();
        // Each refused row gets macro 23, the same macro the "three printers" login case ends
        // with.
        EXPECT_EQ(send(listRow(row)), (Calls{{cmd::CallMacro, {23}}}));
        EXPECT_EQ(state(), OS_SELDESTSCONTRINI);
        EXPECT_TRUE(logged(mark).contains(u" WARNING: Selezione destinazione scontrini non valida ("_s))
            << logged(mark).toStdString();
    }

    mark = diskLog().size();
    // Closing the printer list without a pick is not refused: the default printer is taken and
    // macro 24 goes to the table menu.
    EXPECT_EQ(send(listRow(kListClosed)), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_TRUE(
        logged(mark).contains(u" Nessuna destinazione scontrini selezionata => Destinazione predefinita"_s));
    // The default is printer 1, where a session straight after login still has -1.
    EXPECT_EQ(session().receiptPrinter(), 1);
    EXPECT_EQ(state(), OS_MENUTAVOLI);
}

TEST_F(LoginAndTablesTest, TableMenuAnswers)
{
    struct Case
    {
        const char *what;
        Pairs pairs;
        Calls calls;
        qint32 state;
        QString line;
    };
    const Calls wrong{{cmd::MessageBox, {68, u"ERRORE"_s, u"Tavolo errato o inesistente!"_s}}};
    // Every case is one key string sent on the table menu. `{253, 50}` starts a list pick whose
    // row follows as two `{247, n}` pairs, low byte first; `{247, 255}, {247, 255}` is row 65535
    // and means the list was closed. `{253, 51}` starts typing a code. The fixture's table list
    // has three rows (303 after the 300 rows added in a later test), so row 4 is past its end.
    const std::vector<Case> cases = {
        {"only the confirm key",
         {{253, 51}, {250, 3}},
         {{cmd::CallMacro, {24}}},
         OS_MENUTAVOLI,
         u"[7/1] Digitato codice tavolo inesistente o nullo ()"_s},
        {"typing cancelled",
         {{253, 51}, {250, '1'}, {250, 4}},
         {{cmd::CallMacro, {24}}},
         OS_MENUTAVOLI,
         u"[7/1] Selezione tavolo tramite digitazione codice annullata"_s},
        {"list closed",
         {{253, 50}, {247, 255}, {247, 255}},
         {{cmd::CallMacro, {24}}},
         OS_MENUTAVOLI,
         u"[7/1] Selezione tavolo da lista annullata"_s},
        {"not from the touch pad",
         {{248, 3}},
         {{cmd::CallMacro, {24}}},
         OS_MENUTAVOLI,
         u"[7/1] Input da TouchPad o lista => Ignorato"_s},
        {"unknown touch area",
         {{253, 60}},
         wrong,
         OS_TAVOLOERRATO,
         u"[7/1] EstraiTavolo: incongruenza nei dati in ingresso (impossibile interpretare selezione tavolo)"_s},
        {"typed text that is not a code",
         {{253, 51}, {250, '1'}, {250, '#'}, {250, 3}},
         wrong,
         OS_TAVOLOERRATO,
         u"[7/1] Digitato codice tavolo inesistente o nullo (1#)"_s},
        {"a list pick without its row",
         {{253, 50}},
         wrong,
         OS_TAVOLOERRATO,
         u"[7/1] EstraiTavolo: incongruenza nei dati in ingresso (impossibile interpretare selezione tavolo)"_s},
        {"a list pick of row 0",
         {{253, 50}, {247, 0}, {247, 0}},
         wrong,
         OS_TAVOLOERRATO,
         u"[7/1] EstraiTavolo: incongruenza nei dati in ingresso (impossibile interpretare selezione tavolo)"_s},
        {"a row beyond the table list",
         {{253, 50}, {247, 4}, {247, 0}},
         wrong,
         OS_TAVOLOERRATO,
         u"[7/1] Selezionato tavolo [4] da lista"_s},
        {"code typed without its confirm key",
         {{253, 51}, {250, '1'}},
         wrong,
         OS_TAVOLOERRATO,
         u"(impossibile interpretare selezione tavolo)"_s},
    };
    // Logs in once; the loop below puts the session back on the table menu before each case.
    loginWithoutPassword();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each failing case leaves `OS_TAVOLOERRATO`, so the state is forced back or the next case
        // would be read as an answer to the error box.
        session().setStatoCor(OS_MENUTAVOLI);
        const qsizetype mark = diskLog().size();
        EXPECT_EQ(send(keys(c.pairs)), c.calls);
        EXPECT_EQ(state(), c.state);
        EXPECT_TRUE(logged(mark).contains(c.line)) << logged(mark).toStdString();
    }

    // A list row while the wrong-table box waits for its answer changes nothing.
    const qsizetype mark = diskLog().size();
    EXPECT_EQ(send(listRow(1)), Calls{});
    EXPECT_EQ(state(), OS_TAVOLOERRATO);
    EXPECT_TRUE(logged(mark).contains(
        u"[7/1] Incongruenza nei dati in ingresso (attesa risposta al MsgBox di tavolo errato)"_s));
}

TEST_F(LoginAndTablesTest, SplitTablesGetTheMainAccountWhenNoneIsTyped)
{
    dati.settings.TavoliFrazionati = true;
    loginWithoutPassword();
    // Typing code 12 opens that table, with split tables on.
    send(keys(Pairs{{253, 51}} + typed(u"12"_s)));
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    // Opening a split table without typing a sub-account gives sub-account "0".
    EXPECT_EQ(session().table().sottocontoFrazionatoCorrente(), u"0"_s);
}

TEST_F(LoginAndTablesTest, TableServedElsewhereCannotBeOpened)
{
    // Terminal 8 powers on, picks waiter row 2 and printer row 1, then opens table 12, so that
    // table is busy before the default terminal tries it.
    send(powerOn(8));
    send(listRow(2, 8));
    send(listRow(1, 8));
    send(keys(Pairs{{253, 51}} + typed(u"12"_s), 8));
    ASSERT_EQ(palmari->Palmare(palmari->GetQvoIndex(8, false))->statoCor(), OS_TAVOLOAPERTO);

    loginWithoutPassword();
    const Calls calls = send(keys(Pairs{{253, 51}} + typed(u"12"_s)));
    // The refusal sends macro 26 and then the busy-table box.
    EXPECT_EQ(calls, (Calls{{cmd::CallMacro, {26}},
                            {cmd::MessageBox,
                             {68, u"ERRORE"_s,
                              u"Sul tavolo selezionato sta già operando un altro terminale o "
                              u"cameriere: impossibile aprirlo."_s}}}));
    EXPECT_EQ(state(), OS_TAVOLOERRATO);
    // No table is attached to the session after the refusal.
    EXPECT_EQ(session().table().tableIndex(), -1);
    // OK to the busy-table box goes back to the table menu with macro 24.
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
}

TEST_F(LoginAndTablesTest, StatusListShowsOccupationAndHidesIgnoredTables)
{
    // Marks table 12 as occupied, with its occupation time, so its status row carries `*` and the
    // time.
    exec(u"UPDATE TAVOLI SET PROGR = 1, ORAOCCUPAZ = ? WHERE CODICE = 12"_s,
         {QDateTime(QDate(2026, 3, 14), QTime(12, 5))});
    dati.TavoliIgnorati = u"1"_s;
    loginWithoutPassword();
    // Area 52 on the table menu asks for the status list.
    const Calls calls = send(keys({{253, 52}}));
    ASSERT_GE(calls.size(), 5u);
    // Only calls 1 to 3 are compared: the header and two table rows. Call 0 is not checked.
    EXPECT_EQ(Calls(calls.begin() + 1, calls.begin() + 4),
              (Calls{{cmd::PrintText, {u"STATO TAVOLI  (* = occ.)\r"_s}},
                     {cmd::PrintText, {u"*  Terrazza 12  (12:05)\r"_s}},
                     {cmd::PrintText, {u"*  Bar  (12:05)\r"_s}}}));
    // The list ends after two rows although three tables exist, so one table is left out because
    // of `TavoliIgnorati`.
    EXPECT_EQ(calls[4], (DriverCall{cmd::EndList, {}}));
    EXPECT_EQ(state(), OS_STATOTAVOLI);
}

TEST_F(LoginAndTablesTest, TableListsLongerThan254RowsKeepEveryRow)
{
    // Every table is added both to the database and to `dati.Tavoli`, so the list and the stored
    // tables agree row for row.
    for (int i = 0; i < 300; ++i) {
        exec(u"INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO) VALUES (?, ?, 0)"_s,
             {1000 + i, u"Camera %1"_s.arg(i)});
        dati.Tavoli.Append({1000 + i, u"Camera %1"_s.arg(i), 0});
    }
    ASSERT_EQ(dati.Tavoli.Count(), 303);
    loginWithoutPassword();
    // Rows past 254 need the high byte. 255 is sent as (255, 0) and 303 as (47, 1), since 303 &
    // 0xFF = 47 and 303 >> 8 = 1. Only (255, 255) means a closed list.
    for (qint32 row : {255, 303}) {
        SCOPED_TRACE(row);
        session().setStatoCor(OS_MENUTAVOLI);
        send(keys({{253, 50}, {247, int(row & 0xFF)}, {247, int(row >> 8)}}));
        ASSERT_EQ(state(), OS_TAVOLOAPERTO);
        // The opened table's index equals the full 16-bit row, so no row is cut to its low byte.
        EXPECT_EQ(session().table().tableIndex(), row);
        // Closes and frees the table so the next row starts from an empty table menu.
        ASSERT_TRUE(session().ChiudiTavolo({.freeTable = true}));
    }
    session().setStatoCor(OS_MENUTAVOLI);
    // Even with 303 rows, (255, 255) still closes the list instead of picking row 65535.
    EXPECT_EQ(send(keys({{253, 50}, {247, 255}, {247, 255}})), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
}

TEST_F(LoginAndTablesTest, CoversAreAskedOnAnEmptyTableWithTheDishOfTheHour)
{
    // Dish indices for codes 102 and 103, used as the cover dishes of the cases.
    const qint32 breakfast = dati.IndicePiatto(102);
    const qint32 lunch = dati.IndicePiatto(103);
    struct Case
    {
        QTime time;
        CoverChargeDishes dishes;
        qint32 added; // -1: the number of covers is not asked
    };
    // The cases fix which of the four cover slots the clock picks: at 10:59 the second
    // (breakfast), at 11:00 the third (lunch), at 20:00 the first. With every slot at -1, no cover
    // count is asked.
    const std::vector<Case> cases = {
        {QTime(10, 59), {-1, breakfast, lunch, -1}, breakfast},
        {QTime(11, 0), {-1, breakfast, lunch, -1}, lunch},
        {QTime(20, 0), {breakfast, -1, -1, -1}, breakfast},
        {QTime(12, 0), {-1, -1, -1, -1}, -1},
    };
    loginWithoutPassword();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        clock.set(QDateTime(QDate(2026, 3, 14), c.time));
        dati.Coperto = c.dishes;
        session().setStatoCor(OS_MENUTAVOLI);
        // Picks table row 2, sent as low byte 2 and high byte 0.
        const Calls calls = send(keys({{253, 50}, {247, 2}, {247, 0}}));
        ASSERT_EQ(state(), OS_TAVOLOAPERTO);
        const DriverCall prompt{cmd::InputField, {9, u"NUMERO COPERTI:"_s}};
        // The cover prompt is the last call only when a slot gives a dish for the current time.
        EXPECT_EQ(calls.back() == prompt, c.added >= 1);
        // The count 3 and the confirm key are sent in every case; with no prompt they must add no
        // line.
        send(keys({{250, '3'}, {250, 3}}));
        if (c.added >= 1) {
            // The cover becomes the table's only line, with the typed count as its quantity.
            ASSERT_EQ(session().table().numPiatti(), 1);
            EXPECT_EQ(session().table().piattiIndex(1), c.added);
            EXPECT_EQ(session().table().piattiQuant(1), 3);
        } else {
            EXPECT_EQ(session().table().numPiatti(), 0);
        }
        // Frees the table so each case finds it empty again.
        ASSERT_TRUE(session().ChiudiTavolo({.freeTable = true}));
    }

    // A table that already has orders is not asked again.
    dati.Coperto = {breakfast, -1, -1, -1};
    session().setStatoCor(OS_MENUTAVOLI);
    send(keys({{253, 50}, {247, 2}, {247, 0}}));
    // Orders a Bruschetta and presses OK (area 54), which stores the order and leaves the table.
    send(keys({{248, 3}, {253, 54}}));
    const Calls reopened = send(keys({{253, 50}, {247, 2}, {247, 0}}));
    ASSERT_EQ(state(), OS_TAVOLOAPERTO);
    // A table that already has orders reopens with macro 10 instead of the cover prompt.
    EXPECT_EQ(reopened.back(), (DriverCall{cmd::CallMacro, {10}}));
}

} // namespace
} // namespace quarvo::test
