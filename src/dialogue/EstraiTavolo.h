#pragma once

#include <QString>

namespace quarvo {

struct Turn;

// Result of EstraiTavolo besides a table index 1..n.
enum : qint32 { kTavoloStatoTavoli = -1, kTavoloNonTrovato = 0, kTavoloAnnullato = 255 };

// Reads the table-menu answer of the turn's key string into `risultato`: the index in Tavoli of the
// table picked from the list or typed by code (a row beyond the list stays as it came); -1 after
// sending the table-status list; 255 or more (past the last table) when cancelled or not from the
// touch pad; 0 when the typed code matches no table or the input is not understood (a list pick
// without a row or with row 0 included). `sottoconto`
// gets the sub-account typed after a comma or full stop ("0" with split tables when none). A
// database or driver error is reported centrally and leaves `risultato` as it was.
void EstraiTavolo(Turn &t, QString &sottoconto, qint32 &risultato);

} // namespace quarvo
