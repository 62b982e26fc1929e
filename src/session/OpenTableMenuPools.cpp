// The queue of menu pools the waiter chooses components from.
#include "session/OpenTable.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
// Used by every current-pool accessor when PoolMenuResidui() is false, so none of them indexes an
// empty queue.
[[noreturn]] void nessunPool(const QString &membro)
{
    throw QvoError(kErrIndiceNonValido, u"CQvo."_s + membro + u" : nessun pool corrente!"_s);
}
} // namespace

void OpenTable::AccodaPoolMenu(qint32 aIndex)
{
    // An index out of range maps to -1, so a single test rejects both a bad index and a dish that
    // is not a menu.
    const qint32 idx = (aIndex >= 1 && aIndex <= numPiatti()) ? indicePiatto(linea(aIndex)) : -1;
    if (idx < 1 || !ctx.dati.Piatti(idx).Menu)
        throw QvoError(kErrIndiceNonValido,
                       u"CQvo.AccodaPoolMenu("_s + QString::number(aIndex) +
                           u") : l'indice specificato non corrisponde ad un piatto menu!"_s);
    const OneBased<TPoolMenu> &pool = ctx.dati.Piatti(idx).Pool;
    // The queue holds its own TPoolMenu values, so the decrements of Ricorrenze in AvanzaPoolMenu
    // leave the catalogue untouched.
    p_poolMenu = QList<TPoolMenu>(pool.begin(), pool.end());
    // The cursor is one-based, and -1 means there is no pool.
    p_poolMenuCorrente = p_poolMenu.isEmpty() ? -1 : 1;
    logDettaglio(u" Accodati "_s + QString::number(p_poolMenu.size()) + u" pool menu"_s);
}

qint32 OpenTable::PoolMenuCorrente_Id() const
{
    if (!PoolMenuResidui())
        nessunPool(u"PoolMenuCorrente_Id()"_s);
    return p_poolMenu[p_poolMenuCorrente - 1].Id;
}

QString OpenTable::PoolMenuCorrente_QvoFile() const
{
    if (!PoolMenuResidui())
        nessunPool(u"PoolMenuCorrente_QvoFile()"_s);
    return p_poolMenu[p_poolMenuCorrente - 1].QvoFile;
}

qint32 OpenTable::PoolMenuCorrente_NumPiatti() const
{
    if (!PoolMenuResidui())
        nessunPool(u"PoolMenuCorrente_NumPiatti()"_s);
    return p_poolMenu[p_poolMenuCorrente - 1].Piatti.Count();
}

qint32 OpenTable::PoolMenuCorrente_Piatto(qint32 pIndex) const
{
    const QString membro = u"PoolMenuCorrente_Piatto("_s + QString::number(pIndex) + u")"_s;
    if (!PoolMenuResidui())
        nessunPool(membro);
    const TPoolMenu &pool = p_poolMenu[p_poolMenuCorrente - 1];
    // The pool's Piatti is checked with Contains before it is read, so a bad index throws a named
    // error.
    if (!pool.Piatti.Contains(pIndex))
        throw QvoError(kErrIndiceNonValido, u"CQvo."_s + membro + u" : indice non valido!"_s);
    return pool.Piatti(pIndex);
}

void OpenTable::AvanzaPoolMenu()
{
    if (!PoolMenuResidui())
        return;
    TPoolMenu &pool = p_poolMenu[p_poolMenuCorrente - 1];
    // Each pool serves Ricorrenze choices. For example, a pool with Ricorrenze 2 stays current
    // after the first advance and gives way on the second. After the last pool the queue is
    // emptied and the cursor set to -1.
    --pool.Ricorrenze;
    if (pool.Ricorrenze > 0) {
        logDettaglio(u" Avanzamento ricorrenza pool menu corrente"_s);
    } else if (p_poolMenuCorrente < p_poolMenu.size()) {
        ++p_poolMenuCorrente;
        logDettaglio(u" Avanzamento pool menu accodati"_s);
    } else {
        p_poolMenu.clear();
        p_poolMenuCorrente = -1;
        logDettaglio(u" Esauriti pool menu accodati"_s);
    }
}

} // namespace quarvo
