/*
 * Runs the separate-bill dialogue. Each handler reads the waiter's answer in its state, lets the
 * session's separate bill act on it, and sets the next state together with the macro that shows
 * it. The path runs from the dish list to the document types, an optional card step and the print
 * confirmation. It then returns to the dish list until the list is closed or no dish is left.
 * Handlers that touch the bill are wrapped so that a missing separate bill sends the waiter to the
 * table menu.
 */
#include "dialogue/SeparateBill.h"

#include "common/Conversions.h"
#include "common/Currency.h"
#include "common/DialogueState.h"
#include "common/ListStyles.h"
#include "common/Macros.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "dialogue/BillsAndCards.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/Dispatcher.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The separate bill's own screen in place of the order screen.
void schermataContoSeparato(Turn &t)
{
    // Clears the order screen before the separate bill draws over it, then takes the order
    // screen's functions off the touch-pad keys.
    t.ctx.qvo.CallMacro(macro::RESETNCLEAR);
    Screen(t).releaseOrderKeys();
}

void tornaAllaListaPiatti(Turn &t)
{
    t.s.setStatoCor(OS_CSEP_LISTAPIATTI);
    t.s.separateBill().resetDocument();
    t.ctx.qvo.CallMacro(macro::CSEP_LISTAPIATTI);
}

void inviaTipiDocumento(Turn &t)
{
    QvoDriver &qvo = t.ctx.qvo;
    const Settings &impostazioni = t.ctx.dati.settings;
    auto riga = [&qvo](qint32 stile, const QString &testo) {
        qvo.ListRowStyle(stile);
        qvo.PrintText(testo + u"\r"_s);
    };
    // Builds the run-time list CSTD that the CSEP_TIPODOC macro shows, so it must be complete
    // before the caller calls that macro. Its rows are a title, the three documents, the card
    // choice only when the bill offers it, and the total of the dishes chosen.
    qvo.BeginRuntimeList(u"CSTD"_s);
    qvo.ListHeader(2);
    riga(rowstyle::Info, u"TIPO DI DOCUMENTO:"_s);
    // With card payment mandatory every document is paid with a card, so "Proforma" takes the
    // style of the card choice; otherwise it is a plain choice like the other two documents.
    riga(impostazioni.CardObbligatoria ? rowstyle::Card : rowstyle::Choice, u"Proforma"_s);
    riga(rowstyle::Choice, u"Ricevuta"_s);
    riga(rowstyle::Choice, u"Scontrino"_s);
    if (t.s.separateBill().offersCardPayment()) {
        riga(rowstyle::Info, u"-----------------"_s);
        riga(rowstyle::Card, u"Pagamento con card"_s);
    }
    riga(rowstyle::Info, u"-----------------"_s);
    riga(rowstyle::Info, u"TOTALE:   "_s + FormatCurrency(t.s.separateBill().chosenTotal()));
    qvo.EndList();
}

// A precondition of the session failed (no separate bill in progress): the waiter goes back to
// the table menu instead of an error report.
Dispatcher::StateHandler protetto(void (*handler)(Turn &))
{
    // Only QvoError number kErrContoSeparato is caught here; every other error is rethrown to the
    // dispatcher's central report. The bill is ended only while still in progress.
    return [handler](Turn &t) {
        try {
            handler(t);
        } catch (const QvoError &e) {
            if (e.number != kErrContoSeparato)
                throw;
            t.log(u" Conto separato non disponibile ("_s + QString::number(e.number) + u" - "_s + e.text
                  + u") => Ritorno al menu tavoli"_s);
            if (t.s.separateBill().inProgress())
                t.s.separateBill().FineContoSep();
            TornaAlMenuTavoli(t);
        }
    };
}

} // namespace

void RipristinaContoSeparato(Turn &t)
{
    // The lists are fetched again from the host before the list macro shows them, so the restored
    // list is what the host holds now, with nothing chosen.
    t.s.separateBill().AggiornaListaContoSep();
    schermataContoSeparato(t);
    t.s.separateBill().resetDocument();
    t.s.setStatoCor(OS_CSEP_LISTAPIATTI);
    t.ctx.qvo.CallMacro(macro::CSEP_LISTAPIATTI);
}

