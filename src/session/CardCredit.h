#pragma once

#include <QtGlobal>

namespace quarvo {

class RecordSet;

// The columns of a TESSERE row that decide what a card can still pay.
struct CardRecord
{
    qint32 Tipo = 0;
    double Residuo = 0;
    double Credito = 0;
    double ResiduoCredito = 0;
    double AddebitoMax = 0; // 0 or less: no limit

    // The current row of `rs` (NULL columns read as 0).
    static CardRecord From(const RecordSet &rs);
};

// What the card can still pay (infinity when nothing limits it): types 1 and 3 the charge limit
// while credit remains or the card has none; 2 and 4 the smaller of limit and balance; 5 as 1 and
// 3 plus a positive balance when a limit is set; any other type nothing.
double Disponibilita(const CardRecord &card);

} // namespace quarvo
