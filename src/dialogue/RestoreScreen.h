#pragma once

namespace quarvo {

struct Turn;

// Gives a terminal whose reply went with a lost link the screen of its session's state again, in
// the telegram open for it. A reply is never sent twice (it may have reached the terminal, and a
// second copy would scroll the order screen twice or print a receipt twice); the screen is drawn
// afresh from what the host holds, which is the same whether the lost reply arrived or not:
//  - a receipt awaiting the waiter's answer: the question again (OS_CONFERMARFBT);
//  - a separate bill in progress: its dish list, nothing chosen (OS_CSEP_LISTAPIATTI);
//  - an open table: the whole order screen (OS_TAVOLOAPERTO), with the list of the menu pool
//    still to choose (OS_PIATTOMENU); a question or entry that was on screen is dropped;
//  - a waiter logged in: the receipt-printer list while it is being chosen, else the table menu;
//  - otherwise the waiter list; a session still powering on is left alone.
// A message shown and not yet confirmed is queued again, for the MEX key.
void RipristinaSchermata(Turn &t);

} // namespace quarvo
