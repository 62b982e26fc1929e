// The screens given back to terminals whose replies went with a lost link: drawn afresh from the
// session, never a reply sent twice, and a question that was on screen never answered by accident.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "host/HostDocuments.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Fixture for sending screens back to a terminal after a lost link. Each case calls restore()
// after setting up a session, and then checks both the returned driver calls and the session
// state.
class RestoreScreenTest : public DialogueTest
{
protected:
    // The one telegram RestoreScreens sent `terminal`; empty when none was sent.
    Calls restore(qint32 terminal = kTerminal)
    {
        // Clearing first means the checks below see only what this RestoreScreens call recorded,
        // not what earlier sends left behind.
        qvo.clear();
        dispatcher->RestoreScreens({terminal});
        EXPECT_TRUE(qvo.strays.empty()) << qvo.dump().toStdString();
        // No telegram returns an empty Calls, which is how callers detect that nothing was sent.
        if (qvo.telegrams.empty())
            return {};
        // Exactly one screen telegram may go to the terminal; a second would mean a reply was sent
        // twice.
        EXPECT_EQ(qvo.telegrams.size(), 1u) << qvo.dump().toStdString();
        EXPECT_TRUE(qvo.telegrams[0].sent);
        EXPECT_EQ(qvo.telegrams[0].sentTo, terminal);
        EXPECT_EQ(qvo.telegrams[0].instruction, InstrScreen);
        return qvo.telegrams[0].calls;
    }

    // Matches on a substring of each PrintText's first argument, so "Bruschetta" also finds a row
    // printed as "2 Bruschetta".
    static bool prints(const Calls &calls, const QString &text)
    {
        return std::any_of(calls.begin(), calls.end(), [&](const DriverCall &c) {
            return c.id == cmd::PrintText && c.args.value(0).toString().contains(text);
        });
    }

    // Table 1 open with a cover and two Bruschette stored and a Lasagne of this opening.
    void tableWithOrders()
    {
        openTable(1);
        send(keys(typed(u"1"_s)));
        send(keys({{250, '2'}, {248, 3}, {253, 54}}));
        send(keys({{253, 50}, {247, 1}, {247, 0}}));
        // Added straight to the table rather than through keys, so it counts as a dish of the
        // current opening (numPiattiCor 1) while the two sent before stay stored (numPiattiPrec
        // 2).
        session().table().AggiungiPiatto(1, dati.IndicePiatto(103), -1, QString(), -1, 0);
        ASSERT_EQ(session().table().numPiattiPrec(), 2);
        ASSERT_EQ(session().table().numPiattiCor(), 1);
    }
};