void AvviaContoSeparato(Turn &t, qint32 tavolo)
{
    CQvo &s = t.s;
    bool avviato = false;
    // A QvoError is logged and handled like a refused start, so the caller never sees it; either
    // way the waiter goes back to the table menu with the order keys released.
    try {
        avviato = s.separateBill().ContoSeparato(tavolo);
    } catch (const QvoError &e) {
        t.log(u" Conto separato non avviato ("_s + QString::number(e.number) + u" - "_s + e.text + u")"_s);
    }
    if (!avviato) {
        TornaAlMenuTavoliDopoChiusura(t);
        return;
    }
    QvoDriver &qvo = t.ctx.qvo;
    schermataContoSeparato(t);
    if (s.separateBill().items().isEmpty()) {
        s.separateBill().FineContoSep();
        s.setStatoCor(OS_CSEP_TAVOLOVUOTO);
        qvo.CallMacro(macro::CSEP_TAVOLOVUOTO);
    } else {
        s.separateBill().resetDocument();
        s.setStatoCor(OS_CSEP_LISTAPIATTI);
        qvo.CallMacro(macro::CSEP_LISTAPIATTI);
    }
}

void CsepListaPiatti(Turn &t)
{
    // -1 is a segment of a long choice, 0 a closed list, kSelezioneContoSepNonValida a refused
    // choice, anything else chosen dishes. For -1 and a refused choice the state stays
    // OS_CSEP_LISTAPIATTI, so the next telegram comes back here.
    const qint32 r = t.s.separateBill().SelPiattiContoSep(t.tele);
    if (r == -1) {
        Screen(t).goAhead();
    } else if (r == 0) {
        t.s.separateBill().FineContoSep();
        Screen(t).showTableMenu();
        t.s.setStatoCor(OS_MENUTAVOLI);
    } else if (r == kSelezioneContoSepNonValida) {
        t.log(u" Selezione dalla lista piatti conto separato non valida => Ritorno a lista piatti conto separato"_s);
        t.ctx.qvo.CallMacro(macro::CSEP_LISTAPIATTI);
    } else {
        inviaTipiDocumento(t);
        t.ctx.qvo.CallMacro(macro::CSEP_TIPODOC);
        t.s.setStatoCor(OS_CSEP_TIPODOC);
    }
}

void CsepTipoDoc(Turn &t)
{
    CQvo &s = t.s;
    QvoDriver &qvo = t.ctx.qvo;
    // -1 is a refused choice (the type list again, state unchanged), 0 a closed list (back to the
    // dishes), any other value the document type.
    const qint32 tipo = s.separateBill().SetTipoDocContoSep(t.tele);
    if (tipo == -1) {
        t.log(u" Selezione del tipo di documento conto separato non valida => Ritorno a lista tipi documento"_s);
        qvo.CallMacro(macro::CSEP_TIPODOC);
        return;
    }
    if (tipo == 0) {
        t.log(u" Chiusa lista tipi di documento conto separato => Ritorno a lista piatti conto separato"_s);
        s.setStatoCor(OS_CSEP_LISTAPIATTI);
        qvo.CallMacro(macro::CSEP_LISTAPIATTI);
        return;
    }
    t.log(u" Selezionato tipo di documento "_s + QString::number(tipo));
    // With card payment, OS_CSEP_CARD waits either for the card reader or, with ManualCardCode,
    // for a code typed after GETCARD, which goAhead lets the terminal take.
    if (!s.separateBill().cardPayment()) {
        s.setStatoCor(OS_CSEP_CONFERMA);
        qvo.CallMacro(macro::CSEP_CONFERMA);
        return;
    }
    s.setStatoCor(OS_CSEP_CARD);
    if (!t.ctx.dati.settings.ManualCardCode) {
        t.log(u" Attivazione CardReader..."_s);
        qvo.CallMacro(macro::CSEP_CARD);
    } else {
        t.log(u" Acquisizione manuale codice card..."_s);
        qvo.CallMacro(macro::GETCARD);
        Screen(t).goAhead();
    }
}

void CsepCard(Turn &t)
{
    // With the card reader in use, a key string is logged as inconsistent and the state is kept.
    if (!t.ctx.dati.settings.ManualCardCode) {
        t.incongruenza(u"attesa lettura card da CardReader, non telegramma KEYBSTRINGINSTR"_s);
        return;
    }
    CQvo &s = t.s;
    // A code that does not convert becomes -1 and leads to the no-card notice without calling
    // GotCardCode.
    const qint32 card = CLngDef(ParseQvoNumber(t.ctx.qvo, t.tele, 1, true, QString()), -1);
    if (card == -1) {
        s.setStatoCor(OS_CSEP_NOCARD);
        t.ctx.qvo.CallMacro(macro::CSEP_NOCARD);
        return;
    }
    // GotCardCode gets the code and the chosen total, and its result picks the state that
    // CsepEsitoCard reads back to choose its path.
    s.setStatoCor(GotCardCode(t, card, s.separateBill().chosenTotal()) ? OS_CSEP_CARDOK : OS_CSEP_NOCARD);
}

