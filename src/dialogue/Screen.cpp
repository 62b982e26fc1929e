/*
 * Names the terminal's screens over driver calls: most members call a single macro, and a few
 * combine macros with a command or a message box. An instance only keeps references to the turn's
 * driver and log and the terminal number, so callers build one on the stack for each use.
 */
#include "dialogue/Screen.h"

#include "common/Commands.h"
#include "common/Macros.h"
#include "dialogue/DialogueContext.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"

using namespace Qt::StringLiterals;

namespace quarvo {

Screen::Screen(const Turn &t) : qvo(t.ctx.qvo), log(t.ctx.log), terminal(t.terminal) {}

void Screen::showStart()
{
    qvo.CallMacro(macro::INITQUARVO);
    showWaiterList();
}

void Screen::showWaiterList()
{
    qvo.CallMacro(macro::SELCAMERIERE);
}

void Screen::askPassword()
{
    qvo.CallMacro(macro::PWDCAMERIERE);
}

void Screen::askReceiptPrinter()
{
    qvo.CallMacro(macro::SELDESTSCONTRINI);
}

void Screen::showTableMenu()
{
    qvo.CallMacro(macro::MENUTAVOLI);
}

void Screen::showTableOpening()
{
    qvo.CallMacro(macro::APERTURATAVOLO);
}

void Screen::askCovers()
{
    // Asks for the covers in a text entry field whose prompt goes through the driver's
    // ConvertText.
    qvo.InputField(9, qvo.ConvertText(u"NUMERO COPERTI:"_s));
}

void Screen::takeOrders()
{
    qvo.CallMacro(macro::ENABLENGETSTRING);
}

void Screen::releaseOrderKeys()
{
    qvo.CallMacro(macro::TOUCHPADKEYCODESRESET);
    // Both touch-pad resets are followed by KeysReady, which goes out after the two macros.
    qvo.CallMacro(macro::TOUCHPADFUNCRESET);
    qvo.Cmd(cmd::KeysReady);
}

void Screen::showList(const QString &id, qint32 font)
{
    qvo.ShowList(id, font, QString());
    // Every list is followed by GoAhead, so the terminal keeps going while the waiter chooses.
    goAhead();
}

void Screen::goAhead()
{
    qvo.Cmd(cmd::GoAhead, {255, 255, 0});
}

void Screen::notice(const QString &title, const QString &text)
{
    messageBox(kMsgBoxNotice, title, text);
}

void Screen::askYesNo(const QString &title, const QString &text)
{
    messageBox(kMsgBoxYesNo, title, text);
}

void Screen::messageBox(qint32 style, const QString &title, const QString &text)
{
    // Each message box is built and logged by QvoMsgBox on this terminal's driver and log.
    QvoMsgBox(qvo, log, terminal, title, text, style);
}

} // namespace quarvo
