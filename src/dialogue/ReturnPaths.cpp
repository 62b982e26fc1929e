#include "dialogue/ReturnPaths.h"

#include "common/DialogueState.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/StampaOrdini.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"
#include "link/Telegram.h"
#include "session/CQvo.h"

namespace quarvo {

bool isMsgBoxAnswer(const QByteArray &tele)
{
    return firstScanCode(tele) == kScanMsgBoxAnswer;
}

bool isMsgBoxConfirmed(const QByteArray &tele)
{
    return isMsgBoxAnswer(tele) && firstKeyCode(tele) == kKeyMsgBoxConfirmed;
}

void MsgBox(Turn &t, const QString &titolo, const QString &testo, long stile)
{
    QvoMsgBox(t.ctx.qvo, t.ctx.log, t.terminal, titolo, testo, stile);
}

void TornaAgliOrdini(Turn &t)
{
    t.s.setStatoCor(OS_TAVOLOAPERTO);
    t.ctx.qvo.CallMacro(4);
}

void TornaAlMenuTavoliDopoChiusura(Turn &t)
{
    t.s.setStatoCor(OS_MENUTAVOLI);
    t.ctx.qvo.CallMacro(8);
    t.ctx.qvo.CallMacro(11);
    t.ctx.qvo.Cmd(35);
    t.ctx.qvo.CallMacro(24);
}

void TornaAlMenuTavoli(Turn &t)
{
    t.s.setStatoCor(OS_MENUTAVOLI);
    t.ctx.qvo.CallMacro(24);
}

void SchermataOrdini(Turn &t)
{
    QvoDriver &qvo = t.ctx.qvo;
    qvo.ClearWindow();
    qvo.CallMacro(28);
    qvo.GotoXY(0, 0);
    qvo.PrintText(t.s.nomeTavolo());
    qvo.GotoXY(kColonnaSequenzaIntestazione, 0);
    qvo.PrintText(QString::number(t.s.curSeq()));
    qvo.CallMacro(29);
    t.s.setStatoCor(OS_TAVOLOAPERTO);
    StampaOrdini(t.s, qvo, t.ctx.log, t.ctx.schermo);
    qvo.CallMacro(t.ctx.dati.settings.FontsPiccoli ? 30 : 31);
    qvo.CallMacro(7);
    qvo.CallMacro(10);
}

} // namespace quarvo
