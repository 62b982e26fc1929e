#pragma once

#include "common/Currency.h"
#include "content/Dati.h"
#include "host/HostServer.h"
#include "host/OrderJournal.h"
#include "session/OpenTable.h"
#include "session/SeparateBill.h"
#include "session/SessionContext.h"
#include "session/TableCloseOptions.h"
#include "session/TerminalDialogue.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace quarvo {

// A reservation present in a room today, as the room-transfer list shows it.
struct TPrenotazione
{
    qint32 Camera = 0;
    qint32 CodPre = 0;
    QString Nome; // the guest's surname and name
};

// The session of one terminal: its own host-server instance, its timers and log prefix, the table
// model of the table it has open (table()) or of the separate bill it composes (separateBill()),
// and the operations that open and close the table, print bills and deliver messages. Made when
// the terminal powers on, destroyed when it powers off. Operations raise QvoError for a bad index
// or value; host errors are trapped where stated.
class CQvo
{
public:
    // Creates the session's own host-server instance (a factory failure throws) and logs
    // "Creato nuovo CQvo". `ctx` must outlive the session.
    explicit CQvo(const SessionContext &ctx);
    // Logs " Distruzione CQvo", runs ReleaseUnfinished; a logged-in waiter's terminal leaves the
    // message destinations.
    ~CQvo();
    CQvo(const CQvo &) = delete;
    CQvo &operator=(const CQvo &) = delete;

    // What the dialogue keeps for the terminal between its telegrams.
    TerminalDialogue &dialogue() { return p_dialogue; }
    const TerminalDialogue &dialogue() const { return p_dialogue; }

    // --- the terminal and the waiter using it ---
    // Whether the terminal has a card reader, as it reports itself.
    bool hasCardReader() const { return p_cardReader; }
    void setCardReader(bool present) { p_cardReader = present; }
    // The index in Camerieri of the waiter who chose their name on the terminal, -1 none. It stays
    // until the session ends; the session then takes the terminal off the message destinations.
    qint32 waiterIndex() const { return p_cameriere; }
    // The waiter at `index` chose their name (their password, when they have one, comes next).
    void selectWaiter(qint32 index) { p_cameriere = index; }
    // The index in DestScontrini of the receipt printer chosen at login, -1 none chosen.
    qint32 receiptPrinter() const { return p_destinazioneScontrini; }
    void chooseReceiptPrinter(qint32 index) { p_destinazioneScontrini = index; }
    // The code of the error the terminal reported for its last Bluetooth print, "" none: a new
    // print forgets it.
    const QString &lastBluetoothError() const { return p_erroreBT; }
    void noteBluetoothError(const QString &code) { p_erroreBT = code; }

    // --- session properties ---
    qint32 statoCor() const { return p_statoCor; }
    // Logs " Passaggio allo stato <name>" and stores the state.
    void setStatoCor(qint32 newStatoCor);
    qint32 snr() const { return p_snr; }
    // Stores the terminal number; the log prefix becomes "[snr/-]".
    void setSnr(qint32 qvoSnr);
    bool interruptMex() const { return p_interruptMex; }
    // True while a message taken for the terminal is not yet read; false once the waiter confirmed
    // its box: the message is read and no longer handed back.
    void setInterruptMex(bool value);
    // True while a message is queued for the terminal.
    bool mexAccodato() const { return !p_mexAccodato.isEmpty(); }
    // Queues a message for the terminal, replacing one still queued; after an empty body none is
    // queued. `idMessaggio` is the management system's id of the message taken (-1 none): until
    // it is read it is handed back when the session ends (a replaced message is handed back at once).
    void AccodaMex(const QString &mexHeader, const QString &mexBody, qint32 idMessaggio = -1);
    // Appends the queued message as a message box to the telegram open for the terminal and
    // empties the queue. The message is not read until the waiter confirms the box.
    void InviaMex();
    // The message box shown last never reached the terminal (its reply went with the link): the
    // message is queued again. False when there is none, or another one is queued.
    bool RiaccodaMexMostrato();
    // Ends what the session took on and did not finish, whatever ends it (power-off, a power-on
    // that replaces it, the host's shutdown; the destructor calls it): a message taken and not yet
    // read goes back to the management system to be offered again, and a receipt awaiting the
    // waiter's confirmation is invalidated, as its time-out does. A second call does nothing.
    // Never throws; failures are logged for the operator.
    void ReleaseUnfinished();
    // Disk-log line of this session: the prefix followed by `testo`.
    void logDettaglio(const QString &testo) const;

