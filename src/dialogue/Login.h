#pragma once

namespace quarvo {

struct Turn;

// Key-string handlers of the login and table-menu states, called by the state dispatch.

// OS_SELCAMERIERE: the waiter chosen from the waiter list; a waiter with a password is asked it.
void SelCameriere(Turn &t);
// OS_PWDCAMERIERE: the typed password (digits and commas); a wrong one shows "PASSWORD ERRATA".
void PwdCameriere(Turn &t);
// OS_PWDERRATA: the wrong-password box confirmed; back to the waiter list.
void PwdErrata(Turn &t);
// OS_SELDESTSCONTRINI: the receipt printer chosen (1 when the list was closed); the table menu.
void SelDestScontrini(Turn &t);
// OS_MENUTAVOLI: a table chosen, typed or the status list asked for; a chosen table is opened.
void MenuTavoli(Turn &t);
// OS_STATOTAVOLI: any answer closes the status list.
void StatoTavoli(Turn &t);
// OS_TAVOLOERRATO: the wrong-table box confirmed; back to the table menu.
void TavoloErrato(Turn &t);

} // namespace quarvo
