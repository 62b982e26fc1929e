#pragma once

#include <QString>

namespace quarvo {

class Logger;
class QvoDriver;
struct Turn;

// The terminal's screens as the dialogue means them; the macro and command numbers behind them are
// in common/Macros.h and common/Commands.h. Every member appends to the telegram open for the
// terminal and leaves the session as it is: the caller sets the state that waits for the answer.
class Screen
{
public:
    // The screen of the turn's terminal.
    explicit Screen(const Turn &t);

    // The terminal's start screen with the waiter list (macros INITQUARVO, SELCAMERIERE).
    void showStart();
    // The waiter list (SELCAMERIERE), the waiter's password (PWDCAMERIERE), the receipt printers
    // (SELDESTSCONTRINI).
    void showWaiterList();
    void askPassword();
    void askReceiptPrinter();
    // The table menu: table list, typed number, table status (MENUTAVOLI).
    void showTableMenu();
    // "APERTURA TAVOLO" while a table opens (APERTURATAVOLO).
    void showTableOpening();
    // The number of covers of a table opened empty.
    void askCovers();
    // The order screen takes keys, touches and list rows again (ENABLENGETSTRING).
    void takeOrders();
    // After a closed table: the touch-pad keys lose the order screen's functions (macros
    // TOUCHPADKEYCODESRESET and TOUCHPADFUNCRESET).
    void releaseOrderKeys();
    // List `id` (stored or run-time) over the whole display in size `font` (0 small), answered
    // by a choice of its own.
    void showList(const QString &id, qint32 font = 1);
    // Lets the terminal go on: the next segment of a long choice, or a typed card code.
    void goAhead();
    // A message box the waiter confirms with OK, and one answered SI or NO; title cut to 25
    // characters, text to 200, disk-log line "[terminal/-] MsgBox".
    void notice(const QString &title, const QString &text);
    void askYesNo(const QString &title, const QString &text);
    // A message box of `style` (common/Commands.h), for a style chosen elsewhere.
    void messageBox(qint32 style, const QString &title, const QString &text);

private:
    QvoDriver &qvo;
    Logger &log;
    qint32 terminal;
};

} // namespace quarvo
