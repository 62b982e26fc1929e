/*
 * Receives every telegram from the terminal link, finds its session in the registry and routes it
 * by instruction: power on and off, status, Bluetooth print results, faxes, transponder reads and
 * key strings. Key strings go to a table of handlers indexed by the session's dialogue state. The
 * constructor fills that table, partly through the Install functions of other dialogue components,
 * and a state without a handler is only logged. Each telegram opens a reply with BeginTelegram.
 * ReceivedTelegram then writes the table journal and sends the reply, even when handling threw.
 * RestoreScreens redraws terminals without any incoming telegram.
 */
#include "dialogue/Dispatcher.h"

#include "common/BluetoothErrors.h"
#include "common/Bytes.h"
#include "common/DialogueState.h"
#include "common/Macros.h"
#include "common/QvoError.h"
#include "content/ContentContext.h"
#include "content/Dati.h"
#include "content/TerminalUpdate.h"
#include "dialogue/BillsAndCards.h"
#include "dialogue/Confirmations.h"
#include "dialogue/Login.h"
#include "dialogue/MessagesAndFaxes.h"
#include "dialogue/RestoreScreen.h"
#include "dialogue/ReturnPaths.h"
#include "dialogue/RiceviOrdini.h"
#include "dialogue/Screen.h"
#include "dialogue/SeparateBill.h"
#include "link/QvoDriver.h"
#include "link/Telegram.h"
#include "link/TelegramTrace.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionRegistry.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

QString trueFalse(bool value)
{
    // Spelled out as "True" and "False" in the status line of every telegram.
    return value ? u"True"_s : u"False"_s;
}

QString hex2(quint8 b)
{
    // Two upper-case hex digits with a leading zero. For example, 10 gives "0A" and 255 gives
    // "FF".
    return QString::number(b, 16).toUpper().rightJustified(2, u'0');
}

// The trace of a telegram that carries a secret: scan codes as they are, key codes as "*".
QString maskedTraceLine(const QByteArray &telegram)
{
    // The first four bytes are traced as usual.
    QString line = teleTraceLine(telegram.left(4));
    // From position 5 to the telegram's length, odd positions are written as their decimal value
    // and even positions as "*". For example, an 8-byte telegram gives "n * n *" after the header.
    for (qsizetype pos = 5; pos <= telegram.size(); ++pos)
        line += pos % 2 == 1 ? u' ' + QString::number(byteAt(telegram, pos)) : u" *"_s;
    return line;
}

// The session of one slot of the registry, as the power-on update sees it. A renewed session
// takes the slot of the one it replaces, so the terminal keeps its index.
class PowerOnSlot final : public PowerOnSession
{
public:
    // index refers to the caller's variable, so a renewal updates the slot that the caller and
    // later calls read.
    PowerOnSlot(SessionRegistry &registry, qint32 &slotIndex) : palmari(registry), index(slotIndex) {}

    qint32 DialogueState() const override { return session().statoCor(); }
    // The registry returns the slot of the renewed session, and every later member reads that
    // slot.
    void Renew(qint32 snr) override { index = palmari.Rinnova(snr); }
    qint32 TerminalNumber() const override { return session().snr(); }
    void SetCardReader(bool present) override { session().setCardReader(present); }
    void SetDialogueState(qint32 state) override { session().setStatoCor(state); }

private:
    CQvo &session() const
    {
        // The session is looked up again on each call, so a renewal is always seen. An empty slot
        // throws a QvoError instead of returning a null reference.
        CQvo *s = palmari.Palmare(index);
        if (!s)
            throw QvoError(91, u"Sessione del terminale non disponibile"_s);
        return *s;
    }

    SessionRegistry &palmari;
    qint32 &index;
};

void stateZero(Turn &t)
{
    // The notice's own answer is ignored, so answering it does not bring the notice back.
    if (isMsgBoxAnswer(t.tele))
        return;
    Screen(t).notice(u"ERRORE"_s,
                     u"Sessione non valida. Spegnere e riaccendere il terminale per riconnettersi."_s);
    t.log(u" Ricevuto telegramma da terminale in OS_POWERON; notificata necessità di riconnettersi"_s);
}

} // namespace

