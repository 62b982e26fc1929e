/*
 * Picks the cover-charge dish for the clock's current hour.
 */
#include "common/Lookups.h"

namespace quarvo {

qint32 IdxCopertoCorrente(const Clock &clock, const CoverChargeDishes &dishes)
{
    // Hours run 0 to 23: 10:59 counts as breakfast, 17:59 as lunch, and 18:00 to 5:59 as dinner.
    const int h = clock.now().time().hour();
    qint32 chosen = dishes.IdxCopertoCena;
    if (h >= 6 && h <= 10)
        chosen = dishes.IdxCopertoColazione;
    else if (h >= 11 && h <= 17)
        chosen = dishes.IdxCopertoPranzo;
    // A negative choice falls back to IdxCoperto, which may itself be -1.
    return chosen < 0 ? dishes.IdxCoperto : chosen;
}

} // namespace quarvo
