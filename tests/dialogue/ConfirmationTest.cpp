// The answers to the questions and lists put over the order screen: confirmed, refused and
// inconsistent answers of each state, with what reaches the terminal, the log, the routines of
// other areas and the database.
#include "DialogueFixture.h"

#include "common/BluetoothErrors.h"
#include "common/DialogueState.h"
#include "content/ListLoader.h"
#include "host/HostDocuments.h"
#include "link/QvoDriver.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The left list is taken by value, extended and returned. Key sequences can then be joined, as in
// keys(Pairs{{253, 51}} + typed(...)).
Pairs operator+(Pairs a, const Pairs &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// This is the whole reply when the order screen comes back after an answer.
const Calls kMacro4{{cmd::CallMacro, {4}}};
// This is the reply sequence expected whenever an answer closes the table and shows the table
// menu.
const Calls kTableClosed{{cmd::CallMacro, {8}}, {cmd::CallMacro, {11}}, {35, {}}, {cmd::CallMacro, {24}}};
// An inconsistent answer keeps the question open and sends nothing back.
const Calls kNothing{};

// This keeps the calls with id `id`, in reply order.
Calls only(const Calls &calls, int id)
{
    Calls kept;
    for (const DriverCall &c : calls)
        if (c.id == id)
            kept.push_back(c);
    return kept;
}

// This keeps every call except those with id `id`, in reply order.
Calls without(const Calls &calls, int id)
{
    Calls kept;
    for (const DriverCall &c : calls)
        if (c.id != id)
            kept.push_back(c);
    return kept;
}

class ConfirmationTest : public DialogueTest
{
protected:
    // The menu and guests are stored before table 1 is opened. The one typed cover gives every
    // test exactly one line to start from.
    void SetUp() override
    {
        DialogueTest::SetUp();
        if (HasFatalFailure())
            return;
        addFamilyMenu();
        addGuests();
        // The sold-out Caprese is the second starter of the family menu's first pool, which the
        // pool tests pick.
        exec(u"UPDATE PIATTI SET ESAURITO = 'S' WHERE CODICE = 102"_s); // Caprese
        openTable(1);
        send(keys(typed(u"1"_s))); // one cover
        ASSERT_EQ(session().table().numPiatti(), 1);
    }

    // Both guests of addGuests are placed in this room, so a lookup lists two reservations.
    static constexpr qint32 kOccupiedRoom = 101;
    // This is the menu dish's SCANCODE. Sending {248, 7} orders the family menu.
    static constexpr int kFamilyMenuKey = 7;

    // Menu 109 "Menu famiglia" on key 7: a starter chosen from Bruschetta and Caprese, then two
    // Lasagne and a Tiramisu, each the only dish of its pool.
    void addFamilyMenu()
    {
        // MENU 'S' makes dish 109 a menu whose pools are stored below. Its price is 30 in list 1.
        exec(u"INSERT INTO PIATTI (CODICE, CATEGORIA, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU) "
             u"VALUES (109, 50, 'Menu famiglia', ?, 'N', 'S')"_s,
             {kFamilyMenuKey});
        exec(u"INSERT INTO LISTINIPIATTI (CODICEPIATTO, CODICELISTINO, PREZZO) VALUES (109, 1, 30)"_s);
        const QString pool =
            u"INSERT INTO POOLMENU (ID, IDPIATTOMENU, DESCRIZIONE, RICORRENZE) VALUES (?, 109, ?, ?)"_s;
        const QString member = u"INSERT INTO PIATTIPOOLMENU (IDPOOLMENU, IDPIATTO) VALUES (?, ?)"_s;
        // RICORRENZE is how many dishes a pool adds. Pool 304, with 2, is why two Lasagne follow
        // the starter.
        exec(pool, {303, u"Antipasto"_s, 1});
        exec(member, {303, 101});
        exec(member, {303, 102});
        exec(pool, {304, u"Primo"_s, 2});
        exec(member, {304, 103});
        exec(pool, {305, u"Dolce"_s, 1});
        exec(member, {305, 107});
        // The lists are reloaded so the new menu and its pools are known to `dati`. The checksums
        // are then set to the fixture's values.
        ASSERT_TRUE(CaricaListe(dati, *host, *log));
        dati.settings.CHKListe = kListChecksum;
        dati.settings.CHKMacro = kMacroChecksum;
    }

    // Two guests in the occupied room, Neri Paola and Bianchi Luca.
    void addGuests()
    {
        // The reservations are inserted in this order. Row 1 of the room's list is reservation 900
        // and row 2 is 901.
        exec(
            u"INSERT INTO CLIENTI (CODICE, COGNOME, NOME) VALUES (1, 'Neri', 'Paola'), (2, 'Bianchi', 'Luca')"_s);
        exec(u"INSERT INTO PRENOTAZ (CODICE, CODCLI, PRES) VALUES (900, 1, 'S'), (901, 2, 'S')"_s);
        exec(u"INSERT INTO CAMPRE (CODCAM, CODPRE, ARRIVO, PARTENZA) VALUES (?, 900, '2026-03-10', "
             u"'2026-03-14'), "
             u"(?, 901, '2026-03-10', '2026-03-14')"_s,
             {qlonglong(kOccupiedRoom), qlonglong(kOccupiedRoom)});
    }

    // The descriptions of the table's lines.
    QStringList dishes()
    {
        // Order lines are numbered from 1 to numPiatti.
        QStringList d;
        for (qint32 i = 1; i <= session().table().numPiatti(); ++i)
            d << session().table().piattiDesc(i);
        return d;
    }

    // Remembers what the host holds, for billsSince and roomWorkSince.
    void markHost()
    {
        // MAX(ID) of an empty table is NULL, which maxId turns into 0. Then every row stored
        // afterwards counts as new.
        lastDocument = maxId(u"DOCUMENTI"_s);
        lastCharge = maxId(u"ADDEBITICAMERA"_s);
        logMark = diskLog().size();
    }

    // The bills stored since markHost(), as "KIND of table CODE: STATE" with the host's document
    // kind (PR pro-forma, RF receipt, SC till receipt) and state (C definitive, I not, P
    // awaiting), then ", on the terminal" when `reply` sent it to the terminal's printer.
    QStringList billsSince(const Calls &reply)
    {
        // A single printer-data call in the reply marks every bill listed for that reply as sent
        // to the terminal.
        const bool onTerminal = std::any_of(reply.begin(), reply.end(), [](const DriverCall &c) {
            return c.id == cmd::BluetoothPrinterData;
        });
        // A document kind missing from this map is shown as "?".
        const QHash<qint32, QString> kinds{
            {kDocProforma, u"PR"_s}, {kDocRicevutaFiscale, u"RF"_s}, {kDocScontrino, u"SC"_s}};
        // Only rows newer than the mark are read, in the order they were stored.
        RecordSet rs = host->OpenQuery(
            u"SELECT TIPODOC, TAVOLO, STATO, SOTTOCONTO FROM DOCUMENTI WHERE ID > ? ORDER BY ID"_s,
            {lastDocument});
        QStringList bills;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            const QString sub = rs.Field(u"SOTTOCONTO"_s).toString();
            // For example: "PR of table 1: C", or "SC of table 1: C, on the terminal" after a
            // printer-data call.
            bills << u"%1 of table %2: %3"_s
                             .arg(kinds.value(qint32(rs.Field(u"TIPODOC"_s).toLongLong()), u"?"_s))
                             .arg(rs.Field(u"TAVOLO"_s).toLongLong())
                             .arg(rs.Field(u"STATO"_s).toString()) +
                         (sub.isEmpty() ? QString() : u", sub-account "_s + sub) +
                         (onTerminal ? u", on the terminal"_s : QString());
        }
        return bills;
    }

    // Since markHost(): the rooms whose reservations were looked up, as "guests of room N", and the
    // room charges stored, as "charged to room N" with ", reservation R" when a guest was chosen.
    QStringList roomWorkSince()
    {
        QStringList work;
        // Each room lookup is read from the log written since markHost. Lookups come first in log
        // order, then the charges in ID order.
        static const QRegularExpression lookup(u"Generazione lista prenotazioni per la camera (\\d+)"_s);
        for (auto m = lookup.globalMatch(diskLog().mid(logMark)); m.hasNext();)
            work << u"guests of room "_s + m.next().captured(1);
        // A NULL CODPRE means no reservation was chosen, and then only the room is reported, e.g.
        // "charged to room 101".
        RecordSet rs = host->OpenQuery(
            u"SELECT CAMERA, CODPRE FROM ADDEBITICAMERA WHERE ID > ? ORDER BY ID"_s, {lastCharge});
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            work << u"charged to room "_s + rs.Field(u"CAMERA"_s).toString() +
                        (rs.Field(u"CODPRE"_s).isNull()
                             ? QString()
                             : u", reservation "_s + rs.Field(u"CODPRE"_s).toString());
        return work;
    }

    // The table name is joined into the SQL text, so it must be one of the fixed names the helpers
    // pass.
    qlonglong maxId(const QString &table)
    {
        RecordSet rs = host->OpenQuery(u"SELECT MAX(ID) AS M FROM "_s + table);
        rs.MoveFirst();
        return rs.Eof() ? 0 : rs.Field(u"M"_s).toLongLong();
    }

    // The state of the last document stored ("P" printed, "C" definitive, "I" invalidated).
    QString lastDocumentState()
    {
        // The newest document comes first. An empty string means no document was ever stored.
        RecordSet rs = host->OpenQuery(u"SELECT STATO FROM DOCUMENTI ORDER BY ID DESC"_s);
        rs.MoveFirst();
        return rs.Eof() ? QString() : rs.Field(u"STATO"_s).toString();
    }

    // This gives -1 when no table has that code. The tests read STATO 1 as the mark a pre-bill
    // leaves.
    qint32 tableState(qint32 code)
    {
        RecordSet rs = host->OpenQuery(u"SELECT STATO FROM TAVOLI WHERE CODICE = ?"_s, {qlonglong(code)});
        rs.MoveFirst();
        return rs.Eof() ? -1 : rs.Field(u"STATO"_s).toLongLong();
    }

    // The table's order screen again, with table 1 open, in `state`. A table a definitive bill
    // has emptied gets its cover again, so that the next close has something to bill.
    void questionOnTable(qint32 state)
    {
        // A table index below 1 means no table is open. These keys open table 1 again.
        if (session().table().tableIndex() < 1) {
            send(keys({{253, 50}, {247, 1}, {247, 0}}));
            // The cover is typed only when the table has neither stored orders nor lines, as after
            // a definitive bill. Otherwise the next close would have nothing to bill.
            if (orders(1).isEmpty() && session().table().numPiatti() == 0)
                send(keys(typed(u"1"_s)));
        }
        // The log is printed when table 1 could not be opened, to show why.
        ASSERT_EQ(session().table().tableIndex(), 1) << diskLog().toStdString();
        // The question's state is set directly. No key sequence is needed to reach it.
        session().setStatoCor(state);
    }

    QString logged(qsizetype from) const { return diskLog().mid(from); }

    // Marks taken by markHost and read by billsSince and roomWorkSince.
    qlonglong lastDocument = 0;
    qlonglong lastCharge = 0;
    qsizetype logMark = 0;
};

