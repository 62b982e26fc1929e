// The table model's commits: the orders sent exactly once, and the copy in the order journal.
#include "session/OpenTable.h"

#include "common/Clock.h"
#include "host/PendingCommit.h"
#include "log/Logger.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
const QChar Q = u'"';
} // namespace

// With one sub-account shown, p_piatti holds only its lines. The other sub-accounts' lines with a
// negative Id come from p_movimentiTavolo, and the shown ones from p_piatti, where they may have
// been edited.
QList<TRigaPiatto> OpenTable::righeCorrentiTavolo() const
{
    if (!ctx.dati.settings.TavoliFrazionati || p_sottocontoTutti)
        return p_piatti.sliced(p_numPiattiPrec);
    // The other sub-accounts' lines, then the shown one's, as a close that shows every sub-account
    // sends them.
    QList<TRigaPiatto> correnti;
    for (const TRigaPiatto &r : p_movimentiTavolo) {
        if (r.Id < 0 && r.IdContoSep != p_sottoconto)
            correnti.append(r);
    }
    return correnti + p_piatti.sliced(p_numPiattiPrec);
}

QList<OrderLineArgs> OpenTable::comande(QString *riepilogo) const
{
    QList<OrderLineArgs> righe;
    const QList<TRigaPiatto> correnti = righeCorrentiTavolo();
    const qint32 n = qint32(correnti.size());
    const auto linea = [&correnti](qint32 i) -> const TRigaPiatto & { return correnti[i - 1]; };
    const bool frazionati = ctx.dati.settings.TavoliFrazionati;
    qint32 cardCorrente = -1;
    QString sottocontoCorrente;
    // A line whose dish is unknown is logged and dropped. The card goes out as text, "-1" for
    // none.
    const auto invia = [&](const TRigaPiatto &r, double quant) {
        const qint32 idx = indicePiatto(r);
        if (idx < 1) {
            logDettaglio(u" Comanda scartata: piatto ["_s + QString::number(r.IdxPiatto) +
                         u"] sconosciuto (!)"_s);
            return;
        }
        OrderLineArgs a;
        a.piatto = ctx.dati.Piatti(idx).Codice;
        a.descrizione = r.Descrizione;
        a.quant = quant;
        a.seq = r.Seq;
        a.tcode = QString::number(cardCorrente);
        a.idPoolMenu = r.IdPoolMenu;
        a.idContoSep = sottocontoCorrente;
        a.faxMessage = r.FaxMessage.toLatin1();
        righe.append(a);
        if (riepilogo)
            *riepilogo +=
                u"    "_s + QString::number(quant) + u" x ["_s + QString::number(r.IdxPiatto) + u"]\r\n"_s;
    };

    qint32 i = 1;
    while (i <= n) {
        const TRigaPiatto &r = linea(i);
        if (r.IdxPiatto >= 1 && r.IdxPiatto == ctx.dati.IdxPiattoLCard) {
            // With a card on the table, LCARD markers never set a card on the orders.
            if (p_card == -1)
                cardCorrente = r.TCode;
            ++i;
            continue;
        }
        if (r.IdxPiatto >= 1 && r.IdxPiatto == ctx.dati.IdxPiattoSottoconto) {
            sottocontoCorrente = r.Descrizione;
            ++i;
            continue;
        }
        if (frazionati)
            sottocontoCorrente = r.IdContoSep;
        // A group is a line plus the variations that follow it, or, for a menu line, its pool
        // components; a marker ends it.
        qint32 fine = i + 1;
        bool conVariazioni = false;
        while (fine <= n && !isMarker(linea(fine)) &&
               (linea(fine).Variazione || (r.Menu && !r.Variazione && linea(fine).IdPoolMenu >= 1))) {
            conVariazioni = true;
            ++fine;
        }
        // A main dish with dependents is sent one portion at a time, each followed by its
        // dependents. For example, 3 × dish plus one variation goes out as dish 1, variation,
        // repeated three times: six order lines.
        if (conVariazioni && !r.Variazione) {
            for (qint32 porzione = 0; porzione < r.Quant; ++porzione) {
                invia(r, 1);
                for (qint32 j = i + 1; j < fine; ++j)
                    invia(linea(j), double(linea(j).Quant));
            }
        } else {
            // Otherwise each line is sent with its own quantity, including a variation group that
            // starts without its dish.
            for (qint32 j = i; j < fine; ++j)
                invia(linea(j), double(linea(j).Quant));
        }
        i = fine;
    }
    return righe;
}

