/*
 * Handles the answers to the questions, lists and on-screen keyboards that the dialogue puts over
 * the order screen, and registers each handler in the Dispatcher under its dialogue state. Most
 * handlers first check that the telegram is the kind of answer awaited (a message-box answer, a
 * list selection or typed text) and log an inconsistency otherwise. They then act on the session's
 * table and move the terminal on: TornaAgliOrdini goes back to ordering,
 * TornaAlMenuTavoliDopoChiusura follows a close, and other outcomes set a new state and show a
 * Screen. Every bill close goes through ChiudiTavoloConConto, driven by the kConti rows. A room
 * charge runs from OS_TRASFACAMERA1 through TrasferimentoACamera to OS_TRASFACAMERA2.
 */
#include "dialogue/Confirmations.h"

#include "common/BluetoothErrors.h"
#include "common/DialogueState.h"
#include "common/QvoError.h"
#include "common/TouchCodes.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/Dispatcher.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "log/Logger.h"
#include "session/CQvo.h"

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The double quote that wraps sub-account names in log lines, so that blanks at either end of a
// name show.
const QChar Q = u'"';

// The text typed on the on-screen keyboard, trimmed and cut to the `massimo` characters the order
// line can store; none when the keyboard was left without OK.
std::optional<QString> testoDigitato(const Turn &t, qsizetype massimo)
{
    // The key codes must end with the keyboard's OK code. An empty buffer, or one ending in any
    // other code, gives no text, while OK alone gives an empty string, and callers log these two
    // cases differently.
    const QByteArray keys = GetKeyCodes(t.ctx.qvo, t.tele);
    if (keys.isEmpty() || quint8(keys.back()) != touch::KeyboardEnd)
        return std::nullopt;
    // The OK code is dropped before the bytes are decoded as Latin-1 and trimmed.
    QString testo = QString::fromLatin1(keys.chopped(1)).trimmed();
    if (testo.size() > massimo) {
        t.log(u" Testo digitato troncato a "_s + QString::number(massimo) + u" caratteri"_s);
        // Trimmed again after the cut, so a blank left at the cut point is not stored. For
        // example, with massimo 5, "abcd efg" is cut to "abcd " and stored as "abcd".
        testo = testo.left(massimo).trimmed();
    }
    return testo;
}

// The order screen again after a text entry or a list over it.
void ridisegnaOrdini(Turn &t)
{
    t.ctx.qvo.Cmd(cmd::TextScreen);
    t.ctx.qvo.Cmd(cmd::TextLength, {15});
    // Whatever state the text entry or list used, the terminal ends up back in OS_TAVOLOAPERTO
    // with the orders redrawn.
    t.s.setStatoCor(OS_TAVOLOAPERTO);
    StampaOrdini(t.s, t.ctx.qvo, t.ctx.log, t.ctx.schermo);
    Screen(t).takeOrders();
}

// The table menu once the Bluetooth receipt question is settled.
void menuTavoliDopoRFBT(Turn &t)
{
    // The common ending for every outcome of the Bluetooth receipt question that finishes the
    // dialogue.
    t.s.setStatoCor(OS_MENUTAVOLI);
    Screen(t).takeOrders();
}

// True for a message-box answer; any other input is logged as inconsistent, `attesa` saying what
// was awaited, and gives false.
bool rispostaMsgBox(Turn &t, const QString &attesa)
{
    if (isMsgBoxAnswer(t.tele))
        return true;
    // The session's state is not changed, so the terminal keeps waiting for the same answer.
    t.incongruenza(attesa);
    return false;
}

