// Dish lines of the open table: getters, insertion, removal and changes.
#include "session/OpenTable.h"

#include "link/QvoMsgBox.h"
#include "log/Logger.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

// Throws kErrIndiceNonValido with the caller's prefix, the index and the suffix when pIndex is
// outside 1..numPiatti(). Line indices are one-based, so with 3 lines both 0 and 4 throw, and an
// empty table rejects every index.
void OpenTable::verificaIndice(qint32 pIndex, const char *prefix, const char *suffix) const
{
    if (pIndex < 1 || pIndex > numPiatti())
        throw QvoError(kErrIndiceNonValido,
                       QLatin1String(prefix) + QString::number(pIndex) + QLatin1String(suffix));
}

QString OpenTable::piattiDesc(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiDesc(", ") : Indice non valido!");
    const TRigaPiatto &r = linea(pIndex);
    // The catalogue description is used only when the line's own text is empty, the index is at
    // least 1, the line is not a marker and the catalogue holds that index. In every other case
    // the line's own text is returned, even if it is empty.
    if (r.Descrizione.isEmpty() && r.IdxPiatto >= 1 && !isMarker(r) && ctx.dati.Piatti.Contains(r.IdxPiatto))
        return ctx.dati.Piatti(r.IdxPiatto).Descrizione;
    return r.Descrizione;
}

QString OpenTable::piattiFaxMessage(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiFaxMessage(", ") : Indice non valido!");
    return linea(pIndex).FaxMessage;
}

bool OpenTable::piattiVar(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiVar(", ") : indice non valido!");
    return linea(pIndex).Variazione;
}

qint32 OpenTable::piattiQuant(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiQuant(", ") : indice non valido!");
    return linea(pIndex).Quant;
}

qint32 OpenTable::piattiIndex(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiIndex(", ") : indice non valido!");
    return linea(pIndex).IdxPiatto;
}

qint32 OpenTable::piattiSeq(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiSeq(", ") : Indice non valido!");
    return linea(pIndex).Seq;
}

qint32 OpenTable::piattiSeqColor(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiSeqColo(", ") : Indice non valido!");
    // Colour 2 marks a line whose sequence has already been called, otherwise 0. For example, with
    // sequenzaChiamata() 3, a line with Seq 2 gives 2 and a line with Seq 4 gives 0.
    return linea(pIndex).Seq <= sequenzaChiamata() ? 2 : 0;
}

bool OpenTable::piattiComponenteMenu(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.piattiComponenteMenu(", ") : indice non valido!");
    return linea(pIndex).IdPoolMenu >= 1;
}

qint32 OpenTable::sequenzaMostrabile(qint32 seq, const QString &origine) const
{
    // Clamps to the single digit the row has room for. For example, 12 becomes 9 and -1 becomes 0,
    // and each change is logged.
    const qint32 mostrabile = qBound(0, seq, 9);
    if (mostrabile != seq)
        logDettaglio(u" Sequenza "_s + QString::number(seq) + u" ("_s + origine + u") fuori da 0..9 => "_s +
                     QString::number(mostrabile));
    return mostrabile;
}

