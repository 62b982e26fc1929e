/*
 * Handles the message and fax interrupts that a key string passes through before the state
 * dispatch. ReceiveFax collects fax segments in the session's TerminalDialogue. When the fax is
 * complete, it is either attached to the dish line selected on the order screen or the destination
 * list "DEST" is uploaded. At the next key string, MessageAndFaxInterrupts sets that telegram
 * aside and shows the list. At the answer, the fax goes through the host server and the set-aside
 * telegram is handed back for normal dispatch. A pending message is handled before the fax list.
 * The rows of "DEST" follow the order of faxDestinations(), so row r is element r-1.
 */
#include "dialogue/MessagesAndFaxes.h"

#include "common/Bytes.h"
#include "common/DialogueState.h"
#include "common/KeyCodes.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "dialogue/DialogueContext.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/Screen.h"
#include "dialogue/StampaOrdini.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "log/Logger.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr qint32 kTipoPersona = 0;
constexpr qint32 kTipoServizio = 2;

QString nomeCameriere(const Turn &t)
{
    const auto &camerieri = t.ctx.dati.Camerieri;
    // An empty name is returned when the waiter index is not valid, so the log lines can still be
    // built.
    return camerieri.Contains(t.s.waiterIndex()) ? camerieri(t.s.waiterIndex()).Nominativo : QString();
}

// Puts the current destinations on the terminal as list "DEST"; drops the fax when there is none.
void caricaDestinatari(Turn &t)
{
    TerminalDialogue &fax = t.s.dialogue();
    QList<FaxDestination> destinations = AggiornaDestinatariFax(t.ctx.hotelServer, t.ctx.log);
    // With no destinations the fax is dropped at once and nothing is left waiting for a list
    // answer.
    if (destinations.isEmpty()) {
        t.log(u" Nessuna destinazione valida registrata => Fax ignorato"_s);
        fax.dropFax();
        return;
    }
    t.log(u" Upload lista aggiornata possibili destinatari"_s);
    QvoDriver &qvo = t.ctx.qvo;
    qvo.BeginRuntimeList(u"DEST"_s);
    qvo.PrintText(u"DESTINATARIO FAX\r"_s);
    for (const FaxDestination &d : std::as_const(destinations))
        qvo.PrintText((d.Tipo == kTipoPersona ? u"(P) "_s : u"(S) "_s) + d.Nome + u"\r"_s);
    qvo.EndList();
    // The destinations are stored only after the list is uploaded, in the same order as its rows.
    fax.awaitDestination(std::move(destinations));
}

// Message interrupt; false when the telegram ends here.
bool interruzioneMessaggio(Turn &t)
{
    CQvo &s = t.s;
    // While a message is queued, only the MEX special key sends it, and only if a MEX code is
    // configured (non-zero). The telegram goes on to the rest of the checks either way.
    if (s.mexAccodato()) {
        const qint32 tastoMex = t.ctx.dati.SpecialScanCodes.Value(u"MEX"_s);
        if (tastoMex != 0 && firstScanCode(t.tele) == tastoMex)
            s.InviaMex();
        return true;
    }
    // Answering the message box ends the message interrupt and consumes the telegram.
    if (isMsgBoxAnswer(t.tele)) {
        s.setInterruptMex(false);
        t.ctx.log.AddLog(u"Messaggio letto dal terminale n° "_s + QString::number(s.snr()) + u" ("_s + nomeCameriere(t)
                         + u")."_s);
        return false;
    }
    // Other input is logged but passed on. The message interrupt stays set, so the fax-list branch
    // is skipped for this telegram.
    t.incongruenza(u"attesa risposta al MsgBox di un messaggio"_s);
    return true;
}

void spedisciFax(Turn &t, const FaxDestination &d)
{
    TerminalDialogue &fax = t.s.dialogue();
    try {
        // The fax text is sent as Latin-1 bytes.
        t.ctx.hotelServer.SendMessage(d.Nome, d.Codice, t.terminal, fax.fax().toLatin1());
    } catch (const QvoError &e) {
        // The fax stays; the destinations are loaded again for the next choice, since the one
        // chosen may have been removed meanwhile.
        t.log(u" Spedizione fax non riuscita ("_s + QString::number(e.number) + u" - "_s + e.text
              + u") => Nuova scelta della destinazione"_s);
        // The interrupt flag is cleared so that the next key string shows the reloaded list again.
        // If the reload finds no destinations, caricaDestinatari drops the fax instead.
        fax.setInterruptFaxDest(false);
        caricaDestinatari(t);
        return;
    }
    t.ctx.log.AddLog(u"Spedito fax dal terminale n° "_s + QString::number(t.terminal) + u" ("_s + nomeCameriere(t)
                     + u") a "_s + d.Nome);
    fax.dropFax();
}

