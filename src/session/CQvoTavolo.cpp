// Opening and closing the table, the orders it sends, and the inactivity timer.
#include "session/CQvo.h"

#include "common/Clock.h"
#include "common/DialogueState.h"
#include "common/NullSafe.h"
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

void CQvo::leggiRighe(RecordSet &rs, QList<TRigaPiatto> &dest) const
{
    dest.clear();
    dest.reserve(rs.RecordCount());
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        TRigaPiatto r;
        r.Id = NullToLng(rs.Field(u"ID"_s), 0);
        r.Piatto = NullToLng(rs.Field(u"PIATTO"_s), 0);
        r.Descrizione = NullToStr(rs.Field(u"DESCRIZIONE"_s), QString());
        r.Quant = NullToLng(rs.Field(u"QUANT"_s), 0);
        r.TipoStampa = NullToLng(rs.Field(u"TIPOSTAMPA"_s), 0);
        r.Variazione = !rs.Field(u"IDMOVCOLLEG"_s).isNull();
        // The log's description is made only for a sequence out of range: a table may hold thousands.
        const long seq = NullToLng(rs.Field(u"SEQ"_s), 0);
        r.Seq = seq >= 0 && seq <= 9 ? seq : sequenzaMostrabile(seq, u"riga memorizzata "_s + QString::number(r.Id));
        r.IdPoolMenu = NullToLng(rs.Field(u"IDPOOLMENU"_s), 0);
        r.Menu = NullToStr(rs.Field(u"MENU"_s), QString()) == u"S"_s;
        if (ctx.dati.settings.TavoliFrazionati)
            r.IdContoSep = NullToStr(rs.Field(u"IDCONTOSEP"_s), QString());
        dest.append(r);
    }
}

void CQvo::inviaOrdiniInAttesa(long codice)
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
        ctx.journal->put(*riga, ctx.clock.now());
        ctx.journal->recordAttempt(codice, e.text);
        throw QvoError(e.number, u"ordinazioni in attesa non ancora trasmesse: "_s + e.text);
    }
}

