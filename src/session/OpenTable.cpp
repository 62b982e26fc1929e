// The table model's opening, its stored lines and its closing.
#include "session/OpenTable.h"

#include "common/NullSafe.h"
#include "log/Logger.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
const QChar Q = u'"';
} // namespace

OpenTable::OpenTable(CQvo &session, const SessionContext &context, HostServer &server)
    : p_sessione(session), ctx(context), p_hServer(server)
{
}

void OpenTable::logDettaglio(const QString &testo) const
{
    p_sessione.logDettaglio(testo);
}

TableHandle &OpenTable::handle() const
{
    // Any use before open, or after release or abandonOpening, throws error 91 instead of
    // dereferencing an empty handle.
    if (!p_hTavolo)
        throw QvoError(91, u"Variabile oggetto o variabile del blocco With non impostata"_s);
    return *p_hTavolo;
}

qint32 OpenTable::sequenzaChiamata() const
{
    // Returns 0 when no table is open.
    return p_hTavolo ? p_hTavolo->SequenzaChiamata() : 0;
}

bool OpenTable::isMarker(const TRigaPiatto &r) const
{
    // Sub-account and card marker lines are recognised by their dish index; a line without an
    // index is never a marker.
    return r.IdxPiatto >= 1 &&
           (r.IdxPiatto == ctx.dati.IdxPiattoSottoconto || r.IdxPiatto == ctx.dati.IdxPiattoLCard);
}

qint32 OpenTable::indicePiatto(const TRigaPiatto &r) const
{
    // An index that no longer names a dish gives -1. A line without an index is looked up by its
    // dish code.
    if (r.IdxPiatto >= 1)
        return ctx.dati.Piatti.Contains(r.IdxPiatto) ? r.IdxPiatto : -1;
    return ctx.dati.IndicePiatto(r.Piatto);
}

TRigaPiatto OpenTable::riga(qint32 pIndex) const
{
    if (pIndex < 1 || pIndex > numPiatti())
        ThrowIndexOutOfRange(pIndex, numPiatti());
    return linea(pIndex);
}

QString OpenTable::nomeTavolo() const
{
    if (p_tavolo < 1 || !ctx.dati.Tavoli.Contains(p_tavolo))
        return QString();
    QString nome;
    // With split tables the name is the code, then the sub-account, then "+" when any line belongs
    // to another sub-account. Table 12 on sub-account 2 with lines of sub-account 3 shows "12.2+".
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
    // Padded or cut to exactly 12 characters.
    return nome.leftJustified(12, u' ', true);
}

void OpenTable::leggiRighe(const TableLines &memorizzate, QList<TRigaPiatto> &dest) const
{
    dest.clear();
    dest.reserve(memorizzate.lines.size());
    const bool frazionati = ctx.dati.settings.TavoliFrazionati;
    for (const TableLines::Line &l : memorizzate.lines) {
        TRigaPiatto r;
        r.Id = l.id;
        r.Piatto = l.dish;
        r.Descrizione = memorizzate.text(l.description);
        r.Quant = l.quant;
        r.TipoStampa = l.printType;
        r.Variazione = l.linked;
        // The log's description is made only for a sequence out of range: a table may hold thousands.
        r.Seq = l.seq >= 0 && l.seq <= 9 ? l.seq
                                         : sequenzaMostrabile(l.seq, u"riga memorizzata "_s + QString::number(l.id));
        r.IdPoolMenu = l.menuPool;
        r.Menu = l.menu;
        // The sub-account text is kept only when tables are split.
        if (frazionati)
            r.IdContoSep = memorizzate.text(l.subAccount);
        dest.append(r);
    }
}

