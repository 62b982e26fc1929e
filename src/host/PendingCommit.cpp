/*
 * Commits one table's pending work through an open table handle. storePending first has
 * settleDoubtful check the earlier batch whose answer was lost, and drop from o.lines the lines it
 * already stored. It then sets the waiter, price list and sequence advance, adds the remaining
 * lines and commits under o.batch. Both functions change the PendingOrder they are given.
 */
#include "host/PendingCommit.h"

using namespace Qt::StringLiterals;

namespace quarvo {

QList<OrderLineArgs> settleDoubtful(TableHandle &h, PendingOrder &o, QStringList &notes)
{
    QList<OrderLineArgs> stored;
    if (o.doubtfulBatch.isEmpty())
        return stored;
    // The same batch again is recognised by the commit itself.
    if (o.doubtfulBatch != o.batch && h.BatchStored(o.doubtfulBatch)) {
        for (const OrderLineArgs &line : std::as_const(o.doubtfulLines)) {
            // indexOf finds the first equal line and only that one is removed, so each doubtful
            // line takes out one match: lines {A,A,B} with doubtful {A} leave {A,B}.
            const qsizetype at = o.lines.indexOf(line);
            if (at >= 0) {
                o.lines.removeAt(at);
                stored.append(line);
            } else {
                notes.append(
                    u"riga già memorizzata dal lotto %1 e non più presente, non annullabile: piatto %2 x %3"_s
                        .arg(o.doubtfulBatch)
                        .arg(line.piatto)
                        .arg(line.quant));
            }
        }
    }
    // Cleared even when the batch was not stored or equals o.batch, so a later retry does not ask
    // about it again.
    o.doubtfulBatch.clear();
    o.doubtfulLines.clear();
    return stored;
}

bool storePending(TableHandle &h, PendingOrder &o, QStringList &notes)
{
    settleDoubtful(h, o, notes);
    // A value of 0 or one outside 1..4 keeps the table's list, and so does the list the table
    // already has; none of these calls SetListino.
    if (o.priceList >= 1 && o.priceList <= 4 && o.priceList != h.Listino())
        h.SetListino(o.priceList);
    h.SetCameriere(o.waiter);
    h.AvanzaSequenza(o.advance);
    for (const OrderLineArgs &line : std::as_const(o.lines))
        h.AggiungiRiga(line);
    return h.Commit(o.batch);
}

} // namespace quarvo
