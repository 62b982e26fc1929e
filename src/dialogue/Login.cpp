/*
 * Runs the waiter login and the table menu. A waiter is picked from a list and, if the waiter has
 * a password, is asked for it. A receipt printer is chosen when there is more than one, and then a
 * table is picked or typed and opened with its order screen. Each handler reads the turn's
 * telegram, puts the next screen on the terminal through Screen and sets the session's current
 * state, so the next key string reaches the matching handler. The wrong-password and wrong-table
 * notices have their own states, and confirming them leads back to the waiter list or the table
 * menu. completaLogin is the common end of the login, with or without a password.
 */
#include "dialogue/Login.h"

#include "common/DialogueState.h"
#include "common/Lookups.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/EstraiTavolo.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "link/QvoMsgBox.h"
#include "link/Telegram.h"
#include "log/Logger.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

void completaLogin(Turn &t)
{
    const Dati &d = t.ctx.dati;
    // The terminal's messages are enabled unless the host setting disables them. Registering the
    // waiter as a message destination depends on a separate flag, and the log line is written in
    // both cases.
    if (!d.settings.MessaggiDisabilitatiHost)
        t.ctx.qvo.Cmd(cmd::MessagesEnabled, {1});
    if (!d.MessaggiDisabilitati)
        t.ctx.hotelServer.AddMessageDestination(t.terminal, d.Camerieri(t.s.waiterIndex()).Nominativo);
    t.log(u" Aggiunto alla lista dei destinatari di messaggi"_s);
    // With one receipt printer or none, the choice is skipped and no printer is chosen here.
    if (d.DestScontrini.Count() > 1) {
        Screen(t).askReceiptPrinter();
        t.s.setStatoCor(OS_SELDESTSCONTRINI);
    } else {
        Screen(t).showTableMenu();
        t.s.setStatoCor(OS_MENUTAVOLI);
    }
}

// The order screen of the table just opened, and the number of covers when the table is empty.
void aperturaTavolo(Turn &t)
{
    const Dati &d = t.ctx.dati;
    SchermataOrdini(t);
    // POSIZIONE is the table's own name ("Tavolo 5", "Terrazza 2"): a prefix would double its word.
    t.ctx.log.AddLog(d.Tavoli(t.s.table().tableIndex()).Posizione + u" servito da "_s +
                     d.Camerieri(t.s.waiterIndex()).Nominativo + u"."_s);
    // Covers are asked for only when the current cover index is positive and the table has no dish
    // lines yet.
    if (IdxCopertoCorrente(t.ctx.clock, d.Coperto) > 0 && t.s.table().numPiatti() == 0) {
        t.log(u" Richiesta automatica numero coperti"_s);
        Screen(t).askCovers();
    }
}

} // namespace

void SelCameriere(Turn &t)
{
    const qint32 n = t.ctx.qvo.GetListSelection(t.tele);
    // A row outside the waiter list, which includes a closed list, shows the list again and leaves
    // the state unchanged.
    if (!t.ctx.dati.Camerieri.Contains(n)) {
        t.log(u" WARNING: Selezione cameriere non valida ("_s + QString::number(n) + u")"_s);
        Screen(t).showWaiterList();
        return;
    }
    t.log(u" Selezionato cameriere ["_s + QString::number(n) + u"]"_s);
    // The waiter is recorded before the password is asked, because PwdCameriere compares the typed
    // text against this waiter.
    t.s.selectWaiter(n);
    // An empty password completes the login at once.
    if (t.ctx.dati.Camerieri(n).Passwd.isEmpty()) {
        completaLogin(t);
        return;
    }
    Screen(t).askPassword();
    t.s.setStatoCor(OS_PWDCAMERIERE);
    t.log(u" Richiesta password cameriere"_s);
}