// One answer in one state and everything it must leave behind.
struct Answer
{
    std::string what;
    qint32 state;
    QByteArray telegram;
    qint32 next;
    // When set, this is the whole reply, checked after any printer-data calls are removed.
    std::optional<Calls> calls; // unset: not compared here
    QString line;
    QStringList bills; // what billsSince tells afterwards
    // When true, the table must have index -1 afterwards. Otherwise it must still be table 1.
    bool tableClosed = false;
};

TEST_F(ConfirmationTest, QuestionsAreConfirmedRefusedOrKeptOnAnAnswerOfAnotherKind)
{
    struct Question
    {
        qint32 state;
        QString yes, no, awaited;
        // An empty text means no bill is expected, even when the table closes.
        QString bill; // the bill a confirmed close stores (see billsSince), "" when it prints none
        bool closes;
    };
    // The text the log shows for an answer of the wrong kind. Each question completes it with the
    // message box it waits for.
    const QString inc = u" Incongruenza nei dati in ingresso (attesa risposta al MsgBox di "_s;
    const std::vector<Question> questions = {
        {OS_CANCELLAORDINI,
         u" Confermata cancellazione di tutti i piatti correnti"_s,
         u" Annullata cancellazione di tutti i piatti correnti"_s,
         u"conferma cancellazione ordini)"_s,
         {},
         false},
        {OS_RESETCARD, u" Confermato reset card"_s, u" Annullato reset card"_s, u"reset card)"_s, {}, false},
        {OS_AVANZASEQUENZA,
         u" Confermata chiusura tavolo e avanzamento sequenza"_s,
         u" Annullata chiusura tavolo e avanzamento sequenza"_s,
         u"avanzamento sequenza)"_s,
         {},
         true},
        {OS_STAMPAPR, u" Confermata chiusura tavolo e stampa PR definitiva"_s,
         u" Annullata chiusura tavolo e stampa PR"_s, u"stampa PR)"_s, u"PR of table 1: C"_s, true},
        {OS_STAMPAPC, u" Confermata chiusura tavolo e stampa PC"_s,
         u" Annullata chiusura tavolo e stampa PC"_s, u"stampa PC)"_s, u"PR of table 1: I"_s, true},
        {OS_STAMPARF, u" Confermata chiusura tavolo e stampa RF"_s,
         u" Annullata chiusura tavolo e stampa RF"_s, u"stampa RF)"_s, u"RF of table 1: C"_s, true},
        {OS_STAMPASC, u" Confermata chiusura tavolo e stampa SC"_s,
         u" Annullata chiusura tavolo e stampa SC"_s, u"stampa SC)"_s, u"SC of table 1: C"_s, true},
        {OS_STAMPAPRBT, u" Confermata chiusura tavolo e stampa PRBT"_s,
         u" Annullata chiusura tavolo e stampa PRBT"_s, u"stampa PRBT)"_s,
         u"PR of table 1: I, on the terminal"_s, true},
        {OS_STAMPAPRBTSC, u" Confermata chiusura tavolo e stampa PRBTSC"_s,
         u" Annullata chiusura tavolo e stampa PRBTSC"_s, u"stampa PRBTSC)"_s,
         u"SC of table 1: C, on the terminal"_s, true},
        {OS_LIBERATAVOLO,
         u" Confermata chiusura e liberazione tavolo"_s,
         u" Annullata chiusura e liberazione tavolo"_s,
         u"chiusura e liberazione tavolo)"_s,
         {},
         true},
    };
    // Each question gets four answers. A list row and typed keys are inconsistent: same state,
    // nothing sent. A refusal returns to the order screen. A confirmation either closes the table
    // or returns to the order screen.
    std::vector<Answer> answers;
    for (const Question &q : questions) {
        const std::string name = NomeStato(q.state).toStdString();
        answers.push_back({name + " list row", q.state, listRow(1), q.state, kNothing, inc + q.awaited, {}});
        answers.push_back(
            {name + " typed keys", q.state, keys(typed(u"1"_s)), q.state, kNothing, inc + q.awaited, {}});
        answers.push_back(
            {name + " refused", q.state, msgBoxAnswer(false), OS_TAVOLOAPERTO, kMacro4, q.no, {}});
        Answer yes{name + " confirmed", q.state, msgBoxAnswer(true), OS_TAVOLOAPERTO, kMacro4, q.yes, {}};
        // A closing confirmation leads to the table menu with the close sequence, plus the
        // question's bill when it prints one.
        if (q.closes) {
            yes.next = OS_MENUTAVOLI;
            yes.calls = kTableClosed;
            yes.tableClosed = true;
            if (!q.bill.isEmpty())
                yes.bills = QStringList{q.bill};
        } else {
            // The reply of a confirmation that keeps the table open is not compared, because part
            // of the order screen is redrawn.
            yes.calls.reset(); // the order area, or the card indicator, is redrawn
        }
        answers.push_back(yes);
    }

    // The answers run in turn on the same session. questionOnTable reopens table 1 whenever an
    // earlier answer closed it.
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.what);
        questionOnTable(a.state);
        // A card is set first, so a confirmed reset has something to clear.
        if (a.state == OS_RESETCARD)
            session().table().setCard(42);
        // The host is marked before sending, so billsSince lists only what this answer stored.
        markHost();
        const qsizetype mark = diskLog().size();
        const Calls calls = send(a.telegram);
        if (a.calls) {
            // A bill printed on the terminal follows the table menu in the same reply.
            EXPECT_EQ(without(calls, cmd::BluetoothPrinterData), *a.calls);
        }
        EXPECT_EQ(state(), a.next);
        EXPECT_TRUE(logged(mark).contains(a.line)) << logged(mark).toStdString();
        EXPECT_EQ(billsSince(calls), a.bills);
        EXPECT_EQ(session().table().tableIndex(), a.tableClosed ? -1 : 1);
        // After the orders are cancelled the table has no lines. The cover is typed again, so a
        // later close still has something to bill.
        if (a.what == "OS_CANCELLAORDINI confirmed") {
            EXPECT_EQ(session().table().numPiatti(), 0);
            EXPECT_EQ(calls.back(), kMacro4.front());
            send(keys(typed(u"1"_s))); // the cover again
        }
        if (a.what == "OS_RESETCARD confirmed") {
            EXPECT_EQ(session().table().card(), -1);
            // The only text drawn is a blank, which clears the card indicator.
            EXPECT_EQ(only(calls, cmd::PrintText), (Calls{{cmd::PrintText, {u" "_s}}}))
                << "the card indicator is cleared";
            EXPECT_EQ(calls.back(), kMacro4.front());
        }
        if (a.state == OS_STAMPAPC && a.tableClosed) {
            EXPECT_EQ(tableState(1), 1) << "a pre-bill marks the table";
        }
    }
    // Any error reported through `ui` during the answers fails the test here.
    EXPECT_TRUE(ui.questions.empty()) << "no error was reported";
}

