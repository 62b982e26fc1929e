/*
 * Keeps one message queued for the terminal, and the last one shown until the waiter confirms it.
 * AccodaMex fills the queue and forgets the shown one. InviaMex shows the queued message and moves
 * it to the shown slot. RiaccodaMexMostrato moves a shown, unconfirmed message back when its box
 * was lost.
 */
#include "session/CQvo.h"

#include "link/QvoMsgBox.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
// Longer texts need the box that scrolls.
constexpr qsizetype kLongMessage = 90;
} // namespace

void CQvo::AccodaMex(const QString &mexHeader, const QString &mexBody, qint32 idMessaggio)
{
    // The message replaced was never read: it goes back rather than being lost.
    if (p_mexId != idMessaggio)
        restituisciMex();
    p_mexAccodato = mexBody;
    p_mexHeader = mexHeader;
    p_mexMostrato = {};
    p_mexId = mexBody.isEmpty() ? -1 : idMessaggio;
    logDettaglio(u" Acquisito messaggio in attesa di essere recapitato"_s);
}

bool CQvo::RiaccodaMexMostrato()
{
    if (mexAccodato() || p_mexMostrato.second.isEmpty())
        return false;
    p_mexHeader = p_mexMostrato.first;
    p_mexAccodato = p_mexMostrato.second;
    p_mexMostrato = {};
    logDettaglio(u" Messaggio mostrato e non confermato di nuovo in attesa di essere recapitato"_s);
    return true;
}

void CQvo::InviaMex()
{
    // A body of 90 characters or more gets the scrolling box; one of 89 still gets the plain
    // notice.
    const qint32 style = p_mexAccodato.size() >= kLongMessage ? kMsgBoxLongText : kMsgBoxNotice;
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, p_mexHeader, p_mexAccodato, style);
    p_mexMostrato = {p_mexHeader, p_mexAccodato};
    p_mexAccodato.clear();
    p_mexHeader.clear();
    logDettaglio(u" Recapitato messaggio accodato"_s);
}

} // namespace quarvo
