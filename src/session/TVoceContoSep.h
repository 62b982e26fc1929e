#pragma once

#include <QString>

namespace quarvo {

// One stored order line of a table being paid with separate bills, and what the waiter has chosen
// of it for the next document.
struct TVoceContoSep
{
    qint32 Id = -1;     // the stored order line
    qint32 Piatto = -1; // dish code
    QString Descrizione;
    double Quant = 0;      // quantity still on the table; negative for a removed ingredient
    double Prezzo = 0;     // unit price
    qint32 Collegamento = 0; // above 0: a variation of the main item before it
    QString IdContoSep;    // sub-account, "" = main account
    // Taken whole only: sold by weight or volume, or a fractional quantity.
    bool Indivisibile = false;
    bool NoServizio = false; // the dish is not subject to the service charge
    // Chosen for the next document: the quantity of a divisible main item, 1 for an item taken
    // whole (indivisible, or a variation going with its main item), 0 when not chosen.
    qint32 Selezionato = 0;
};

} // namespace quarvo