TEST_F(ConfirmationTest, ClosedTablesSendTheirOrdersAndAFreedOneDoesNot)
{
    // A pre-bill: a definitive bill would settle the orders it sent.
    questionOnTable(OS_STAMPAPC);
    // A pre-bill closes the table but does not settle its orders. The cover's order is therefore
    // recorded for table 1.
    send(msgBoxAnswer(true));
    EXPECT_EQ(orders(1), QStringList{u"190 x1 seq 0"_s});

    // The table is reopened and a dish ordered before it is freed. Freeing closes the table
    // without sending that dish.
    questionOnTable(OS_TAVOLOAPERTO);
    send(keys({{248, 3}}));
    session().setStatoCor(OS_LIBERATAVOLO);
    send(msgBoxAnswer(true));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    EXPECT_EQ(orders(1), QStringList{u"190 x1 seq 0"_s}) << "the Bruschetta of a freed table is not ordered";
}

TEST_F(ConfirmationTest, ARefusedCloseGoesBackToOrderingWithTheTableOpen)
{
    // Card mandatory and no card given: the session refuses to close the table for a bill.
    dati.settings.CardObbligatoria = true;
    questionOnTable(OS_STAMPASC);
    markHost();
    const Calls calls = send(msgBoxAnswer(true));
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_EQ(session().table().tableIndex(), 1);
    EXPECT_TRUE(billsSince(calls).isEmpty());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().id, cmd::MessageBox) << "the session tells the waiter why";
    EXPECT_EQ(calls.back(), kMacro4.front());
    EXPECT_TRUE(orders(1).isEmpty());
}

