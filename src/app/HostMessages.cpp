/*
 * Takes each message the host server offers for a terminal and either queues it in that terminal's
 * session or reports it as not handled, so it can be offered later. Messages are dropped while
 * messages are disabled or when their text is empty. Queuing a message starts tmrMex, and each
 * tick sends a reminder telegram to every session still holding a queued message. The timer stops
 * on the first tick that finds none.
 */
#include "app/HostMessages.h"

#include "content/Dati.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionRegistry.h"

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {
// The argument of the reminder command: a message waits to be read.
constexpr qint32 kReminderSignal = 10;
} // namespace

HostMessages::HostMessages(Dati &d, SessionRegistry &p, HostServer &server, QvoDriver &driver, Logger &logger,
                           ErrorReport &report, QObject *parent)
    : QObject(parent), dati(d), palmari(p), hotelServer(server), qvo(driver), log(logger), errors(report)
{
    tmrMex.setInterval(kReminderMs);
    connect(&tmrMex, &QTimer::timeout, this, &HostMessages::tmrMexTick);
}

void HostMessages::OnMessage(const QDateTime &dataMessaggio, qint32 terminal, const QString &from,
                             const QString &messaggio)
{
    // A dropped message is still answered as handled and marked read by its offered id.
    if (dati.MessaggiDisabilitati || messaggio.isEmpty()) {
        // Taken to be dropped: it must not come back, and the operator must know it went nowhere.
        hotelServer.SetMessageHandled(true);
        hotelServer.MarkMessageRead(hotelServer.OfferedMessageId());
        log.AddLog(u"Messaggio di "_s + from + u" per il terminale n° "_s + QString::number(terminal) +
                   (messaggio.isEmpty() ? u" vuoto: scartato."_s : u" scartato: gestione messaggi disabilitata."_s));
        return;
    }
    const qint32 index = palmari.GetQvoIndex(terminal, false);
    // Declined by default, so each of the three early returns below leaves the message for a later
    // offer.
    hotelServer.SetMessageHandled(false);
    const QString numero = QString::number(terminal);
    CQvo *s = palmari.Palmare(index);
    // No session is open for this terminal number.
    if (!s) {
        log.AddDiskLog(u"Ricevuto messaggio per un terminale non connesso (n° "_s + numero
                       + u") => Gestione messaggio posticipata"_s);
        return;
    }
    if (s->dialogue().nakPending()) {
        log.AddDiskLog(u"Ricevuto messaggio per un terminale (n° "_s + numero
                       + u") in NAK Timeout => Gestione messaggio posticipata"_s);
        return;
    }
    // A session already interrupted by a message or a fax destination is not given a second
    // interruption; the new message waits.
    if (s->interruptMex() || s->dialogue().interruptFaxDest()) {
        log.AddDiskLog(u"Ricevuto messaggio per un terminale (n° "_s + numero
                       + u") già in uno stato di interruzione => Gestione messaggio posticipata"_s);
        return;
    }
    // Answered as handled only once every check has passed, together with queuing the message.
    hotelServer.SetMessageHandled(true);
    s->setInterruptMex(true);
    // The title is the sender followed by the hour, for example "Reception  (14:05)"; the offered
    // id travels with the queued message.
    s->AccodaMex(from + u"  ("_s + dataMessaggio.toString(u"hh:mm"_s) + u")"_s, messaggio,
                 hotelServer.OfferedMessageId());
    // Restarted at every message, it would never remind while messages keep arriving.
    if (!tmrMex.isActive())
        tmrMex.start();
    // A session whose waiter has not logged in yet has no name to show.
    const QString nome =
        dati.Camerieri.Contains(s->waiterIndex()) ? dati.Camerieri(s->waiterIndex()).Nominativo : QString();
    log.AddLog(u"Ricevuto ed accodato messaggio di "_s + from + u" per il terminale n° "_s + numero + u" ("_s
               + nome + u")"_s);
}

void HostMessages::tmrMexTick()
{
    if (inTickMex)
        return;
    inTickMex = true;
    try {
        bool tuttiLetti = true;
        // Sessions are numbered from 1 to Count(); empty slots are skipped.
        for (qint32 i = 1; i <= palmari.Count(); ++i) {
            const CQvo *s = palmari.Palmare(i);
            if (!s || !s->mexAccodato())
                continue;
            tuttiLetti = false;
            // Begin, command and send run in this order for each terminal, so each one gets its
            // own telegram.
            qvo.BeginTelegram(s->snr(), InstrScreen);
            qvo.Cmd(cmd::Reminder, {kReminderSignal});
            qvo.SendTelegram(s->snr());
        }
        // Stopped only after a whole pass finds no queued message. If the pass throws, the timer
        // keeps running and the next tick tries again.
        if (tuttiLetti)
            tmrMex.stop();
    } catch (...) {
        // The exception is reported and not rethrown out of the timer slot, and the re-entry flag
        // is cleared below either way.
        errors.reportCurrentException(u"formMain.tmrMex_Timer()"_s);
    }
    inTickMex = false;
}

} // namespace quarvo::app