bool OpenTable::AggiungiPiatto(qint32 npQuant, qint32 npIndex, qint32 npSeq, const QString &npDesc,
                               qint32 npTCode, qint32 npIdPoolMenu)
{
    // The catalogue entry is read before any check. It supplies the exhausted-dish code, the
    // variation flag, the category, SeqDef and Menu.
    const TPiatto &piatto = ctx.dati.Piatti(npIndex);
    TRigaPiatto nuova;
    nuova.IdxPiatto = npIndex;
    // isMarker takes a line, so it is asked about a blank line that holds only the catalogue
    // index.
    const bool marker = isMarker(nuova);
    const bool variazione = piatto.Variazione && !marker;

    // Only a positive quantity of a non-marker is refused for an exhausted dish, so a marker or a
    // zero or negative quantity still goes in.
    if (!marker && npQuant > 0 && p_piattiEsauriti.contains(qint32(piatto.Codice))) {
        logDettaglio(u" Comanda annullata (piatto ["_s + QString::number(npIndex) + u"] esaurito)"_s);
        QvoMsgBox(ctx.qvo, ctx.log, p_sessione.snr(), u"Comanda annullata"_s,
                  variazione ? u"La variazione selezionata è esaurita."_s
                             : u"Il piatto selezionato è esaurito."_s,
                  kMsgBoxNotice);
        return false;
    }

    qint32 seq = npSeq;
    qint32 pool = npIdPoolMenu;
    // A variation belongs to the selected line. It needs a valid selection whose dish has the same
    // category, and it takes that line's sequence and pool so the two move and print together.
    if (variazione) {
        if (p_piattoSel < 1 || p_piattoSel > numPiatti())
            return false;
        const TRigaPiatto &principale = linea(p_piattoSel);
        const qint32 idxPrincipale = indicePiatto(principale);
        if (idxPrincipale < 1 || ctx.dati.Piatti(idxPrincipale).Categoria != piatto.Categoria)
            return false;
        seq = principale.Seq;
        pool = principale.IdPoolMenu;
    } else if (seq < 0) {
        seq = piatto.SeqDef;
        if (seq != 0 && seq < sequenzaChiamata())
            seq = p_curSeq;
    }

    // Markers, and any insertion without a valid selection, go to the end of the list.
    qint32 pos = numPiatti() + 1;
    if (p_piattoSel >= 1 && p_piattoSel <= numPiatti() && !marker) {
        pos = p_piattoSel + 1;
        // Skips the lines that hang from the selection: variations when adding a variation,
        // dependent lines otherwise. For example, with selection 4 and variations at 5 and 6, a
        // new variation lands at 7.
        while (pos <= numPiatti() && (variazione ? linea(pos).Variazione : isDipendente(linea(pos))))
            ++pos;
        // New lines stay after the stored ones: those are sent only by their own cancellation.
        pos = qMax(pos, p_numPiattiPrec + 1);
    }

    // The log names the pool passed in, not the one a variation inherits from its dish.
    if (npIdPoolMenu >= 1)
        logDettaglio(u" Inserimento componente menu ["_s + QString::number(npIndex) + u"] (PoolId: "_s +
                     QString::number(npIdPoolMenu) + u")"_s);
    else
        logDettaglio(u" Inserimento piatto ["_s + QString::number(npIndex) + u"]"_s);

    nuova.Quant = npQuant;
    nuova.Descrizione = npDesc;
    nuova.Variazione = variazione;
    nuova.Menu = piatto.Menu && !marker;
    // A wider sequence would make the row one character too long: the terminal would never show it.
    nuova.Seq = sequenzaMostrabile(seq, u"piatto ["_s + QString::number(npIndex) + u"]"_s);
    nuova.TCode = npTCode;
    nuova.IdPoolMenu = pool;
    if (ctx.dati.settings.TavoliFrazionati)
        nuova.IdContoSep = p_sottoconto;
    // p_piatti is zero-based, hence pos - 1.
    p_piatti.insert(pos - 1, nuova);
    ++p_numPiattiCor;
    // A variation leaves the selection on its dish, so further variations keep attaching to the
    // same main line.
    if (!variazione)
        p_piattoSel = pos;

    const qint32 l = righe();
    // Three cases: the new line is above the window, below it, or inside it.
    if (pos < p_primoVis) {
        // The terminal still shows the same lines, now one index further down: a scroll from there
        // up to the new line's group sends only the rows that come into view, not the whole screen.
        qint32 cima = pos;
        // Climbs over dependent lines so the scroll reaches the head of the new line's group.
        while (cima > 1 && isDipendente(linea(cima)))
            --cima;
        // For example, with p_primoVis 10 and pos 5, p_primoVis becomes 11 and setPrimoVis(5)
        // scrolls by 6 rows, or redraws when 6 exceeds righe() - 2.
        ++p_primoVis;
        setPrimoVis(cima);
    } else if (pos > p_primoVis + l - 1) {
        // Scrolls so the new line is the last visible row. For example, with 8 rows, p_primoVis 1
        // and pos 10, the window starts at 3.
        setPrimoVis(pos - l + 1);
    } else {
        // The command shifts the rows below down by one before the new row is written. It is
        // skipped when the new line is the last of the list or falls on the last row. For example,
        // with 8 rows, p_primoVis 1 and pos 3 on a longer list, it sends "s|3|5|1|" and then
        // rewrites row 3.
        const qint32 row = pos - p_primoVis + 1;
        if (row < l && pos != numPiatti())
            queueScreenCommands(u"s|"_s + QString::number(row) + u"|"_s + QString::number(l - row) +
                                u"|1|"_s);
        appendRiga(row);
    }
    return true;
}