TEST_F(ConfirmationTest, PrintKindListChoosesTheBillOrCancels)
{
    // Every wrong answer of this list logs this same text and keeps the list open.
    const QString inc = u" Incongruenza nei dati in ingresso (attesa seleziona da lista di stampa PR)"_s;
    // Rows 3 and 254 and a box answer are inconsistent. Row 4, row 255 and closing the list
    // cancel. Row 1 prints a definitive bill and row 2 a pre-bill.
    const std::vector<Answer> answers = {
        {"row 3", OS_STAMPAPRMENU, listRow(3), OS_STAMPAPRMENU, kNothing, inc, {}},
        {"box answer", OS_STAMPAPRMENU, msgBoxAnswer(true), OS_STAMPAPRMENU, kNothing, inc, {}},
        {"row beyond the list", OS_STAMPAPRMENU, listRow(254), OS_STAMPAPRMENU, kNothing, inc, {}},
        {"row 4",
         OS_STAMPAPRMENU,
         listRow(4),
         OS_TAVOLOAPERTO,
         kMacro4,
         u" Annullata chiusura tavolo e stampa PR"_s,
         {}},
        {"row 255",
         OS_STAMPAPRMENU,
         listRow(255),
         OS_TAVOLOAPERTO,
         kMacro4,
         u" Annullata chiusura tavolo e stampa PR"_s,
         {}},
        {"list closed",
         OS_STAMPAPRMENU,
         keys({{247, 255}}),
         OS_TAVOLOAPERTO,
         kMacro4,
         u" Annullata chiusura tavolo e stampa PR"_s,
         {}},
        {"row 1",
         OS_STAMPAPRMENU,
         listRow(1),
         OS_MENUTAVOLI,
         kTableClosed,
         u" Confermata chiusura tavolo e stampa PR definitiva"_s,
         {u"PR of table 1: C"_s},
         true},
        {"row 2",
         OS_STAMPAPRMENU,
         listRow(2),
         OS_MENUTAVOLI,
         kTableClosed,
         u" Confermata chiusura tavolo e stampa PR pre-conto"_s,
         {u"PR of table 1: I"_s},
         true},
    };
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.what);
        questionOnTable(a.state);
        markHost();
        const qsizetype mark = diskLog().size();
        const Calls calls = send(a.telegram);
        // Every answer of this list sets `calls`, so the whole reply is always compared.
        EXPECT_EQ(calls, *a.calls);
        EXPECT_EQ(state(), a.next);
        EXPECT_TRUE(logged(mark).contains(a.line)) << logged(mark).toStdString();
        EXPECT_EQ(billsSince(calls), a.bills);
        if (a.what == "row 2") {
            EXPECT_EQ(tableState(1), 1) << "a pre-bill marks the table";
        }
    }
}