// --- OS_PIATTOMENU ---
void piattoMenu(Turn &t)
{
    CQvo &s = t.s;
    // Reached after the session's sold-out box was answered; the walk simply goes on with
    // ProseguiPoolMenu.
    if (isMsgBoxAnswer(t.tele)) {
        t.log(u" Confermato il MsgBox di piatto esaurito"_s);
    } else {
        const qint32 row = t.ctx.qvo.GetListSelection(t.tele);
        // With no pool left, n is 0, so every row counts as out of range unless listaChiusa
        // accepts it.
        const qint32 n = s.table().PoolMenuResidui() ? s.table().PoolMenuCorrente_NumPiatti() : 0;
        if (listaChiusa(row, n)) {
            t.log(u" Chiusa lista pool menu => pool saltato"_s);
            // A list closed without a choice skips only the current pool; the walk goes on with
            // the next one.
            s.table().AvanzaPoolMenu();
        } else if (row < 1 || row > n) {
            t.incongruenza(u"attesa risposta al MsgBox di piatto esaurito o selezione lista pool menu"_s);
        } else {
            t.log(u" Selezionato componente menu ["_s + QString::number(row) + u"]"_s);
            // A sold-out component: the session's box is on the terminal and its answer comes here.
            if (!s.table().AggiungiPiatto(1, s.table().PoolMenuCorrente_Piatto(row), -1, QString(), -1,
                                          s.table().PoolMenuCorrente_Id()))
                return;
            // Only after a successful add does the walk move past this pool. For example, a pool
            // of 3 dishes answered with row 2 adds dish 2 with the pool's id and then advances.
            s.table().AvanzaPoolMenu();
        }
    }
    // Every path that does not return early goes on here, which fills any single-dish pools that
    // follow and shows the next list or returns to ordering.
    ProseguiPoolMenu(t);
}

// --- OS_CANCELLAORDINI, OS_RESETCARD ---
void cancellaOrdini(Turn &t)
{
    if (!rispostaMsgBox(t, u"attesa risposta al MsgBox di conferma cancellazione ordini"_s))
        return;
    // The orders are redrawn only when lines were removed. Both answers end back in ordering.
    if (isMsgBoxConfirmed(t.tele)) {
        t.log(u" Confermata cancellazione di tutti i piatti correnti"_s);
        t.s.table().RimuoviPiattiCor();
        StampaOrdini(t.s, t.ctx.qvo, t.ctx.log, t.ctx.schermo);
    } else {
        t.log(u" Annullata cancellazione di tutti i piatti correnti"_s);
    }
    TornaAgliOrdini(t);
}

void resetCard(Turn &t)
{
    if (!rispostaMsgBox(t, u"attesa risposta al MsgBox di reset card"_s))
        return;
    if (isMsgBoxConfirmed(t.tele)) {
        t.log(u" Confermato reset card"_s);
        // The value -1 clears the table's card.
        t.s.table().setCard(-1);
    } else {
        t.log(u" Annullato reset card"_s);
    }
    TornaAgliOrdini(t);
}

// --- OS_AVANZASEQUENZA, OS_LIBERATAVOLO: close the table without a bill ---
void chiusuraSenzaConto(Turn &t, const QString &attesa, const QString &confermata, const QString &annullata,
                        const TableCloseOptions &how)
{
    // The same shape serves both states; only the texts and the close options differ.
    if (!rispostaMsgBox(t, attesa))
        return;
    if (!isMsgBoxConfirmed(t.tele)) {
        t.log(annullata);
        TornaAgliOrdini(t);
        return;
    }
    t.log(confermata);
    // A refused close leaves the table open and goes back to ordering. Only a successful close
    // leads to the table menu.
    if (t.s.ChiudiTavolo(how))
        TornaAlMenuTavoliDopoChiusura(t);
    else
        TornaAgliOrdini(t);
}

void avanzaSequenza(Turn &t)
{
    // Card limits are checked on this close, and the close also advances the sequence.
    chiusuraSenzaConto(t, u"attesa risposta al MsgBox di avanzamento sequenza"_s,
                       u" Confermata chiusura tavolo e avanzamento sequenza"_s,
                       u" Annullata chiusura tavolo e avanzamento sequenza"_s,
                       {.advanceSequence = true, .checkCards = true});
}

