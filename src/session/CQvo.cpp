/*
 * Holds one terminal's session: the constructor gets a HostServer from the context and builds the
 * table and separate-bill handlers on it, and sets up two timers. A bill waiting for print
 * confirmation is kept until AttendiConfermaConto's 30-second timer runs out or the session ends,
 * when it is confirmed as false. A message offered to the terminal stays in p_mexId until it is
 * marked read or returned to the hotel server. The destructor does both releases and removes the
 * terminal from message destinations when a waiter is set.
 */
#include "session/CQvo.h"

#include "common/DialogueState.h"
#include "log/Logger.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
QString trueFalse(bool value)
{
    return value ? u"True"_s : u"False"_s;
}

std::unique_ptr<HostServer> nuovoServer(const SessionContext &ctx)
{
    std::unique_ptr<HostServer> server = ctx.newHostServer();
    if (!server)
        throw QvoError(91, u"Impossibile creare il server dell'host per la sessione"_s);
    return server;
}
} // namespace

CQvo::CQvo(const SessionContext &context)
    : ctx(context), p_hServer(nuovoServer(context)), p_table(*this, context, *p_hServer),
      p_separateBill(*this, context, *p_hServer)
{
    p_tmrTavoloAperto.setInterval(60000);
    p_tmrConfermaStampaConto.setInterval(30000);
    // The timer itself is the connection context, so the connection ends when the timer is
    // destroyed.
    QObject::connect(&p_tmrTavoloAperto, &QTimer::timeout, &p_tmrTavoloAperto,
                     [this] { p_tmrTavoloAperto_Timer(); });
    QObject::connect(&p_tmrConfermaStampaConto, &QTimer::timeout, &p_tmrConfermaStampaConto,
                     [this] { p_tmrConfermaStampaConto_Timer(); });
    QObject::connect(p_hServer.get(), &HostServer::Notice, p_hServer.get(),
                     [this](const QString &testo) { ctx.log.AddLog(testo); });
    logDettaglio(u"Creato nuovo CQvo"_s);
}

CQvo::~CQvo()
{
    logDettaglio(u" Distruzione CQvo"_s);
    // Unfinished work is released first, while the server is still there.
    ReleaseUnfinished();
    if (p_cameriere > 0) {
        // Caught here so a hotel-server failure does not leave the destructor as an exception.
        try {
            ctx.hotelServer.RemoveMessageDestination(p_snr);
            logDettaglio(u" Rimosso dalla lista dei destinatari di messaggi"_s);
        } catch (const QvoError &e) {
            logDettaglio(u" Rimozione dalla lista dei destinatari di messaggi non riuscita ("_s
                         + QString::number(e.number) + u" - "_s + e.text + u")"_s);
        }
    }
}

void CQvo::logDettaglio(const QString &testo) const
{
    ctx.log.AddDiskLog(p_prefissoLog + testo);
}

void CQvo::setStatoCor(qint32 newStatoCor)
{
    logDettaglio(u" Passaggio allo stato "_s + NomeStato(newStatoCor));
    p_statoCor = newStatoCor;
}

void CQvo::setSnr(qint32 qvoSnr)
{
    p_snr = qvoSnr;
    // Worked: snr 12 gives the prefix "[12/-]".
    p_prefissoLog = u"["_s + QString::number(qvoSnr) + u"/-]"_s;
}

void CQvo::setInterruptMex(bool value)
{
    logDettaglio(u" InterruptMex = "_s + trueFalse(value));
    p_interruptMex = value;
    if (!value) {
        // Turning the interrupt off marks the shown message read and forgets it.
        segnaMexLetto();
        p_mexMostrato = {};
    }
}

qint32 CQvo::idCameriere() const
{
    // A waiter not in the list gives 0, as does nomeCameriere's empty name below.
    return ctx.dati.Camerieri.Contains(p_cameriere) ? ctx.dati.Camerieri(p_cameriere).Id : 0;
}

QString CQvo::nomeCameriere() const
{
    return ctx.dati.Camerieri.Contains(p_cameriere) ? ctx.dati.Camerieri(p_cameriere).Nominativo : QString();
}

