// The per-telegram procedure: session lookup, status line, NAK flag and table timer, the
// instruction dispatch, the state dispatch, the error trap and the password kept out of the log.
#include "DialogueFixture.h"

#include "common/DialogueState.h"
#include "common/QvoError.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "session/CQvo.h"
#include "session/Cards.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Adds a way to read only the disk-log lines written by the telegram under test.
class DispatcherTest : public DialogueTest
{
protected:
    // Disk-log lines written since `mark` (a length of diskLog()), without time stamps.
    QStringList linesSince(qsizetype mark) const
    {
        QStringList lines;
        // Everything up to and including " - " is cut off. A line without " - " gets indexOf -1,
        // so mid(2) only drops its first two characters.
        for (const QString &line : diskLog().mid(mark).split(u'\n', Qt::SkipEmptyParts))
            lines << line.mid(line.indexOf(u" - "_s) + 3).trimmed();
        return lines;
    }
};

// Terminal 9 never powered on, so there is no session: the reply is empty and the log shows -1 as
// the session. A key string whose data is a single zero byte is logged and ignored.
TEST_F(DispatcherTest, UnknownTerminalsAndEmptyKeyStringsGetAnEmptyReply)
{
    qsizetype mark = diskLog().size();
    EXPECT_EQ(send(keys({{248, 3}}, 9)), Calls{});
    EXPECT_TRUE(linesSince(mark).contains(u"[9/-1] Terminale sconosciuto => Telegramma ignorato"_s));

    send(powerOn());
    mark = diskLog().size();
    EXPECT_EQ(send(telegram(KEYBSTRINGINSTR, QByteArray(1, '\0'))), Calls{});
    EXPECT_TRUE(linesSince(mark).contains(
        u"[7/1] Ricevuto telegramma KEYBSTRINGINSTR senza alcun dato => Ignorato"_s));

    // In each of these states the same two-byte KEYBINSTR is ignored with an empty reply, and the
    // state is left as it was.
    for (qint32 stato : {OS_SELCAMERIERE, OS_TAVOLOAPERTO, OS_CSEP_TAVOLOVUOTO}) {
        session().setStatoCor(stato);
        mark = diskLog().size();
        EXPECT_EQ(send(telegram(KEYBINSTR, QByteArray("\x00\x05", 2))), Calls{});
        EXPECT_EQ(linesSince(mark).last(), u"[7/1] Telegramma ignorato"_s);
        EXPECT_EQ(state(), stato);
    }
}

// The status line is logged before the NAK flag is cleared. That is why lines[1] still shows "Nak:
// True" and lines[2] then reports it as False.
TEST_F(DispatcherTest, StatusLineAndNakFlagPrecedeTheDispatch)
{
    send(powerOn());
    session().dialogue().noteNakTimeout();
    qsizetype mark = diskLog().size();
    send(listRow(2));
    const QStringList lines = linesSince(mark);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], u"[7/1] QvStatus: OS_SELCAMERIERE / Tav: -1 / Cam: -1 / InterruptMex: False / "
                        u"InterruptFaxDest: False / Nak: True"_s);
    EXPECT_EQ(lines[2], u"[7/1] NAK = False"_s);
    EXPECT_FALSE(session().dialogue().nakPending());

    // Instruction 0 leaves the flag alone.
    session().dialogue().noteNakTimeout();
    // An instruction-0 telegram is dispatched without touching the pending NAK.
    send(telegram(DRIVERINSTR, {}));
    EXPECT_TRUE(session().dialogue().nakPending());
}

