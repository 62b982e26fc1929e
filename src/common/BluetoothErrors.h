#pragma once

#include <QString>

namespace quarvo {

// The text of a Bluetooth printer error code (four hex digits, any case); "Errore sconosciuto"
// for an unknown code.
QString TestoErroreBT(const QString &codice);

} // namespace quarvo