TEST_F(ConfirmationTest, APreBillMarksTheTableOnlyWhenItWasPrinted)
{
    struct Case
    {
        const char *what;
        qint32 state;
        QByteArray telegram;
        bool hostStoresDocuments;
        qint32 marked; // STATO of the table afterwards
    };
    // Each pre-bill path runs once with the bill stored and once with the host unable to store it.
    const Case cases[] = {
        {"pre-bill row, printed", OS_STAMPAPRMENU, listRow(2), true, 1},
        {"pre-bill row, the host refuses the bill", OS_STAMPAPRMENU, listRow(2), false, 0},
        {"PC confirmed, printed", OS_STAMPAPC, msgBoxAnswer(true), true, 1},
        {"PC confirmed, the host refuses the bill", OS_STAMPAPC, msgBoxAnswer(true), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The mark is cleared for each case, so STATO reflects only this case's answer.
        exec(u"UPDATE TAVOLI SET STATO = 0 WHERE CODICE = 1"_s);
        questionOnTable(c.state);
        // With DOCUMENTI renamed, storing the bill fails. The table is renamed back right after
        // the answer, so the checks and later cases find it.
        if (!c.hostStoresDocuments)
            exec(u"ALTER TABLE DOCUMENTI RENAME TO DOCUMENTI_ALTROVE"_s);
        send(c.telegram);
        if (!c.hostStoresDocuments)
            exec(u"ALTER TABLE DOCUMENTI_ALTROVE RENAME TO DOCUMENTI"_s);
        // The orders are sent whether or not the bill was stored. The table is closed either way.
        EXPECT_EQ(session().table().tableIndex(), -1) << "the orders were sent";
        EXPECT_EQ(tableState(1), c.marked);
        // The failure notice leads back to the table menu.
        if (state() == OS_TAVOLOERRATO)
            send(msgBoxAnswer(true));
        ASSERT_EQ(state(), OS_MENUTAVOLI) << diskLog().right(1500).toStdString();
    }
}

TEST_F(ConfirmationTest, BluetoothReceiptIsConfirmedRetriedOrRefusedLate)
{
    struct Step
    {
        const char *what;
        std::function<void()> before;
        QByteArray telegram;
        qint32 next;
        Calls boxes; // the message boxes of the reply
        QString line;
        QString document; // the receipt's state on the host afterwards
    };
    // The retry question. When the last printer error is known, its text is appended in brackets.
    const QString retry = u"Ritentare la stampa della ricevuta fiscale BlueTooth?"_s;
    // The question, with style 67, that asks whether the receipt was printed. Each new attempt
    // shows it again.
    const DriverCall asked{cmd::MessageBox, {67, u"Conferma"_s, u"Conto stampato correttamente?"_s}};
    // The steps share one session and run in this order: each starts from the state, receipt and
    // timer the previous one left, after running its `before` action.
    const std::vector<Step> steps = {
        {"receipt asked for",
         [this] { questionOnTable(OS_STAMPARFBT); },
         msgBoxAnswer(true),
         OS_CONFERMARFBT,
         {asked},
         u" Confermata chiusura tavolo e stampa RFBT"_s,
         u"P"_s},
        {"list row instead of the answer",
         {},
         listRow(1),
         OS_CONFERMARFBT,
         {},
         u" Incongruenza nei dati in ingresso (attesa risposta al MsgBox di conferma stampa RFBT)"_s,
         u"P"_s},
        {"not printed, printer error known",
         [this] { session().noteBluetoothError(u"FE01"_s); },
         msgBoxAnswer(false),
         OS_RISTAMPARFBT,
         {{cmd::MessageBox,
           {67, u"Stampa fallita"_s,
            retry + u" (Errore ultima stampa: "_s + TestoErroreBT(u"FE01"_s) + u")"_s}}},
         u" Non confermata stampa RFBT"_s,
         u"P"_s},
        {"typed keys instead of the answer",
         {},
         keys(typed(u"1"_s)),
         OS_RISTAMPARFBT,
         {},
         u" Incongruenza nei dati in ingresso (attesa risposta al MsgBox di ristampa RFBT)"_s,
         u"P"_s},
        {"print again",
         {},
         msgBoxAnswer(true),
         OS_CONFERMARFBT,
         {asked},
         u"Avviato tmrConfermaStampaConto"_s,
         u"P"_s},
        {"not printed, no error known",
         [this] { session().noteBluetoothError(QString()); },
         msgBoxAnswer(false),
         OS_RISTAMPARFBT,
         {{cmd::MessageBox, {67, u"Stampa fallita"_s, retry}}},
         u" Non confermata stampa RFBT"_s,
         u"P"_s},
        {"no retry",
         {},
         msgBoxAnswer(false),
         OS_MENUTAVOLI,
         {},
         u" Rifiutata ristampa RFBT (non confermata stampa RFBT)"_s,
         u"I"_s},
        {"second receipt asked for",
         [this] { questionOnTable(OS_STAMPARFBT); },
         msgBoxAnswer(true),
         OS_CONFERMARFBT,
         {asked},
         u" Confermata chiusura tavolo e stampa RFBT"_s,
         u"P"_s},
        {"printed", {}, msgBoxAnswer(true), OS_MENUTAVOLI, {}, u" Confermata stampa RFBT"_s, u"C"_s},
        {"third receipt asked for",
         [this] {
             // The earlier receipt was confirmed, so the table is reopened and a dish ordered
             // before the third receipt is asked for.
             questionOnTable(OS_TAVOLOAPERTO);
             send(keys({{248, 3}}));
             session().setStatoCor(OS_STAMPARFBT);
         },
         msgBoxAnswer(true),
         OS_CONFERMARFBT,
         {asked},
         u" Confermata chiusura tavolo e stampa RFBT"_s,
         u"P"_s},
        {"confirmed after the time-out",
         [this] { session().p_tmrConfermaStampaConto_Timer(); },
         msgBoxAnswer(true),
         OS_TIMEOUTCONFERMARFBT,
         {{cmd::MessageBox,
           {68, u"TIMEOUT"_s,
            u"La stampa del conto è stata invalidata in seguito ad eccessivo ritardo nella conferma: "
            u"ripetere la "
            u"stampa per chiudere il conto."_s}}},
         u" Confermata stampa RFBT fuori tempo massimo"_s,
         u"I"_s},
        {"list row on the time-out notice",
         {},
         listRow(1),
         OS_TIMEOUTCONFERMARFBT,
         {},
         u" Incongruenza nei dati in ingresso (attesa risposta al MsgBox di timeout conferma stampa RFBT)"_s,
         u"I"_s},
        {"time-out notice confirmed",
         {},
         msgBoxAnswer(true),
         OS_MENUTAVOLI,
         {},
         u" Passaggio allo stato OS_MENUTAVOLI"_s,
         u"I"_s},
        {"retry with no receipt waiting",
         [this] { session().setStatoCor(OS_RISTAMPARFBT); },
         msgBoxAnswer(true),
         OS_MENUTAVOLI,
         {},
         u" Nessun conto in attesa di conferma da ristampare"_s,
         u"I"_s},
        {"refused with no receipt waiting",
         [this] { session().setStatoCor(OS_CONFERMARFBT); },
         msgBoxAnswer(false),
         OS_MENUTAVOLI,
         {},
         u" Non confermata stampa RFBT"_s,
         u"I"_s},
    };
    // The confirmation timer must run exactly while a receipt waits in OS_CONFERMARFBT. Each
    // return to the table menu leaves no receipt waiting.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before)
            step.before();
        const qsizetype mark = diskLog().size();
        const Calls calls = send(step.telegram);
        const Calls boxes = only(calls, cmd::MessageBox);
        EXPECT_EQ(boxes, step.boxes);
        EXPECT_EQ(state(), step.next);
        EXPECT_TRUE(logged(mark).contains(step.line)) << logged(mark).toStdString();
        EXPECT_EQ(lastDocumentState(), step.document);
        const bool waiting = step.next == OS_CONFERMARFBT;
        EXPECT_EQ(session().timerConfermaStampaConto().isActive(), waiting);
        if (step.next == OS_MENUTAVOLI) {
            EXPECT_EQ(calls, kMacro4);
            EXPECT_EQ(session().contoDaConfermare(), nullptr);
        }
    }
    EXPECT_TRUE(ui.questions.empty()) << "no error was reported";
}