    // --- table open and close ---
    // Opens the table at `tavIndex`, following its main-table chain (the caller sees the final
    // index). False, with a log line and no table, when the host refuses or a value is bad.
    bool ApriTavolo(qint32 &tavIndex, const QString &sottoconto);
    // True when the last ApriTavolo was refused because the table's earlier orders, pending in the
    // order journal, could still not be stored.
    bool aperturaRifiutataInAttesa() const { return p_aperturaInAttesa; }
    // Closes the open table: frees it (`freeTable`) or sends the current lines as orders under the
    // table's batch id. False when a card check refuses or the orders could not be stored: the
    // table then stays open with every line, the terminal is told and its state is the order
    // screen (OS_TAVOLOAPERTO), which the notice's OK leads back to.
    bool ChiudiTavolo(const TableCloseOptions &how = {});
    // The session ends (power-off, the terminal's session replaced, host shutdown) or times out:
    // the open table's orders are sent; when that fails they pass to the host in the order
    // journal, the table staying locked for the host, and the session forgets the table. False
    // when the orders passed to the host (or, without a journal, were lost, logged). No terminal
    // box is shown.
    bool ConsegnaTavolo();
    // Restarts the inactivity count.
    void ResetTimerTavolo();
    // One minute of inactivity; at the time-out the table is closed with its orders sent. When
    // they cannot be sent they pass to the host (ConsegnaTavolo) and the terminal shows a notice
    // in state OS_TIMEOUTTAVOLO, whose OK leads to the table menu.
    void p_tmrTavoloAperto_Timer();
    const QTimer &timerTavolo() const { return p_tmrTavoloAperto; }
    // Thirty seconds after a receipt printed on the terminal without the waiter's answer: the
    // print is invalidated on the host and forgotten.
    void p_tmrConfermaStampaConto_Timer();
    // Stops waiting for the print confirmation.
    void ResetTimerConfermaStampaConto();
    const QTimer &timerConfermaStampaConto() const { return p_tmrConfermaStampaConto; }

    // --- the table model ---
    OpenTable &table() { return p_table; }
    const OpenTable &table() const { return p_table; }
    SeparateBill &separateBill() { return p_separateBill; }
    const SeparateBill &separateBill() const { return p_separateBill; }
    // The open table's record; table().tableIndex() must be a valid index.
    const TTavolo &tavolo() const { return p_table.tavolo(); }
    // The logged-in waiter's id (0 none) and name ("" none).
    qint32 idCameriere() const;
    QString nomeCameriere() const;

    // --- bill awaiting the waiter's confirmation ---
    HostBill *contoDaConfermare() const { return p_contoDaConfermare.get(); }
    // Keeps `conto` (printed for table `nomeTavolo` as document `numDoc`) until confirmed, and
    // starts the confirmation timer.
    void AttendiConfermaConto(std::unique_ptr<HostBill> conto, const QString &nomeTavolo, qint32 numDoc);
    // Forgets the bill awaiting confirmation.
    void ResetContoDaConfermare();
    // Settles the receipt awaiting the waiter's answer and forgets it: definitive, or invalidated.
    // A definitive confirmation the host refuses is invalidated instead and told to the operator
    // and the waiter (notice "OPERAZIONE NON RIUSCITA", state OS_TAVOLOERRATO): false. A refused
    // invalidation is told to the operator. True otherwise, also without a receipt waiting.
    bool ChiudiContoDaConfermare(bool definitivo);
    // Prints `conto` on the terminal's Bluetooth printer (see docs/bluetooth-printer.md).
    void StampaContoBT(const HostBill &conto, const QString &nomeTav, const QString &tipoDoc, qint32 numDoc);
    // Prints the bill awaiting confirmation again, asks the waiter again and restarts the wait.
    void RistampaContoDaConfermare();
    // Prints the bill of table `tavIndex` (only sub-account `sottoconto` when not "") as `tipoDoc`:
    // "PR", "CC", "RF", "SC" on the restaurant's printers, "PRBT", "PRBTSC", "RFBT" on the
    // terminal's; definitive when `conferma`. An "RFBT" waits for the waiter's answer (state 26).
    // A host error is logged and told to the waiter: nothing is billed and the table keeps its lines.
    // True when a document was printed (an "RFBT" then awaits its confirmation); false when nothing
    // was printed (no such table, no lines, a host error).
    bool StampaConto(const QString &tipoDoc, qint32 tavIndex, bool conferma, const QString &sottoconto);

