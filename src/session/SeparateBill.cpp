// The separate bill: part of a closed table's stored dishes paid with a document of its own, as
// many times as the waiter wants, while the rest stays on the table.
#include "session/SeparateBill.h"

#include "common/KeyCodes.h"
#include "common/ListStyles.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "log/Logger.h"
#include "session/BillAmounts.h"
#include "session/CQvo.h"
#include "session/ListChoice.h"

#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// List headers: a plain list, and a list where a quantity typed before a row applies to it (as in
// the dish lists of the categories).
constexpr qint32 kListaSemplice = 0;
constexpr qint32 kListaConQuantita = 3;
// Link after a row's text that makes the row open the run-time list `listId`.
QString apreLista(const QString &listId)
{
    return QString(QChar(3)) + QChar(4) + listId;
}

// Longest quantity a waiter can type; more digits are a mistake.
constexpr qsizetype kCifreQuantita = 6;

bool indivisibile(const SeparateBillItem &item)
{
    static const QSet<QString> kMisure{u"l"_s, u"lt"_s, u"g"_s, u"hg"_s, u"kg"_s};
    // Measured units (l, lt, g, hg, kg, compared trimmed and in lower case) and fractional
    // quantities such as 0.5 cannot be split, so they are taken whole.
    return kMisure.contains(item.Um.trimmed().toLower()) || item.Quant != std::trunc(item.Quant);
}

// A quantity as the terminal shows it: whole numbers without decimals, a decimal comma otherwise.
QString quantitaTesto(double q)
{
    // Ten significant digits: 2 gives "2", 1.5 gives "1,5".
    return QString::number(q, 'g', 10).replace(u'.', u',');
}

QString segnoVariazione(const TVoceContoSep &v)
{
    return v.Quant < 0 ? u"- "_s : u"+ "_s;
}

// The amounts of what is chosen of `voci` (their Selezionato): the lines, each to the currency's
// precision, and the part of them subject to the service charge. Throws for a price beyond every
// range.
struct ImportiScelti
{
    Currency righe;
    // The sum of the unrounded amounts, which the service charge is computed from.
    double soggetto = 0;
};

ImportiScelti importiScelti(const QList<TVoceContoSep> &voci)
{
    ImportiScelti importi;
    for (const TVoceContoSep &v : voci) {
        if (v.Selezionato == 0)
            continue;
        // Indivisible items and variations count their full quantity, others the chosen portions.
        // For example, price 4, quantity 3 and 2 chosen gives 8.
        const double importo =
            (v.Indivisibile || v.Collegamento > 0 ? v.Quant : double(v.Selezionato)) * v.Prezzo;
        // Each line is rounded before it is added, so the total matches the printed lines.
        importi.righe = importi.righe + Currency::fromDouble(importo);
        if (!v.NoServizio)
            importi.soggetto += importo;
    }
    return importi;
}

// The service factor of table `tavolo` (index in Tavoli), as every bill of the table applies it.
double servizioTavolo(const Dati &d, qint32 tavolo)
{
    // A missing table has no service charge.
    return d.Tavoli.Contains(tavolo) ? d.Tavoli(tavolo).Servizio : 0;
}

// Runs `rows` through one run-time list: style changes as they come, a carriage return before
// each row.
struct RigaLista
{
    qint32 stile;
    QString testo;
};

void inviaLista(QvoDriver &qvo, const QString &id, qint32 intestazione, const QList<RigaLista> &righe)
{
    qvo.BeginRuntimeList(id);
    qvo.ListHeader(intestazione);
    // -1 matches no style, so the first row always sends its style.
    qint32 stile = -1;
    for (const RigaLista &r : righe) {
        if (r.stile != stile) {
            qvo.ListRowStyle(r.stile);
            stile = r.stile;
        }
        qvo.PrintText(u"\r"_s + r.testo);
    }
    qvo.EndList();
}

} // namespace

SeparateBill::SeparateBill(CQvo &session, const SessionContext &context, HostServer &server)
    : ctx(context), p_sessione(session), p_hServer(server)
{
}

void SeparateBill::logDettaglio(const QString &testo) const
{
    p_sessione.logDettaglio(testo);
}

void SeparateBill::richiediContoSep(const QString &testo) const
{
    // Every separate-bill step other than starting one throws kErrContoSeparato without an open
    // bill.
    if (!p_contoSeparato)
        throw QvoError(kErrContoSeparato, testo);
}