TEST_F(ConfirmationTest, MenuPoolAnswersFillThePoolsInOrder)
{
    // This is the list file of the menu's first pool, the starters, which ShowList opens.
    const QString starters = dati.Piatti(dati.IndicePiatto(109)).Pool(1).QvoFile;
    // Each step that shows the starters again ends its reply with these two calls.
    const Calls starterList{{cmd::ShowList, {starters, 1, 0, QString()}}, {37, {255, 255, 0}}};
    // Every wrong answer on the pool list logs this text and keeps the list open.
    const QString inc =
        u" Incongruenza nei dati in ingresso (attesa risposta al MsgBox di piatto esaurito o selezione lista pool menu)"_s;
    struct Step
    {
        const char *what;
        QByteArray telegram;
        qint32 next;
        Calls tail; // the last calls of the reply
        QString line;
        QStringList dishes; // the order afterwards
    };
    // Lines before the menu is filled, and after the starter and the three single-dish pools are
    // added.
    const QStringList menuOnly{u"Coperto"_s, u"Menu famiglia"_s};
    const QStringList full =
        menuOnly + QStringList{u"Bruschetta"_s, u"Lasagne"_s, u"Lasagne"_s, u"Tiramisu"_s};
    // The steps run in order on one table. Their lines accumulate, so each expected order extends
    // the previous one.
    const std::vector<Step> steps = {
        {"menu key", keys({{248, kFamilyMenuKey}}), OS_PIATTOMENU, starterList,
         u" Apertura lista pool menu"_s, menuOnly},
        {"row beyond the pool", listRow(3), OS_PIATTOMENU, starterList, inc, menuOnly},
        {"typed keys", keys(typed(u"1"_s)), OS_PIATTOMENU, starterList, inc, menuOnly},
        {"sold-out Caprese",
         listRow(2),
         OS_PIATTOMENU,
         {{cmd::MessageBox, {68, u"Comanda annullata"_s, u"Il piatto selezionato è esaurito."_s}}},
         u" Selezionato componente menu [2]"_s,
         menuOnly},
        {"sold-out box confirmed", msgBoxAnswer(true), OS_PIATTOMENU, starterList,
         u" Confermato il MsgBox di piatto esaurito"_s, menuOnly},
        {"Bruschetta, then every single-choice pool", listRow(1), OS_TAVOLOAPERTO, kMacro4,
         u" Esauriti pool menu accodati"_s, full},
        {"menu again, starter skipped", keys({{248, kFamilyMenuKey}}), OS_PIATTOMENU, starterList,
         u" Apertura lista pool menu"_s, full + QStringList{u"Menu famiglia"_s}},
        {"list closed", keys({{247, 255}}), OS_TAVOLOAPERTO, kMacro4,
         u" Chiusa lista pool menu => pool saltato"_s,
         full + QStringList{u"Menu famiglia"_s, u"Lasagne"_s, u"Lasagne"_s, u"Tiramisu"_s}},
    };
    // Only the reply's last calls are compared. The size check keeps the tail's start inside the
    // reply.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype mark = diskLog().size();
        const Calls calls = send(step.telegram);
        ASSERT_GE(calls.size(), step.tail.size()) << describe(calls).toStdString();
        EXPECT_EQ(Calls(calls.end() - qint32(step.tail.size()), calls.end()), step.tail)
            << describe(calls).toStdString();
        EXPECT_EQ(state(), step.next);
        EXPECT_TRUE(logged(mark).contains(step.line)) << logged(mark).toStdString();
        EXPECT_EQ(dishes(), step.dishes);
    }
}

TEST_F(ConfirmationTest, APoolWhoseOnlyDishIsSoldOutIsSkippedAfterItsBox)
{
    // Tiramisu, the only dish of the last pool, sold out since the table was opened.
    exec(u"UPDATE PIATTI SET ESAURITO = 'S' WHERE CODICE = 107"_s);
    // These keys are sent before questionOnTable, which opens table 1 again when no table is open,
    // so the sold-out mark is in force.
    send(keys({{253, 54}}));
    questionOnTable(OS_TAVOLOAPERTO);
    const Calls soldOut{
        {cmd::MessageBox, {68, u"Comanda annullata"_s, u"Il piatto selezionato è esaurito."_s}}};

    send(keys({{248, kFamilyMenuKey}}));
    ASSERT_EQ(state(), OS_PIATTOMENU);
    // Row 1 picks the starter. The single-dish pools then follow on their own until the sold-out
    // Tiramisu, whose box ends the reply.
    const Calls chosen = send(listRow(1));
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(Calls(chosen.end() - 1, chosen.end()), soldOut) << describe(chosen).toStdString();
    EXPECT_EQ(state(), OS_PIATTOMENU);

    const qsizetype mark = diskLog().size();
    // Confirming the box skips the pool, so the order keeps two Lasagne but no Tiramisu.
    const Calls answered = send(msgBoxAnswer(true));
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.back(), kMacro4.front()) << describe(answered).toStdString();
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    EXPECT_TRUE(logged(mark).contains(u" Confermato il MsgBox di piatto esaurito"_s));
    EXPECT_EQ(dishes(),
              (QStringList{u"Coperto"_s, u"Menu famiglia"_s, u"Bruschetta"_s, u"Lasagne"_s, u"Lasagne"_s}));
}

