// Opening and closing the table, the orders it sends, and the inactivity timer.
#include "session/CQvo.h"

#include "common/DialogueState.h"
#include "common/NullSafe.h"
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
        r.Seq = sequenzaMostrabile(NullToLng(rs.Field(u"SEQ"_s), 0),
                                   u"riga memorizzata "_s + QString::number(r.Id));
        r.IdPoolMenu = NullToLng(rs.Field(u"IDPOOLMENU"_s), 0);
        r.Menu = NullToStr(rs.Field(u"MENU"_s), QString()) == u"S"_s;
        if (ctx.dati.settings.TavoliFrazionati)
            r.IdContoSep = NullToStr(rs.Field(u"IDCONTOSEP"_s), QString());
        dest.append(r);
    }
}

bool CQvo::ApriTavolo(long &tavIndex, const QString &sottoconto)
{
    try {
        if (p_contoSeparato)
            throw QvoError(kErrContoSeparato, u"Conto separato in corso"_s);
        const OneBased<TTavolo> &tavoli = ctx.dati.Tavoli;
        for (long salti = 0;; ++salti) {
            RecordSet rs = p_hServer->OpenQuery(u"SELECT TAVPRINC FROM TAVOLI WHERE (CODICE = "_s
                                                + QString::number(tavoli(tavIndex).Codice)
                                                + u") AND (TAVPRINC IS NOT NULL)"_s);
            rs.MoveFirst();
            if (rs.Eof())
                break;
            const long principale = indexOfCodice(tavoli, NullToLng(rs.Field(u"TAVPRINC"_s), 0));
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
        p_hTavolo = p_hServer->OpenTable(codice);
        p_commitFallito = false;
        p_storni.clear();
        p_hTavolo->Prepara();
        tavoloCor = tavIndex;
        setListino(p_hTavolo->Listino());

        RecordSet rs = p_hServer->OpenQuery(
            u"SELECT MT.ID, MT.PIATTO, MT.DESCRIZIONE, MT.QUANT, MT.TIPOSTAMPA, MT.IDMOVCOLLEG, MT.SEQ, "
            "MT.IDPOOLMENU, MT.IDCONTOSEP, P.MENU FROM (MOVTAV MT INNER JOIN PIATTI P ON MT.PIATTO = P.CODICE) "
            "WHERE (MT.TAVOLO = "_s
            + QString::number(codice) + u") ORDER BY MT.SEQ, MT.ID"_s);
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

        RecordSet esauriti = p_hServer->OpenQuery(u"SELECT CODICE FROM PIATTI WHERE ESAURITO = 'S' ORDER BY CODICE"_s);
        logDettaglio(u" Creazione lista piatti esauriti ("_s + QString::number(esauriti.RecordCount()) + u")"_s);
        p_piattiEsauriti.clear();
        for (esauriti.MoveFirst(); !esauriti.Eof(); esauriti.MoveNext())
            p_piattiEsauriti.append(NullToLng(esauriti.Field(u"CODICE"_s), -1));
        if (p_piattiEsauriti.isEmpty())
            p_piattiEsauriti.append(-1);

        RecordSet conti = p_hServer->OpenQuery(u"SELECT DISTINCT IDCONTOSEP FROM MOVTAV WHERE (TAVOLO = "_s
                                               + QString::number(codice)
                                               + u") AND (IDCONTOSEP IS NOT NULL) ORDER BY IDCONTOSEP"_s);
        logDettaglio(u" Creazione lista sottoconti ("_s + QString::number(conti.RecordCount()) + u")"_s);
        p_contiTavolo.clear();
        for (conti.MoveFirst(); !conti.Eof(); conti.MoveNext())
            p_contiTavolo.append({NullToStr(conti.Field(u"IDCONTOSEP"_s), QString()), 0});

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
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, titolo, testo, 4);
    ResetTimerTavolo();
    return false;
}

QList<OrderLineArgs> CQvo::comande(QString &riepilogo) const
{
    QList<OrderLineArgs> righe;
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
        riepilogo += u"    "_s + QString::number(quant) + u" x ["_s + QString::number(r.IdxPiatto) + u"]\r\n"_s;
    };

    long i = p_numPiattiPrec + 1;
    while (i <= numPiatti()) {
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
        while (fine <= numPiatti() && !isMarker(linea(fine))
               && (linea(fine).Variazione || (r.Menu && !r.Variazione && linea(fine).IdPoolMenu >= 1))) {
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
    if (p_hTavolo)
        p_listinoRiapertura = p_hTavolo->Listino();
    p_hTavolo.reset();
    p_hTavolo = p_hServer->OpenTable(tavolo().Codice);
    p_hTavolo->Prepara();
    if (p_listinoRiapertura >= 1 && p_listinoRiapertura != p_hTavolo->Listino())
        p_hTavolo->SetListino(p_listinoRiapertura);
    p_hTavolo->SetCameriere(idCameriere());
    for (const OrderLineArgs &storno : std::as_const(p_storni))
        p_hTavolo->AggiungiRiga(storno);
    p_commitFallito = false;
    logDettaglio(u" Tavolo riaperto dopo un invio delle ordinazioni non riuscito"_s);
}

void CQvo::fallimentoInvio(const QString &descrizione, const QString &sottocontoPrima, bool tavoloToccato)
{
    ctx.log.AddLog(u"ERRORE: le ordinazioni ricevute dal tavolo "_s + Q + tavolo().Posizione + Q + u" ("_s
                   + nomeCameriere() + u") non sono potute essere trasmesse a "_s + ctx.nomeGestionale + u" ("_s
                   + descrizione + u")!"_s);
    p_commitFallito = p_commitFallito || tavoloToccato;
    if (ctx.dati.settings.TavoliFrazionati && p_sottocontoTutti && sottocontoPrima != tuttiISottoconti()) {
        ReintegraSottocontoFrazionatoCorrente();
        AttivaSottocontoFrazionato(sottocontoPrima);
    }
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"ORDINI NON INVIATI"_s,
              u"Le ordinazioni non sono state trasmesse e il tavolo resta aperto: inviarle di nuovo."_s,
              kMsgBoxNotice);
    ResetTimerTavolo();
}

bool CQvo::ChiudiTavolo(bool avanza_Seq, bool checkCards, bool libera, bool contoCard)
{
    p_tmrTavoloAperto.stop();
    const QString nome = tavoloCor >= 1 && ctx.dati.Tavoli.Contains(tavoloCor) ? tavolo().Posizione : QString();
    if (libera) {
        if (p_hTavolo) {
            try {
                p_hTavolo->Libera(true, 0, true, QString(), 0, QString());
            } catch (const QvoError &) {
                // Freeing is best effort: the table is given up in any case.
            }
        }
        p_hTavolo.reset();
        ctx.log.AddLog(u"Chiuso e liberato tavolo "_s + Q + nome + Q + u" ("_s + nomeCameriere() + u")"_s);
        azzeraTavolo();
        return true;
    }

    if (contoCard && p_card == -1) {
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
        if (checkCards && p_hTavolo) {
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

        if (p_commitFallito) {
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
        p_hTavolo->AvanzaSequenza(avanza_Seq);

        logDettaglio(u" Chiusura tavolo ["_s + QString::number(tavoloCor) + u"]"_s);
        if (ctx.dati.settings.TavoliFrazionati) {
            ReintegraSottocontoFrazionatoCorrente();
            AttivaSottocontoFrazionato(tuttiISottoconti());
        }

        QString riepilogo;
        const QList<OrderLineArgs> righe = comande(riepilogo);
        for (const OrderLineArgs &riga : righe)
            p_hTavolo->AggiungiRiga(riga);
        logDettaglio(u"  COMANDE (Tav: "_s + QString::number(tavolo().Codice) + u" / Cam: "_s
                     + QString::number(idCameriere()) + u" / List: "_s + QString::number(p_hTavolo->Listino())
                     + u"):\r\n"_s + (righe.isEmpty() ? u"    Nessuna nuova comanda\r\n"_s : riepilogo));
        p_hTavolo->Commit();
    } catch (const QvoError &e) {
        fallimentoInvio(e.text, sottocontoPrima, tavoloToccato);
        return false;
    }

    ctx.log.AddLog((p_numPiattiCor > 0 ? u"Ricevute ordinazioni dal tavolo "_s : u"Chiuso tavolo "_s) + Q + nome + Q
                   + u" ("_s + nomeCameriere() + u")"_s);
    p_hTavolo.reset();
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
        if (ChiudiTavolo(false, false, false, false)) {
            setStatoCor(OS_TIMEOUTTAVOLO);
            QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"TIMEOUT"_s,
                      u"Il tavolo è stato chiuso in seguito a prolungata inattività."_s, kMsgBoxNotice);
        }
        ctx.qvo.SendTelegram(p_snr);
    } catch (...) {
        logDettaglio(u" Errore nella chiusura forzata del tavolo (!)"_s);
    }
}

} // namespace quarvo
