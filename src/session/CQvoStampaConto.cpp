// Bills of a closed table: the host document, card prices and discounts, and where it is printed.
#include "session/CQvo.h"

#include "session/BillAmounts.h"

#include "common/DialogueState.h"
#include "common/NullSafe.h"
#include "link/QvoMsgBox.h"
#include "log/Logger.h"

#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

const QChar Q = u'"';

// The host's document type of a bill kind; -1 leaves the host's default.
qint32 tipoDocumento(const QString &tipoDoc)
{
    if (tipoDoc == u"PR"_s || tipoDoc == u"PRBT"_s || tipoDoc == u"CC"_s)
        return kDocProforma;
    if (tipoDoc == u"RF"_s || tipoDoc == u"RFBT"_s)
        return kDocRicevutaFiscale;
    if (tipoDoc == u"SC"_s || tipoDoc == u"PRBTSC"_s)
        return kDocScontrino;
    return -1;
}

// The kinds printed on the terminal; StampaConto numbers these before sending them.
bool suTerminale(const QString &tipoDoc)
{
    return tipoDoc == u"PRBT"_s || tipoDoc == u"PRBTSC"_s || tipoDoc == u"RFBT"_s;
}

// The card a stored line is charged to, -1 none.
qint32 cardDellaRiga(const BillLine &l)
{
    // TCode is trimmed and read as an integer: " 42 " gives 42, while a non-number or "-1" gives
    // -1.
    bool ok = false;
    const qlonglong v = l.TCode.trimmed().toLongLong(&ok);
    return ok && v != -1 ? qint32(v) : -1;
}

// What a card changes on a bill.
struct CondizioniCard
{
    // Values outside 1..4 are stored as 0, which keeps the table's prices.
    qint32 listino = 0; // 1..4 = the card's own price list
    double sconto = 0;
    double addebitoMin = 0;
    double righe = 0;    // the card's lines at its prices
    double servizio = 0; // the service charge on them, after the discount
};

} // namespace

// Throws QvoError 91 when the host makes no bill; errors from loading or restricting pass on to
// the caller.
std::unique_ptr<HostBill> CQvo::caricaConto(qint32 codiceTavolo, const QString &sottoconto)
{
    std::unique_ptr<HostBill> conto = p_hServer->NewBill();
    if (!conto)
        throw QvoError(91, u"Il server dell'host non ha creato il conto"_s);
    conto->LoadTable(codiceTavolo);
    if (!sottoconto.isEmpty())
        conto->RestrictToSubAccount(sottoconto);
    return conto;
}