TEST_F(ConfirmationTest, TypedTextRenamesTheSelectedDishOrOpensASubAccount)
{
    send(keys({{248, 3}})); // Bruschetta, selected
    // The first two calls of every reply here, before anything is redrawn.
    const Calls keyboardClosed{{33, {}}, {151, {15}}};
    struct Case
    {
        const char *what;
        qint32 state;
        QByteArray telegram;
        QString line;
        QStringList dishes;
    };
    const QStringList before{u"Coperto"_s, u"Bruschetta"_s};
    const QStringList renamed{u"Coperto"_s, u"Alla brace"_s};
    // The cases share one table and run in order. Typed text is trimmed. Blank or empty text
    // cancels, as does leaving the keyboard. Text is cut to 20 characters for a sub-account and to
    // 60 for a description.
    const std::vector<Case> cases = {
        {"keyboard left", OS_CAMBIODESCR, keyboardText(u"Alla brace"_s, false),
         u" Annullata modifica descrizione piatto"_s, before},
        {"blanks only", OS_CAMBIODESCR, keyboardText(u"   "_s),
         u" Nuova descrizione non specificata => Modifica descrizione annullata"_s, before},
        {"nothing typed", OS_CAMBIODESCR, keyboardText(QString()),
         u" Nuova descrizione non specificata => Modifica descrizione annullata"_s, before},
        {"new description", OS_CAMBIODESCR, keyboardText(u" Alla brace "_s),
         u" Confermata modifica descrizione piatto in 'Alla brace'"_s, renamed},
        {"sub-account keyboard left", OS_SOTTOCONTO, keyboardText(u"Anna"_s, false),
         u" Annullata apertura sottoconto"_s, renamed},
        {"sub-account without a name", OS_SOTTOCONTO, keyboardText(u"  "_s),
         u" Descrizione sottoconto non specificata => Apertura sottoconto annullata"_s, renamed},
        {"sub-account named", OS_SOTTOCONTO, keyboardText(u"Anna"_s),
         u" Confermata apertura sottoconto 'Anna'"_s, renamed + QStringList{u"Anna"_s}},
        // Longer text than an order line stores would make a database server refuse the order.
        {"name cut to what the line stores", OS_SOTTOCONTO, keyboardText(u"Tavolo degli sposi e parenti"_s),
         u" Testo digitato troncato a 20 caratteri"_s,
         renamed + QStringList{u"Anna"_s, u"Tavolo degli sposi e"_s}},
        {"description cut to what the line stores", OS_CAMBIODESCR, keyboardText(QString(70, u'x')),
         u" Testo digitato troncato a 60 caratteri"_s,
         QStringList{u"Coperto"_s, u"Alla brace"_s, u"Anna"_s, QString(60, u'x')}},
    };
    // The order screen is redrawn only when the lines changed: a reply longer than three calls
    // goes with changed dishes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session().setStatoCor(c.state);
        const qsizetype mark = diskLog().size();
        const QStringList shown = dishes();
        const Calls calls = send(c.telegram);
        EXPECT_EQ(state(), OS_TAVOLOAPERTO);
        EXPECT_TRUE(logged(mark).contains(c.line)) << logged(mark).toStdString();
        EXPECT_EQ(dishes(), c.dishes);
        // The keyboard is closed and the order screen's keys come back; what changed is drawn.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(Calls(calls.begin(), calls.begin() + 2), keyboardClosed);
        EXPECT_EQ(calls.back(), kMacro4.front());
        EXPECT_EQ(calls.size() > 3, dishes() != shown) << describe(calls).toStdString();
    }

    // With no line selected, the typed description is logged as not applied.
    session().table().selectLine(-1);
    session().setStatoCor(OS_CAMBIODESCR);
    const qsizetype mark = diskLog().size();
    send(keyboardText(u"Senza aglio"_s));
    EXPECT_TRUE(logged(mark).contains(u" Nessun piatto selezionato => Modifica descrizione non applicata"_s));
}

TEST_F(ConfirmationTest, SubAccountListSwitchesOnlyToAnotherAccount)
{
    // Split tables allow sub-accounts whose code is typed after {253, 51}, as in "1,1.1".
    dati.settings.TavoliFrazionati = true;
    // Table 1 with an order of the main account and one of sub-account "1.1", stored.
    send(keys({{248, 3}, {253, 54}}));
    send(keys(Pairs{{253, 51}} + typed(u"1,1.1"_s)));
    ASSERT_EQ(session().table().sottocontoFrazionatoCorrente(), u"1.1"_s) << diskLog().toStdString();
    send(keys({{248, 3}, {253, 54}}));
    send(keys(Pairs{{253, 51}} + typed(u"1,1.1"_s)));
    ASSERT_EQ(session().table().numPiatti(), 1);

    struct Case
    {
        const char *what;
        QByteArray telegram;
        QString line;
        QString account; // the account shown afterwards
    };
    // Closing the list, row 3 of two and the current account all cancel. Only row 1, the main
    // account "", switches.
    const std::vector<Case> cases = {
        {"no row", keys({{247, 255}}), u" Nessun sottoconto selezionato => annullato switch sottoconto"_s,
         u"1.1"_s},
        {"row beyond the list", listRow(3),
         u" Nessun sottoconto selezionato => annullato switch sottoconto"_s, u"1.1"_s},
        {"the current one", listRow(2),
         u" Selezionato sottoconto corrente (\"1.1\") => annullato switch sottoconto"_s, u"1.1"_s},
        {"the main account", listRow(1), u" Selezionato sottoconto \"\" => Switch sottoconto"_s, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These keys open the sub-account list again before each case.
        send(keys({{248, 26}}));
        ASSERT_EQ(state(), OS_SOTTOCONTO);
        ASSERT_EQ(session().table().numSottocontiFrazionati(), 2);
        const qsizetype mark = diskLog().size();
        const Calls calls = send(c.telegram);
        EXPECT_EQ(state(), OS_TAVOLOAPERTO);
        EXPECT_TRUE(logged(mark).contains(c.line)) << logged(mark).toStdString();
        EXPECT_EQ(session().table().sottocontoFrazionatoCorrente(), c.account);
        EXPECT_EQ(calls.back(), kMacro4.front());
        // The table name is drawn again at the top left only when the account changes.
        const Calls header{{cmd::GotoXY, {0, 0}}, {cmd::PrintText, {session().table().nomeTavolo()}}};
        const bool switched = c.account != u"1.1"_s;
        EXPECT_EQ(std::search(calls.begin(), calls.end(), header.begin(), header.end()) != calls.end(),
                  switched);
    }
    // Back on the main account: the cover and the dish stored first. The table name is padded to
    // 12 characters.
    EXPECT_EQ(session().table().numPiatti(), 2) << "the main account's cover and Bruschetta";
    EXPECT_EQ(session().table().nomeTavolo(), u"1+          "_s);
}

TEST_F(ConfirmationTest, RoomTransferByNumberOrReservation)
{
    // The room's two reservations are listed in insertion order, and the list is then shown.
    const Calls reservations{{cmd::BeginRuntimeList, {u"PCAM"_s}},
                             {cmd::PrintText, {u"PRENOTAZIONE"_s}},
                             {cmd::PrintText, {u"\rNeri Paola"_s}},
                             {cmd::PrintText, {u"\rBianchi Luca"_s}},
                             {cmd::EndList, {}},
                             {cmd::ShowList, {u"PCAM"_s, 1, 0, QString()}},
                             {37, {255, 255, 0}}};
    // The reply when the room has no reservation, followed by the order screen's macro.
    const Calls noRoom{
        {cmd::MessageBox, {68, u"OPERAZIONE ANNULLATA"_s, u"Camera inesistente o non occupata!"_s}},
        {cmd::CallMacro, {4}}};
    struct Step
    {
        const char *what;
        bool manual;
        qint32 state;
        QByteArray telegram;
        qint32 next;
        Calls calls;
        QString line;
        QStringList work; // what roomWorkSince tells afterwards
    };
    // The steps run in order on table 1. A room is looked up only when not in manual mode. Room 0
    // is refused before any lookup. A manual transfer charges the room with no reservation. The
    // function menu uses the table's code, 1, as the room, which has no guests.
    const std::vector<Step> steps = {
        {"nothing typed",
         false,
         OS_TRASFACAMERA1,
         keys({{250, 4}}),
         OS_TAVOLOAPERTO,
         kMacro4,
         u" Trasferimento a camera annullato"_s,
         {}},
        {"room without reservations",
         false,
         OS_TRASFACAMERA1,
         keys(typed(u"55"_s)),
         OS_TAVOLOAPERTO,
         noRoom,
         u" Trasferimento a camera annullato"_s,
         {u"guests of room 55"_s}},
        {"occupied room",
         false,
         OS_TRASFACAMERA1,
         keys(typed(u"101"_s)),
         OS_TRASFACAMERA2,
         reservations,
         u" Trasferimento a camera 101"_s,
         {u"guests of room 101"_s}},
        {"reservation list closed",
         false,
         OS_TRASFACAMERA2,
         keys({{247, 255}}),
         OS_TAVOLOAPERTO,
         kMacro4,
         u" Annullato trasferimento a camera"_s,
         {}},
        // Checked before the table is closed: the orders stay on the open table.
        {"reservation row beyond the list",
         false,
         OS_TRASFACAMERA2,
         listRow(3),
         OS_TAVOLOAPERTO,
         kMacro4,
         u" Prenotazione [3] fuori dalla lista (2 righe)"_s,
         {}},
        {"reservation row 2",
         false,
         OS_TRASFACAMERA2,
         listRow(2),
         OS_MENUTAVOLI,
         kTableClosed,
         u" Selezionata prenotazione [2]"_s,
         {u"charged to room 101, reservation 901"_s}},
        {"room 0, manual",
         true,
         OS_TRASFACAMERA1,
         keys(typed(u"0"_s)),
         OS_TAVOLOAPERTO,
         noRoom,
         u" Camera 0 inesistente => Trasferimento a camera annullato"_s,
         {}},
        {"manual transfer",
         true,
         OS_TRASFACAMERA1,
         keys(typed(u"101"_s)),
         OS_MENUTAVOLI,
         kTableClosed,
         u" Trasferimento manuale a camera 101"_s,
         {u"charged to room 101"_s}},
        {"room = table from the function menu",
         false,
         OS_TAVOLOAPERTO,
         keys({{248, 20}, {254, 4}}),
         OS_TAVOLOAPERTO,
         noRoom,
         u" Trasferimento a camera annullato"_s,
         {u"guests of room 1"_s}},
        {"room = table, manual",
         true,
         OS_TAVOLOAPERTO,
         keys({{248, 20}, {254, 4}}),
         OS_MENUTAVOLI,
         kTableClosed,
         u"(RiceviOrdini) Trasferimento manuale a camera 1"_s,
         {u"charged to room 1"_s}},
    };
    // The manual setting is applied before each step. The table is closed only when the step ends
    // on the table menu.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        dati.settings.TrasferimentoCameraManuale = step.manual;
        questionOnTable(step.state);
        markHost();
        const qsizetype mark = diskLog().size();
        EXPECT_EQ(send(step.telegram), step.calls);
        EXPECT_EQ(state(), step.next);
        EXPECT_TRUE(logged(mark).contains(step.line)) << logged(mark).toStdString();
        EXPECT_EQ(roomWorkSince(), step.work);
        EXPECT_EQ(session().table().tableIndex(), step.next == OS_MENUTAVOLI ? -1 : 1);
    }
}

