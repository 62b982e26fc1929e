/*
 * Turns an order telegram into session changes. RiceviOrdini first handles message-box answers and
 * holds the segments of a long selection. OrderWalk::run then splits the telegram into scan and
 * key codes and dispatches each pair by scan code. A step may consume the following pair by
 * advancing i, or end the walk with leave(), in which case finish is skipped. Dish keys go through
 * the scan-code table to a dish or a category, taking as quantity the digits typed just before.
 */
#include "dialogue/RiceviOrdini.h"

#include "common/Conversions.h"
#include "common/DialogueState.h"
#include "common/KeyCodes.h"
#include "common/Lookups.h"
#include "content/Dati.h"
#include "dialogue/Confirmations.h"
#include "dialogue/OrderWalk.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "link/Telegram.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <QStringBuilder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

OrderWalk::OrderWalk(Turn &turn)
    : t(turn), s(turn.s), qvo(turn.ctx.qvo), d(turn.ctx.dati),
      prefix(u"["_s % QString::number(turn.terminal) % u"/-]"_s)
{
}

void OrderWalk::run(const QByteArray &telegram)
{
    // The variation list shown after the VAR key is answered by this key string only.
    variazioni = s.dialogue().takeVariations();
    sc = GetScanCodes(qvo, telegram);
    kc = GetKeyCodes(qvo, telegram);
    // The loop stops at the shorter of the two code arrays or right after leave(); i is a member
    // so that stroke can take the next pair.
    for (i = 0; i < sc.size() && i < kc.size() && !left; ++i)
        pair(quint8(sc[i]), quint8(kc[i]));
    if (left)
        return;
    finish();
}

void OrderWalk::finish()
{
    // The lines are redrawn only when a step changed them or the session queued an update, but
    // input is always re-enabled.
    if (redraw || !s.table().screenUpdate().isEmpty())
        StampaOrdini(s, qvo, t.ctx.log, t.ctx.schermo);
    Screen(t).takeOrders();
}

void OrderWalk::log(const QString &testo) const
{
    t.ctx.log.AddDiskLog(prefix % u" (RiceviOrdini)"_s % testo);
}

void OrderWalk::inconsistent(const QString &what) const
{
    t.ctx.log.AddDiskLog(prefix + u" RiceviOrdini: incongruenza nei dati in ingresso ("_s + what + u")"_s);
}

void OrderWalk::pair(quint8 scan, quint8 key)
{
    // Keypad, list and segment pairs keep the typed digits; strokes, touches and order rows drop
    // them; any other scan code is a key that takes them as its multiplier. Example: keypad 3 then
    // a dish key adds three of that dish.
    switch (scan) {
    case scan::SegmentFollows:
    case scan::ListChoice:
    case scan::RowExtension:
    case scan::Keypad:
        break;
    case scan::Stroke:
    case scan::Touch:
        // The waiter has left the variation list: later rows answer the lists opened since.
        variazioni = -1;
        [[fallthrough]];
    case scan::OrderRow:
        pendingMultiplier.clear();
        clearTyped();
        break;
    default:
        variazioni = -1;
        // Digits typed right before a dish key are its quantity.
        pendingMultiplier = digits;
        clearTyped();
    }
    switch (scan) {
    case scan::SegmentFollows:
    case scan::ListChoice:
    case scan::RowExtension:
        return;
    case scan::Stroke:
        stroke(key);
        return;
    case scan::Keypad:
        typed(key);
        return;
    case scan::Touch:
        touch(key);
        return;
    case scan::OrderRow:
        listRow(key);
        return;
    default:
        scancode(key);
    }
}

void OrderWalk::scancode(quint8 key)
{
    // An empty or non-positive multiplier becomes 1.
    const qint32 multiplier = std::max(CLngDef(pendingMultiplier, 1), 1);
    pendingMultiplier.clear();
    if (!ScanCodeTable::InRange(key)) {
        inconsistent(u"scancode fuori dai limiti"_s);
        return;
    }
    // Function keys are checked first, so a scan code assigned to a function never reaches the
    // dish table.
    if (functionKey(key))
        return;
    const qint32 entry = d.ScanCodes(key);
    // A negative entry names a category and a positive one a dish; zero or an id that does not
    // exist is ignored.
    if (entry < 0 && d.Categorie.Contains(-entry)) {
        log(u" Scancode ["_s % QString::number(key) % u"] = Categoria ["_s % QString::number(-entry) % u"]"_s);
        categoria = -entry;
    } else if (entry > 0 && d.Piatti.Contains(entry)) {
        log(u" Scancode ["_s % QString::number(key) % u"] = Articolo ["_s % QString::number(entry) % u"]"_s);
        aggiungiPiatto(entry, multiplier);
    } else {
        log(u" Scancode ["_s % QString::number(key) % u"] non assegnato => ignorato"_s);
    }
}

void OrderWalk::aggiungiPiatto(qint32 index, qint32 quant)
{
    if (!s.table().AggiungiPiatto(quant, index, -1, QString(), -1, 0))
        return;
    redraw = true;
    if (!d.Piatti(index).Menu)
        return;
    // Pools are queued for the line selectedLine reports after the add. The walk is left before
    // ProseguiPoolMenu shows its list, so the order screen is not re-enabled over it.
    s.table().AccodaPoolMenu(s.table().selectedLine());
    s.setStatoCor(OS_PIATTOMENU);
    leave();
    ProseguiPoolMenu(t);
}

void RiceviOrdini(Turn &t)
{
    const QString prefix = u"["_s % QString::number(t.terminal) % u"/-] (RiceviOrdini)"_s;
    if (isMsgBoxAnswer(t.tele)) {
        // A box shown over the order screen was closed: its answer is no key press.
        t.ctx.log.AddDiskLog(prefix + u" Risposta a MsgBox sulla schermata ordini => Nessuna azione"_s);
        OrderWalk(t).finish();
        return;
    }
    QByteArray telegram = t.tele;
    // A telegram ending in SegmentFollows is an unfinished long selection: it is held in the
    // session, the terminal is told to go ahead, and nothing is walked.
    if (!telegram.isEmpty() && quint8(telegram.back()) == scan::SegmentFollows) {
        if (t.s.dialogue().holdSelectionSegment(telegram)) {
            t.ctx.log.AddDiskLog(
                prefix + u" Segmento iniziale di selezione multipla: accodato telegramma in attesa di "
                         u"segmento finale"_s);
        } else {
            t.ctx.log.AddDiskLog(
                prefix + u" Segmento intermedio di selezione multipla: accodato telegramma in attesa di "
                         u"segmento finale"_s);
        }
        Screen(t).goAhead();
        return;
    }
    // The final segment is joined to the held ones so that the walk sees the whole selection at
    // once.
    if (t.s.dialogue().joinHeldSelection(telegram))
        t.ctx.log.AddDiskLog(prefix + u" Segmento finale di selezione multipla"_s);
    OrderWalk(t).run(telegram);
}

} // namespace quarvo