Dispatcher::Dispatcher(const DialogueContext &context, QObject *parent) : QObject(parent), ctx(context)
{
    // Handlers installed later for the same state replace earlier ones, so the order of these
    // calls matters.
    setStateHandler(OS_POWERON, stateZero);
    setStateHandler(OS_SELCAMERIERE, SelCameriere);
    setStateHandler(OS_PWDCAMERIERE, PwdCameriere);
    setStateHandler(OS_PWDERRATA, PwdErrata);
    setStateHandler(OS_SELDESTSCONTRINI, SelDestScontrini);
    setStateHandler(OS_MENUTAVOLI, MenuTavoli);
    setStateHandler(OS_STATOTAVOLI, StatoTavoli);
    setStateHandler(OS_TAVOLOERRATO, TavoloErrato);
    // All order-input states share the RiceviOrdini handler.
    for (qint32 state : {OS_TAVOLOAPERTO, OS_CODICEPIATTO, OS_PAGACARD, OS_LEGGICARD})
        setStateHandler(state, RiceviOrdini);
    InstallConfirmationHandlers(*this);
    InstallSeparateBill(*this);
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::setStateHandler(qint32 state, StateHandler handler)
{
    // States outside 0 to kLastDialogueState are ignored without notice.
    if (state >= 0 && state <= kLastDialogueState)
        handlers[size_t(state)] = std::move(handler);
}

ContentContext Dispatcher::contentContext() const
{
    ErrorReport &errors = ctx.errors;
    // The error callback holds a reference to the ErrorReport, which the host owns for the whole
    // run.
    return ContentContext{ctx.dati, ctx.hotelServer, ctx.log, ctx.qvo,
                          [&errors](const QString &dove, qint32 numero, const QString &descrizione) {
                              errors.GestisciErrore(dove, numero, descrizione);
                          }};
}

void Dispatcher::ReceivedTelegram(const QByteArray &telegram)
{
    // Stays 0 when reading the terminal number throws, so the error report and the reply go to
    // terminal 0.
    qint32 terminal = 0;
    try {
        trace(telegram);
        terminal = ctx.qvo.GetTerminal(telegram);
        ctx.qvo.BeginTelegram(terminal, ASCIISCREENINSTR);
        dispatch(terminal, telegram);
    } catch (...) {
        ctx.errors.reportCurrentException(u"formMain.qvo_ReceivedTelegram("_s + QString::number(terminal) +
                                          u")"_s);
    }
    // Before the reply: what the terminal shows as taken is on disk.
    if (CQvo *s = ctx.palmari.Palmare(ctx.palmari.GetQvoIndex(terminal, false)))
        s->table().updateJournal();
    try {
        // The reply gets its own try, so a failed send is reported separately from a failed
        // dispatch.
        ctx.qvo.SendTelegram(terminal);
    } catch (...) {
        ctx.errors.reportCurrentException(u"formMain.qvo_ReceivedTelegram("_s + QString::number(terminal) +
                                          u")"_s);
    }
}

void Dispatcher::RestoreScreens(const QList<qint32> &terminals)
{
    for (qint32 terminal : terminals) {
        const QString where = u"formMain.RipristinaSchermata("_s + QString::number(terminal) + u")"_s;
        // Each terminal has its own try, so one failure does not stop the others from being
        // restored.
        try {
            const qint32 index = ctx.palmari.GetQvoIndex(terminal, false);
            CQvo *s = ctx.palmari.Palmare(index);
            if (!s) {
                ctx.log.AddDiskLog(u"["_s + QString::number(terminal) +
                                   u"/-] Terminale senza sessione => Nessuna schermata da ripristinare"_s);
                continue;
            }
            ctx.qvo.BeginTelegram(terminal, InstrScreen);
            // There is no incoming telegram, so the Turn carries an empty one.
            Turn t{ctx,
                   *s,
                   terminal,
                   index,
                   u"["_s + QString::number(terminal) + u"/"_s + QString::number(index) + u"]"_s,
                   {}};
            RipristinaSchermata(t);
            ctx.qvo.SendTelegram(terminal);
        } catch (...) {
            ctx.errors.reportCurrentException(where);
        }
    }
}

void Dispatcher::trace(const QByteArray &telegram) const
{
    // Tracing is done only while the disk log is on.
    if (!ctx.log.DiskLog())
        return;
    // A key string typed while the password is asked is the password: its key codes stay out.
    if (ctx.qvo.GetInstruction(telegram) == KEYBSTRINGINSTR) {
        const CQvo *s = ctx.palmari.Palmare(ctx.palmari.GetQvoIndex(ctx.qvo.GetTerminal(telegram), false));
        if (s && s->statoCor() == OS_PWDCAMERIERE) {
            ctx.log.AddDiskLog(maskedTraceLine(telegram), true, false);
            return;
        }
    }
    LogTele(ctx.log, telegram);
}

void Dispatcher::dispatch(qint32 terminal, const QByteArray &telegram)
{
    const qint32 instr = ctx.qvo.GetInstruction(telegram);
    // A session slot is created only for a power-on; any other telegram from an unknown terminal
    // is dropped below.
    const qint32 index = ctx.palmari.GetQvoIndex(terminal, instr == QUARVOPOWERONINSTR);
    const QString prefix = u"["_s % QString::number(terminal) % u"/"_s % QString::number(index) % u"]"_s;
    CQvo *s = ctx.palmari.Palmare(index);
    if (index < 0 || !s) {
        ctx.log.AddDiskLog(prefix + u" Terminale sconosciuto => Telegramma ignorato"_s);
        return;
    }
    Turn t{ctx, *s, terminal, index, prefix, telegram};
    const qint32 state = s->statoCor();
    // Built in one piece (%): this line is written for every telegram while the disk log is on.
    t.log(u" QvStatus: "_s % NomeStato(state) % u" / Tav: "_s % QString::number(s->table().tableIndex()) %
          u" / Cam: "_s % QString::number(s->waiterIndex()) % u" / InterruptMex: "_s %
          trueFalse(s->interruptMex()) % u" / InterruptFaxDest: "_s %
          trueFalse(s->dialogue().interruptFaxDest()) % u" / Nak: "_s %
          trueFalse(s->dialogue().nakPending()));

    // Any telegram other than a driver one clears a pending NAK timeout.
    if (instr != DRIVERINSTR) {
        if (s->dialogue().clearNakTimeout())
            t.log(u" NAK = False"_s);
        // In the order states, from OS_TAVOLOAPERTO to OS_STAMPAPRBTSC, the table timer restarts
        // on input other than a status report, and only when a timeout of at least 1 is
        // configured. In OS_STAMPARFBT, even a status report restarts it.
        const bool orderState = state >= OS_TAVOLOAPERTO && state <= OS_STAMPAPRBTSC;
        if ((instr != QVSTATUSINSTR && orderState && ctx.dati.settings.TimeOut >= 1) ||
            state == OS_STAMPARFBT)
            s->ResetTimerTavolo();
    }

    switch (instr) {
    case QUARVOPOWERONINSTR:
        powerOn(t);
        break;
    case QUARVOPOWEROFFINSTR:
        powerOff(t);
        break;
    case QVSTATUSINSTR:
        status(t);
        break;
    case BLUETOOTHINSTR:
        bluetooth(t);
        break;
    case FAXDATAINSTR:
        ReceiveFax(t);
        break;
    case TAGDATAINSTR:
        transponder(t);
        break;
    case KEYBSTRINGINSTR:
        // A key string needs a fifth byte. A shorter one is logged and dropped.
        if (telegram.size() < 5)
            t.log(u" Ricevuto telegramma KEYBSTRINGINSTR senza alcun dato => Ignorato"_s);
        else
            keyboard(t);
        break;
    // Driver telegrams and unknown instructions are logged and end here.
    default:
        t.log(u" Telegramma ignorato"_s);
    }
}

void Dispatcher::powerOn(Turn &t)
{
    ctx.log.AddLog(u"Quarvo n° "_s + QString::number(t.terminal) + u" connesso."_s);
    // A copy of the index, which the power-on update can renew through the slot without changing
    // the Turn.
    qint32 index = t.indice;
    PowerOnSlot slot(ctx.palmari, index);
    // The update may put a new session in place of t.s: nothing reads it afterwards.
    QvPowerOn(contentContext(), slot, index, t.tele);
}

void Dispatcher::powerOff(Turn &t)
{
    // Removing the session sends the open table's orders, or passes them to the host.
    ctx.palmari.Rimuovi(t.terminal);
    // After removal, only the terminal number and the index are used; a session still found at
    // that index is logged.
    if (ctx.palmari.Palmare(t.indice))
        ctx.log.AddDiskLog(u"CQvo non distrutto (!)"_s);
    ctx.log.AddLog(u"Quarvo n° "_s + QString::number(t.terminal) + u" disconnesso (poweroff)."_s);
}

void Dispatcher::status(Turn &t)
{
    if (!ApplyStatusReport(contentContext(), t.tele, t.prefisso))
        return;
    // Only a session still in OS_POWERON moves on, to the start screen and waiter selection. A
    // rejected report returns before the state is checked.
    if (t.s.statoCor() == OS_POWERON) {
        Screen(t).showStart();
        t.s.setStatoCor(OS_SELCAMERIERE);
    }
}

void Dispatcher::bluetooth(Turn &t)
{
    // A zero at position 7 means the print succeeded, so no error is noted.
    if (byteAt(t.tele, 7) == 0) {
        t.log(u" Stampa BT completata"_s);
        return;
    }
    // The error code is byte 10 in hex followed by byte 9. For example, byte 10 = 0x12 and byte 9
    // = 0x34 give "1234".
    const QString code = hex2(byteAt(t.tele, 10)) + hex2(byteAt(t.tele, 9));
    ctx.log.AddLog(u"Errore durante la stampa BT dal palmare "_s + QString::number(t.terminal) + u": "_s +
                   TestoErroreBT(code) + u" ("_s + code + u")"_s);
    // Kept on the session so that the reprint question in the confirmation handler can show it.
    t.s.noteBluetoothError(code);
}

void Dispatcher::transponder(Turn &t)
{
    // Only the 128 case yields a card code. Every other outcome leaves -1, meaning no card.
    qint32 card = -1;
    switch (byteAt(t.tele, 4)) {
    case 0:
        t.log(u" Timeout di lettura transponder scaduto"_s);
        break;
    case 1:
        t.log(u" Lettura del transponder interrotta"_s);
        break;
    case 128:
        card = DecodeTransponder(t.tele.mid(4, 10));
        t.log(u" Letto codice transponder ("_s + QString::number(card) + u")"_s);
        break;
    default:
        t.log(u" Formato del telegramma sconosciuto => Telegramma ignorato"_s);
    }

    const qint32 state = t.s.statoCor();
    // While paying or reading a card, any outcome returns to ordering. A card code that was read
    // is applied first, with a default Currency amount.
    if (state == OS_PAGACARD || state == OS_LEGGICARD) {
        if (card != -1)
            GotCardCode(t, card, Currency());
        Screen(t).takeOrders();
        t.s.setStatoCor(OS_TAVOLOAPERTO);
    } else if (state == OS_CSEP_CARD && !ctx.dati.settings.ManualCardCode) {
        if (card == -1) {
            t.s.setStatoCor(OS_CSEP_NOCARD);
            ctx.qvo.CallMacro(macro::CSEP_NOCARD);
        } else {
            t.s.setStatoCor(GotCardCode(t, card, t.s.separateBill().chosenTotal()) ? OS_CSEP_CARDOK
                                                                                   : OS_CSEP_NOCARD);
        }
    } else {
        t.log(u" Telegramma ignorato (codice transponder non atteso)"_s);
    }
}

void Dispatcher::keyboard(Turn &t)
{
    // A pending message or fax interruption can take the key string, and a false result ends
    // handling here.
    if (!MessageAndFaxInterrupts(t))
        return;
    const qint32 state = t.s.statoCor();
    // A state outside the handler table gets no handler and no log line.
    if (state < 0 || state > kLastDialogueState)
        return;
    if (const StateHandler &handler = handlers[size_t(state)])
        handler(t);
    else
        notBuilt(t);
}

void Dispatcher::notBuilt(Turn &t) const
{
    // The raw bytes from position 3 onward are logged in hex, so the unhandled input can be read
    // from the log.
    t.log(u" Risposta nello stato "_s + NomeStato(t.s.statoCor()) +
          u" non gestita => Telegramma ignorato ("_s +
          QString::fromLatin1(t.tele.mid(3).toHex(' ').toUpper()) + u")"_s);
}

} // namespace quarvo