    // --- room transfer ---
    // Lists the reservations present today in room `camera` on the terminal (list "PCAM"); false,
    // with the terminal told, when there is none.
    bool AggiornaListaPrenotazioni(qint32 camera);
    qint32 numPrenotazioni() const { return qint32(p_prenotazioni.size()); }
    // Charges table `tavIndex`'s bill to the room of reservation row `prenIndex` of the last list
    // (`camera` below 1), or to room `camera` without a reservation, and settles the table. False,
    // logged, for a row outside the list or a host error: the table then keeps its lines.
    bool TrasferisciACamera(qint32 prenIndex, qint32 tavIndex, qint32 camera);

private:
    // Starts the minute of inactivity.
    void avviaTimerTavolo();
    // Invalidates the receipt awaiting confirmation on the host and forgets it; `motivo` is the
    // detail-log line that says why.
    void invalidaContoDaConfermare(const QString &motivo);
    // Hands the message taken and not read back to the management system, to be offered again.
    void restituisciMex();
    // Tells the management system that the message taken was read, so no restart hands it back.
    void segnaMexLetto();

    // Bills.
    std::unique_ptr<HostBill> caricaConto(qint32 codiceTavolo, const QString &sottoconto);
    QString prezziConto(HostBill &conto, const TTavolo &t);
    // A bill or room charge the host refused: logged, told to the operator and the waiter; a
    // document already `emesso` (numbered) is invalidated.
    void operazioneFallita(const QString &operazione, const QString &nomeTavolo, HostBill *emesso,
                           const QString &errore);

    // Table close.
    bool rifiutaConCard(const QString &log, const QString &titolo, const QString &testo);
    // A table with orders the host keeps pending: they are stored first. Throws QvoError when
    // they still cannot be, and (kTableInUse) when another terminal's session holds the table's
    // journal row.
    void inviaOrdiniInAttesa(qint32 codice);
    void fallimentoInvio(const QString &descrizione, const QString &sottocontoPrima);

    const SessionContext &ctx;
    TerminalDialogue p_dialogue{*this};
    qint32 p_statoCor = 0;
    qint32 p_snr = -1;
    bool p_cardReader = false;
    qint32 p_cameriere = -1;
    qint32 p_destinazioneScontrini = -1;
    QString p_erroreBT;
    bool p_interruptMex = false;
    QString p_prefissoLog = QStringLiteral("[-/-]");

    std::unique_ptr<HostServer> p_hServer;
    OpenTable p_table;
    SeparateBill p_separateBill;
    bool p_consegna = false; // ConsegnaTavolo running: no terminal box
    bool p_aperturaInAttesa = false;
    QString p_mexAccodato;
    QString p_mexHeader;
    qint32 p_mexId = -1;                   // the message taken and not yet read, -1 none
    QPair<QString, QString> p_mexMostrato; // header and text of the message shown and not confirmed
    std::unique_ptr<HostBill> p_contoDaConfermare;
    QString p_contoNomeTavolo;
    qint32 p_contoNumDoc = -1;
    QList<TPrenotazione> p_prenotazioni;
    qint32 p_minutiInattivita = 0;
    QTimer p_tmrTavoloAperto;
    qint64 p_timerTavoloDa = 0; // when p_tmrTavoloAperto last started (msecsSinceEpoch)
    QTimer p_tmrConfermaStampaConto;
};

} // namespace quarvo
