#pragma once

#include "common/Clock.h"

namespace quarvo {

// Index of the first element of `list` whose `Codice` equals `codice`, counting the first element
// as `firstIndex` (the system's lists start at 1); -1 when none matches or the list is empty.
template <typename List> qint32 indexOfCodice(const List &list, qint32 codice, qint32 firstIndex = 1)
{
    qint32 index = firstIndex;
    for (const auto &element : list) {
        if (element.Codice == codice)
            return index;
        ++index;
    }
    return -1;
}

// The category of `categorie` (elements with a `Codice`) with the given code; see indexOfCodice.
template <typename List> qint32 IndiceCategoria(const List &categorie, qint32 codice, qint32 firstIndex = 1)
{
    return indexOfCodice(categorie, codice, firstIndex);
}

// The dish of `piatti` (elements with a `Codice`) with the given code; see indexOfCodice.
template <typename List> qint32 IndicePiatto(const List &piatti, qint32 codice, qint32 firstIndex = 1)
{
    return indexOfCodice(piatti, codice, firstIndex);
}

// The cover-charge dishes (indices into the dish list, -1 = none): the general one and those of
// breakfast, lunch and dinner.
struct CoverChargeDishes
{
    qint32 IdxCoperto = -1;
    qint32 IdxCopertoColazione = -1;
    qint32 IdxCopertoPranzo = -1;
    qint32 IdxCopertoCena = -1;
};

// The cover-charge dish for the current hour: 6-10 breakfast, 11-17 lunch, otherwise dinner;
// the general one when that one is negative.
qint32 IdxCopertoCorrente(const Clock &clock, const CoverChargeDishes &dishes);

} // namespace quarvo
