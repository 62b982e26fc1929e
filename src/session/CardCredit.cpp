/*
 * Reads the credit columns of a card row into CardRecord, with NULL columns read as 0, and works
 * out from them how much the card can still pay.
 */
#include "session/CardCredit.h"

#include "common/NullSafe.h"
#include "host/RecordSet.h"

#include <QtGlobal>

#include <limits>

using namespace Qt::StringLiterals;

namespace quarvo {

CardRecord CardRecord::From(const RecordSet &rs)
{
    CardRecord c;
    c.Tipo = NullToLng(rs.Field(u"TIPO"_s), 0);
    c.Residuo = NullToDbl(rs.Field(u"RESIDUO"_s), 0);
    c.Credito = NullToDbl(rs.Field(u"CREDITO"_s), 0);
    c.ResiduoCredito = NullToDbl(rs.Field(u"RESIDUOCREDITO"_s), 0);
    c.AddebitoMax = NullToDbl(rs.Field(u"ADDEBITOMAX"_s), 0);
    return c;
}

double Disponibilita(const CardRecord &card)
{
    const bool limitata = card.AddebitoMax > 0;
    const double limite = limitata ? card.AddebitoMax : std::numeric_limits<double>::infinity();
    // A card with a credit line set (Credito nonzero) counts only while credit remains. For
    // example, Credito 500 with ResiduoCredito 0 gives 0, while Credito 0 lets the full limit
    // through.
    const double conCredito = (card.ResiduoCredito > 0 || card.Credito == 0) ? limite : 0;
    switch (card.Tipo) {
    case 1:
    case 3:
        return conCredito;
    case 2:
    case 4:
        return qMin(limite, card.Residuo);
    case 5:
        // Type 5 with AddebitoMax 50, credit left and Residuo 20 gives 50 + 20 = 70. With no limit
        // set, it gives infinity whenever credit allows.
        return limitata && card.Residuo > 0 ? conCredito + card.Residuo : conCredito;
    default:
        return 0;
    }
}

} // namespace quarvo