void CQvo::AttendiConfermaConto(std::unique_ptr<HostBill> conto, const QString &nomeTavolo, qint32 numDoc)
{
    p_contoDaConfermare = std::move(conto);
    p_contoNomeTavolo = nomeTavolo;
    p_contoNumDoc = numDoc;
    // Starting again restarts the full 30-second wait.
    p_tmrConfermaStampaConto.start();
    logDettaglio(u" Avviato tmrConfermaStampaConto"_s);
}

void CQvo::ResetContoDaConfermare()
{
    p_contoDaConfermare.reset();
    p_contoNomeTavolo.clear();
    p_contoNumDoc = -1;
}

void CQvo::ResetTimerConfermaStampaConto()
{
    p_tmrConfermaStampaConto.stop();
    logDettaglio(u" ResetTimerConfermaStampaConto"_s);
}

void CQvo::p_tmrConfermaStampaConto_Timer()
{
    // Stopped because a QTimer repeats; a single timeout invalidates the bill.
    p_tmrConfermaStampaConto.stop();
    invalidaContoDaConfermare(u" Timeout conferma stampa conto => Invalidazione forzata della stampa"_s);
}

void CQvo::invalidaContoDaConfermare(const QString &motivo)
{
    // Nothing waits, so nothing is logged.
    if (!p_contoDaConfermare)
        return;
    logDettaglio(motivo);
    try {
        p_contoDaConfermare->Confirm(false);
    } catch (const QvoError &e) {
        logDettaglio(u" Invalidazione della stampa non riuscita ("_s + QString::number(e.number) + u" - "_s + e.text
                     + u")"_s);
    } catch (...) {
        logDettaglio(u" Invalidazione della stampa non riuscita (!)"_s);
    }
    // Cleared even when Confirm failed, so the bill is never invalidated twice.
    ResetContoDaConfermare();
}

void CQvo::ReleaseUnfinished()
{
    // Stopped first, so the timer cannot fire on a session being released.
    p_tmrConfermaStampaConto.stop();
    invalidaContoDaConfermare(
        u" Fine sessione con conto in attesa di conferma => Invalidazione della stampa"_s);
    restituisciMex();
}

void CQvo::restituisciMex()
{
    if (p_mexId < 0)
        return;
    // The id is cleared before the call, so a failed return is not tried again and segnaMexLetto
    // no longer sees it.
    const qint32 id = std::exchange(p_mexId, -1);
    try {
        ctx.hotelServer.ReturnMessage(id);
        ctx.log.AddLog(u"Messaggio non letto dal terminale n° "_s + QString::number(p_snr) +
                       u" restituito: verrà offerto di nuovo."_s);
    } catch (const QvoError &e) {
        ctx.log.AddLog(u"ERRORE: il messaggio non letto dal terminale n° "_s + QString::number(p_snr) +
                       u" non è stato restituito ("_s + QString::number(e.number) + u" - "_s + e.text +
                       u")."_s);
    } catch (...) {
        ctx.log.AddLog(u"ERRORE: il messaggio non letto dal terminale n° "_s + QString::number(p_snr) +
                       u" non è stato restituito."_s);
    }
}

void CQvo::segnaMexLetto()
{
    if (p_mexId < 0)
        return;
    // Cleared before the call as in restituisciMex, so one id is marked or returned at most once.
    const qint32 id = std::exchange(p_mexId, -1);
    try {
        ctx.hotelServer.MarkMessageRead(id);
    } catch (const QvoError &e) {
        ctx.log.AddLog(u"ERRORE: il messaggio letto dal terminale n° "_s + QString::number(p_snr) +
                       u" non è stato segnato come letto ("_s + QString::number(e.number) + u" - "_s + e.text +
                       u"): se l'host viene interrotto potrà essere offerto di nuovo."_s);
    } catch (...) {
        ctx.log.AddLog(u"ERRORE: il messaggio letto dal terminale n° "_s + QString::number(p_snr) +
                       u" non è stato segnato come letto."_s);
    }
}

} // namespace quarvo
