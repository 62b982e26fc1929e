// Opening and closing the table, the orders it sends, and the inactivity timer.
#include "session/CQvo.h"

#include "common/Clock.h"
#include "common/DialogueState.h"
#include "host/HostErrors.h"
#include "host/PendingCommit.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
const QChar Q = u'"';

QString erroreTesto(const QvoError &e)
{
    return QString::number(e.number) + u" - "_s + e.text;
}
} // namespace

void CQvo::inviaOrdiniInAttesa(qint32 codice)
{
    if (!ctx.journal)
        return;
    std::optional<PendingOrder> riga = ctx.journal->find(codice);
    if (!riga)
        return;
    // A row a live session holds is that session's table, also when the table's lock went with a
    // commit whose answer was lost: a second terminal on it would overwrite that session's row.
    if (!riga->heldByHost) {
        if (riga->terminal == p_snr)
            return;
        throw QvoError(kTableInUse,
                       u"Sul tavolo %1 sta già operando il terminale %2"_s.arg(codice).arg(riga->terminal));
    }
    logDettaglio(u" Il tavolo ha ordinazioni in attesa: invio prima dell'apertura"_s);
    std::unique_ptr<TableHandle> h;
    QStringList note;
    try {
        h = p_hServer->OpenPendingTable(codice);
        h->Prepara();
        const bool memorizzato = storePending(*h, *riga, note);
        for (const QString &n : std::as_const(note))
            ctx.log.AddLog(u"Tavolo "_s + QString::number(codice) + u": "_s + n);
        ctx.journal->remove(codice);
        ctx.log.AddLog(u"Ordinazioni in attesa del tavolo "_s + QString::number(codice) +
                       (memorizzato ? u" trasmesse a "_s : u" già presenti in "_s) + ctx.nomeGestionale +
                       u"."_s);
    } catch (const QvoError &e) {
        p_aperturaInAttesa = true;
        try {
            if (h)
                h->Keep();
        } catch (const QvoError &) {
            // Committed already, only the journal failed: the batch is recognised when retried.
        }
        // A settled doubtful batch changed the row: what is left stays pending.
        ctx.journal->put(*riga, ctx.clock);
        ctx.journal->recordAttempt(codice, e.text);
        throw QvoError(e.number, u"ordinazioni in attesa non ancora trasmesse: "_s + e.text);
    }
}

bool CQvo::ApriTavolo(qint32 &tavIndex, const QString &sottoconto)
{
    p_aperturaInAttesa = false;
    // Segments of a selection whose end never came (the table timed out or was left) belong to the
    // screen of the table before: they must not join this table's first selection.
    p_dialogue.dropHeldSelection();
    try {
        if (p_separateBill.inProgress())
            throw QvoError(kErrContoSeparato, u"Conto separato in corso"_s);
        const OneBased<TTavolo> &tavoli = ctx.dati.Tavoli;
        for (qint32 salti = 0;; ++salti) {
            const qint32 principale = indexOfCodice(tavoli, p_hServer->MainTableOf(tavoli(tavIndex).Codice));
            if (principale < 1 || principale == tavIndex)
                break;
            if (salti >= tavoli.Count()) {
                logDettaglio(u" Catena di tavoli principali ciclica dal tavolo ["_s + QString::number(tavIndex)
                             + u"]: aperto il tavolo raggiunto"_s);
                break;
            }
            tavIndex = principale;
        }
        inviaOrdiniInAttesa(tavoli(tavIndex).Codice);
        p_table.open(tavIndex, sottoconto);
        if (ctx.dati.settings.TimeOut > 0) {
            p_minutiInattivita = 0;
            avviaTimerTavolo();
        }
        return true;
    } catch (const QvoError &e) {
        logDettaglio(u"Impossibile aprire il tavolo ["_s + QString::number(tavIndex) + u"] ("_s + erroreTesto(e)
                     + u")."_s);
        p_tmrTavoloAperto.stop();
        p_table.abandonOpening();
        return false;
    }
}

bool CQvo::rifiutaConCard(const QString &log, const QString &titolo, const QString &testo)
{
    logDettaglio(log);
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, titolo, testo, kMsgBoxLongText);
    ResetTimerTavolo();
    return false;
}

bool CQvo::ConsegnaTavolo()
{
    if (!p_table.isOpen() && p_table.tableIndex() < 1)
        return true;
    p_consegna = true;
    const bool inviato = ChiudiTavolo();
    p_consegna = false;
    if (inviato || p_table.tableIndex() < 1 || !ctx.dati.Tavoli.Contains(p_table.tableIndex()))
        return true;
    const bool niente = p_table.passToHost();
    p_table.clear();
    return niente;
}

void CQvo::fallimentoInvio(const QString &descrizione, const QString &sottocontoPrima)
{
    ctx.log.AddLog(u"ERRORE: le ordinazioni ricevute dal tavolo "_s + Q + tavolo().Posizione + Q + u" ("_s
                   + nomeCameriere() + u") non sono potute essere trasmesse a "_s + ctx.nomeGestionale + u" ("_s
                   + descrizione + u")!"_s);
    p_table.commitFailed(descrizione, sottocontoPrima);
    if (p_consegna)
        return;
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"ORDINI NON INVIATI"_s,
              u"Le ordinazioni non sono state trasmesse e il tavolo resta aperto: inviarle di nuovo."_s,
              kMsgBoxNotice);
    // The notice's OK leads back to the order screen: it must never answer a question.
    setStatoCor(OS_TAVOLOAPERTO);
    ResetTimerTavolo();
}

