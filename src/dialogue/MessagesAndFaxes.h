#pragma once

#include "host/HostServer.h"

#include <QList>

namespace quarvo {

class Logger;
struct Turn;

// The destinations a terminal may send a fax to, from the host server, in the order of the rows
// of the terminal's destination list (persons and services only; other kinds are not offered).
// Logs "Aggiornamento lista possibili destinatari dei fax". Throws on a host-server fault.
QList<FaxDestination> AggiornaDestinatariFax(HostServer &hotelServer, Logger &log);

// A FAXDATAINSTR segment: appended to the fax being received; once the last segment is in, the
// fax is attached to the dish line selected on the order screen or, elsewhere, the destination
// list is put on the terminal to be shown at the waiter's next key string. While a complete fax
// waits for its destination a new fax is dropped.
void ReceiveFax(Turn &t);

// The message and fax-destination interrupts a key string passes before the state dispatch.
// False when the telegram was consumed here (a message read, the destination list shown); true
// when the state dispatch is to handle t.tele, which may now be the key string set aside when the
// destination list was shown.
bool MessageAndFaxInterrupts(Turn &t);

} // namespace quarvo