bool CQvo::ApriTavolo(long &tavIndex, const QString &sottoconto)
{
    p_aperturaInAttesa = false;
    try {
        if (p_contoSeparato)
            throw QvoError(kErrContoSeparato, u"Conto separato in corso"_s);
        const OneBased<TTavolo> &tavoli = ctx.dati.Tavoli;
        for (long salti = 0;; ++salti) {
            const long principale = indexOfCodice(tavoli, p_hServer->MainTableOf(tavoli(tavIndex).Codice));
            if (principale < 1 || principale == tavIndex)
                break;
            if (salti >= tavoli.Count()) {
                logDettaglio(u" Catena di tavoli principali ciclica dal tavolo ["_s + QString::number(tavIndex)
                             + u"]: aperto il tavolo raggiunto"_s);
                break;
            }
            tavIndex = principale;
        }
        const long codice = tavoli(tavIndex).Codice;
        inviaOrdiniInAttesa(codice);
        p_hTavolo = p_hServer->OpenTable(codice);
        p_commitFallito = false;
        p_storni.clear();
        p_lotto = NewBatchId();
        p_lottoDubbio.clear();
        p_righeDubbie.clear();
        p_righeMemorizzate.clear();
        p_giornale.reset();
        p_hTavolo->Prepara();
        tavoloCor = tavIndex;
        setListino(p_hTavolo->Listino());

        RecordSet rs = p_hServer->StoredTableLines(codice);
        logDettaglio(u" Apertura tavolo ["_s + QString::number(tavIndex) + u"] - PiattiPrec: "_s
                     + QString::number(rs.RecordCount()) + u" / Sottoconto: "_s + Q + sottoconto + Q);
        p_numPiattiPrec = p_numPiattiCor = 0;
        p_piatti.clear();
        p_movimentiTavolo.clear();
        p_sottocontoTutti = false;
        p_sottoconto = sottoconto;
        if (rs.RecordCount() > 0) {
            if (ctx.dati.settings.VincoloTavCam && p_hTavolo->Cameriere() != idCameriere())
                throw QvoError(518, u"Il Cameriere corrente non può aprire il Tavolo specificato, in quanto "
                                    "assegnato ad altro Cameriere"_s);
            if (ctx.dati.settings.TavoliFrazionati) {
                leggiRighe(rs, p_movimentiTavolo);
                AttivaSottocontoFrazionato(sottoconto);
            } else {
                leggiRighe(rs, p_piatti);
                p_numPiattiPrec = long(p_piatti.size());
            }
        }
        screenUpdate = u"R|"_s;
        const long l = righe();
        p_primoVis = ctx.dati.settings.PosizionamentoUltimoPiatto && p_numPiattiPrec > l ? p_numPiattiPrec - l + 1 : 1;
        piattoSel = -1;
        p_hTavolo->SetCameriere(idCameriere());

        p_piattiEsauriti = p_hServer->SoldOutDishes();
        logDettaglio(u" Creazione lista piatti esauriti ("_s + QString::number(p_piattiEsauriti.size()) +
                     u")"_s);
        if (p_piattiEsauriti.isEmpty())
            p_piattiEsauriti.append(-1);

        const QStringList conti = p_hServer->TableSubAccounts(codice);
        logDettaglio(u" Creazione lista sottoconti ("_s + QString::number(conti.size()) + u")"_s);
        p_contiTavolo.clear();
        for (const QString &conto : conti)
            p_contiTavolo.append({conto, 0});

        if (ctx.dati.settings.TimeOut > 0) {
            p_minutiInattivita = 0;
            p_tmrTavoloAperto.start();
        }
        p_curSeq = ctx.dati.settings.TavoliFrazionati ? 0 : p_hTavolo->SequenzaCorrente();
        p_card = -1;
        return true;
    } catch (const QvoError &e) {
        logDettaglio(u"Impossibile aprire il tavolo ["_s + QString::number(tavIndex) + u"] ("_s + erroreTesto(e)
                     + u")."_s);
        p_tmrTavoloAperto.stop();
        p_piatti.clear();
        p_movimentiTavolo.clear();
        p_numPiattiPrec = p_numPiattiCor = 0;
        p_hTavolo.reset();
        tavoloCor = -1;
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

QList<TRigaPiatto> CQvo::righeCorrentiTavolo() const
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

QList<OrderLineArgs> CQvo::comande(QString *riepilogo) const
{
    QList<OrderLineArgs> righe;
    const QList<TRigaPiatto> correnti = righeCorrentiTavolo();
    const long n = long(correnti.size());
    const auto linea = [&correnti](long i) -> const TRigaPiatto & { return correnti[i - 1]; };
    const bool frazionati = ctx.dati.settings.TavoliFrazionati;
    long cardCorrente = -1;
    QString sottocontoCorrente;
    const auto invia = [&](const TRigaPiatto &r, double quant) {
        const long idx = indicePiatto(r);
        if (idx < 1) {
            logDettaglio(u" Comanda scartata: piatto ["_s + QString::number(r.IdxPiatto) + u"] sconosciuto (!)"_s);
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

    long i = 1;
    while (i <= n) {
        const TRigaPiatto &r = linea(i);
        if (r.IdxPiatto >= 1 && r.IdxPiatto == ctx.dati.IdxPiattoLCard) {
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
        long fine = i + 1;
        bool conVariazioni = false;
        while (fine <= n && !isMarker(linea(fine)) &&
               (linea(fine).Variazione || (r.Menu && !r.Variazione && linea(fine).IdPoolMenu >= 1))) {
            conVariazioni = true;
            ++fine;
        }
        if (conVariazioni && !r.Variazione) {
            for (long porzione = 0; porzione < r.Quant; ++porzione) {
                invia(r, 1);
                for (long j = i + 1; j < fine; ++j)
                    invia(linea(j), double(linea(j).Quant));
            }
        } else {
            for (long j = i; j < fine; ++j)
                invia(linea(j), double(linea(j).Quant));
        }
        i = fine;
    }
    return righe;
}

void CQvo::riapriDopoCommitFallito()
{
    if (p_hTavolo) {
        p_listinoRiapertura = p_hTavolo->Listino();
        // Kept, not given back: no other terminal may take the table between the two handles.
        try {
            p_hTavolo->Keep();
        } catch (const QvoError &) {
            // Already closed: nothing held.
        }
    }
    p_hTavolo.reset();
    p_hTavolo = p_hServer->OpenPendingTable(tavolo().Codice);
    p_hTavolo->Prepara();
    if (p_listinoRiapertura >= 1 && p_listinoRiapertura != p_hTavolo->Listino())
        p_hTavolo->SetListino(p_listinoRiapertura);
    p_hTavolo->SetCameriere(idCameriere());
    p_commitFallito = false;
    logDettaglio(u" Tavolo riaperto dopo un invio delle ordinazioni non riuscito"_s);
}

PendingOrder CQvo::lavoroPendente(bool avanza_Seq, QString *riepilogo) const
{
    PendingOrder o;
    o.table = tavolo().Codice;
    o.terminal = p_snr;
    o.waiter = idCameriere();
    o.priceList = p_hTavolo ? p_hTavolo->Listino() : p_listinoRiapertura;
    o.advance = avanza_Seq;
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

bool CQvo::scriviGiornale(const PendingOrder &lavoro)
{
    if (!ctx.journal)
        return false;
    if (p_giornale && p_giornale->sameWork(lavoro))
        return true;
    try {
        ctx.journal->put(lavoro, ctx.clock.now());
        p_giornale = lavoro;
        return true;
    } catch (const QvoError &e) {
        p_giornale.reset();
        ctx.log.AddLog(u"ERRORE: impossibile scrivere le ordinazioni del tavolo "_s + Q + tavolo().Posizione +
                       Q + u" nel giornale delle ordinazioni ("_s + e.text + u")!"_s);
        return false;
    }
}

void CQvo::rimuoviDalGiornale()
{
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

void CQvo::AggiornaGiornale()
{
    if (!ctx.journal || tavoloCor < 1 || !ctx.dati.Tavoli.Contains(tavoloCor))
        return;
    try {
        const PendingOrder lavoro = lavoroPendente(false);
        if (lavoro.lines.isEmpty() && lavoro.doubtfulBatch.isEmpty())
            rimuoviDalGiornale();
        else
            scriviGiornale(lavoro);
    } catch (const QvoError &e) {
        ctx.log.AddLog(u"ERRORE: impossibile scrivere il giornale delle ordinazioni ("_s + e.text + u")!"_s);
    }
}

bool CQvo::ConsegnaTavolo()
{
    if (!p_hTavolo && tavoloCor < 1)
        return true;
    p_consegna = true;
    const bool inviato = ChiudiTavolo();
    p_consegna = false;
    if (inviato || tavoloCor < 1 || !ctx.dati.Tavoli.Contains(tavoloCor))
        return true;

    const QString nome = tavolo().Posizione;
    QString riepilogo;
    const PendingOrder lavoro = lavoroPendente(false, &riepilogo);
    const bool niente = lavoro.lines.isEmpty() && lavoro.doubtfulBatch.isEmpty();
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
                p_hTavolo->Keep();
            } catch (const QvoError &) {
                // Closed already: the host's service takes the table over when it can.
            }
        }
        p_giornale.reset(); // the row is the host's now
        ctx.log.AddLog(u"Ordinazioni del tavolo "_s + Q + nome + Q + u" ("_s + nomeCameriere() +
                       u") in attesa: verranno trasmesse a "_s + ctx.nomeGestionale +
                       u" appena possibile."_s);
    } else if (!niente) {
        ctx.log.AddLog(u"ERRORE: le ordinazioni del tavolo "_s + Q + nome + Q + u" ("_s + nomeCameriere() +
                       u") sono andate perse:\r\n"_s + riepilogo);
    }
    p_hTavolo.reset();
    azzeraTavolo();
    return niente;
}

void CQvo::fallimentoInvio(const QString &descrizione, const QString &sottocontoPrima, bool tavoloToccato)
{
    ctx.log.AddLog(u"ERRORE: le ordinazioni ricevute dal tavolo "_s + Q + tavolo().Posizione + Q + u" ("_s
                   + nomeCameriere() + u") non sono potute essere trasmesse a "_s + ctx.nomeGestionale + u" ("_s
                   + descrizione + u")!"_s);
    p_ultimoErroreInvio = descrizione;
    p_commitFallito = p_commitFallito || tavoloToccato;
    if (ctx.dati.settings.TavoliFrazionati && p_sottocontoTutti && sottocontoPrima != tuttiISottoconti()) {
        ReintegraSottocontoFrazionatoCorrente();
        AttivaSottocontoFrazionato(sottocontoPrima);
    }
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
    const QString nome = tavoloCor >= 1 && ctx.dati.Tavoli.Contains(tavoloCor) ? tavolo().Posizione : QString();
    if (how.freeTable) {
        if (p_hTavolo) {
            try {
                p_hTavolo->Libera();
            } catch (const QvoError &) {
                // Freeing is best effort: the table is given up in any case.
            }
        }
        p_hTavolo.reset();
        rimuoviDalGiornale();
        ctx.log.AddLog(u"Chiuso e liberato tavolo "_s + Q + nome + Q + u" ("_s + nomeCameriere() + u")"_s);
        azzeraTavolo();
        return true;
    }

    if (how.cardBill && p_card == -1) {
        if (ctx.dati.settings.CardObbligatoria)
            return rifiutaConCard(
                u" Richiesto conto card in modalità Card Obbligatoria senza PCARD specificata => Chiusura del tavolo "
                "annullata"_s,
                u"CARD RICHIESTA"_s,
                u"Non è stata specificata una card di pagamento: impossibile procedere alla chiusura del conto card!"_s);
        if (p_numPiattiPrec > 0)
            return rifiutaConCard(
                u" Richiesto conto card con movimenti precedenti senza PCARD specificata => Chiusura del tavolo annullata"_s,
                u"CARD RICHIESTA"_s,
                u"Non è possibile chiudere un conto card con movimenti precedenti senza specificare una card di "
                "pagamento generale!"_s);
        if (p_numPiattiCor > 0 && linea(p_numPiattiPrec + 1).IdxPiatto != ctx.dati.IdxPiattoLCard)
            return rifiutaConCard(
                u" Richiesto conto card di un tavolo con movimenti non associati a card => Chiusura del tavolo annullata"_s,
                u"CARD ERRATA"_s,
                u"Uno o più articoli del conto non sono coperti da una card: impossibile procedere alla chiusura del "
                "conto card!"_s);
    }

    const QString sottocontoPrima = p_sottocontoTutti ? tuttiISottoconti() : p_sottoconto;
    bool tavoloToccato = false;
    try {
        if (how.checkCards && p_hTavolo) {
            QString cardRifiutata;
            if (p_card > -1 ? !controlloA() : !controlloB(cardRifiutata)) {
                if (p_card > -1)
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

        // A handle whose queue may hold lines of a commit that failed is not used again.
        const bool riaperto = p_commitFallito || !p_lottoDubbio.isEmpty() || !p_righeMemorizzate.isEmpty();
        if (riaperto) {
            tavoloToccato = true;
            riapriDopoCommitFallito();
        }
        if (!p_hTavolo) {
            logDettaglio(u" Tentata chiusura tavolo già chiuso (["_s + QString::number(tavoloCor)
                         + u"] / p_hTavolo = Nothing) (!)"_s);
            azzeraTavolo();
            return true;
        }
        tavoloToccato = true;

        logDettaglio(u" Chiusura tavolo ["_s + QString::number(tavoloCor) + u"]"_s);
        if (ctx.dati.settings.TavoliFrazionati) {
            ReintegraSottocontoFrazionatoCorrente();
            AttivaSottocontoFrazionato(tuttiISottoconti());
        }

        QString riepilogo;
        PendingOrder invio = lavoroPendente(how.advanceSequence, &riepilogo);
        QStringList note;
        if (!invio.doubtfulBatch.isEmpty()) {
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
        if (invio.batch == p_lotto)
            p_lotto = NewBatchId();
        if (!riaperto)
            invio.lines.remove(0, p_storni.size()); // queued on the handle as they were made
        logDettaglio(u"  COMANDE (Tav: "_s + QString::number(tavolo().Codice) + u" / Cam: "_s +
                     QString::number(idCameriere()) + u" / List: "_s + QString::number(p_hTavolo->Listino()) +
                     u"):\r\n"_s + (riepilogo.isEmpty() ? u"    Nessuna nuova comanda\r\n"_s : riepilogo));
        if (!storePending(*p_hTavolo, invio, note))
            logDettaglio(u" Lotto "_s + invio.batch + u" già memorizzato: nulla inviato di nuovo"_s);
    } catch (const QvoError &e) {
        fallimentoInvio(e.text, sottocontoPrima, tavoloToccato);
        return false;
    }

    ctx.log.AddLog((p_numPiattiCor > 0 ? u"Ricevute ordinazioni dal tavolo "_s : u"Chiuso tavolo "_s) + Q + nome + Q
                   + u" ("_s + nomeCameriere() + u")"_s);
    p_hTavolo.reset();
    rimuoviDalGiornale();
    azzeraTavolo();
    return true;
}

void CQvo::azzeraTavolo()
{
    p_numPiattiCor = p_numPiattiPrec = 0;
    p_piatti.clear();
    p_movimentiTavolo.clear();
    p_sottoconti.clear();
    p_storni.clear();
    p_lottoDubbio.clear();
    p_righeDubbie.clear();
    p_righeMemorizzate.clear();
    p_giornale.reset();
    p_commitFallito = false;
    p_sottocontoTutti = false;
    tavoloCor = -1;
    p_primoVis = 1;
    piattoSel = -1;
    screenUpdate = u"R|"_s;
}

void CQvo::ResetTimerTavolo()
{
    p_tmrTavoloAperto.stop();
    p_minutiInattivita = 0;
    logDettaglio(u" ResetTimerTavolo"_s);
    // Without a time-out the timer would only count minutes nobody reads.
    if (ctx.dati.settings.TimeOut > 0)
        p_tmrTavoloAperto.start();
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