void OpenTable::RimuoviPiatto(qint32 pIndex)
{
    // The check is done here rather than through verificaIndice because the message has no
    // "Get/Let" prefix.
    if (pIndex < 1 || pIndex > numPiatti())
        throw QvoError(kErrIndiceNonValido,
                       u"CQvo.RimuoviPiatto("_s + QString::number(pIndex) + u") : indice non valido!"_s);
    const TRigaPiatto &r = linea(pIndex);
    // Stored lines (1..p_numPiattiPrec) and current lines are separate blocks. The group scan
    // stops at the end of the removed line's own block (ultima).
    const bool precedente = pIndex <= p_numPiattiPrec;
    const qint32 ultima = precedente ? p_numPiattiPrec : numPiatti();
    const auto componente = [](const TRigaPiatto &x) { return x.IdPoolMenu >= 1 && !x.Variazione; };

    // Removal is ignored when the line is a component directly under a menu head and no other
    // component follows it in the block, skipping variations. For example, with menu 4, component
    // 5, variation 6 and a plain dish at 7, removing 5 does nothing.
    if (componente(r) && pIndex > 1 && linea(pIndex - 1).Menu && !isDipendente(linea(pIndex - 1))) {
        qint32 dopo = pIndex + 1;
        while (dopo <= ultima && linea(dopo).Variazione)
            ++dopo;
        if (dopo > ultima || !componente(linea(dopo))) {
            logDettaglio(u" Rimozione ultimo componente di un menu ("_s + QString::number(pIndex) + u"/"_s +
                         QString::number(numPiatti()) + u") => annullata"_s);
            return;
        }
    }

    // n covers the line plus its trailing variations, and for a menu also its components. A
    // variation removes only itself.
    qint32 n = 1;
    if (!r.Variazione) {
        while (pIndex + n <= ultima &&
               (linea(pIndex + n).Variazione || (r.Menu && componente(linea(pIndex + n)))))
            ++n;
    }
    QString testo = u" Rimozione piatto "_s + QString::number(pIndex) + u"/"_s + QString::number(numPiatti());
    if (n > 1)
        testo += u" e relativi "_s + QString::number(n - 1) + u" variazioni/componenti"_s;
    logDettaglio(testo);

    if (precedente) {
        // What earlier cancellations left of each line leaves now; a line already at zero has
        // nothing more to cancel.
        for (qint32 i = pIndex; i < pIndex + n; ++i) {
            // The reversals are queued before the lines are erased, because accodaStorno reads
            // them through linea(i).
            if (!linea(i).Variazione && linea(i).Quant >= 1)
                accodaStorno(i, linea(i).Quant);
        }
    }

    p_piatti.remove(pIndex - 1, n);
    (precedente ? p_numPiattiPrec : p_numPiattiCor) -= n;
    // For example, removing 3..5 (n = 3) moves a selection at 7 to 4 and clears a selection at 4
    // to -1.
    if (p_piattoSel >= pIndex + n)
        p_piattoSel -= n;
    else if (p_piattoSel >= pIndex)
        p_piattoSel = -1;

    const qint32 l = righe();
    const qint32 row = pIndex - p_primoVis + 1;
    if (row < 1) {
        // Lines above the window went: everything shown moved up.
        p_primoVis = qMax(1, p_primoVis - n);
        redrawScreen();
    } else if (row <= l) {
        // Rows left below the removed ones move up by n, then the freed bottom rows are refilled.
        // For example, with 8 rows, row 3 and n 2, it sends "s|5|4|-2|" and rewrites rows 7 and 8.
        if (row - 1 + n < l)
            queueScreenCommands(u"s|"_s + QString::number(row + n) + u"|"_s +
                                QString::number(l - row + 1 - n) + u"|-"_s + QString::number(n) + u"|"_s);
        for (qint32 riga = (row - 1 + n >= l ? row : l - n + 1); riga <= l; ++riga)
            appendRiga(riga);
    }
    // An empty list sets p_primoVis directly, because setPrimoVis rejects any value above
    // numPiatti() = 0. A list that fits the window snaps back to the top.
    if (numPiatti() == 0)
        p_primoVis = 1;
    else if (numPiatti() <= l && p_primoVis != 1)
        setPrimoVis(1);
}

