#pragma once

#include <QString>

namespace quarvo {

class Dispatcher;
struct Turn;

// The answers to the questions and lists that order input puts over the order screen: the menu
// pools, the new description, the sub-account, cancelling the orders, resetting the card, closing
// the table with a bill, advancing the sequence, freeing the table, charging it to a room and the
// Bluetooth receipt confirmation. An answer of another kind than the one awaited is logged as
// inconsistent and leaves the terminal where it was.

// Makes `dispatcher` answer key strings in OS_PIATTOMENU to OS_SOTTOCONTO (but the order-input
// states) and OS_STAMPAPR to OS_TIMEOUTCONFERMARFBT with the handlers of this component.
void InstallConfirmationHandlers(Dispatcher &dispatcher);

// The bill ChiudiTavoloConConto prints.
struct BillClose
{
    QString tipoDoc;        // the document kind
    bool definitive = true; // false: a provisional print (a pre-bill)
    bool cardBill = false;  // paid by card: the close is refused unless a card covers every line
    bool preBill = false;   // once printed, the table is marked as waiting for its bill
};

// Closes the open table with the orders sent (card limits checked) and, once closed, takes the
// terminal to the table menu and prints the table's bill of `bill.tipoDoc` for the sub-account
// shown in split-table mode. A refused close goes back to ordering. True when the table was closed.
bool ChiudiTavoloConConto(Turn &t, const BillClose &bill);

// After a menu dish or one of its components was added: fills the pools that offer a single dish,
// redraws the order screen and shows the list of the next pool (the terminal stays in
// OS_PIATTOMENU); back to ordering when no pool is left. A single-dish pool whose dish is sold out
// is skipped and the walk stops at the session's box: its answer goes on with the next pool.
void ProseguiPoolMenu(Turn &t);

// Charges the open table to room `camera`: with the manual room transfer on, the table is closed
// and charged at once; otherwise the room's reservation list is shown and the terminal waits in
// OS_TRASFACAMERA2 for the guest. Log lines go out with `prefisso`. False when the room has no
// reservation (" Trasferimento a camera annullato") or its number is below 1 (refused with a box
// before anything is closed): the caller goes back to ordering.
bool TrasferimentoACamera(Turn &t, qint32 camera, const QString &prefisso);

} // namespace quarvo