void CsepEsitoCard(Turn &t)
{
    if (!isMsgBoxAnswer(t.tele)) {
        t.incongruenza(u"attesa risposta al MsgBox CSEP_CARDOK/CSEP_NOCARD"_s);
        return;
    }
    t.log(u" Confermato il MsgBox CSEP_CARDOK/CSEP_NOCARD"_s);
    CQvo &s = t.s;
    QvoDriver &qvo = t.ctx.qvo;
    // One handler serves both notice states, so the current state tells them apart. A refused card
    // drops card payment and returns to the document types.
    if (s.statoCor() == OS_CSEP_CARDOK) {
        s.setStatoCor(OS_CSEP_CONFERMA);
        qvo.ClearWindow();
        qvo.CallMacro(macro::CSEP_CONFERMA);
    } else {
        s.separateBill().dropCardPayment();
        s.setStatoCor(OS_CSEP_TIPODOC);
        qvo.ClearWindow();
        qvo.CallMacro(macro::CSEP_TIPODOC);
    }
}

void CsepConferma(Turn &t)
{
    if (!isMsgBoxAnswer(t.tele)) {
        t.incongruenza(u"attesa risposta al MsgBox di conferma stampa conto separato"_s);
        return;
    }
    CQvo &s = t.s;
    if (!isMsgBoxConfirmed(t.tele)) {
        t.log(u" Annullata stampa conto separato"_s);
        tornaAllaListaPiatti(t);
        return;
    }
    t.log(u" Confermata stampa conto separato"_s);
    bool esaurito = false;
    bool stampato = false;
    // A print error is logged and counts as not printed. esaurito matters only after a successful
    // print: then no dish is left and the bill ends.
    try {
        stampato = s.separateBill().StampaContoSep(esaurito);
    } catch (const QvoError &e) {
        t.log(u" Stampa conto separato non eseguita ("_s + QString::number(e.number) + u" - "_s + e.text + u")"_s);
    }
    QvoDriver &qvo = t.ctx.qvo;
    if (!stampato) {
        s.setStatoCor(OS_CSEP_NOPRINT);
        qvo.CallMacro(macro::CSEP_NOPRINT);
    } else if (!esaurito) {
        tornaAllaListaPiatti(t);
    } else {
        t.log(u" Piatti esauriti => uscita dal conto separato"_s);
        s.separateBill().FineContoSep();
        s.setStatoCor(OS_CSEP_TAVOLOVUOTO);
        qvo.CallMacro(macro::CSEP_TAVOLOVUOTO);
    }
}

void CsepNoPrint(Turn &t)
{
    if (!isMsgBoxAnswer(t.tele)) {
        t.incongruenza(u"attesa risposta al MsgBox CSEP_NOPRINT"_s);
        return;
    }
    t.log(u" Confermato MsgBox CSEP_NOPRINT"_s);
    tornaAllaListaPiatti(t);
}

void CsepTavoloVuoto(Turn &t)
{
    if (!isMsgBoxAnswer(t.tele)) {
        t.incongruenza(u"attesa risposta al MsgBox CSEP_TAVOLOVUOTO"_s);
        return;
    }
    t.log(u" Confermato MsgBox CSEP_TAVOLOVUOTO"_s);
    Screen(t).showTableMenu();
    t.s.setStatoCor(OS_MENUTAVOLI);
}

void InstallSeparateBill(Dispatcher &dispatcher)
{
    dispatcher.setStateHandler(OS_CSEP_LISTAPIATTI, protetto(CsepListaPiatti));
    dispatcher.setStateHandler(OS_CSEP_TIPODOC, protetto(CsepTipoDoc));
    dispatcher.setStateHandler(OS_CSEP_CARD, protetto(CsepCard));
    dispatcher.setStateHandler(OS_CSEP_CARDOK, protetto(CsepEsitoCard));
    dispatcher.setStateHandler(OS_CSEP_NOCARD, protetto(CsepEsitoCard));
    dispatcher.setStateHandler(OS_CSEP_CONFERMA, protetto(CsepConferma));
    // These two states are registered without the wrapper, so a QvoError from them goes to the
    // dispatcher's central error report.
    dispatcher.setStateHandler(OS_CSEP_NOPRINT, CsepNoPrint);
    dispatcher.setStateHandler(OS_CSEP_TAVOLOVUOTO, CsepTavoloVuoto);
}

} // namespace quarvo