void liberaTavolo(Turn &t)
{
    // Frees the table. Unlike the sequence advance, this close does not set card checking.
    chiusuraSenzaConto(t, u"attesa risposta al MsgBox di chiusura e liberazione tavolo"_s,
                       u" Confermata chiusura e liberazione tavolo"_s,
                       u" Annullata chiusura e liberazione tavolo"_s, {.freeTable = true});
}

// --- OS_CAMBIODESCR, OS_SOTTOCONTO ---
void cambioDescr(Turn &t)
{
    // The typed text is limited to what the order line's description can hold.
    const std::optional<QString> desc = testoDigitato(t, kOrderDescriptionLength);
    if (!desc) {
        t.log(u" Annullata modifica descrizione piatto"_s);
    } else if (desc->isEmpty()) {
        t.log(u" Nuova descrizione non specificata => Modifica descrizione annullata"_s);
    } else {
        t.log(u" Confermata modifica descrizione piatto in '"_s + *desc + u"'"_s);
        // The description is changed only when the selected line is a real order line, from 1 to
        // numPiatti(). In every outcome the screen is redrawn below.
        if (t.s.table().selectedLine() >= 1 && t.s.table().selectedLine() <= t.s.table().numPiatti())
            t.s.table().setPiattiDesc(t.s.table().selectedLine(), *desc);
        else
            t.log(u" Nessun piatto selezionato => Modifica descrizione non applicata"_s);
    }
    ridisegnaOrdini(t);
}

void sceltaSottoconto(Turn &t)
{
    CQvo &s = t.s;
    const qint32 row = t.ctx.qvo.GetListSelection(t.tele);
    // An out-of-range row, such as the list being closed, leaves the current sub-account active;
    // sottoconto still redraws the orders.
    if (row < 1 || row > s.table().numSottocontiFrazionati()) {
        t.log(u" Nessun sottoconto selezionato => annullato switch sottoconto"_s);
        return;
    }
    const QString nome = s.table().sottocontiFrazionati(row);
    // Choosing the sub-account that is already current is ignored, so the current one is not
    // reintegrated for nothing.
    if (nome == s.table().sottocontoFrazionatoCorrente()) {
        t.log(u" Selezionato sottoconto corrente ("_s + Q + nome + Q + u") => annullato switch sottoconto"_s);
        return;
    }
    t.log(u" Selezionato sottoconto "_s + Q + nome + Q + u" => Switch sottoconto"_s);
    // The current sub-account is reintegrated before the chosen one is activated. The table name
    // is then written at the top-left corner of the screen.
    s.table().ReintegraSottocontoFrazionatoCorrente();
    s.table().AttivaSottocontoFrazionato(nome);
    t.ctx.qvo.GotoXY(0, 0);
    t.ctx.qvo.PrintText(s.table().nomeTavolo());
}

void aperturaSottoconto(Turn &t)
{
    const std::optional<QString> nome = testoDigitato(t, kSubAccountLength);
    if (!nome) {
        t.log(u" Annullata apertura sottoconto"_s);
    } else if (nome->isEmpty()) {
        t.log(u" Descrizione sottoconto non specificata => Apertura sottoconto annullata"_s);
    } else {
        t.log(u" Confermata apertura sottoconto '"_s + *nome + u"'"_s);
        // The sub-account is opened as an order line of the settings' sub-account dish, with the
        // typed name as its description. The result of the add is not checked.
        t.s.table().AggiungiPiatto(1, t.ctx.dati.IdxPiattoSottoconto, 0, *nome, -1, 0);
    }
}

void sottoconto(Turn &t)
{
    // In split-table mode the answer is a choice from the existing sub-accounts. Otherwise it is
    // the name of a new one. Both end with the order screen redrawn.
    if (t.ctx.dati.settings.TavoliFrazionati)
        sceltaSottoconto(t);
    else
        aperturaSottoconto(t);
    ridisegnaOrdini(t);
}

// --- OS_STAMPAPR, OS_STAMPAPC ... OS_STAMPARFBT: close the table with a bill ---
struct Conto
{
    // The dialogue state this row handles.
    qint32 stato;
    const char16_t *sigla; // the state's name in its log lines
    // The document kind passed to the bill print; OS_STAMPAPC prints a PR.
    const char16_t *tipoDoc;
    // Passed on as BillClose::definitive; false gives a provisional print.
    bool conferma;
};