void OpenTable::riapriDopoCommitFallito()
{
    if (p_hTavolo) {
        // The old handle's price list is remembered; with no handle the last remembered one stays.
        p_listinoRiapertura = p_hTavolo->Listino();
        // Kept, not given back: no other terminal may take the table between the two handles.
        try {
            p_hTavolo->Keep();
        } catch (const QvoError &) {
            // Already closed: nothing held.
        }
    }
    p_hTavolo.reset();
    // A fresh handle, so lines a failed commit left queued on the old one are never sent.
    p_hTavolo = p_hServer.OpenPendingTable(tavolo().Codice);
    p_hTavolo->Prepara();
    // The reopened table is given the remembered price list only when one was recorded and it
    // differs.
    if (p_listinoRiapertura >= 1 && p_listinoRiapertura != p_hTavolo->Listino())
        p_hTavolo->SetListino(p_listinoRiapertura);
    p_hTavolo->SetCameriere(p_sessione.idCameriere());
    p_commitFallito = false;
    logDettaglio(u" Tavolo riaperto dopo un invio delle ordinazioni non riuscito"_s);
}

PendingOrder OpenTable::lavoroPendente(bool avanza_Seq, QString *riepilogo) const
{
    PendingOrder o;
    o.table = tavolo().Codice;
    o.terminal = p_sessione.snr();
    o.waiter = p_sessione.idCameriere();
    // Without a handle the journal gets the price list remembered at the last reopening.
    o.priceList = p_hTavolo ? p_hTavolo->Listino() : p_listinoRiapertura;
    o.advance = avanza_Seq;
    // Cancellations first, then orders. Each line already found stored in a doubtful batch removes
    // one matching line, so duplicates are removed one for one.
    QList<OrderLineArgs> righe = p_storni + comande(riepilogo);
    for (const OrderLineArgs &giaMemorizzata : p_righeMemorizzate) {
        const qsizetype at = righe.indexOf(giaMemorizzata);
        if (at >= 0)
            righe.removeAt(at);
    }
    // The doubtful batch again as it was is recognised by the commit; anything else is new work,
    // which settles the doubtful batch first.
    if (!p_lottoDubbio.isEmpty() && righe == p_righeDubbie) {
        o.batch = p_lottoDubbio;
    } else {
        o.batch = p_lotto;
        o.doubtfulBatch = p_lottoDubbio;
        o.doubtfulLines = p_righeDubbie;
    }
    o.lines = righe;
    return o;
}

bool OpenTable::scriviGiornale(const PendingOrder &lavoro)
{
    // Without a journal nothing is written and false is returned, with no log line.
    if (!ctx.journal)
        return false;
    if (p_giornale && p_giornale->sameWork(lavoro))
        return true;
    try {
        ctx.journal->put(lavoro, ctx.clock);
        p_giornale = lavoro;
        return true;
    } catch (const QvoError &e) {
        // Forgetting the row makes the next call write again instead of trusting a row that may
        // not exist.
        p_giornale.reset();
        ctx.log.AddLog(u"ERRORE: impossibile scrivere le ordinazioni del tavolo "_s + Q + tavolo().Posizione +
                       Q + u" nel giornale delle ordinazioni ("_s + e.text + u")!"_s);
        return false;
    }
}

void OpenTable::rimuoviDalGiornale()
{
    // Only a row this model wrote is removed. On failure p_giornale stays, so a later call tries
    // again.
    if (!ctx.journal || !p_giornale)
        return;
    try {
        ctx.journal->remove(p_giornale->table);
        p_giornale.reset();
    } catch (const QvoError &e) {
        ctx.log.AddLog(u"ERRORE: impossibile aggiornare il giornale delle ordinazioni ("_s + e.text +
                       u")!"_s);
    }
}

void OpenTable::updateJournal()
{
    // Nothing happens without a journal or without a table index of at least 1 that Tavoli
    // contains.
    if (!ctx.journal || p_tavolo < 1 || !ctx.dati.Tavoli.Contains(p_tavolo))
        return;
    try {
        const PendingOrder lavoro = lavoroPendente(false);
        // The row goes only when there are neither lines nor a doubtful batch to settle.
        if (lavoro.lines.isEmpty() && lavoro.doubtfulBatch.isEmpty())
            rimuoviDalGiornale();
        else
            scriviGiornale(lavoro);
    } catch (const QvoError &e) {
        ctx.log.AddLog(u"ERRORE: impossibile scrivere il giornale delle ordinazioni ("_s + e.text + u")!"_s);
    }
}

