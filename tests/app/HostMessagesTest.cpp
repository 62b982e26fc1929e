/*
 * Drives message handling end to end: a message is written into the management database, the
 * server's poll offers it to the started host, and the PRESO flag of each row records whether the
 * host took it (S) or declined it (N). Sessions are created by powerOn, and deliver replays the
 * screen telegram in which a session shows its message. remindedAtTick fires one reminder tick
 * directly and checks every telegram it produced, while the tests follow the reminder timer tmrMex
 * as messages arrive, are read or are handed back.
 */
#include "HostFixture.h"

#include "host/HostDatabase.h"
#include "host/HostRequests.h"
#include "session/SessionRegistry.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// A started host over a SQLite management database whose messages are written as the management
// software writes them and offered to the host by its server's poll.
class HostMessagesTest : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // Seeding through admin would fail if the base SetUp did not open it.
        if (HasFatalFailure())
            return;
        addRestaurant();
        // Turns on the disk log that diskLog() reads back.
        setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
        setConfig(u"2Ext_Palm_Sc_Msg"_s, u"40"_s);
    }

    app::QvoHost &start()
    {
        app::QvoHost &h = makeHost();
        EXPECT_EQ(h.start(), app::QvoHost::StartResult::Started);
        return h;
    }
    // The session of a terminal that powered on, with waiter 1 (Mario Rossi) logged in.
    CQvo &powerOn(qint32 terminal)
    {
        SessionRegistry &palmari = host->palmari();
        // The session pointer is checked but still dereferenced, so a missing session ends the
        // test with a crash rather than a clean failure.
        CQvo *s = palmari.Palmare(palmari.GetQvoIndex(terminal, true));
        EXPECT_NE(s, nullptr);
        s->selectWaiter(1);
        return *s;
    }
    void post(qint32 terminal, const QString &from, const QString &text)
    {
        HostDatabase writer(url);
        ASSERT_TRUE(writer.open());
        // Stamped with the manual clock's time, which deliver's expected title repeats as hh:mm.
        postMessage(writer, terminal, from, text, clock.now());
    }
    // The management system offers its pending messages (a declined one again after 10 s).
    void poll()
    {
        // Moving the standing clock 10 s first lets a message declined on an earlier poll be
        // offered again on this one.
        clock.advanceSecs(10);
        static_cast<SqlHostServer &>(host->hotelServer()).PollEvents();
    }
    // PRESO of every message, in the order written.
    QString taken()
    {
        QString flags;
        // Ordered by ID, so "SN" means the first message written was taken and the second
        // declined.
        RecordSet rs = admin->OpenQuery(u"SELECT PRESO FROM MESSAGGI ORDER BY ID"_s);
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            flags += rs.Field(u"PRESO"_s).toString();
        return flags;
    }
    // The commands of a screen telegram in which the session shows its queued message.
    Calls deliver(CQvo &s)
    {
        // Clearing first makes telegrams.at(0) this telegram.
        qvo->clear();
        qvo->BeginTelegram(s.snr(), InstrScreen);
        s.InviaMex();
        qvo->SendTelegram(s.snr());
        return qvo->telegrams.at(0).calls;
    }
    // Terminals that got a reminder telegram in the last tick, checking each telegram's content.
    QList<qint32> remindedAtTick()
    {
        qvo->clear();
        // Calls the tick directly instead of waiting for the timer, so each call counts exactly
        // one reminder round.
        host->messages().tmrMexTick();
        QList<qint32> terminals;
        for (const RecordedTelegram &t : qvo->telegrams) {
            EXPECT_EQ(t.instruction, InstrScreen);
            // Every reminder must be exactly one call {22, {10}}, sent to the terminal it was
            // built for.
            EXPECT_EQ(t.calls, (Calls{{22, {10}}})) << qvo->dump().toStdString();
            EXPECT_TRUE(t.sent);
            EXPECT_EQ(t.sentTo, t.terminal);
            terminals << t.terminal;
        }
        return terminals;
    }
};