// One row per bill state. InstallConfirmationHandlers registers a handler for each row, and that
// handler points at its row for the whole run.
constexpr Conto kConti[] = {
    {OS_STAMPAPR, u"PR", u"PR", true},        {OS_STAMPAPC, u"PC", u"PR", false},
    {OS_STAMPARF, u"RF", u"RF", true},        {OS_STAMPASC, u"SC", u"SC", true},
    {OS_STAMPAPRBT, u"PRBT", u"PRBT", false}, {OS_STAMPAPRBTSC, u"PRBTSC", u"PRBTSC", true},
    {OS_STAMPARFBT, u"RFBT", u"RFBT", true},
};

void chiusuraConConto(Turn &t, const Conto &c)
{
    const QString sigla = QString::fromUtf16(c.sigla);
    if (!rispostaMsgBox(t, u"attesa risposta al MsgBox di stampa "_s + sigla))
        return;
    if (!isMsgBoxConfirmed(t.tele)) {
        t.log(u" Annullata chiusura tavolo e stampa "_s + sigla);
        TornaAgliOrdini(t);
        return;
    }
    // The log names the OS_STAMPAPR print as "PR definitiva", matching the wording of the PR list
    // menu.
    t.log(u" Confermata chiusura tavolo e stampa "_s + (c.stato == OS_STAMPAPR ? u"PR definitiva"_s : sigla));
    // Only OS_STAMPAPC marks the table as waiting for its bill. A card bill follows the
    // CardObbligatoria setting.
    ChiudiTavoloConConto(t, {.tipoDoc = QString::fromUtf16(c.tipoDoc),
                             .definitive = c.conferma,
                             .cardBill = t.ctx.dati.settings.CardObbligatoria,
                             .preBill = c.stato == OS_STAMPAPC});
}

void stampaPrMenu(Turn &t)
{
    // List rows as they appear on the terminal. Row 3 has no action here.
    enum : qint32 { kDefinitiva = 1, kPreConto = 2, kAnnulla = 4 };
    const qint32 row = t.ctx.qvo.GetListSelection(t.tele);
    const bool cardObbligatoria = t.ctx.dati.settings.CardObbligatoria;
    // Row 1 keeps the default definitive print.
    if (row == kDefinitiva) {
        t.log(u" Confermata chiusura tavolo e stampa PR definitiva"_s);
        ChiudiTavoloConConto(t, {.tipoDoc = u"PR"_s, .cardBill = cardObbligatoria});
    } else if (row == kPreConto) {
        t.log(u" Confermata chiusura tavolo e stampa PR pre-conto"_s);
        ChiudiTavoloConConto(
            t, {.tipoDoc = u"PR"_s, .definitive = false, .cardBill = cardObbligatoria, .preBill = true});
    } else if (row == kAnnulla || listaChiusa(row, kAnnulla)) {
        t.log(u" Annullata chiusura tavolo e stampa PR"_s);
        TornaAgliOrdini(t);
    } else {
        // Any other row, 3 included, is logged as inconsistent and the list stays awaited.
        t.incongruenza(u"attesa seleziona da lista di stampa PR"_s);
    }
}