bool OpenTable::passToHost()
{
    const QString nome = tavolo().Posizione;
    QString riepilogo;
    const PendingOrder lavoro = lavoroPendente(false, &riepilogo);
    const bool niente = lavoro.lines.isEmpty() && lavoro.doubtfulBatch.isEmpty();
    // The work passes to the host only when both the journal write and the hand-over succeed.
    bool tenuto = !niente && scriviGiornale(lavoro);
    if (tenuto) {
        try {
            ctx.journal->passToHost(lavoro.table, p_ultimoErroreInvio);
        } catch (const QvoError &e) {
            tenuto = false;
            ctx.log.AddLog(u"ERRORE: impossibile scrivere il giornale delle ordinazioni ("_s + e.text +
                           u")!"_s);
        }
    }
    if (tenuto) {
        if (p_hTavolo) {
            try {
                // The handle is kept, not given back, so the table stays locked until the host's
                // service takes it over.
                p_hTavolo->Keep();
            } catch (const QvoError &) {
                // Closed already: the host's service takes the table over when it can.
            }
        }
        p_giornale.reset(); // the row is the host's now
        ctx.log.AddLog(u"Ordinazioni del tavolo "_s + Q + nome + Q + u" ("_s + p_sessione.nomeCameriere() +
                       u") in attesa: verranno trasmesse a "_s + ctx.nomeGestionale +
                       u" appena possibile."_s);
    } else if (!niente) {
        ctx.log.AddLog(u"ERRORE: le ordinazioni del tavolo "_s + Q + nome + Q + u" ("_s +
                       p_sessione.nomeCameriere() + u") sono andate perse:\r\n"_s + riepilogo);
    }
    // The handle is dropped in every case.
    p_hTavolo.reset();
    return niente;
}

bool OpenTable::commitOrders(bool avanza_Seq)
{
    bool tavoloToccato = false;
    try {
        // A handle whose queue may hold lines of a commit that failed is not used again.
        const bool riaperto = p_commitFallito || !p_lottoDubbio.isEmpty() || !p_righeMemorizzate.isEmpty();
        if (riaperto) {
            // Set before reopening, so a throw while reopening also marks the failure and the next
            // call reopens again.
            tavoloToccato = true;
            riapriDopoCommitFallito();
        }
        if (!p_hTavolo) {
            logDettaglio(u" Tentata chiusura tavolo già chiuso (["_s + QString::number(p_tavolo) +
                         u"] / p_hTavolo = Nothing) (!)"_s);
            return false;
        }
        tavoloToccato = true;

        logDettaglio(u" Chiusura tavolo ["_s + QString::number(p_tavolo) + u"]"_s);
        if (ctx.dati.settings.TavoliFrazionati) {
            // The shown lines are written back and every sub-account is shown, so the work covers
            // the whole table.
            ReintegraSottocontoFrazionatoCorrente();
            AttivaSottocontoFrazionato(tuttiISottoconti());
        }

        QString riepilogo;
        PendingOrder invio = lavoroPendente(avanza_Seq, &riepilogo);
        QStringList note;
        if (!invio.doubtfulBatch.isEmpty()) {
            // The lines settleDoubtful returns are recorded as stored, and lavoroPendente leaves
            // them out from then on.
            p_righeMemorizzate += settleDoubtful(*p_hTavolo, invio, note);
            p_lottoDubbio.clear();
            p_righeDubbie.clear();
            for (const QString &n : std::as_const(note))
                ctx.log.AddLog(u"Tavolo "_s + Q + tavolo().Posizione + Q + u": "_s + n);
        }
        // In the journal before the commit: a host killed while it runs retries the same batch.
        if (!invio.lines.isEmpty())
            scriviGiornale(invio);
        // From here the outcome stays unknown until the commit answers.
        p_lottoDubbio = invio.batch;
        p_righeDubbie = invio.lines;
        // A new batch id is drawn only when the fresh p_lotto was used; resending the doubtful
        // batch keeps it.
        if (invio.batch == p_lotto)
            p_lotto = NewBatchId();
        if (!riaperto)
            invio.lines.remove(0, p_storni.size()); // queued on the handle as they were made
        logDettaglio(u"  COMANDE (Tav: "_s + QString::number(tavolo().Codice) + u" / Cam: "_s +
                     QString::number(p_sessione.idCameriere()) + u" / List: "_s +
                     QString::number(p_hTavolo->Listino()) + u"):\r\n"_s +
                     (riepilogo.isEmpty() ? u"    Nessuna nuova comanda\r\n"_s : riepilogo));
        // False means the batch was found already stored; true is returned either way.
        if (!storePending(*p_hTavolo, invio, note))
            logDettaglio(u" Lotto "_s + invio.batch + u" già memorizzato: nulla inviato di nuovo"_s);
        return true;
    } catch (const QvoError &) {
        // The failure is marked only when the handle was touched, then the error goes on to the
        // caller.
        p_commitFallito = p_commitFallito || tavoloToccato;
        throw;
    }
}

void OpenTable::commitFailed(const QString &descrizione, const QString &sottocontoPrima)
{
    // The description is what passToHost later gives the journal for the work that could not be
    // sent.
    p_ultimoErroreInvio = descrizione;
    // The sub-account shown before is restored only when the commit switched to showing every one
    // and a single one was shown before.
    if (ctx.dati.settings.TavoliFrazionati && p_sottocontoTutti && sottocontoPrima != tuttiISottoconti()) {
        ReintegraSottocontoFrazionatoCorrente();
        AttivaSottocontoFrazionato(sottocontoPrima);
    }
}

} // namespace quarvo