TEST_F(HostMessagesTest, DeclinedWhileTheTerminalCannotTakeItAndOfferedAgainUntilQueued)
{
    start();
    post(7, u"Reception"_s, u"Il tavolo 4 chiede il conto"_s);
    poll();
    EXPECT_EQ(taken(), u"N"_s);
    EXPECT_TRUE(inOrder(diskLog(), {u"Ricevuto messaggio per un terminale non connesso (n° 7) => Gestione messaggio "
                                    u"posticipata"_s}));

    CQvo &s = powerOn(7);
    struct Busy
    {
        const char *why;
        std::function<void(CQvo &, bool)> set;
        QString line;
    };
    const QString busy = u"Ricevuto messaggio per un terminale (n° 7) già in uno stato di interruzione => Gestione "
                         u"messaggio posticipata"_s;
    // Each case turns its condition on, polls, then turns it off, so only one reason to decline is
    // present at a time and its own log line is counted.
    const Busy cases[] = {
        {"NAK pending",
         [](CQvo &q, bool on) {
             if (on)
                 q.dialogue().noteNakTimeout();
             else
                 q.dialogue().clearNakTimeout();
         },
         u"Ricevuto messaggio per un terminale (n° 7) in NAK Timeout => Gestione messaggio posticipata"_s},
        {"message on screen", [](CQvo &q, bool on) { q.setInterruptMex(on); }, busy},
        {"fax destinations on screen", [](CQvo &q, bool on) { q.dialogue().setInterruptFaxDest(on); }, busy},
    };
    for (const Busy &c : cases) {
        SCOPED_TRACE(c.why);
        c.set(s, true);
        // Counting before and after proves this poll wrote the line once more, even though earlier
        // polls wrote it too.
        const qsizetype before = diskLog().count(c.line);
        poll();
        EXPECT_EQ(taken(), u"N"_s);
        EXPECT_EQ(diskLog().count(c.line), before + 1);
        EXPECT_FALSE(s.mexAccodato());
        c.set(s, false);
    }
    // Declining a message never starts the reminder.
    EXPECT_FALSE(host->messages().tmrMex.isActive());

    poll();
    EXPECT_EQ(taken(), u"S"_s);
    EXPECT_TRUE(s.mexAccodato());
    EXPECT_TRUE(s.interruptMex());
    EXPECT_TRUE(host->messages().tmrMex.isActive());
    EXPECT_EQ(host->messages().tmrMex.interval(), 5070);
    EXPECT_EQ(windowLog().last(), u"Ricevuto ed accodato messaggio di Reception per il terminale n° 7 (Mario Rossi)"_s);
    EXPECT_EQ(deliver(s), (Calls{{cmd::MessageBox, {68, u"Reception  ("_s + clock.now().toString(u"hh:mm"_s) + u")"_s,
                                                    u"Il tavolo 4 chiede il conto"_s}}}));

    // A further message waits while the first is still on the terminal's screen.
    post(7, u"Cucina"_s, u"Pronto il 12"_s);
    poll();
    EXPECT_EQ(taken(), u"SN"_s);
    // With the first message off screen, the next poll takes the second.
    s.setInterruptMex(false);
    poll();
    EXPECT_EQ(taken(), u"SS"_s);
    EXPECT_TRUE(s.mexAccodato());
}

TEST_F(HostMessagesTest, DisabledOrEmptyMessagesAreTakenAndNothingIsQueued)
{
    struct Case
    {
        const char *why;
        QString setting, text, logLine;
    };
    // Each case calls start(), whose makeHost replaces the previous host, so the setting applies
    // to a fresh host.
    for (const Case &c :
         {Case{"messages disabled", u"no"_s, u"Pronto il 12"_s,
               u"Messaggio di Cucina per il terminale n° 7 scartato: gestione messaggi disabilitata."_s},
          Case{"empty text", u"si"_s, QString(), u"Messaggio di Cucina per il terminale n° 7 vuoto: scartato."_s}}) {
        SCOPED_TRACE(c.why);
        setConfig(u"HR_Messaggi"_s, c.setting);
        start();
        CQvo &s = powerOn(7);
        // Only the lines added after this point are compared, so earlier cases' lines do not
        // interfere.
        const QStringList logBefore = windowLog();
        post(7, u"Cucina"_s, c.text);
        poll();
        EXPECT_FALSE(taken().contains(u'N'));
        EXPECT_FALSE(s.mexAccodato());
        EXPECT_FALSE(s.interruptMex());
        EXPECT_FALSE(host->messages().tmrMex.isActive());
        // Dropped on purpose: the operator is told, and it counts as read, so no restart hands it back.
        EXPECT_EQ(windowLog().mid(logBefore.size()), QStringList{c.logLine});
        // LETTO = 'N' rows would be handed back by a restart; none may remain.
        EXPECT_EQ(admin->OpenQuery(u"SELECT ID FROM MESSAGGI WHERE LETTO = 'N'"_s).RecordCount(), 0);
        EXPECT_FALSE(diskLog().join(u'\n').contains(u"Ricevuto messaggio"_s));
    }
}