void OpenTable::StornoPiattoPrecedente(qint32 pIndex, qint32 qtaStornata)
{
    // Only stored lines can be cancelled in part. Current lines are simply removed.
    if (pIndex < 1 || pIndex > p_numPiattiPrec)
        throw QvoError(kErrIndiceNonValido, u"CQvo.StornoPiattoPrecedente("_s + QString::number(pIndex) +
                                                u", "_s + QString::number(qtaStornata) +
                                                u") : indice non valido!"_s);
    TRigaPiatto &r = linea(pIndex);
    // Variations are skipped silently and keep their quantity.
    if (r.Variazione)
        return;
    // The amount must be within 1..Quant. For example, with 3 portions left, cancelling 4 throws
    // and reports the 3.
    if (qtaStornata < 1 || qtaStornata > r.Quant)
        throw QvoError(kErrValoreNonValido, u"CQvo.StornoPiattoPrecedente("_s + QString::number(pIndex) +
                                                u", "_s + QString::number(qtaStornata) + u") : restano "_s +
                                                QString::number(r.Quant) + u" porzioni!"_s);
    accodaStorno(pIndex, qtaStornata);
    // The line stays and shows what is left, so the waiter never cancels what is already gone.
    r.Quant -= qtaStornata;
    appendRigaDellaLinea(pIndex);
}

void OpenTable::accodaStorno(qint32 pIndex, qint32 qtaStornata)
{
    // Builds a negative line that points at the stored line's Id, with sequence 0 and tcode "-1",
    // sends it through the handle and keeps a copy in p_storni.
    const TRigaPiatto &r = linea(pIndex);
    OrderLineArgs storno;
    storno.cancelledLineId = r.Id;
    storno.piatto = r.Piatto;
    storno.quant = -double(qtaStornata);
    storno.seq = 0;
    storno.tcode = u"-1"_s;
    storno.idPoolMenu = r.IdPoolMenu;
    handle().AggiungiRiga(storno);
    p_storni.append(storno);
    logDettaglio(u" Storno piatto precedente: "_s + r.Descrizione);
}

void OpenTable::RimuoviPiattiCor()
{
    if (p_numPiattiCor <= 0)
        return;
    logDettaglio(u" Rimozione di tutti i piatti correnti ("_s + QString::number(p_numPiattiCor) + u")"_s);
    // Current lines always follow the stored ones, so truncating to p_numPiattiPrec drops exactly
    // them.
    p_piatti.resize(p_numPiattiPrec);
    p_numPiattiCor = 0;
    p_piattoSel = -1;
    // Shows the last page of stored lines. For example, with 20 stored lines and 8 rows the window
    // starts at 13.
    p_primoVis = p_numPiattiPrec > righe() ? p_numPiattiPrec - righe() + 1 : 1;
    redrawScreen();
}