QString CQvo::prezziConto(HostBill &conto, const TTavolo &t)
{
    // Menu components are paid with their menu: a card's price list must not price them.
    QSet<qint32> componenti;
    for (qint32 id : p_hServer->MenuComponentLines(t.Codice))
        componenti.insert(id);

    // carte holds each card's terms once; ordine keeps the order in which cards first appear,
    // which the discount and minimum-charge lines follow.
    QMap<qint32, CondizioniCard> carte;
    QList<qint32> ordine;
    double servibile = 0;
    const qint32 righe = conto.LineCount();
    for (qint32 i = 0; i < righe; ++i) {
        BillLine l = conto.Line(i);
        // A card set on the open table overrides every line's own card code.
        const qint32 card = p_table.card() != -1 ? p_table.card() : cardDellaRiga(l);
        double sconto = 0;
        if (card != -1) {
            if (!carte.contains(card)) {
                RecordSet tessera = p_hServer->CardBillTerms(card);
                tessera.MoveFirst();
                CondizioniCard c;
                // An unregistered card still gets an entry with zero terms, so it is looked up
                // only once and its code is still named.
                if (tessera.Eof()) {
                    logDettaglio(u" Card "_s + QString::number(card) + u" non registrata: conto a prezzi del tavolo"_s);
                } else {
                    const qint32 listinoCard = NullToLng(tessera.Field(u"LISTINO"_s), 0);
                    c.listino = listinoCard >= 1 && listinoCard <= 4 ? listinoCard : 0;
                    c.sconto = NullToDbl(tessera.Field(u"SCONTO"_s), 0);
                    c.addebitoMin = NullToDbl(tessera.Field(u"ADDEBITOMIN"_s), 0);
                }
                carte.insert(card, c);
                ordine.append(card);
            }
            CondizioniCard &c = carte[card];
            // Only dishes outside menus are repriced, and only when the host has a price on the
            // card's list: a price of 4.50 for quantity 3 sets 13.50; otherwise the line keeps its
            // amount.
            if (c.listino >= 1 && l.Piatto > 0 && !componenti.contains(l.IdMov)) {
                if (const std::optional<double> prezzo = p_hServer->ListPrice(l.Piatto, c.listino)) {
                    l.Importo = centesimi(*prezzo * l.Quant);
                    conto.SetLineAmount(i, l.Importo);
                }
            }
            c.righe += l.Importo;
            sconto = c.sconto;
            if (!l.NoServizio)
                c.servizio += l.Importo * (1.0 - sconto / 100.0) * t.Servizio;
        }
        if (!l.NoServizio)
            servibile += l.Importo * (1.0 - sconto / 100.0);
    }

    for (qint32 card : std::as_const(ordine)) {
        const CondizioniCard &c = carte[card];
        if (c.sconto > 0)
            conto.AddLine(u"Sconto card "_s + percentuale(c.sconto) + u"%"_s, 0, -centesimi(c.righe * c.sconto / 100.0));
    }
    // The host's bill holds the table's lines only: the service charge is added here for every kind.
    AggiungiServizio(conto, servibile, t.Servizio);
    for (qint32 card : std::as_const(ordine)) {
        const CondizioniCard &c = carte[card];
        // In the example, dovuto is 18 + 1.80 = 19.80; a minimum of 25 adds a "Servizio card" line
        // of 5.20.
        const double dovuto = centesimi(c.righe * (1.0 - c.sconto / 100.0) + c.servizio);
        if (c.addebitoMin > 0 && dovuto < c.addebitoMin)
            conto.AddLine(u"Servizio card"_s, 1, centesimi(c.addebitoMin - dovuto));
    }

    QStringList codici;
    for (qint32 card : std::as_const(ordine))
        codici.append(QString::number(card));
    // One document names one card; the lines of several cards keep their own codes.
    if (codici.size() == 1)
        conto.SetCardCode(codici.first());
    // Returns the codes as "42, 57", or an empty string when no line had a card.
    return codici.join(u", "_s);
}

bool CQvo::StampaConto(const QString &tipoDoc, qint32 tavIndex, bool conferma, const QString &sottoconto)
{
    logDettaglio(u" Stampa "_s + tipoDoc + u" del tavolo ["_s + QString::number(tavIndex) + u"]"_s
                 + (sottoconto.isEmpty() ? QString() : u" del sottoconto "_s + Q + sottoconto + Q));
    if (!ctx.dati.Tavoli.Contains(tavIndex)) {
        logDettaglio(u" Tavolo ["_s + QString::number(tavIndex) + u"] inesistente => Stampa annullata (!)"_s);
        return false;
    }
    const TTavolo t = ctx.dati.Tavoli(tavIndex);
    std::unique_ptr<HostBill> conto;
    bool numerato = false;
    try {
        conto = caricaConto(t.Codice, sottoconto);
        if (conto->LineCount() == 0) {
            logDettaglio(u" Conto senza righe => Nessuna stampa"_s);
            return false;
        }
        const qint32 tipo = tipoDocumento(tipoDoc);
        if (tipo >= 0)
            conto->SetDocumentType(tipo);
        const OneBased<TDestScontrino> &destinazioni = ctx.dati.DestScontrini;
        // Only "SC" and "PR" take the login's receipt printer, and only at an index above 1;
        // otherwise no destination is set.
        if ((tipoDoc == u"SC"_s || tipoDoc == u"PR"_s) && p_destinazioneScontrini > 1 &&
            destinazioni.Contains(p_destinazioneScontrini))
            conto->SetDestination(destinazioni(p_destinazioneScontrini).Id);
        conto->SetDate(p_hServer->DataCorrente());
        conto->SetAdvance(0);
        const QString carte = prezziConto(*conto, t);
        const QString perCard = carte.isEmpty() ? QString() : u" (card: "_s + carte + u")"_s;

        qint32 numDoc = -1;
        // numerato records that a numbered document now exists, so a later failure has it
        // invalidated by operazioneFallita.
        if (suTerminale(tipoDoc)) {
            numDoc = conto->DocumentNumber();
            numerato = true;
            StampaContoBT(*conto, t.Posizione, tipoDoc, numDoc);
        }
        // Every kind except "RFBT" is confirmed now; an "RFBT" stays unconfirmed until the waiter
        // answers.
        if (tipoDoc != u"RFBT"_s) {
            conto->Confirm(conferma);
            ctx.log.AddLog((conferma ? u"Avviata e confermata la stampa "_s + tipoDoc
                                     : u"Avviata la stampa "_s + tipoDoc + u" (non definitiva)"_s)
                           + u" del tavolo "_s + Q + t.Posizione + Q + perCard);
            return true;
        }
        ctx.log.AddLog(u"Avviata la stampa "_s + tipoDoc + u" del tavolo "_s + Q + t.Posizione + Q + perCard
                       + u" (in attesa di conferma)"_s);
        if (p_contoDaConfermare) {
            // A receipt still unanswered is given up rather than left open beside the new one.
            logDettaglio(u" Conto precedente ancora in attesa di conferma => Invalidato"_s);
            try {
                // A failed invalidation is only logged; the previous receipt is forgotten anyway.
                p_contoDaConfermare->Confirm(false);
            } catch (const QvoError &e) {
                logDettaglio(u" Invalidazione del conto precedente non riuscita ("_s + QString::number(e.number)
                             + u" - "_s + e.text + u")"_s);
            }
            ResetContoDaConfermare();
        }
        QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"Conferma"_s, u"Conto stampato correttamente?"_s, kMsgBoxYesNo);
        setStatoCor(OS_CONFERMARFBT);
        // The session takes ownership of the bill and the confirmation timer starts.
        AttendiConfermaConto(std::move(conto), t.Posizione, numDoc);
        return true;
    } catch (const QvoError &e) {
        // If the error came before numbering, for example from prezziConto, there is no document
        // to invalidate.
        operazioneFallita(u"la stampa "_s + tipoDoc, t.Posizione, numerato ? conto.get() : nullptr,
                          QString::number(e.number) + u" - "_s + e.text);
        return false;
    }
}