// The cases fix when the table timer restarts. KEYBINSTR with a nonzero TimeOut restarts it in
// OS_TAVOLOAPERTO and OS_STAMPAPRBTSC, but not in OS_MENUTAVOLI or OS_CONFERMARFBT. A status
// report or a zero TimeOut blocks it in OS_TAVOLOAPERTO, DRIVERINSTR never restarts it there, and
// OS_STAMPARFBT restarts it even with TimeOut 0 and a status report.
TEST_F(DispatcherTest, TableTimerIsResetByTheRuleOfStateInstructionAndTimeOut)
{
    struct Case
    {
        qint32 state;
        qint32 instruction;
        qint32 timeOut;
        bool reset;
    };
    const std::vector<Case> cases = {
        {OS_TAVOLOAPERTO, KEYBINSTR, 1, true},      {OS_STAMPAPRBTSC, KEYBINSTR, 5, true},
        {OS_TAVOLOAPERTO, QVSTATUSINSTR, 1, false}, {OS_TAVOLOAPERTO, KEYBINSTR, 0, false},
        {OS_MENUTAVOLI, KEYBINSTR, 1, false},       {OS_CONFERMARFBT, KEYBINSTR, 1, false},
        {OS_STAMPARFBT, QVSTATUSINSTR, 0, true},    {OS_STAMPARFBT, KEYBINSTR, 0, true},
        {OS_TAVOLOAPERTO, DRIVERINSTR, 1, false},
    };
    // A table must be open for the timer lines to be written.
    openTable(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(NomeStato(c.state).toStdString() + " " + std::to_string(c.instruction));
        dati.settings.TimeOut = c.timeOut;
        session().setStatoCor(c.state);
        const qsizetype mark = diskLog().size();
        // Every case sends the same one-byte payload, so only the state, the instruction and the
        // TimeOut differ between cases.
        send(telegram(c.instruction, QByteArray(1, '\x01')));
        EXPECT_EQ(linesSince(mark).contains(u"[7/-] ResetTimerTavolo"_s), c.reset);
    }
}

TEST_F(DispatcherTest, StatusReportLearnsChecksumsOnceAndStartsTheWaiterChoice)
{
    // -1 marks the checksum as not yet known, which lets the first matching status report set it.
    dati.settings.CHKListe = -1;
    // With this list and macro checksum the power-on stops in OS_POWERON without the waiter list,
    // because the lists still have to be downloaded.
    dispatcher->ReceivedTelegram(powerOn(kTerminal, 0x0505, kMacroChecksum)); // lists downloaded
    ASSERT_EQ(state(), OS_POWERON);
    const QByteArray report = telegram(QVSTATUSINSTR, QByteArray("\x05\x00\x00\x00\x02\x01\x00\x04\x03", 9));
    const qsizetype mark = diskLog().size();
    // The first report both completes the login start (macros 20 and 21, OS_SELCAMERIERE) and
    // learns the checksum. 0x0102 is stored in the configuration and the log as decimal 258.
    EXPECT_EQ(send(report), (Calls{{cmd::CallMacro, {20}}, {cmd::CallMacro, {21}}}));
    EXPECT_EQ(state(), OS_SELCAMERIERE);
    EXPECT_EQ(dati.settings.CHKListe, 0x0102);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKListe"_s), u"258"_s);
    EXPECT_TRUE(linesSince(mark).contains(u"[7/1] Aggiornato CHKListe (258)"_s));

    // Learned once: another value later changes nothing, and other status reports are ignored.
    EXPECT_EQ(send(telegram(QVSTATUSINSTR, QByteArray("\x05\x00\x00\x00\x09\x09\x00\x04\x03", 9))), Calls{});
    // Neither a report with different checksum bytes nor one that differs in its first byte gets a
    // reply or changes the learned value or the state.
    EXPECT_EQ(send(telegram(QVSTATUSINSTR, QByteArray("\x04\x00\x00\x00\x09\x09\x00\x04\x03", 9))), Calls{});
    EXPECT_EQ(dati.settings.CHKListe, 0x0102);
    EXPECT_EQ(state(), OS_SELCAMERIERE);
}

TEST_F(DispatcherTest, BluetoothResultIsLoggedAndItsErrorKept)
{
    send(powerOn());
    const qsizetype mark = diskLog().size();
    // An all-zero result logs completion and leaves no error kept.
    send(telegram(BLUETOOTHINSTR, QByteArray("\x00\x00\x00\x00\x00\x00", 6)));
    EXPECT_TRUE(linesSince(mark).contains(u"[7/1] Stampa BT completata"_s));
    EXPECT_TRUE(session().lastBluetoothError().isEmpty());

    send(telegram(BLUETOOTHINSTR, QByteArray("\x00\x00\x00\x05\x00\x01\xFE", 7)));
    // An error result is kept on the session as hex text and also written to the log window, which
    // names the terminal.
    EXPECT_EQ(session().lastBluetoothError(), u"FE01"_s);
    const QString entry = log->windowEntries().front();
    EXPECT_TRUE(entry.contains(u"Errore durante la stampa BT dal palmare 7: "_s)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(u" (FE01)"_s)) << entry.toStdString();
}