// Selezionato keeps its default on every item, so a fresh read starts with nothing chosen.
void SeparateBill::leggiVociContoSep()
{
    p_vociContoSep.clear();
    for (const SeparateBillItem &item : p_contoSeparato->Items()) {
        TVoceContoSep v;
        v.Id = item.Id;
        v.Piatto = item.Piatto;
        v.Descrizione = item.Descrizione;
        v.Quant = item.Quant;
        v.Prezzo = item.Prezzo;
        v.Collegamento = item.Collegamento;
        v.IdContoSep = item.IdContoSep;
        v.Indivisibile = indivisibile(item);
        v.NoServizio = item.NoServizio;
        p_vociContoSep.append(v);
    }
}

bool SeparateBill::ContoSeparato(qint32 tavIndex)
{
    logDettaglio(u" Inizializzazione conto separato per il tavolo ["_s + QString::number(tavIndex) + u"]"_s);
    // Refused while the session's table is open or a separate bill is already running.
    if (p_sessione.table().isOpen() || p_contoSeparato)
        throw QvoError(
            kErrContoSeparato,
            u"Impossibile effettuare il conto separato: tavolo ancora aperto o conto separato già in corso!"_s);
    // A missing table, a host failure or a bad item list all return false with the bill and its
    // items cleared.
    try {
        if (!ctx.dati.Tavoli.Contains(tavIndex))
            throw QvoError(kErrIndiceNonValido, u"Tavolo inesistente"_s);
        p_contoSeparato = p_hServer.SeparateBill(ctx.dati.Tavoli(tavIndex).Codice);
        leggiVociContoSep();
    } catch (const QvoError &e) {
        logDettaglio(u" Impossibile avviare il conto separato del tavolo ["_s + QString::number(tavIndex) +
                     u"] ("_s + QString::number(e.number) + u" - "_s + e.text + u")"_s);
        p_contoSeparato.reset();
        p_vociContoSep.clear();
        return false;
    }
    // The table, segments and total are reset only once the bill is open.
    p_tavoloContoSep = tavIndex;
    p_segmenti.clear();
    p_totale = Currency();
    AggiornaListaContoSep();
    return true;
}

void SeparateBill::AggiornaListaContoSep()
{
    logDettaglio(u" Aggiornamento lista piatti/sottoconti conto separato"_s);
    richiediContoSep(
        u"La procedura CQvo.AggiornaListaContoSep può essere utilizzata solo all'interno di un conto separato!"_s);

    p_contiTavolo.clear();
    QSet<QString> visti;
    // Sub-accounts are compared in upper case. The first spelling met is kept, in order of first
    // appearance.
    for (const TVoceContoSep &v : std::as_const(p_vociContoSep)) {
        if (!visti.contains(v.IdContoSep.toUpper())) {
            visti.insert(v.IdContoSep.toUpper());
            p_contiTavolo.append(TContoTavolo{v.IdContoSep, 0});
        }
    }

    QvoDriver &qvo = ctx.qvo;
    inviaLista(qvo, u"CSEP"_s, kListaSemplice,
               {{rowstyle::Info, u"CONTO SEPARATO"_s},
                {rowstyle::Choice, u"Lista piatti"_s + apreLista(u"CSPI"_s)},
                {rowstyle::Choice, u"Lista sottoconti"_s + apreLista(u"CSSC"_s)}});

    // Row n + 1 of "CSPI" is item n: a choice names items by these rows. A variation goes with
    // its dish and cannot be chosen alone.
    QList<RigaLista> piatti{{rowstyle::Info, u"PIATTI"_s}};
    // Variations are indented info rows with their sign. Dishes are choosable rows showing the
    // quantity left, with "*" when indivisible.
    for (const TVoceContoSep &v : std::as_const(p_vociContoSep)) {
        if (v.Collegamento > 0)
            piatti.append({rowstyle::Info, u"             "_s + segnoVariazione(v) + v.Descrizione});
        else
            piatti.append({rowstyle::Choice, u"("_s + quantitaTesto(v.Quant) +
                                            (v.Indivisibile ? u"*) "_s : u") "_s) + v.Descrizione});
    }
    inviaLista(qvo, u"CSPI"_s, kListaConQuantita, piatti);

    // The rows of "CSSC" do not match the items, so the list only shows the sub-accounts and is
    // never read as a choice.
    QList<RigaLista> sottoconti{{rowstyle::Info, u"SOTTOCONTI"_s}};
    // Each sub-account heading is followed by its items, matched ignoring case. An indivisible
    // item shows "(1*)" whatever its quantity.
    for (const TContoTavolo &conto : std::as_const(p_contiTavolo)) {
        sottoconti.append({rowstyle::Info, conto.Id.isEmpty() ? u"Conto Principale"_s : conto.Id});
        for (const TVoceContoSep &v : std::as_const(p_vociContoSep)) {
            if (v.IdContoSep.toUpper() != conto.Id.toUpper())
                continue;
            if (v.Collegamento > 0)
                sottoconti.append({rowstyle::Info, u"            "_s + segnoVariazione(v) + v.Descrizione});
            else if (v.Indivisibile)
                sottoconti.append({rowstyle::Info, u"      (1*) "_s + v.Descrizione});
            else
                sottoconti.append(
                    {rowstyle::Info, u"      ("_s + quantitaTesto(v.Quant) + u") "_s + v.Descrizione});
        }
    }
    inviaLista(qvo, u"CSSC"_s, kListaSemplice, sottoconti);
}