// --- the Bluetooth receipt: OS_CONFERMARFBT, OS_RISTAMPARFBT, OS_TIMEOUTCONFERMARFBT ---
void confermaRfbt(Turn &t)
{
    if (!rispostaMsgBox(t, u"attesa risposta al MsgBox di conferma stampa RFBT"_s))
        return;
    CQvo &s = t.s;
    // The confirmation timer is reset for either answer, before it is known whether a receipt is
    // still waiting.
    s.ResetTimerConfermaStampaConto();
    // No receipt waiting here means it was already dropped, because the confirmation came too
    // late.
    const bool inAttesa = s.contoDaConfermare() != nullptr;
    if (isMsgBoxConfirmed(t.tele)) {
        if (!inAttesa) {
            t.log(u" Confermata stampa RFBT fuori tempo massimo"_s);
            // The notice's own answer arrives in OS_TIMEOUTCONFERMARFBT, and timeoutConfermaRfbt
            // then takes the terminal to the table menu.
            s.setStatoCor(OS_TIMEOUTCONFERMARFBT);
            Screen(t).notice(
                u"TIMEOUT"_s,
                u"La stampa del conto è stata invalidata in seguito ad eccessivo ritardo nella conferma: "
                u"ripetere la stampa per chiudere il conto."_s);
            return;
        }
        t.log(u" Confermata stampa RFBT"_s);
        // A refusal leaves its notice on the terminal, in the state its answer belongs to.
        if (s.ChiudiContoDaConfermare(true))
            menuTavoliDopoRFBT(t);
        return;
    }
    t.log(u" Non confermata stampa RFBT"_s);
    if (!inAttesa) {
        // Without a receipt waiting there is nothing to print again, so a refusal just finishes.
        menuTavoliDopoRFBT(t);
        return;
    }
    QString testo = u"Ritentare la stampa della ricevuta fiscale BlueTooth?"_s;
    // The last Bluetooth error, noted by Dispatcher::bluetooth, is added in readable form when
    // there is one.
    if (!s.lastBluetoothError().isEmpty())
        testo += u" (Errore ultima stampa: "_s + TestoErroreBT(s.lastBluetoothError()) + u")"_s;
    // The yes or no answer arrives in OS_RISTAMPARFBT and is handled by ristampaRfbt.
    s.setStatoCor(OS_RISTAMPARFBT);
    Screen(t).askYesNo(u"Stampa fallita"_s, testo);
}

void ristampaRfbt(Turn &t)
{
    if (!rispostaMsgBox(t, u"attesa risposta al MsgBox di ristampa RFBT"_s))
        return;
    if (isMsgBoxConfirmed(t.tele)) {
        t.s.RistampaContoDaConfermare();
        // Without a receipt waiting nothing was printed again: the terminal leaves the question.
        if (t.s.statoCor() != OS_CONFERMARFBT)
            menuTavoliDopoRFBT(t);
        return;
    }
    t.log(u" Rifiutata ristampa RFBT (non confermata stampa RFBT)"_s);
    // Refusing the reprint closes the waiting receipt as not confirmed. The result is not checked,
    // and the terminal goes to the table menu either way.
    t.s.ChiudiContoDaConfermare(false);
    menuTavoliDopoRFBT(t);
}

void timeoutConfermaRfbt(Turn &t)
{
    // Any message-box answer to the timeout notice leads to the table menu. Other input is logged
    // as inconsistent.
    if (rispostaMsgBox(t, u"attesa risposta al MsgBox di timeout conferma stampa RFBT"_s))
        menuTavoliDopoRFBT(t);
}

void timeoutTavolo(Turn &t)
{
    // Input that is not a message-box answer is ignored, without an inconsistency line, and the
    // close notice stays up.
    if (!isMsgBoxAnswer(t.tele)) {
        t.log(u" Risposta ad qvo.GetKeyBuf => Ignorata"_s);
        return;
    }
    t.log(u" Confermato avviso di chiusura forzata del tavolo in seguito a timeout"_s);
    TornaAlMenuTavoliDopoChiusura(t);
}

// --- OS_TRASFACAMERA1, OS_TRASFACAMERA2 ---
void trasfACamera1(Turn &t)
{
    const double numero = EstraiNumero(t.ctx.qvo, t.ctx.log, t.tele);
    // A room number beyond a Long is no room the host knows.
    const qint32 camera = numero >= 0 && numero < 2147483648.0 ? qint32(std::trunc(numero)) : -1;
    if (camera < 0) {
        t.log(u" Trasferimento a camera annullato"_s);
        TornaAgliOrdini(t);
        return;
    }
    // When TrasferimentoACamera returns true, it has already chosen the next screen itself.
    if (!TrasferimentoACamera(t, camera, t.prefisso))
        TornaAgliOrdini(t);
}

