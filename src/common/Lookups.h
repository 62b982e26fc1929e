#pragma once

#include "common/Clock.h"

namespace quarvo {

// Index of the first element of `list` whose `Codice` equals `codice`, counting the first element
// as `firstIndex` (the system's lists start at 1); -1 when none matches or the list is empty.
template <typename List> long indexOfCodice(const List &list, long codice, long firstIndex = 1)
{
    long index = firstIndex;
    for (const auto &element : list) {
        if (element.Codice == codice)
            return index;
        ++index;
    }
    return -1;
}

// The category of `categorie` (elements with a `Codice`) with the given code; see indexOfCodice.
template <typename List> long IndiceCategoria(const List &categorie, long codice, long firstIndex = 1)
{
    return indexOfCodice(categorie, codice, firstIndex);
}

// The dish of `piatti` (elements with a `Codice`) with the given code; see indexOfCodice.
template <typename List> long IndicePiatto(const List &piatti, long codice, long firstIndex = 1)
{
    return indexOfCodice(piatti, codice, firstIndex);
}

// The cover-charge dishes (indices into the dish list, -1 = none): the general one and those of
// breakfast, lunch and dinner.
struct CoverChargeDishes
{
    long IdxCoperto = -1;
    long IdxCopertoColazione = -1;
    long IdxCopertoPranzo = -1;
    long IdxCopertoCena = -1;
};

// The cover-charge dish for the current hour: 6-10 breakfast, 11-17 lunch, otherwise dinner;
// the general one when that one is negative.
long IdxCopertoCorrente(const Clock &clock, const CoverChargeDishes &dishes);

} // namespace quarvo