qint32 SeparateBill::SelPiattiContoSep(const QByteArray &telegram)
{
    logDettaglio(u" Parsing selezione da lista piatti conto separato"_s);
    richiediContoSep(
        u"La procedura CQvo.SelPiattiContoSep può essere utilizzata solo all'interno di un conto separato!"_s);

    QByteArray coppie = KeyStringPairs(telegram);
    // While segments follow, the pairs are stored and -1 returned. The final segment is parsed
    // with all of them in front.
    if (SegmentFollows(telegram)) {
        logDettaglio(
            p_segmenti.isEmpty()
                ? u" Segmento iniziale di selezione multipla da lista conto separato: accodato telegramma in attesa di segmento finale"_s
                : u" Segmento intermedio di selezione multipla da lista conto separato: accodato telegramma in attesa di segmento finale"_s);
        p_segmenti += coppie;
        return -1;
    }
    if (!p_segmenti.isEmpty()) {
        logDettaglio(u" Segmento finale di selezione multipla da lista conto separato"_s);
        coppie = p_segmenti + coppie;
        p_segmenti.clear();
    }

    // Selections are cleared before parsing, so any rejection leaves nothing chosen.
    p_totale = Currency();
    for (TVoceContoSep &v : p_vociContoSep)
        v.Selezionato = 0;
    auto rifiuta = [this](const QString &motivo) {
        logDettaglio(u" Selezione dalla lista conto separato rifiutata ("_s + motivo +
                     u") => Nessuna voce selezionata"_s);
        return kSelezioneContoSepNonValida;
    };

    const qint32 righe = qint32(p_vociContoSep.size());
    QList<qint32> scelte(righe, 0);
    QString cifre;
    bool chiusa = false;
    qint32 righeScelte = 0;
    for (const ListChoiceStep &passo : ReadListChoice(coppie, righe)) {
        switch (passo.kind) {
        case ListChoiceStep::Typed:
            if (passo.value >= '0' && passo.value <= '9') {
                // At most six digits, so toInt stays far inside qint32.
                if (cifre.size() >= kCifreQuantita)
                    return rifiuta(u"quantità digitata troppo lunga"_s);
                cifre += QChar(char16_t(passo.value));
            } else if (passo.value == key::Cancel || passo.value == key::Cancel2) {
                // The cancel keys drop the digits typed so far. Confirm is ignored and any other
                // key rejects the choice.
                cifre.clear();
            } else if (passo.value != key::Confirm) {
                return rifiuta(u"quantità digitata non valida"_s);
            }
            break;
        case ListChoiceStep::Closed:
            chiusa = true;
            break;
        case ListChoiceStep::Other:
            return rifiuta(u"codice "_s + QString::number(passo.value) + u" inatteso"_s);
        case ListChoiceStep::Row: {
            // No digits means 1. For example, typing 3 and then choosing row 2 takes 3 portions of
            // item 2.
            const qint32 quant = cifre.isEmpty() ? 1 : cifre.toInt();
            cifre.clear();
            // Row n is item n - 1 in p_vociContoSep. The list's title row is not counted.
            if (passo.value < 1 || passo.value > righe)
                return rifiuta(u"riga "_s + QString::number(passo.value) + u" inesistente"_s);
            const TVoceContoSep &v = p_vociContoSep[passo.value - 1];
            if (v.Collegamento > 0)
                return rifiuta(u"riga "_s + QString::number(passo.value) + u" di una variazione"_s);
            if (quant < 1)
                return rifiuta(u"quantità 0 per la riga "_s + QString::number(passo.value));
            qint32 &scelta = scelte[passo.value - 1];
            scelta += quant;
            // Quantities add up over repeated rows. For example, choosing an item with 3 left
            // twice with 2 each reaches 4 and is rejected. Indivisible items skip the check.
            if (!v.Indivisibile && double(scelta) > v.Quant)
                return rifiuta(u"quantità "_s + QString::number(scelta) + u" oltre le "_s +
                               quantitaTesto(v.Quant) + u" rimaste di \""_s + v.Descrizione + u"\""_s);
            ++righeScelte;
            break;
        }
        }
    }
    // Closing with nothing chosen cancels and returns 0. Closing after rows, or choosing nothing,
    // is rejected.
    if (chiusa && righeScelte == 0)
        return 0;
    if (chiusa)
        return rifiuta(u"lista chiusa dopo la scelta di righe"_s);
    if (righeScelte == 0)
        return rifiuta(u"nessuna riga scelta"_s);

    qint32 voci = 0;
    QList<TVoceContoSep> selezionate = p_vociContoSep;
    for (qint32 i = 0; i < righe; ++i) {
        if (scelte[i] == 0)
            continue;
        // An indivisible item is marked 1 and printed whole. The variations that follow a chosen
        // dish are selected with it.
        selezionate[i].Selezionato = selezionate[i].Indivisibile ? 1 : scelte[i];
        ++voci;
        for (qint32 j = i + 1; j < righe && selezionate[j].Collegamento > 0; ++j)
            selezionate[j].Selezionato = 1;
    }
    Currency totale;
    try {
        const ImportiScelti importi = importiScelti(selezionate);
        // The total is the rounded lines plus the rounded service on the subject amount.
        const double servizio = ImportoServizio(importi.soggetto, servizioTavolo(ctx.dati, p_tavoloContoSep));
        totale = importi.righe + Currency::fromDouble(servizio);
    } catch (const QvoError &e) {
        // A price the database holds out of every range.
        return rifiuta(u"totale non calcolabile: "_s + e.text);
    }
    // The selection is committed only once the total is known, so a rejection keeps the cleared
    // list.
    p_vociContoSep = selezionate;
    p_totale = totale;
    logDettaglio(u" Selezionate "_s + QString::number(voci) +
                 u" voci dalla lista conto separato (totale: "_s + QString::number(totale.toDouble()) +
                 u")"_s);
    // Counts dishes only, not their variations.
    return voci;
}

