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
} // namespace

CQvo::CQvo(const SessionContext &context) : ctx(context), p_hServer(context.newHostServer())
{
    if (!p_hServer)
        throw QvoError(91, u"Impossibile creare il server dell'host per la sessione"_s);
    p_tmrTavoloAperto.setInterval(60000);
    p_tmrConfermaStampaConto.setInterval(30000);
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
    ReleaseUnfinished();
    if (cameriereCor > 0) {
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

void CQvo::setStatoCor(long newStatoCor)
{
    logDettaglio(u" Passaggio allo stato "_s + NomeStato(newStatoCor));
    p_statoCor = newStatoCor;
}

void CQvo::setSnr(long qvoSnr)
{
    p_snr = qvoSnr;
    p_prefissoLog = u"["_s + QString::number(qvoSnr) + u"/-]"_s;
}

void CQvo::setInterruptMex(bool value)
{
    logDettaglio(u" InterruptMex = "_s + trueFalse(value));
    p_interruptMex = value;
    if (!value) {
        segnaMexLetto();
        p_mexMostrato = {};
    }
}

QString CQvo::nomeTavolo() const
{
    if (tavoloCor < 1 || !ctx.dati.Tavoli.Contains(tavoloCor))
        return QString();
    QString nome;
    if (!ctx.dati.settings.TavoliFrazionati) {
        nome = tavolo().Posizione;
    } else {
        nome = QString::number(tavolo().Codice);
        if (!p_sottoconto.isEmpty())
            nome += u"."_s + p_sottoconto;
        for (const TRigaPiatto &r : p_movimentiTavolo) {
            if (r.IdContoSep != p_sottoconto) {
                nome += u"+"_s;
                break;
            }
        }
    }
    return nome.leftJustified(12, u' ', true);
}

const TTavolo &CQvo::tavolo() const
{
    return ctx.dati.Tavoli(tavoloCor);
}

long CQvo::idCameriere() const
{
    return ctx.dati.Camerieri.Contains(cameriereCor) ? ctx.dati.Camerieri(cameriereCor).Id : 0;
}

QString CQvo::nomeCameriere() const
{
    return ctx.dati.Camerieri.Contains(cameriereCor) ? ctx.dati.Camerieri(cameriereCor).Nominativo
                                                     : QString();
}

TableHandle &CQvo::handle() const
{
    if (!p_hTavolo)
        throw QvoError(91, u"Variabile oggetto o variabile del blocco With non impostata"_s);
    return *p_hTavolo;
}

long CQvo::sequenzaChiamata() const
{
    return p_hTavolo ? p_hTavolo->SequenzaChiamata() : 0;
}

bool CQvo::isMarker(const TRigaPiatto &r) const
{
    return r.IdxPiatto >= 1
           && (r.IdxPiatto == ctx.dati.IdxPiattoSottoconto || r.IdxPiatto == ctx.dati.IdxPiattoLCard);
}

long CQvo::indicePiatto(const TRigaPiatto &r) const
{
    if (r.IdxPiatto >= 1)
        return ctx.dati.Piatti.Contains(r.IdxPiatto) ? r.IdxPiatto : -1;
    return ctx.dati.IndicePiatto(r.Piatto);
}

void CQvo::AttendiConfermaConto(std::unique_ptr<HostBill> conto, const QString &nomeTavolo, long numDoc)
{
    p_contoDaConfermare = std::move(conto);
    p_contoNomeTavolo = nomeTavolo;
    p_contoNumDoc = numDoc;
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
    p_tmrConfermaStampaConto.stop();
    invalidaContoDaConfermare(u" Timeout conferma stampa conto => Invalidazione forzata della stampa"_s);
}

void CQvo::invalidaContoDaConfermare(const QString &motivo)
{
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
    ResetContoDaConfermare();
}

void CQvo::ReleaseUnfinished()
{
    p_tmrConfermaStampaConto.stop();
    invalidaContoDaConfermare(
        u" Fine sessione con conto in attesa di conferma => Invalidazione della stampa"_s);
    restituisciMex();
}

void CQvo::restituisciMex()
{
    if (p_mexId < 0)
        return;
    const long id = std::exchange(p_mexId, -1);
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
    const long id = std::exchange(p_mexId, -1);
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

TRigaPiatto CQvo::riga(long pIndex) const
{
    if (pIndex < 1 || pIndex > numPiatti())
        ThrowIndexOutOfRange(pIndex, numPiatti());
    return linea(pIndex);
}

} // namespace quarvo
