// The table model's side of the order screen: line texts, the screen-update sequence and the
// status-line indicators.
#include "session/OpenTable.h"

#include "link/QvoDriver.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
// The indicators sit in the order screen's header (the window of macro 28, above the order area;
// the button bar of macro 29 takes the bottom of the display), after the table's name and in the
// characters the table's opening wrote it with: the price list, the card and the sequence, which
// the header shows from the opening. The top bar's scroll arrows take the header's right end.
constexpr qint32 kFinestraIntestazione = 1;
constexpr qint32 kAltezzaIntestazione = 14;
constexpr qint32 kColListino = kColonnaSequenzaIntestazione - 4;
constexpr qint32 kColCard = kColonnaSequenzaIntestazione - 2;

QString quantita(qint32 quant)
{
    return QString::number(quant).rightJustified(2, u' ');
}
} // namespace

QString OpenTable::FormattaPiatto(qint32 pIndex) const
{
    verificaIndice(pIndex, "Get CQvo.FormattaPiatto(", ") : indice non valido!");
    const TRigaPiatto &r = linea(pIndex);
    const qint32 w = colonne();
    const bool marker = isMarker(r);
    QString testo;
    if (marker) {
        testo = r.IdxPiatto == ctx.dati.IdxPiattoLCard ? u"Card "_s + r.Descrizione : r.Descrizione;
    } else {
        const QString segno = r.Quant >= 1 ? u"   + "_s : u"   - "_s;
        if (pIndex <= p_numPiattiPrec) {
            testo = r.Seq <= sequenzaChiamata() ? u">"_s : u"*"_s;
            testo += r.Variazione ? segno + r.Descrizione : quantita(r.Quant) + u" "_s + r.Descrizione;
        } else {
            const QString desc = piattiDesc(pIndex);
            if (r.Variazione)
                testo = segno + desc;
            else if (r.IdPoolMenu >= 1)
                testo = u"-> "_s + desc;
            else
                testo = quantita(r.Quant) % u" "_s % desc;
        }
    }
    const bool fax = !r.FaxMessage.isEmpty();
    if (testo.size() > w || (testo.size() == w && fax))
        testo = fax ? testo.left(w - 4) + u"...§"_s : testo.left(w - 3) + u"..."_s;
    else if (!marker && testo.size() < w)
        testo = fax ? QString(testo.leftJustified(w - 1, u' ') % u"§"_s) : testo.leftJustified(w, u' ');
    if (!marker)
        testo += QString::number(r.Seq);
    return testo;
}

void OpenTable::appendRiga(qint32 row)
{
    const qint32 pIndex = p_primoVis + row - 1;
    if (pIndex < 1 || pIndex > numPiatti()) {
        queueScreenCommands(u"E|"_s % QString::number(row) % u"|"_s % QString(colonne() + 1, u' ') % u"|0|"_s);
        return;
    }
    // A bar in a description would end the field early and garble the rest of the sequence.
    QString testo = FormattaPiatto(pIndex);
    testo.replace(u'|', u'/');
    queueScreenCommands(u"E|"_s % QString::number(row) % u"|"_s % testo % u"|"_s %
                        QString::number(piattiSeqColor(pIndex)) % u"|"_s);
}

void OpenTable::appendRigaDellaLinea(qint32 pIndex)
{
    const qint32 row = pIndex - p_primoVis + 1;
    if (row >= 1 && row <= righe())
        appendRiga(row);
}

void OpenTable::setPrimoVis(qint32 newPrimoVis)
{
    if (newPrimoVis < 1 || newPrimoVis > numPiatti())
        throw QvoError(kErrIndiceNonValido,
                       u"Let CQvo.primoVis = "_s + QString::number(newPrimoVis) + u" : indice non valido!"_s);
    const qint32 d = p_primoVis - newPrimoVis;
    p_primoVis = newPrimoVis;
    const qint32 l = righe();
    if (qAbs(d) > l - 2) {
        redrawScreen();
        return;
    }
    if (d == 0)
        return;
    queueScreenCommands(u"S|"_s % QString::number(d) % u"|"_s);
    const qint32 from = d > 0 ? 1 : l + d + 1;
    const qint32 to = d > 0 ? d : l;
    for (qint32 row = from; row <= to; ++row)
        appendRiga(row);
}

void OpenTable::ridisegnaIndicatore(qint32 colonna, const QString &valore)
{
    QvoDriver &qvo = ctx.qvo;
    qvo.DefineWindow(kFinestraIntestazione, 0, 0, 160, kAltezzaIntestazione);
    qvo.SetTextStyle(65, ctx.schermo.FontSchermo, 0);
    qvo.Cmd(cmd::TextCursor, {0, 0, 0});
    qvo.GotoXY(colonna, 0);
    qvo.PrintText(valore);
    qvo.SetTextStyle(65, ctx.schermo.FontSchermo, 0);
    qvo.DefineWindow(0, 0, 17, 160, 112);
}

void OpenTable::setCurSeq(qint32 newCurSeq)
{
    if (newCurSeq != 0 && (newCurSeq < sequenzaChiamata() || newCurSeq > 9))
        return;
    if (newCurSeq == p_curSeq)
        return;
    logDettaglio(u" Modifica della sequenza corrente"_s);
    p_curSeq = newCurSeq;
    ridisegnaIndicatore(kColonnaSequenzaIntestazione, QString::number(newCurSeq));
}

void OpenTable::setCard(qint32 newCard)
{
    logDettaglio(u" Modifica della card attiva"_s);
    p_card = newCard;
    ridisegnaIndicatore(kColCard, newCard == -1 ? u" "_s : u"C"_s);
}

qint32 OpenTable::listino() const
{
    return handle().Listino();
}

void OpenTable::setListino(qint32 newListino)
{
    if (newListino < 1 || newListino > 4)
        throw QvoError(kErrValoreNonValido,
                       u"CQvo.[Let]listino("_s + QString::number(newListino) + u"): valore non valido!"_s);
    logDettaglio(u" Modifica listino"_s);
    if (handle().Listino() != newListino)
        handle().SetListino(newListino);
    ridisegnaIndicatore(kColListino, QString::number(newListino));
}

} // namespace quarvo