bool SeparateBill::offersCardPayment() const
{
    const Settings &impostazioni = ctx.dati.settings;
    // Card payment is offered with a reader or manual codes, cards active and card not mandatory.
    return (p_sessione.hasCardReader() || impostazioni.ManualCardCode) && !impostazioni.CardObbligatoria &&
           impostazioni.CardAttive;
}

qint32 SeparateBill::SetTipoDocContoSep(const QByteArray &telegram)
{
    logDettaglio(u" Parsing selezione da lista tipo documento conto separato"_s);
    p_tipoDoc = 0;
    // A mandatory card is always used. An offered card is used only when its row is chosen.
    p_usaCard = ctx.dati.settings.CardObbligatoria;
    richiediContoSep(
        u"La procedura CQvo.SelTipoDocContoSep può essere utilizzata solo all'interno di un conto separato!"_s);

    // Data rows of "CSTD": three documents, the card row with its separator when offered, a
    // separator and the total.
    constexpr qint32 kRigaCard = 5;
    // Five rows without the card, seven with the card and its separator.
    const qint32 righe = offersCardPayment() ? 7 : 5;
    qint32 tipo = 0;
    bool card = false;
    bool chiusa = false;
    bool valida = true;
    for (const ListChoiceStep &passo : ReadListChoice(KeyStringPairs(telegram), righe)) {
        if (passo.kind == ListChoiceStep::Closed) {
            chiusa = true;
        } else if (passo.kind != ListChoiceStep::Row) {
            valida = false;
        } else if (passo.value >= 1 && passo.value <= 3 && (tipo == 0 || tipo == passo.value)) {
            tipo = passo.value;
        } else if (passo.value == kRigaCard && offersCardPayment()) {
            card = true;
        } else {
            valida = false;
        }
    }
    // Closing with nothing chosen returns 0. Any invalid step, closing after a choice, or no
    // document returns -1.
    if (chiusa && tipo == 0 && !card && valida)
        return 0;
    if (!valida || chiusa || tipo == 0)
        return -1;
    p_tipoDoc = tipo;
    p_usaCard = p_usaCard || card;
    return tipo;
}