// The answer to the destination list.
void sceltaDestinatario(Turn &t)
{
    TerminalDialogue &fax = t.s.dialogue();
    const quint8 scan = firstScanCode(t.tele);
    if (scan == scan::ListChoice || scan == scan::ListClosed) {
        // A closed list is read as row kListClosed, so it goes through the same range and
        // closed-list tests as a chosen row.
        const qint32 row = scan == scan::ListChoice ? t.ctx.qvo.GetListSelection(t.tele) : kListClosed;
        const qint32 rows = qint32(fax.faxDestinations().size());
        if (row >= 1 && row <= rows) {
            // A copy: a failed sending lists the destinations anew.
            const FaxDestination chosen = fax.faxDestinations().at(row - 1);
            spedisciFax(t, chosen);
            return;
        }
        if (listaChiusa(row, rows))
            t.log(u" Nessuna destinazione selezionata => Fax ignorato"_s);
        else
            t.log(u" Incongruenza nei dati in ingresso (list entry della scelta della destinazione del fax fuori "
                  u"dai limiti) => Fax ignorato"_s);
        fax.dropFax();
        return;
    }
    // A message-box answer passes without a log line. The flag reset below applies to every other
    // scan code too.
    if (scan != scan::MsgBoxAnswer)
        t.incongruenza(u"attesa list entry della scelta della destinazione del fax o risposta al MsgBox di "
                       u"mancanza di destinazioni"_s);
    // Something else covered the list: the fax keeps waiting and the list comes back at the next
    // key string, so that a later list row is never read as a destination.
    fax.setInterruptFaxDest(false);
}

} // namespace

QList<FaxDestination> AggiornaDestinatariFax(HostServer &hotelServer, Logger &log)
{
    log.AddDiskLog(u"Aggiornamento lista possibili destinatari dei fax"_s);
    QList<FaxDestination> listed;
    for (const FaxDestination &d : hotelServer.FaxDestinations()) {
        if (d.Tipo == kTipoPersona || d.Tipo == kTipoServizio)
            listed.append(d);
    }
    return listed;
}

void ReceiveFax(Turn &t)
{
    CQvo &s = t.s;
    TerminalDialogue &fax = s.dialogue();
    // While a complete fax waits for its destination, every segment of a new fax is ignored, and
    // none of it is stored.
    if (fax.awaitsDestination()) {
        t.log(u" Arrivato nuovo fax prima che quello precedente sia stato spedito => Nuovo fax ignorato"_s);
        return;
    }
    // Byte 8 must be present before bytes 7 and 8 are compared. The fax counts as complete when
    // they are equal; until then segments keep accumulating.
    if (!hasByteAt(t.tele, 8)) {
        t.log(u" Telegramma FAXDATAINSTR incompleto => Ignorato"_s);
        return;
    }
    fax.addFaxData(QString::fromLatin1(DecodeFax(t.tele)));
    if (byteAt(t.tele, 7) != byteAt(t.tele, 8))
        return;
    fax.completeFax(QChar(char16_t(byteAt(t.tele, 4))));
    t.log(u" Ricezione fax completata"_s);
    // The fax is attached only when the session is in OS_TAVOLOAPERTO and the selected line lies
    // within 1..numPiatti. Otherwise it waits for a destination.
    if (s.table().selectedLine() >= 1 && s.table().selectedLine() <= s.table().numPiatti() &&
        s.statoCor() == OS_TAVOLOAPERTO) {
        t.log(u" Associato fax a piatto correntemente selezionato"_s);
        s.table().setPiattiFaxMessage(s.table().selectedLine(), fax.takeFax());
        StampaOrdini(s, t.ctx.qvo, t.ctx.log, t.ctx.schermo);
        return;
    }
    caricaDestinatari(t);
}

bool MessageAndFaxInterrupts(Turn &t)
{
    CQvo &s = t.s;
    TerminalDialogue &fax = s.dialogue();
    // The message interrupt is checked first and can consume the telegram before any fax handling.
    if (s.interruptMex() && !interruzioneMessaggio(t))
        return false;
    // This is the first key string after a fax is waiting. The telegram is saved, the list is
    // shown, and the key string is consumed, so the waiter's key is replayed after the list has
    // been answered.
    if (!s.interruptMex() && fax.awaitsDestination() && !fax.interruptFaxDest()) {
        fax.setInterruptFaxDest(true);
        t.log(u" Visualizzazione lista destinatari (telegramma ricevuto salvato in CQvo.telegramBuffer)"_s);
        fax.setAside(t.tele);
        Screen(t).showList(u"DEST"_s);
        return false;
    }
    // No destination list is on the screen, so the telegram goes to the state dispatch unchanged.
    if (!fax.interruptFaxDest())
        return true;
    sceltaDestinatario(t);
    t.log(u" Ripristino telegramma precedente da CQvo.telegramBuffer"_s);
    // The state dispatch now handles the key string that was set aside when the list appeared, not
    // the list answer.
    t.tele = fax.takeSetAside();
    return true;
}

} // namespace quarvo