TEST_F(ConfirmationTest, TimeOutNoticeIsConfirmedOnlyByItsBox)
{
    session().setStatoCor(OS_TIMEOUTTAVOLO);
    const qsizetype mark = diskLog().size();
    // A list row and keys are each logged as ignored, and the notice stays open.
    EXPECT_EQ(send(listRow(1)), kNothing);
    EXPECT_EQ(send(keys({{248, 3}})), kNothing);
    EXPECT_EQ(state(), OS_TIMEOUTTAVOLO);
    EXPECT_EQ(logged(mark).count(u" Risposta ad qvo.GetKeyBuf => Ignorata"_s), 2);
    // A box answer closes the table whatever its value.
    EXPECT_EQ(send(msgBoxAnswer(false)), kTableClosed);
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    EXPECT_TRUE(
        logged(mark).contains(u" Confermato avviso di chiusura forzata del tavolo in seguito a timeout"_s));
}

TEST_F(ConfirmationTest, ReceiptTheHostRefusesToConfirmIsToldToTheWaiterAndTheOperator)
{
    questionOnTable(OS_STAMPARFBT);
    send(msgBoxAnswer(true));
    ASSERT_EQ(state(), OS_CONFERMARFBT);
    // The waiting receipt is refused on the host before the terminal's confirmation arrives.
    session().contoDaConfermare()->Confirm(false); // settled behind the terminal's back
    const qsizetype mark = diskLog().size();
    // The terminal's confirmation then gets only this notice. The table keeps its orders.
    EXPECT_EQ(
        send(msgBoxAnswer(true)),
        (Calls{
            {cmd::MessageBox,
             {68, u"OPERAZIONE NON RIUSCITA"_s,
              u"Il conto non è stato chiuso e il tavolo conserva le sue ordinazioni: ripetere l'operazione."_s}}}));
    EXPECT_EQ(state(), OS_TAVOLOERRATO);
    EXPECT_EQ(session().contoDaConfermare(), nullptr);
    EXPECT_TRUE(logged(mark).contains(u" Non riuscita la conferma della stampa RFBT ("_s))
        << logged(mark).toStdString();
    // The failure is also reported in the log window.
    const auto &window = log->windowEntries();
    EXPECT_TRUE(std::any_of(window.begin(), window.end(), [](const QString &line) {
        return line.contains(
            u"ERRORE: non è riuscita la conferma della stampa RFBT del tavolo \"Sala 1\" ("_s);
    }));
    EXPECT_EQ(lastDocumentState(), u"I"_s);
    EXPECT_TRUE(ui.questions.empty()) << "a refused confirmation is no program fault";
    // The notice's answer only leads to the table menu.
    EXPECT_EQ(send(msgBoxAnswer(true)), (Calls{{cmd::CallMacro, {24}}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
}

} // namespace
} // namespace quarvo::test
