// Split-table sub-accounts: the table model keeps every line of the table and shows one account.
#include "session/OpenTable.h"

#include "session/CQvo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

void OpenTable::AttivaSottocontoFrazionato(const QString &sottoconto)
{
    // Lines with a negative Id are current and the rest are stored. Each group keeps its order
    // from p_movimentiTavolo, and stored lines come first to keep the block layout every other
    // method relies on.
    const bool tutti = sottoconto == tuttiISottoconti();
    p_numPiattiPrec = p_numPiattiCor = 0;
    QList<TRigaPiatto> precedenti;
    QList<TRigaPiatto> correnti;
    for (const TRigaPiatto &r : std::as_const(p_movimentiTavolo)) {
        if (!tutti && r.IdContoSep != sottoconto)
            continue;
        (r.Id < 0 ? correnti : precedenti).append(r);
    }
    p_numPiattiPrec = qint32(precedenti.size());
    p_numPiattiCor = qint32(correnti.size());
    p_piatti = precedenti + correnti;
    p_primoVis = 1;
    p_piattoSel = -1;
    p_sottocontoTutti = tutti;
    // An empty p_sottoconto means every account is shown.
    p_sottoconto = tutti ? QString() : sottoconto;
    redrawScreen();
}

void OpenTable::ReintegraSottocontoFrazionatoCorrente()
{
    // With every account shown, the visible list is the whole table, so it replaces it as it is.
    if (p_sottocontoTutti) {
        p_movimentiTavolo = p_piatti;
        return;
    }
    // Rebuilds the table as this account's stored lines, then the other accounts' lines as kept,
    // then this account's current lines.
    QList<TRigaPiatto> tavolo = p_piatti.first(p_numPiattiPrec);
    for (const TRigaPiatto &r : std::as_const(p_movimentiTavolo)) {
        if (r.IdContoSep != p_sottoconto)
            tavolo.append(r);
    }
    tavolo += p_piatti.sliced(p_numPiattiPrec);
    p_movimentiTavolo = tavolo;
}

void OpenTable::AggiornaListaSottocontiFrazionati()
{
    QList<QString> ids;
    for (const TRigaPiatto &r : std::as_const(p_movimentiTavolo)) {
        // Empty ids are skipped here, and the empty QString is put at index 1 by hand, ahead of
        // the sorted ids.
        if (!r.IdContoSep.isEmpty() && !ids.contains(r.IdContoSep))
            ids.append(r.IdContoSep);
    }
    std::sort(ids.begin(), ids.end());
    p_sottoconti = QList<QString>{QString()} + ids;
}

QString OpenTable::sottocontiFrazionati(qint32 index) const
{
    if (index < 1 || index > numSottocontiFrazionati())
        throw QvoError(kErrIndiceNonValido, u"Get CQvo.sottocontiFrazionati("_s + QString::number(index) +
                                                u") : indice non valido!"_s);
    return p_sottoconti[index - 1];
}

QString OpenTable::ProssimoSottoconto() const
{
    // Candidates are "<table code>.<n>", or just "<n>" without a table, tried from n = 1. For
    // example, with table code 12 and "12.1" already stored or marked on a current line, the
    // result is "12.2". The loop ends only when a candidate is free.
    const QString prefisso = p_tavolo >= 1 ? QString::number(tavolo().Codice) + u"."_s : QString();
    for (qint32 n = 1;; ++n) {
        const QString candidato = prefisso + QString::number(n);
        const bool memorizzato = std::any_of(p_contiTavolo.begin(), p_contiTavolo.end(),
                                             [&](const TContoTavolo &c) { return c.Id == candidato; });
        bool marcato = false;
        for (qint32 i = p_numPiattiPrec + 1; i <= numPiatti() && !marcato; ++i)
            marcato = linea(i).IdxPiatto == ctx.dati.IdxPiattoSottoconto && linea(i).Descrizione == candidato;
        if (!memorizzato && !marcato)
            return candidato;
    }
}

} // namespace quarvo
