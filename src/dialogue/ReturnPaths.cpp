/*
 * Shared return paths of the dialogues: reading a message-box answer from a telegram's first pair,
 * and helpers that set the session state and then append the matching screen to the terminal's
 * telegram.
 */
#include "dialogue/ReturnPaths.h"

#include "common/DialogueState.h"
#include "common/KeyCodes.h"
#include "common/Macros.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "session/CQvo.h"

namespace quarvo {

bool isMsgBoxAnswer(const QByteArray &tele)
{
    return firstScanCode(tele) == scan::MsgBoxAnswer;
}

bool isMsgBoxConfirmed(const QByteArray &tele)
{
    return isMsgBoxAnswer(tele) && firstKeyCode(tele) == key::MsgBoxConfirmed;
}

void TornaAgliOrdini(Turn &t)
{
    t.s.setStatoCor(OS_TAVOLOAPERTO);
    Screen(t).takeOrders();
}

void TornaAlMenuTavoliDopoChiusura(Turn &t)
{
    t.s.setStatoCor(OS_MENUTAVOLI);
    Screen screen(t);
    // Order keys are released before the table menu, so the touch pad no longer carries the order
    // screen's functions.
    screen.releaseOrderKeys();
    screen.showTableMenu();
}

void TornaAlMenuTavoli(Turn &t)
{
    t.s.setStatoCor(OS_MENUTAVOLI);
    Screen(t).showTableMenu();
}

// The order of steps matters: window cleared, header drawn between ORDINIMENU1 and ORDINIMENU2,
// state set before StampaOrdini draws the lines, then font and touch-pad macros. Input is not
// re-enabled here; the caller adds takeOrders or a list.
void SchermataOrdini(Turn &t)
{
    QvoDriver &qvo = t.ctx.qvo;
    qvo.ClearWindow();
    qvo.CallMacro(macro::ORDINIMENU1);
    qvo.GotoXY(0, 0);
    qvo.PrintText(t.s.table().nomeTavolo());
    qvo.GotoXY(kColonnaSequenzaIntestazione, 0);
    qvo.PrintText(QString::number(t.s.table().curSeq()));
    qvo.CallMacro(macro::ORDINIMENU2);
    t.s.setStatoCor(OS_TAVOLOAPERTO);
    StampaOrdini(t.s, qvo, t.ctx.log, t.ctx.schermo);
    qvo.CallMacro(t.ctx.dati.settings.FontsPiccoli ? macro::ORDINI0 : macro::ORDINI1);
    qvo.CallMacro(macro::TOUCHPADKEYCODES);
    qvo.CallMacro(macro::TOUCHPADFUNC);
}

} // namespace quarvo
