#include "session/CQvo.h"

#include "link/QvoMsgBox.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
// Longer texts need the box that scrolls.
constexpr qsizetype kLongMessage = 90;
constexpr long kMsgBoxLongText = 4;
} // namespace

void CQvo::AccodaMex(const QString &mexHeader, const QString &mexBody)
{
    p_mexAccodato = mexBody;
    p_mexHeader = mexHeader;
    logDettaglio(u" Acquisito messaggio in attesa di essere recapitato"_s);
}

void CQvo::InviaMex()
{
    const long style = p_mexAccodato.size() >= kLongMessage ? kMsgBoxLongText : kMsgBoxNotice;
    QvoMsgBox(ctx.qvo, ctx.log, p_snr, p_mexHeader, p_mexAccodato, style);
    p_mexAccodato.clear();
    p_mexHeader.clear();
    logDettaglio(u" Recapitato messaggio accodato"_s);
}

} // namespace quarvo