TEST_F(DispatcherTest, PowerOnStateAnswersEveryKeyStringButABoxAnswerWithTheReconnectBox)
{
    dispatcher->ReceivedTelegram(powerOn(kTerminal, 0x0505, kMacroChecksum)); // lists downloaded
    ASSERT_EQ(state(), OS_POWERON);
    // A message-box answer is the one key string that gets an empty reply in OS_POWERON.
    EXPECT_EQ(send(msgBoxAnswer(true)), Calls{});
    const qsizetype mark = diskLog().size();
    // Any other key string gets the reconnect box and leaves the session in OS_POWERON.
    EXPECT_EQ(send(keys({{248, 3}})),
              (Calls{{cmd::MessageBox,
                      {68, u"ERRORE"_s,
                       u"Sessione non valida. Spegnere e riaccendere il terminale per riconnettersi."_s}}}));
    EXPECT_TRUE(linesSince(mark).contains(
        u"[7/1] Ricevuto telegramma da terminale in OS_POWERON; notificata necessità di riconnettersi"_s));
    EXPECT_EQ(state(), OS_POWERON);
}

TEST_F(DispatcherTest, PowerOffClosesTheTableAndForgetsTheTerminal)
{
    openTable(1);
    send(keys({{248, 3}}));
    // Power-off replies with nothing but stores the open table's single dish before the session
    // goes away.
    EXPECT_EQ(send(telegram(QUARVOPOWEROFFINSTR, {})), Calls{});
    EXPECT_EQ(orders(1), QStringList{u"101 x1 seq 0"_s});
    // -1 means the terminal has no slot any more, so its next telegram is treated as coming from
    // an unknown terminal.
    EXPECT_EQ(palmari->GetQvoIndex(kTerminal, false), -1);
    EXPECT_EQ(log->windowEntries().front().contains(u"Quarvo n° 7 disconnesso (poweroff)."_s), true);
    const qsizetype mark = diskLog().size();
    EXPECT_EQ(send(keys({{248, 3}})), Calls{});
    EXPECT_TRUE(linesSince(mark).contains(u"[7/-1] Terminale sconosciuto => Telegramma ignorato"_s));
}

// Terminal 7 logs in, then terminal 8 powers on and takes slot 2. Powering 7 on again destroys its
// logged-in session but keeps slot 1, so the count stays 2 and terminal 9 later gets slot 3.
TEST_F(DispatcherTest, PowerOnAfterALoginStartsAFreshSessionInTheSameSlot)
{
    loginWithoutPassword();
    send(powerOn(8));
    const qsizetype mark = diskLog().size();
    send(powerOn());
    EXPECT_EQ(state(), OS_SELCAMERIERE);
    EXPECT_EQ(session().waiterIndex(), -1);
    EXPECT_TRUE(session().hasCardReader());
    EXPECT_EQ(palmari->GetQvoIndex(kTerminal, false), 1);
    EXPECT_EQ(palmari->GetQvoIndex(8, false), 2);
    EXPECT_EQ(palmari->Count(), 2) << "no slot is left empty behind the terminal";
    const QStringList lines = linesSince(mark);
    EXPECT_TRUE(lines.contains(u"[7/-] Rimosso dalla lista dei destinatari di messaggi"_s))
        << "the logged-in session was destroyed";
    // Exactly one new session is created for the second power-on of terminal 7.
    EXPECT_EQ(lines.count(u"[-/-]Creato nuovo CQvo"_s), 1);

    send(listRow(2));
    EXPECT_TRUE(diskLog().mid(mark).contains(u"[7/1] QvStatus: OS_SELCAMERIERE"_s));
    send(powerOn(9));
    EXPECT_EQ(palmari->GetQvoIndex(9, false), 3);
}