bool SeparateBill::StampaContoSep(bool &contoEsaurito)
{
    const QString tavolo =
        ctx.dati.Tavoli.Contains(p_tavoloContoSep) ? ctx.dati.Tavoli(p_tavoloContoSep).Posizione : QString();
    logDettaglio(u" Stampa conto separato del tavolo "_s + tavolo);
    richiediContoSep(u"Parametri di stampa del conto separato errati!"_s);

    QList<SeparateBillChoice> scelte;
    // Each choice pairs the item's position with the quantity billed: the full quantity, taken
    // positive, for indivisible items and variations, the chosen portions otherwise.
    for (qint32 i = 0; i < qint32(p_vociContoSep.size()); ++i) {
        const TVoceContoSep &v = p_vociContoSep[i];
        if (v.Selezionato > 0)
            scelte.append(
                {i, v.Indivisibile || v.Collegamento > 0 ? std::abs(v.Quant) : double(v.Selezionato)});
    }
    const bool tipoValido = p_tipoDoc >= 1 && p_tipoDoc <= 3;
    // Needs a document type of 1..3, a card number when a card is used, and at least one chosen
    // item.
    if (!tipoValido || (p_usaCard && p_card < 0) || scelte.isEmpty())
        throw QvoError(kErrContoSeparato, u"Parametri di stampa del conto separato errati!"_s);

    // Document types 1..3 map in order to the host's codes.
    static const qint32 kTipiHost[] = {kDocProforma, kDocRicevutaFiscale, kDocScontrino};
    const QString card = p_usaCard ? QString::number(p_card) : QString();
    try {
        p_contoSeparato->SetDocumentType(kTipiHost[p_tipoDoc - 1]);
        AggiungiServizio(*p_contoSeparato, importiScelti(p_vociContoSep).soggetto,
                         servizioTavolo(ctx.dati, p_tavoloContoSep));
        // Sends the total computed when the items were chosen.
        p_contoSeparato->Print(scelte, p_totale.toDouble(), card);
    } catch (const QvoError &e) {
        logDettaglio(u" Stampa del conto separato non riuscita ("_s + QString::number(e.number) + u" - "_s +
                     e.text + u") => Piatti scelti conservati"_s);
        // On failure the choice and document settings stay, so printing can be retried.
        return false;
    }
    ctx.log.AddLog(u"Avviata e confermata la stampa di un conto separato del tavolo "_s + tavolo +
                   (p_usaCard ? u" (card: "_s + card + u")"_s : QString()));
    try {
        // The host's remaining items replace the list, which also clears every selection.
        leggiVociContoSep();
    } catch (const QvoError &e) {
        // The document is stored and counts as printed. Nothing of the old list may be chosen
        // again: the separate bill ends as if the table were empty, and a new one reads what is left.
        logDettaglio(u" Rilettura dei piatti rimasti non riuscita ("_s + QString::number(e.number) +
                     u" - "_s + e.text + u") => Conto separato concluso"_s);
        p_vociContoSep.clear();
    }
    p_totale = Currency();
    // The bill is exhausted when nothing is left to choose.
    contoEsaurito = p_vociContoSep.isEmpty();
    AggiornaListaContoSep();
    return true;
}

void SeparateBill::FineContoSep()
{
    logDettaglio(u" Fine conto separato"_s);
    // Clears the bill, its items, accounts, table and segments, then the document choices.
    p_contoSeparato.reset();
    p_vociContoSep.clear();
    p_contiTavolo.clear();
    p_tavoloContoSep = -1;
    p_segmenti.clear();
    resetDocument();
}

void SeparateBill::dropCardPayment()
{
    p_usaCard = false;
    p_card = -1;
}

void SeparateBill::resetDocument()
{
    p_totale = Currency();
    p_tipoDoc = 0;
    dropCardPayment();
}

} // namespace quarvo