void PwdCameriere(Turn &t)
{
    const QString typed = ParseQvoNumber(t.ctx.qvo, t.tele, 1, false, QString());
    const auto &camerieri = t.ctx.dati.Camerieri;
    // The index is checked again so that a waiter list changed since the pick cannot be indexed
    // out of range. The comparison is exact.
    if (camerieri.Contains(t.s.waiterIndex()) && typed == camerieri(t.s.waiterIndex()).Passwd) {
        t.log(u" Password corretta"_s);
        completaLogin(t);
        return;
    }
    t.log(u" Password errata"_s);
    Screen(t).notice(u"PASSWORD ERRATA"_s, u"Password errata: impossibile proseguire!"_s);
    // The notice's own state makes its confirmation reach PwdErrata.
    t.s.setStatoCor(OS_PWDERRATA);
}

void PwdErrata(Turn &t)
{
    // Any other input is logged and the state is left as it is, so the box still waits.
    if (!isMsgBoxAnswer(t.tele)) {
        t.incongruenza(u"attesa risposta al MsgBox di password errata"_s);
        return;
    }
    t.log(u" Confermato il MsgBox di password errata"_s);
    Screen(t).showWaiterList();
    t.s.setStatoCor(OS_SELCAMERIERE);
}

void SelDestScontrini(Turn &t)
{
    const qint32 n = t.ctx.qvo.GetListSelection(t.tele);
    const auto &destinazioni = t.ctx.dati.DestScontrini;
    if (destinazioni.Contains(n)) {
        t.log(u" Selezionata destinazione scontrini ["_s + QString::number(n) + u"]"_s);
        t.s.chooseReceiptPrinter(n);
    } else if (listaChiusa(n, destinazioni.Count())) {
        t.log(u" Nessuna destinazione scontrini selezionata => Destinazione predefinita"_s);
        t.s.chooseReceiptPrinter(1);
    } else {
        // A row the list does not have would send the receipts to a printer nobody chose.
        t.log(u" WARNING: Selezione destinazione scontrini non valida ("_s + QString::number(n) + u")"_s);
        Screen(t).askReceiptPrinter();
        return;
    }
    Screen(t).showTableMenu();
    t.s.setStatoCor(OS_MENUTAVOLI);
}

void MenuTavoli(Turn &t)
{
    QString sottoconto;
    qint32 risultato = kTavoloNonTrovato;
    // risultato starts at 0, so input that EstraiTavolo cannot understand ends in the wrong-table
    // notice.
    EstraiTavolo(t, sottoconto, risultato);
    const qint32 tavoli = t.ctx.dati.Tavoli.Count();
    // -1 means statusList has already put the list on the screen, so only the state changes here.
    if (risultato == kTavoloStatoTavoli) {
        t.s.setStatoCor(OS_STATOTAVOLI);
    } else if (risultato >= 1 && risultato <= tavoli) {
        Screen(t).showTableOpening();
        // A refused opening has two causes with different notices: orders still waiting to be
        // sent, or another terminal or waiter already on the table.
        if (t.s.ApriTavolo(risultato, sottoconto)) {
            aperturaTavolo(t);
        } else if (t.s.aperturaRifiutataInAttesa()) {
            Screen(t).notice(
                u"ORDINI IN ATTESA"_s,
                u"Le ordinazioni precedenti del tavolo non sono ancora state trasmesse: impossibile aprirlo ora."_s);
            t.s.setStatoCor(OS_TAVOLOERRATO);
        } else {
            Screen(t).notice(
                u"ERRORE"_s,
                u"Sul tavolo selezionato sta già operando un altro terminale o cameriere: impossibile aprirlo."_s);
            t.s.setStatoCor(OS_TAVOLOERRATO);
        }
    } else if (listaChiusa(risultato, tavoli)) {
        Screen(t).showTableMenu();
    } else {
        Screen(t).notice(u"ERRORE"_s, u"Tavolo errato o inesistente!"_s);
        t.s.setStatoCor(OS_TAVOLOERRATO);
    }
}

void StatoTavoli(Turn &t)
{
    t.log(u" Chiusa lista stato tavoli"_s);
    TornaAlMenuTavoli(t);
}

void TavoloErrato(Turn &t)
{
    if (!isMsgBoxAnswer(t.tele)) {
        t.incongruenza(u"attesa risposta al MsgBox di tavolo errato"_s);
        return;
    }
    t.log(u" Confermato il MsgBox di tavolo errato"_s);
    TornaAlMenuTavoli(t);
}

} // namespace quarvo