void trasfACamera2(Turn &t)
{
    const qint32 row = t.ctx.qvo.GetListSelection(t.tele);
    const qint32 prenotazioni = t.s.numPrenotazioni();
    // Checked before the table is closed: a row without a guest would send the orders and charge
    // nobody.
    if (row < 1 || row > prenotazioni) {
        // A row of 0 or below, or a list closed without a choice, is a plain cancel. Only a
        // positive row beyond the list gets its own log line.
        if (row >= 1 && !listaChiusa(row, prenotazioni))
            t.log(u" Prenotazione ["_s + QString::number(row) + u"] fuori dalla lista ("_s
                  + QString::number(prenotazioni) + u" righe)"_s);
        t.log(u" Annullato trasferimento a camera"_s);
        TornaAgliOrdini(t);
        return;
    }
    t.log(u" Selezionata prenotazione ["_s + QString::number(row) + u"]"_s);
    // The index is read while the table is still open and is passed to the room transfer after the
    // close.
    const qint32 tavolo = t.s.table().tableIndex();
    if (!t.s.ChiudiTavolo()) {
        TornaAgliOrdini(t);
        return;
    }
    // The screen moves to the table menu before the charge is sent for the chosen reservation row;
    // a room number of 0 means the room is not given directly.
    TornaAlMenuTavoliDopoChiusura(t);
    t.s.TrasferisciACamera(row, tavolo, 0);
}

} // namespace

bool ChiudiTavoloConConto(Turn &t, const BillClose &bill)
{
    const Dati &d = t.ctx.dati;
    // The table index and the current sub-account are read before the close. The sub-account is
    // empty when tables are not split.
    const qint32 tavolo = t.s.table().tableIndex();
    const QString sottoconto =
        d.settings.TavoliFrazionati ? t.s.table().sottocontoFrazionatoCorrente() : QString();
    // Card limits are always checked on a bill close. cardBill additionally requires the card to
    // cover the bill.
    if (!t.s.ChiudiTavolo({.checkCards = true, .cardBill = bill.cardBill})) {
        TornaAgliOrdini(t);
        return false;
    }
    TornaAlMenuTavoliDopoChiusura(t);
    // The bill is printed after the terminal has moved to the table menu. The function returns
    // true even when the print fails, because the table is already closed.
    const bool stampato = t.s.StampaConto(bill.tipoDoc, tavolo, bill.definitive, sottoconto);
    // Only a pre-bill that was printed marks the table as waiting for its bill.
    if (bill.preBill && stampato && d.Tavoli.Contains(tavolo))
        t.ctx.hotelServer.MarkTableBillPrinted(d.Tavoli(tavolo).Codice);
    return true;
}

void ProseguiPoolMenu(Turn &t)
{
    CQvo &s = t.s;
    // Pools that offer a single dish need no choice, so they are filled directly. For example,
    // with pools of 1, 1 and 3 dishes, the first two are added and the third one's list is shown.
    while (s.table().PoolMenuResidui() && s.table().PoolMenuCorrente_NumPiatti() == 1) {
        const qint32 pool = s.table().PoolMenuCorrente_Id();
        if (s.table().AggiungiPiatto(1, s.table().PoolMenuCorrente_Piatto(1), -1, QString(), -1, pool)) {
            s.table().AvanzaPoolMenu();
            continue;
        }
        // Its only dish is sold out: asking again would bring the same box back for ever. The
        // pool is skipped and the answer to the session's box goes on with the next one.
        t.log(u" Unico piatto del pool menu non disponibile => pool saltato"_s);
        // Consecutive entries that share this pool's id are all skipped, not only the first. The
        // order screen is not redrawn until the box is answered.
        while (s.table().PoolMenuResidui() && s.table().PoolMenuCorrente_Id() == pool)
            s.table().AvanzaPoolMenu();
        return;
    }
    // Redrawn before the next list so that the dishes just added are shown beneath it.
    StampaOrdini(s, t.ctx.qvo, t.ctx.log, t.ctx.schermo);
    if (!s.table().PoolMenuResidui()) {
        TornaAgliOrdini(t);
        return;
    }
    t.log(u" Apertura lista pool menu"_s);
    Screen(t).showList(s.table().PoolMenuCorrente_QvoFile());
}