TEST_F(DispatcherTest, FaultInsideAHandlerIsReportedAndTheReplyStillSent)
{
    loginWithoutPassword();
    // The replacement handler emits a call and then throws, which checks that calls made before a
    // fault still go out in the reply.
    dispatcher->setStateHandler(OS_MENUTAVOLI, [](Turn &t) {
        t.ctx.qvo.CallMacro(99);
        throw QvoError(91, u"guasto"_s);
    });
    EXPECT_EQ(send(keys({{253, 52}})), (Calls{{cmd::CallMacro, {99}}}));
    ASSERT_EQ(ui.questions.size(), 1u);
    // The fault reaches the operator as one question and is logged with its code and text under
    // the dispatcher's name for the terminal.
    EXPECT_TRUE(diskLog().contains(u"ERRORE [formMain.qvo_ReceivedTelegram(7)]: 91 - guasto"_s));
}

TEST_F(DispatcherTest, StateWithoutHandlerLogsItsInputAndReplies)
{
    openTable(1);
    // An empty handler stands for a state nobody handles. The log line then gives the state name
    // and the telegram bytes in hex.
    dispatcher->setStateHandler(OS_CSEP_TIPODOC, {});
    session().setStatoCor(OS_CSEP_TIPODOC);
    const qsizetype mark = diskLog().size();
    EXPECT_EQ(send(keys({{251, 1}})), Calls{});
    EXPECT_TRUE(linesSince(mark).contains(
        u"[7/1] Risposta nello stato OS_CSEP_TIPODOC non gestita => Telegramma ignorato (00 FB 01)"_s));
    EXPECT_EQ(state(), OS_CSEP_TIPODOC);
}

TEST_F(DispatcherTest, KeyboardInterruptsComeBeforeTheStateDispatch)
{
    loginWithoutPassword();
    // The answer to a message on the screen ends the telegram before the state dispatch.
    session().setInterruptMex(true);
    EXPECT_EQ(send(msgBoxAnswer(true)), Calls{});
    EXPECT_FALSE(session().interruptMex());
    EXPECT_EQ(state(), OS_MENUTAVOLI);

    // A fax waiting for its destination sets the key string aside; it comes back once the
    // destination is chosen.
    exec(u"INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (4, 'Cucina', 0)"_s);
    // An uncompressed fax of one segment with payload "CD". The layout is the same as segment() in
    // the fax tests.
    send(telegram(FAXDATAINSTR, QByteArray("F\0\0\1\1CD", 7)));
    ASSERT_TRUE(session().dialogue().awaitsDestination());
    // With a destination awaited, this key string is set aside and the state stays OS_MENUTAVOLI.
    // Picking row 1 sends the fax and then replays the key string, which opens the status list.
    send(keys({{253, 52}}));
    EXPECT_EQ(state(), OS_MENUTAVOLI);
    send(listRow(1));
    EXPECT_EQ(state(), OS_STATOTAVOLI);
}

