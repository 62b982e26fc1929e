#pragma once

#include "host/OrderJournal.h"

#include <QStringList>

namespace quarvo {

// Settles the doubtful batch of `o` through the open table `h`. When it turns out stored, its
// lines leave o.lines (each one found once) and are returned: they are on the table already; a
// line of it that o.lines no longer has (the waiter removed it since) is stored and cannot be
// undone, and `notes` says so. The doubtful batch is cleared either way. Throws QvoError.
QList<OrderLineArgs> settleDoubtful(TableHandle &h, PendingOrder &o, QStringList &notes);

// Stores `o` through the table `h` just opened (and prepared): waiter, price list, the lines and
// the sequence advance, committed under o.batch once the doubtful batch is settled (o changes as
// settleDoubtful says). True when stored now, false when its batch was stored already. Throws
// QvoError, the handle staying open.
bool storePending(TableHandle &h, PendingOrder &o, QStringList &notes);

} // namespace quarvo