TEST_F(RestoreScreenTest, EachSessionGetsTheScreenOfWhereItStands)
{
    struct Case
    {
        const char *what;
        std::function<void()> setUp;
        qint32 state; // after the restore
        std::function<void(const Calls &)> check;
    };
    // Every case gets the state the session must be in after the restore, plus a check of the
    // single telegram's calls.
    const std::vector<Case> cases = {
        {"password entry: the waiter list again",
         [&] {
             send(powerOn());
             send(listRow(1)); // Mario has a password
             ASSERT_EQ(state(), OS_PWDCAMERIERE);
         },
         OS_SELCAMERIERE,
         [](const Calls &c) {
             EXPECT_EQ(c, (Calls{{cmd::CallMacro, {20}}, {cmd::CallMacro, {21}}}));
         }},
        {"table menu", [&] { loginWithoutPassword(); }, OS_MENUTAVOLI,
         [](const Calls &c) {
             EXPECT_EQ(
                 c, (Calls{{cmd::CallMacro, {8}}, {cmd::CallMacro, {11}}, {35, {}}, {cmd::CallMacro, {24}}}));
         }},
        {"a question over the order screen: the order screen with every line",
         [&] {
             tableWithOrders();
             send(keys({{253, 55}})); // CANC: cancel every current dish?
             ASSERT_EQ(state(), OS_CANCELLAORDINI);
         },
         OS_TAVOLOAPERTO,
         [&](const Calls &c) {
             // The order screen is redrawn from scratch: it starts by clearing the window, then
             // reprints the table name and every line, including the stored ones.
             EXPECT_EQ(c.front(), (DriverCall{cmd::ClearWindow, {}}));
             EXPECT_TRUE(prints(c, u"Sala 1"_s));
             EXPECT_TRUE(prints(c, u"2 Bruschetta"_s));
             EXPECT_TRUE(prints(c, u"1 Lasagne"_s));
             EXPECT_EQ(c.back(), (DriverCall{cmd::CallMacro, {4}}));
         }},
        {"a receipt awaiting the waiter's answer: the question again",
         [&] {
             loginWithoutPassword();
             std::unique_ptr<HostBill> bill = host->NewBill();
             bill->LoadTable(1);
             bill->SetDocumentType(kDocRicevutaFiscale);
             const qint32 number = bill->DocumentNumber();
             session().setStatoCor(OS_RISTAMPARFBT);
             // The bill is handed to the session to wait for the waiter's confirmation, so the
             // restore must ask the question again rather than reprint.
             session().AttendiConfermaConto(std::move(bill), u"Sala 1"_s, number);
         },
         OS_CONFERMARFBT,
         [](const Calls &c) {
             EXPECT_EQ(c,
                       (Calls{{cmd::MessageBox, {67, u"Conferma"_s, u"Conto stampato correttamente?"_s}}}));
         }},
        {"a separate bill at its print question: its dish list, nothing chosen",
         [&] {
             tableWithOrders();
             send(keys({{253, 54}}));
             ASSERT_TRUE(session().separateBill().ContoSeparato(1));
             ASSERT_EQ(session().separateBill().SetTipoDocContoSep(keys({{254, 3}})), 3);
             session().setStatoCor(OS_CSEP_CONFERMA);
         },
         OS_CSEP_LISTAPIATTI,
         [&](const Calls &c) {
             EXPECT_EQ(c.back(), (DriverCall{cmd::CallMacro, {44}}));
             EXPECT_TRUE(prints(c, u"Bruschetta"_s));
             // The document type set to 3 during setup is reset to 0, so nothing chosen survives
             // the restore.
             EXPECT_EQ(session().separateBill().documentType(), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Terminals and table orders are reset before each case so one case's session and dishes
        // do not leak into the next.
        palmari->Clear();
        exec(u"DELETE FROM MOVTAV"_s);
        c.setUp();
        const Calls calls = restore();
        EXPECT_EQ(state(), c.state);
        c.check(calls);
    }
}

TEST_F(RestoreScreenTest, AnAnswerToTheQuestionThatWasLostChangesNothing)
{
    tableWithOrders();
    send(keys({{253, 55}}));
    ASSERT_EQ(state(), OS_CANCELLAORDINI);
    // The restore moves the session off OS_CANCELLAORDINI, so the late yes below no longer reaches
    // the cancel-all question.
    restore();
    // The waiter still had the question on screen and says yes: the lines stay.
    send(msgBoxAnswer(true));
    EXPECT_EQ(state(), OS_TAVOLOAPERTO);
    // The current dish survives, because the answer was not taken as confirming the cancellation.
    EXPECT_EQ(session().table().numPiattiCor(), 1);
}

TEST_F(RestoreScreenTest, AMessageShownAndNotConfirmedIsQueuedAgain)
{
    loginWithoutPassword();
    session().setInterruptMex(true);
    session().AccodaMex(u"Cassa  (12:30)"_s, u"Il tavolo 4 chiede il conto"_s);
    // InviaMex runs inside a telegram opened by hand, as in a real send; afterwards the message no
    // longer counts as queued.
    qvo.BeginTelegram(kTerminal, InstrScreen);
    session().InviaMex();
    qvo.SendTelegram(kTerminal);
    ASSERT_FALSE(session().mexAccodato());
    restore();
    // The message was delivered but never confirmed, so the restore queues it again.
    EXPECT_TRUE(session().mexAccodato());
    // Once confirmed it is not queued again.
    send(keys({{30, 0}}));
    send(msgBoxAnswer(true));
    EXPECT_FALSE(session().interruptMex());
    restore();
    EXPECT_FALSE(session().mexAccodato());
}

TEST_F(RestoreScreenTest, NothingGoesToATerminalWithoutASessionOrStillPoweringOn)
{
    // Terminal 42 has no session: nothing is returned and no telegram is recorded at all.
    EXPECT_TRUE(restore(42).empty());
    EXPECT_TRUE(qvo.telegrams.empty());
    send(powerOn());
    // The session is forced back to power-on, and the restore must leave it there and send
    // nothing.
    palmari->Palmare(palmari->GetQvoIndex(kTerminal, false))->setStatoCor(OS_POWERON);
    EXPECT_TRUE(restore().empty());
    EXPECT_EQ(state(), OS_POWERON);
}

} // namespace
} // namespace quarvo::test