// Never lets a QvoError escape: a failed invalidation is swallowed. It always ends in state
// OS_TAVOLOERRATO with the notice shown.
void CQvo::operazioneFallita(const QString &operazione, const QString &nomeTavolo, HostBill *emesso,
                             const QString &errore)
{
    logDettaglio(u" Non riuscita "_s + operazione + u" ("_s + errore + u")"_s);
    if (emesso) {
        try {
            emesso->Confirm(false);
        } catch (const QvoError &) {
            // A document the host could not invalidate stays unconfirmed: it bills nothing.
        }
    }
    ctx.log.AddLog(u"ERRORE: non è riuscita "_s + operazione + u" del tavolo "_s + Q + nomeTavolo + Q +
                   u" ("_s + errore + u"): le ordinazioni restano sul tavolo"_s);
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, u"OPERAZIONE NON RIUSCITA"_s,
              u"Il conto non è stato chiuso e il tavolo conserva le sue ordinazioni: ripetere l'operazione."_s,
              kMsgBoxNotice);
    // The answer to the notice leads back to the table menu.
    setStatoCor(OS_TAVOLOERRATO);
}

bool CQvo::ChiudiContoDaConfermare(bool definitivo)
{
    // The timer stops first, even with no receipt waiting, so its time-out cannot follow the
    // waiter's answer.
    ResetTimerConfermaStampaConto();
    if (!p_contoDaConfermare)
        return true;
    bool chiuso = true;
    try {
        p_contoDaConfermare->Confirm(definitivo);
    } catch (const QvoError &e) {
        const QString errore = QString::number(e.number) + u" - "_s + e.text;
        // The refused definitive confirmation is followed by an attempt to invalidate the same
        // bill inside operazioneFallita.
        if (definitivo) {
            // The waiter believes the bill settled: the notice says it is not, and the receipt
            // printed on the terminal is given up on the host as well.
            operazioneFallita(u"la conferma della stampa RFBT"_s, p_contoNomeTavolo,
                              p_contoDaConfermare.get(), errore);
            chiuso = false;
        } else {
            logDettaglio(u" Invalidazione della stampa RFBT non riuscita ("_s + errore + u")"_s);
            ctx.log.AddLog(u"Invalidazione della stampa RFBT non riuscita ("_s + errore +
                           u") sul palmare "_s + QString::number(p_snr));
        }
    }
    // The receipt is forgotten in every case, so a second call finds none and returns true.
    ResetContoDaConfermare();
    return chiuso;
}

} // namespace quarvo
