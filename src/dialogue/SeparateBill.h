#pragma once

#include <QtGlobal>

namespace quarvo {

class Dispatcher;
struct Turn;

// The separate-bill dialogue (states OS_CSEP_LISTAPIATTI to OS_CSEP_TAVOLOVUOTO): the waiter
// picks dishes of a closed table, a document type and perhaps a card, confirms and prints, and
// goes on until he closes the dish list or no dish is left.

// Starts the separate bill of table `tavolo` (index in Tavoli), just closed on the order screen:
// the dish list (OS_CSEP_LISTAPIATTI), the no-dishes notice (OS_CSEP_TAVOLOVUOTO) when the table
// is empty, or the table menu when the host does not give the table.
void AvviaContoSeparato(Turn &t, qint32 tavolo);

// The dish list of the separate bill in progress again, over whatever the terminal shows: the
// lists sent afresh, nothing chosen, OS_CSEP_LISTAPIATTI.
void RipristinaContoSeparato(Turn &t);

// OS_CSEP_LISTAPIATTI: dishes chosen (the document types follow), a segment of a long choice,
// the list closed (back to the table menu) or a refused choice (the dish list again).
void CsepListaPiatti(Turn &t);
// OS_CSEP_TIPODOC: the document type chosen; then the card or the print confirmation.
void CsepTipoDoc(Turn &t);
// OS_CSEP_CARD: a card code typed on the keypad (manual card codes only).
void CsepCard(Turn &t);
// OS_CSEP_CARDOK, OS_CSEP_NOCARD: the card notice confirmed.
void CsepEsitoCard(Turn &t);
// OS_CSEP_CONFERMA: the print confirmed (the document is printed) or refused.
void CsepConferma(Turn &t);
// OS_CSEP_NOPRINT: the print-failure notice confirmed; the dishes are chosen again.
void CsepNoPrint(Turn &t);
// OS_CSEP_TAVOLOVUOTO: the no-dishes notice confirmed; the table menu.
void CsepTavoloVuoto(Turn &t);

// Gives the dispatcher the handlers above.
void InstallSeparateBill(Dispatcher &dispatcher);

} // namespace quarvo