TEST_F(HostMessagesTest, EveryTickRemindsEachTerminalWithAnUnreadMessageUntilNoneIsLeft)
{
    start();
    CQvo &a = powerOn(3);
    powerOn(5);
    CQvo &b = powerOn(7);
    post(3, u"Cucina"_s, u"Pronto il 12"_s);
    post(7, u"Reception"_s, u"Il tavolo 4 chiede il conto"_s);
    poll();
    ASSERT_EQ(taken(), u"SS"_s);

    // Two ticks in a row remind the same terminals; terminal 5 has no message and is never
    // reminded.
    EXPECT_EQ(remindedAtTick(), (QList<qint32>{3, 7}));
    EXPECT_EQ(remindedAtTick(), (QList<qint32>{3, 7}));
    deliver(a);
    EXPECT_EQ(remindedAtTick(), (QList<qint32>{7}));
    EXPECT_TRUE(host->messages().tmrMex.isActive());
    deliver(b);
    EXPECT_EQ(remindedAtTick(), (QList<qint32>{}));
    EXPECT_FALSE(host->messages().tmrMex.isActive());
}

TEST_F(HostMessagesTest, MessagesThatKeepArrivingDoNotPostponeTheReminder)
{
    start();
    powerOn(3);
    powerOn(7);
    post(7, u"Reception"_s, u"Il tavolo 4 chiede il conto"_s);
    poll();
    const QTimer &timer = host->messages().tmrMex;
    ASSERT_TRUE(timer.isActive());
    // Some of the reminder's interval goes by; started again, it would be whole once more.
    while (timer.remainingTime() > app::HostMessages::kReminderMs - 50)
        QThread::msleep(5);
    const int left = timer.remainingTime();

    post(3, u"Cucina"_s, u"Pronto il 12"_s);
    poll();
    ASSERT_EQ(taken(), u"SS"_s);
    EXPECT_TRUE(timer.isActive());
    // A remaining time no larger than before proves the second message did not restart the timer.
    EXPECT_LE(timer.remainingTime(), left);
}

TEST_F(HostMessagesTest, AMessageTakenAndNotReadWhenItsSessionEndsIsOfferedAgain)
{
    app::QvoHost &h = start();
    SessionRegistry &palmari = h.palmari();
    struct Case
    {
        const char *what;
        std::function<void(CQvo &)> before; // what the waiter did with the message
        std::function<void()> end;          // how the session ends
        bool handedBack;
    };
    const auto nothing = [](CQvo &) {};
    const auto powerOff = [&] { palmari.Rimuovi(3); };
    const std::vector<Case> cases = {
        {"queued, then the terminal powers off", nothing, powerOff, true},
        {"shown, the box not answered, then power-off", [&](CQvo &s) { deliver(s); }, powerOff, true},
        {"queued, then a power-on replaces the session", nothing, [&] { palmari.Rinnova(3); }, true},
        {"read, then power-off",
         [&](CQvo &s) {
             deliver(s);
             s.setInterruptMex(false);
         },
         powerOff, false},
        {"queued, then the host shuts down", nothing, [&] { h.shutdown(); }, true},
    };
    // Numbering each text keeps every case's message distinct.
    int written = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CQvo &s = powerOn(3);
        post(3, u"Cucina"_s, u"Pronto il %1"_s.arg(++written));
        poll();
        ASSERT_TRUE(s.mexAccodato());
        ASSERT_TRUE(taken().endsWith(u'S'));
        c.before(s);
        // Counts hand-back lines in the live window log, before and after the session ends, to see
        // whether exactly one was added.
        const auto &window = h.log().windowEntries();
        const auto handBacks = [&] {
            return std::count_if(window.begin(), window.end(), [](const QString &line) {
                return line.contains(
                    u"Messaggio non letto dal terminale n° 3 restituito: verrà offerto di nuovo."_s);
            });
        };
        const auto before = handBacks();
        c.end();
        EXPECT_EQ(taken().back(), c.handedBack ? u'N' : u'S') << taken().toStdString();
        EXPECT_EQ(handBacks() - before, c.handedBack ? 1 : 0);
        // After a shutdown no session remains, and a message that was read is not offered again,
        // so both skip the re-delivery check.
        if (!c.handedBack || palmari.Count() == 0)
            continue;
        // The terminal is back: the same message is taken into its session again.
        CQvo &again = powerOn(3);
        poll();
        EXPECT_TRUE(again.mexAccodato());
        EXPECT_EQ(taken().back(), u'S');
        deliver(again);
        again.setInterruptMex(false);
        // Once read, powering off keeps the flag at S: a read message is not handed back.
        palmari.Rimuovi(3);
        EXPECT_EQ(taken().back(), u'S');
    }
}

TEST_F(HostMessagesTest, ATerminalThatPoweredOffIsNoLongerReminded)
{
    start();
    powerOn(3);
    powerOn(7);
    post(3, u"Cucina"_s, u"Pronto il 12"_s);
    post(7, u"Cucina"_s, u"Pronto il 14"_s);
    poll();
    // Removing terminal 3's session leaves only terminal 7 unread for the tick.
    host->palmari().Rimuovi(3);
    EXPECT_EQ(remindedAtTick(), (QList<qint32>{7}));
}

} // namespace
} // namespace quarvo::test
