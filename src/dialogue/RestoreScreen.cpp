/*
 * Redraws a terminal's screen from the session's state after a lost link, choosing one case in
 * priority order: a receipt awaiting confirmation, a separate bill in progress, an open table, a
 * waiter choosing a receipt printer or at the table menu, and otherwise the start screen. Nothing
 * from the lost reply is sent again; each branch draws from what the session holds and sets the
 * state that waits for the answer.
 */
#include "dialogue/RestoreScreen.h"

#include "common/DialogueState.h"
#include "dialogue/Confirmations.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/SeparateBill.h"
#include "link/QvoDriver.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

void RipristinaSchermata(Turn &t)
{
    CQvo &s = t.s;
    const qint32 stato = s.statoCor();
    if (stato == OS_POWERON) {
        t.log(u" Sessione in accensione => Nessuna schermata da ripristinare"_s);
        return;
    }
    t.log(u" Ripristino della schermata dopo la perdita del collegamento (stato "_s + NomeStato(stato) +
          u")"_s);
    if (s.RiaccodaMexMostrato())
        t.log(u" Messaggio da confermare di nuovo in attesa del tasto MEX"_s);
    if (s.contoDaConfermare()) {
        Screen(t).askYesNo(u"Conferma"_s, u"Conto stampato correttamente?"_s);
        s.setStatoCor(OS_CONFERMARFBT);
    } else if (s.separateBill().inProgress()) {
        RipristinaContoSeparato(t);
    } else if (s.table().tableIndex() >= 1 && s.table().isOpen()) {
        s.table().redrawScreen();
        SchermataOrdini(t);
        // The state is set back to OS_PIATTOMENU only while pools remain after ProseguiPoolMenu,
        // overriding the OS_TAVOLOAPERTO that SchermataOrdini set.
        if (stato == OS_PIATTOMENU && s.table().PoolMenuResidui()) {
            ProseguiPoolMenu(t);
            if (s.table().PoolMenuResidui())
                s.setStatoCor(OS_PIATTOMENU);
        } else {
            Screen(t).takeOrders();
        }
    } else if (s.waiterIndex() >= 1 && stato == OS_SELDESTSCONTRINI) {
        Screen(t).askReceiptPrinter();
    } else if (s.waiterIndex() >= 1 && stato != OS_SELCAMERIERE && stato != OS_PWDCAMERIERE &&
               stato != OS_PWDERRATA) {
        TornaAlMenuTavoliDopoChiusura(t);
    } else {
        Screen(t).showStart();
        s.setStatoCor(OS_SELCAMERIERE);
    }
}

} // namespace quarvo
