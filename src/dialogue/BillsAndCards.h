#pragma once

#include "common/Currency.h"

#include <QByteArray>

namespace quarvo {

struct Turn;

// Checks card `card` for a charge of `importo` (0 when only reading it) and shows the outcome on
// the terminal: the reason of a refusal, or the card's data. A valid card is handed on by the
// session's state: 14 makes it the table's paying card, 15 adds its LCARD line and redraws the
// order screen, 35 makes it the separate bill's card. True only when every check passed.
bool GotCardCode(Turn &t, qint32 card, Currency importo);

// The card number of the ten characters of a transponder reading; -1 for any other length.
qint32 DecodeTransponder(const QByteArray &testo);

} // namespace quarvo
