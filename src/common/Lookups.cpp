#include "common/Lookups.h"

namespace quarvo {

long IdxCopertoCorrente(const Clock &clock, const CoverChargeDishes &dishes)
{
    const int h = clock.now().time().hour();
    long chosen = dishes.IdxCopertoCena;
    if (h >= 6 && h <= 10)
        chosen = dishes.IdxCopertoColazione;
    else if (h >= 11 && h <= 17)
        chosen = dishes.IdxCopertoPranzo;
    return chosen < 0 ? dishes.IdxCoperto : chosen;
}

} // namespace quarvo