bool CQvo::ChiudiTavolo(const TableCloseOptions &how)
{
    p_tmrTavoloAperto.stop();
    const qint32 indice = p_table.tableIndex();
    const QString nome = indice >= 1 && ctx.dati.Tavoli.Contains(indice) ? tavolo().Posizione : QString();
    if (how.freeTable) {
        p_table.release(true);
        ctx.log.AddLog(u"Chiuso e liberato tavolo "_s + Q + nome + Q + u" ("_s + nomeCameriere() + u")"_s);
        p_table.clear();
        return true;
    }

    if (how.cardBill && p_table.card() == -1) {
        if (ctx.dati.settings.CardObbligatoria)
            return rifiutaConCard(
                u" Richiesto conto card in modalità Card Obbligatoria senza PCARD specificata => Chiusura del tavolo "
                "annullata"_s,
                u"CARD RICHIESTA"_s,
                u"Non è stata specificata una card di pagamento: impossibile procedere alla chiusura del conto card!"_s);
        if (p_table.numPiattiPrec() > 0)
            return rifiutaConCard(
                u" Richiesto conto card con movimenti precedenti senza PCARD specificata => Chiusura del tavolo annullata"_s,
                u"CARD RICHIESTA"_s,
                u"Non è possibile chiudere un conto card con movimenti precedenti senza specificare una card di "
                "pagamento generale!"_s);
        if (p_table.numPiattiCor() > 0 &&
            p_table.piattiIndex(p_table.numPiattiPrec() + 1) != ctx.dati.IdxPiattoLCard)
            return rifiutaConCard(
                u" Richiesto conto card di un tavolo con movimenti non associati a card => Chiusura del tavolo annullata"_s,
                u"CARD ERRATA"_s,
                u"Uno o più articoli del conto non sono coperti da una card: impossibile procedere alla chiusura del "
                "conto card!"_s);
    }

    const QString sottocontoPrima = p_table.shownSubAccount();
    try {
        if (how.checkCards && p_table.isOpen()) {
            QString cardRifiutata;
            if (!p_table.cardsCoverBill(cardRifiutata)) {
                if (p_table.card() > -1)
                    return rifiutaConCard(
                        u" Credito/addebito massimo insufficiente sulla card => Chiusura del tavolo annullata"_s,
                        u"CREDITO INSUFFICIENTE"_s,
                        u"Credito residuo o addebito massimo della card insufficiente: impossibile procedere alla "
                        "chiusura del tavolo!"_s);
                return rifiutaConCard(u" Credito/addebito massimo insufficiente sulla card "_s + cardRifiutata
                                          + u" => Chiusura del tavolo annullata"_s,
                                      u"CREDITO INSUFFICIENTE"_s,
                                      u"Credito residuo o addebito massimo della card "_s + cardRifiutata
                                          + u" insufficiente: impossibile procedere alla chiusura del tavolo!"_s);
            }
        }
        if (!p_table.commitOrders(how.advanceSequence)) {
            p_table.clear();
            return true;
        }
    } catch (const QvoError &e) {
        fallimentoInvio(e.text, sottocontoPrima);
        return false;
    }

    ctx.log.AddLog(
        (p_table.numPiattiCor() > 0 ? u"Ricevute ordinazioni dal tavolo "_s : u"Chiuso tavolo "_s) + Q +
        nome + Q + u" ("_s + nomeCameriere() + u")"_s);
    p_table.release(false);
    p_table.clear();
    return true;
}

void CQvo::ResetTimerTavolo()
{
    p_minutiInattivita = 0;
    logDettaglio(u" ResetTimerTavolo"_s);
    // Without a time-out the timer would only count minutes nobody reads.
    if (ctx.dati.settings.TimeOut <= 0) {
        p_tmrTavoloAperto.stop();
        return;
    }
    // Keys come several a second: a minute that began within the last second stands, which spares
    // the event loop taking the timer out and putting it back on every key.
    if (p_tmrTavoloAperto.isActive() && ctx.clock.msecsSinceEpoch() - p_timerTavoloDa < 1000)
        return;
    avviaTimerTavolo();
}

void CQvo::avviaTimerTavolo()
{
    p_tmrTavoloAperto.start();
    p_timerTavoloDa = ctx.clock.msecsSinceEpoch();
}

void CQvo::p_tmrTavoloAperto_Timer()
{
    try {
        ++p_minutiInattivita;
        if (p_minutiInattivita != ctx.dati.settings.TimeOut)
            return;
        p_minutiInattivita = 0;
        logDettaglio(u" Timeout apertura tavolo => Chiusura forzata del tavolo"_s);
        // No telegram of the terminal is being answered: the notice travels in one of its own.
        ctx.qvo.BeginTelegram(p_snr, InstrScreen);
        // Whatever the box says, its OK leads to the table menu and answers no question the
        // terminal was on.
        setStatoCor(OS_TIMEOUTTAVOLO);
        if (ConsegnaTavolo())
            QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"TIMEOUT"_s,
                      u"Il tavolo è stato chiuso in seguito a prolungata inattività."_s, kMsgBoxNotice);
        else
            QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"ORDINI IN ATTESA"_s,
                      u"Il tavolo è stato chiuso per inattività ma le ordinazioni non sono state trasmesse: "
                      "verranno inviate appena possibile."_s,
                      kMsgBoxNotice);
        ctx.qvo.SendTelegram(p_snr);
    } catch (...) {
        logDettaglio(u" Errore nella chiusura forzata del tavolo (!)"_s);
    }
}

} // namespace quarvo