bool TrasferimentoACamera(Turn &t, qint32 camera, const QString &prefisso)
{
    // Log lines go to the disk log with the caller's prefix, not through Turn::log.
    const auto log = [&](const QString &testo) { t.ctx.log.AddDiskLog(prefisso + testo); };
    // No room has number 0: refused before the table is closed, as a room without guests is.
    if (camera < 1) {
        log(u" Camera "_s + QString::number(camera) + u" inesistente => Trasferimento a camera annullato"_s);
        Screen(t).notice(u"OPERAZIONE ANNULLATA"_s, u"Camera inesistente o non occupata!"_s);
        return false;
    }
    // With the manual transfer on, no reservation list is shown, and the room number itself is
    // charged.
    if (t.ctx.dati.settings.TrasferimentoCameraManuale) {
        log(u" Trasferimento manuale a camera "_s + QString::number(camera));
        const qint32 tavolo = t.s.table().tableIndex();
        if (!t.s.ChiudiTavolo()) {
            TornaAgliOrdini(t);
            // A refused close has already gone back to ordering, so true stops the caller from
            // doing it again.
            return true;
        }
        TornaAlMenuTavoliDopoChiusura(t);
        // A row of -1 means no reservation was chosen; the room number is given instead.
        t.s.TrasferisciACamera(-1, tavolo, camera);
        return true;
    }
    log(u" Trasferimento a camera "_s + QString::number(camera));
    // When no reservation list can be built for the room, no screen is shown here. The false
    // result makes the caller go back to ordering.
    if (!t.s.AggiornaListaPrenotazioni(camera)) {
        log(u" Trasferimento a camera annullato"_s);
        return false;
    }
    // The list is shown before the state changes, and the guest's row is then answered in
    // trasfACamera2.
    Screen(t).showList(u"PCAM"_s, t.ctx.dati.settings.FontsPiccoli ? 0 : 1);
    t.s.setStatoCor(OS_TRASFACAMERA2);
    return true;
}

void InstallConfirmationHandlers(Dispatcher &dispatcher)
{
    dispatcher.setStateHandler(OS_PIATTOMENU, piattoMenu);
    dispatcher.setStateHandler(OS_CANCELLAORDINI, cancellaOrdini);
    dispatcher.setStateHandler(OS_RESETCARD, resetCard);
    dispatcher.setStateHandler(OS_AVANZASEQUENZA, avanzaSequenza);
    dispatcher.setStateHandler(OS_CAMBIODESCR, cambioDescr);
    dispatcher.setStateHandler(OS_SOTTOCONTO, sottoconto);
    // Each lambda holds a reference to its kConti row. The array has static storage, so the
    // reference stays valid as long as the dispatcher.
    for (const Conto &c : kConti)
        dispatcher.setStateHandler(c.stato, [&c](Turn &t) { chiusuraConConto(t, c); });
    dispatcher.setStateHandler(OS_STAMPAPRMENU, stampaPrMenu);
    dispatcher.setStateHandler(OS_CONFERMARFBT, confermaRfbt);
    dispatcher.setStateHandler(OS_RISTAMPARFBT, ristampaRfbt);
    dispatcher.setStateHandler(OS_TRASFACAMERA1, trasfACamera1);
    dispatcher.setStateHandler(OS_TRASFACAMERA2, trasfACamera2);
    dispatcher.setStateHandler(OS_LIBERATAVOLO, liberaTavolo);
    dispatcher.setStateHandler(OS_TIMEOUTTAVOLO, timeoutTavolo);
    dispatcher.setStateHandler(OS_TIMEOUTCONFERMARFBT, timeoutConfermaRfbt);
}

} // namespace quarvo