void OpenTable::open(qint32 tavIndex, const QString &sottoconto)
{
    p_tavolo = tavIndex;
    const qint32 codice = ctx.dati.Tavoli(tavIndex).Codice;
    p_hTavolo = p_hServer.OpenTable(codice);
    // Each opening starts a new batch id and drops the failed-commit flag, reversals, doubtful
    // batch and journal state of the previous table.
    p_commitFallito = false;
    p_storni.clear();
    p_lotto = NewBatchId();
    p_lottoDubbio.clear();
    p_righeDubbie.clear();
    p_righeMemorizzate.clear();
    p_giornale.reset();
    p_hTavolo->Prepara();
    setListino(p_hTavolo->Listino());

    const TableLines memorizzate = p_hServer.StoredTableLines(codice);
    logDettaglio(u" Apertura tavolo ["_s + QString::number(tavIndex) + u"] - PiattiPrec: "_s +
                 QString::number(memorizzate.lines.size()) + u" / Sottoconto: "_s + Q + sottoconto + Q);
    p_numPiattiPrec = p_numPiattiCor = 0;
    p_piatti.clear();
    p_movimentiTavolo.clear();
    p_sottocontoTutti = false;
    p_sottoconto = sottoconto;
    if (!memorizzate.lines.isEmpty()) {
        // The waiter lock applies only to a table with stored lines. An empty table opens for
        // anyone, and SetCameriere below then assigns it to this waiter.
        if (ctx.dati.settings.VincoloTavCam && p_hTavolo->Cameriere() != p_sessione.idCameriere())
            throw QvoError(518, u"Il Cameriere corrente non può aprire il Tavolo specificato, in quanto "
                                "assegnato ad altro Cameriere"_s);
        if (ctx.dati.settings.TavoliFrazionati) {
            // With split tables, all stored lines go to p_movimentiTavolo and
            // AttivaSottocontoFrazionato picks the ones for the sub-account. Otherwise they all
            // become previous lines of p_piatti.
            leggiRighe(memorizzate, p_movimentiTavolo);
            AttivaSottocontoFrazionato(sottoconto);
        } else {
            leggiRighe(memorizzate, p_piatti);
            p_numPiattiPrec = qint32(p_piatti.size());
        }
    }
    redrawScreen();
    const qint32 l = righe();
    p_primoVis =
        ctx.dati.settings.PosizionamentoUltimoPiatto && p_numPiattiPrec > l ? p_numPiattiPrec - l + 1 : 1;
    p_piattoSel = -1;
    p_hTavolo->SetCameriere(p_sessione.idCameriere());

    p_piattiEsauriti = p_hServer.SoldOutDishes();
    logDettaglio(u" Creazione lista piatti esauriti ("_s + QString::number(p_piattiEsauriti.size()) + u")"_s);
    // The list is never left empty: when no dish is sold out, it holds only -1.
    if (p_piattiEsauriti.isEmpty())
        p_piattiEsauriti.append(-1);

    const QStringList conti = p_hServer.TableSubAccounts(codice);
    logDettaglio(u" Creazione lista sottoconti ("_s + QString::number(conti.size()) + u")"_s);
    p_contiTavolo.clear();
    for (const QString &conto : conti)
        p_contiTavolo.append({conto, 0});

    // Split tables start at sequence 0, while other tables resume the host's current sequence.
    p_curSeq = ctx.dati.settings.TavoliFrazionati ? 0 : p_hTavolo->SequenzaCorrente();
    // No card is set for the newly opened table.
    p_card = -1;
}

void OpenTable::abandonOpening()
{
    // Drops whatever a failed opening had already read, so the table model shows no table.
    p_tavolo = -1;
    p_piatti.clear();
    p_movimentiTavolo.clear();
    p_numPiattiPrec = p_numPiattiCor = 0;
    p_hTavolo.reset();
}

void OpenTable::release(bool libera)
{
    if (libera && p_hTavolo) {
        try {
            // A failure here is swallowed, so the handle is still dropped and the journal entry
            // still removed below.
            p_hTavolo->Libera();
        } catch (const QvoError &) {
            // Freeing is best effort: the table is given up in any case.
        }
    }
    p_hTavolo.reset();
    rimuoviDalGiornale();
}

void OpenTable::clear()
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
    p_primoVis = 1;
    // The table index also goes back to -1, so a tableIndex() below 1 means no table.
    p_tavolo = -1;
    p_piattoSel = -1;
    redrawScreen();
}

} // namespace quarvo