void OpenTable::setPiattiQuant(qint32 pIndex, qint32 newQuant)
{
    verificaIndice(pIndex, "Let CQvo.piattiQuant(", ") : indice non valido!");
    TRigaPiatto &r = linea(pIndex);
    // A marker's quantity is only present or absent: 0 removes it, and any other value leaves it
    // at 1.
    if (isMarker(r)) {
        if (newQuant == 0) {
            RimuoviPiatto(pIndex);
            return;
        }
        r.Quant = 1;
        appendRigaDellaLinea(pIndex);
        return;
    }
    logDettaglio(u" Modifica della quantità del piatto "_s + QString::number(pIndex) + u"/"_s +
                 QString::number(numPiatti()));
    if (r.Variazione) {
        if (newQuant == 0) {
            RimuoviPiatto(pIndex);
            return;
        }
        // A variation keeps only the sign, +1 or -1, which FormattaPiatto shows as "+" or "-".
        r.Quant = newQuant > 0 ? 1 : -1;
    } else if (r.IdPoolMenu >= 1) {
        if (newQuant < 1)
            RimuoviPiatto(pIndex);
        else
            logDettaglio(u" Annullato incremento di quantità del componente di menu "_s +
                         QString::number(pIndex) + u"/"_s + QString::number(numPiatti()));
        return;
    } else {
        if (newQuant < 1) {
            RimuoviPiatto(pIndex);
            return;
        }
        r.Quant = newQuant;
    }
    appendRigaDellaLinea(pIndex);
}

void OpenTable::setPiattiSeq(qint32 pIndex, qint32 newSeq)
{
    verificaIndice(pIndex, "Let CQvo.piattiSeq(", ") : indice non valido!");
    // Markers are ignored silently, while stored lines throw because their sequence is already
    // sent.
    if (isMarker(linea(pIndex)))
        return;
    if (pIndex <= p_numPiattiPrec)
        throw QvoError(kErrIndiceNonValido, u"Let CQvo.piattiSeq("_s + QString::number(pIndex) +
                                                u") : modifica non consentita!"_s);
    logDettaglio(u" Modifica della sequenza del piatto "_s + QString::number(pIndex) + u"/"_s +
                 QString::number(numPiatti()));
    if (linea(pIndex).Seq == newSeq)
        return;
    // Accepted values are 0 or sequenzaChiamata()..9. For example, with called sequence 3, the
    // values 1 and 2 are refused.
    if (newSeq < 0 || newSeq > 9 || (newSeq >= 1 && newSeq < sequenzaChiamata())) {
        logDettaglio(u" Numero di sequenza ("_s + QString::number(newSeq) +
                     u") non valido: cambio di sequenza annullato"_s);
        return;
    }
    // Walks back over variations, never into the stored block, to find the dish, then forward over
    // its variations, so the whole group takes the new sequence.
    qint32 first = pIndex;
    while (first > p_numPiattiPrec + 1 && linea(first).Variazione)
        --first;
    qint32 last = first;
    while (last < numPiatti() && linea(last + 1).Variazione)
        ++last;
    if (last > first)
        logDettaglio(u" Presenti variazioni: variazione della sequenza di "_s +
                     QString::number(last - first + 1) + u" piatti ("_s + QString::number(first) + u".."_s +
                     QString::number(last) + u")"_s);
    for (qint32 i = first; i <= last; ++i) {
        linea(i).Seq = newSeq;
        const qint32 row = i - p_primoVis + 1;
        // Only visible rows get the "e" command with the new digit and colour. Rows that scroll in
        // later are drawn from the changed lines.
        if (row >= 1 && row <= righe())
            queueScreenCommands(u"e|"_s + QString::number(row) + u"|"_s + QString::number(newSeq) + u"|"_s +
                                QString::number(piattiSeqColor(i)) + u"|"_s);
    }
}

void OpenTable::setPiattiDesc(qint32 pIndex, const QString &newDesc)
{
    verificaIndice(pIndex, "Let CQvo.piattiDesc(", ") : Indice non valido!");
    // No marker or stored-line check here: any line's text can change.
    linea(pIndex).Descrizione = newDesc;
    appendRigaDellaLinea(pIndex);
}

void OpenTable::setPiattiFaxMessage(qint32 pIndex, const QString &newFaxMessage)
{
    verificaIndice(pIndex, "Let CQvo.piattiFaxMessage(", ") : Indice non valido!");
    linea(pIndex).FaxMessage = newFaxMessage;
    appendRigaDellaLinea(pIndex);
}

} // namespace quarvo