TEST_F(DispatcherTest, TransponderReadingsEndTheCardWaitOrAreIgnored)
{
    openTable(1);
    // The card code decoded from the reading is registered so the reading can be checked against a
    // known card.
    const qint32 reader = DecodeCardCode(u"0123456789"_s);
    exec(u"INSERT INTO TESSERE (TCODE, COGNOME, TIPO, CREDITO) VALUES (?, 'Lettore', 1, 0)"_s,
         {qlonglong(reader)});
    // The card handed on by the state the reading ended; -1 none.
    const auto handedOn = [this](qint32 stateBefore) -> qint32 {
        if (stateBefore == OS_CSEP_CARD)
            return session().separateBill().paymentCard();
        const qint32 lines = session().table().numPiatti();
        if (stateBefore == OS_LEGGICARD && lines >= 1)
            return session().table().riga(lines).TCode;
        return session().table().card();
    };
    struct Case
    {
        qint32 state;
        QByteArray data;
        qint32 card; // the card checked and handed on, -1 none
        qint32 nextState;
        Calls calls;
        QString line;
    };
    const std::vector<Case> cases = {
        {OS_PAGACARD,
         QByteArray(1, '\x00'),
         -1,
         OS_TAVOLOAPERTO,
         {{cmd::CallMacro, {4}}},
         u"[7/1] Timeout di lettura transponder scaduto"_s},
        {OS_LEGGICARD,
         QByteArray(1, '\x01'),
         -1,
         OS_TAVOLOAPERTO,
         {{cmd::CallMacro, {4}}},
         u"[7/1] Lettura del transponder interrotta"_s},
        {OS_LEGGICARD,
         QByteArray("\x80"
                    "0123456789",
                    11),
         reader,
         OS_TAVOLOAPERTO,
         {{cmd::CallMacro, {4}}},
         u"[7/1] Letto codice transponder (%1)"_s.arg(reader)},
        {OS_CSEP_CARD,
         QByteArray("\x80"
                    "0123456789",
                    11),
         reader,
         OS_CSEP_CARDOK,
         {},
         QString()},
        {OS_CSEP_CARD, QByteArray(1, '\x00'), -1, OS_CSEP_NOCARD, {{cmd::CallMacro, {48}}}, QString()},
        {OS_TAVOLOAPERTO,
         QByteArray("\x80"
                    "0123456789",
                    11),
         -1,
         OS_TAVOLOAPERTO,
         {},
         u"[7/1] Telegramma ignorato (codice transponder non atteso)"_s},
        {OS_PAGACARD,
         QByteArray(1, '\x07'),
         -1,
         OS_TAVOLOAPERTO,
         {{cmd::CallMacro, {4}}},
         u"[7/1] Formato del telegramma sconosciuto => Telegramma ignorato"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString() + " " + NomeStato(c.state).toStdString());
        session().setStatoCor(c.state);
        // Cleared before each case so a card handed on by an earlier case cannot satisfy a later
        // one.
        session().separateBill().setPaymentCard(-1);
        const qsizetype mark = diskLog().size();
        const Calls reply = send(telegram(TAGDATAINSTR, c.data));
        Calls boxes;
        std::copy_if(reply.begin(), reply.end(), std::back_inserter(boxes),
                     [](const DriverCall &call) { return call.id == cmd::MessageBox; });
        // Without a card the reply must match exactly and hold no box.
        if (c.card == -1) {
            EXPECT_EQ(reply, c.calls);
            EXPECT_TRUE(boxes.empty());
        } else {
            // The card's data are shown, and what follows is the state's own reply.
            ASSERT_EQ(boxes.size(), 1u) << describe(reply).toStdString();
            EXPECT_EQ(boxes.front().args.value(1).toString(), u"DATI CARD"_s);
            ASSERT_GE(reply.size(), c.calls.size());
            EXPECT_EQ(Calls(reply.end() - qsizetype(c.calls.size()), reply.end()), c.calls);
        }
        EXPECT_EQ(handedOn(c.state), c.card);
        EXPECT_EQ(state(), c.nextState);
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(linesSince(mark).contains(c.line));
        }
    }
}

TEST_F(DispatcherTest, PasswordNeverReachesTheDiskLog)
{
    send(powerOn());
    send(listRow(1));
    ASSERT_EQ(state(), OS_PWDCAMERIERE);
    const qsizetype mark = diskLog().size();
    send(keys(typed(u"1234"_s)));
    ASSERT_EQ(state(), OS_SELDESTSCONTRINI);
    const QString written = diskLog().mid(mark);
    // Each key byte of the password is traced as '*', so the decimal form of the typed digits ("49
    // 250 50" for '1' and '2') never appears.
    EXPECT_TRUE(written.contains(u"<<< [7 - KEYBSTRINGINSTR] 0 250 * 250 * 250 * 250 * 250 *"_s))
        << written.toStdString();
    for (const QString &secret : {u"49 250 50"_s, u"1234"_s, u"FYmU20"_s})
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString();

    // Other key strings are traced in full.
    const qsizetype after = diskLog().size();
    // Key strings outside the password state are traced byte by byte.
    send(listRow(2));
    EXPECT_TRUE(diskLog().mid(after).contains(u"<<< [7 - KEYBSTRINGINSTR] 0 247 2 247 0"_s));
}

} // namespace
} // namespace quarvo::test
