#pragma once

#include "common/Currency.h"
#include "content/Dati.h"
#include "host/HostServer.h"
#include "host/OrderJournal.h"
#include "session/SessionContext.h"
#include "session/TRigaPiatto.h"
#include "session/TVoceContoSep.h"
#include "session/TableCloseOptions.h"
#include "session/TerminalDialogue.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace quarvo {

// Errors the session raises itself (a bad index or value from the caller).
constexpr long kErrIndiceNonValido = long(qint32(0x80040201u));
constexpr long kErrValoreNonValido = long(qint32(0x80040205u));
// A separate-bill operation called out of order, or with bad print parameters.
constexpr long kErrContoSeparato = 516;
// SelPiattiContoSep: the choice was refused (rows that do not exist, quantities above what is
// left); nothing is chosen and the log says why.
constexpr long kSelezioneContoSepNonValida = -2;
// The column of the order screen's header (20 large characters, the table's name from column 0)
// that shows the course sequence; the card and price-list indicators sit two and four before it.
constexpr long kColonnaSequenzaIntestazione = 19;

// A reservation present in a room today, as the room-transfer list shows it.
struct TPrenotazione
{
    long Camera = 0;
    long CodPre = 0;
    QString Nome; // the guest's surname and name
};

// The session of one terminal: the open table with its dish lines, and every table operation
// against the management system. Made when the terminal powers on, destroyed when it powers off.
// Operations raise QvoError for a bad index or value; host errors are trapped where stated.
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

    // --- public variables of the dialogue engine ---
    bool CardReader = false;
    long tavoloCor = -1;                         // index in Tavoli of the open table, -1 none
    long cameriereCor = -1;                      // index in Camerieri of the logged-in waiter
    QString screenUpdate = QStringLiteral("R|"); // pending order-screen commands
    QString pendingListSel;
    long destinazioneScontrini = -1;
    Currency curContoSepTot;
    long curContoSepTipoDoc = 0;
    bool curContoSepUsaCard = false;
    long curContoSepCard = -1;
    long piattoSel = -1; // line of the last main dish inserted or selected, -1 none
    QString lastBTError;

    // --- session properties ---
    long statoCor() const { return p_statoCor; }
    // Logs " Passaggio allo stato <name>" and stores the state.
    void setStatoCor(long newStatoCor);
    long snr() const { return p_snr; }
    // Stores the terminal number; the log prefix becomes "[snr/-]".
    void setSnr(long qvoSnr);
    bool interruptMex() const { return p_interruptMex; }
    // True while a message taken for the terminal is not yet read; false once the waiter confirmed
    // its box: the message is read and no longer handed back.
    void setInterruptMex(bool value);
    // True while a message is queued for the terminal.
    bool mexAccodato() const { return !p_mexAccodato.isEmpty(); }
    // Queues a message for the terminal, replacing one still queued; after an empty body none is
    // queued. `idMessaggio` is the management system's id of the message taken (-1 none): until
    // it is read it is handed back when the session ends (a replaced message is handed back at once).
    void AccodaMex(const QString &mexHeader, const QString &mexBody, long idMessaggio = -1);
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
    // The open table's display name, always 12 characters ("" when no table is open).
    QString nomeTavolo() const;
    // Disk-log line of this session: the prefix followed by `testo`.
    void logDettaglio(const QString &testo) const;

    // --- table open and close ---
    // Opens the table at `tavIndex`, following its main-table chain (the caller sees the final
    // index). False, with a log line and no table, when the host refuses or a value is bad.
    bool ApriTavolo(long &tavIndex, const QString &sottoconto);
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
    // Writes the open table's pending work (current lines and cancellations) to the order journal
    // when it changed since the last write; removes the row when nothing is pending. A journal
    // failure is a window-log line. Called after each telegram's handling, before its reply.
    void AggiornaGiornale();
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
    bool hasTable() const { return p_hTavolo != nullptr; }

    // --- dish lines (line numbers 1 to numPiatti; previous lines first) ---
    long numPiattiPrec() const { return p_numPiattiPrec; }
    long numPiattiCor() const { return p_numPiattiCor; }
    long numPiatti() const { return p_numPiattiPrec + p_numPiattiCor; }
    // A copy of line `pIndex`; QvoError 9 outside 1..numPiatti.
    TRigaPiatto riga(long pIndex) const;

    // Getters; an index outside 1..numPiatti raises kErrIndiceNonValido.
    QString piattiDesc(long pIndex) const;
    QString piattiFaxMessage(long pIndex) const;
    bool piattiVar(long pIndex) const;
    long piattiQuant(long pIndex) const;
    long piattiIndex(long pIndex) const;
    long piattiSeq(long pIndex) const;
    // 2 when the line's course was already called, else 0.
    long piattiSeqColor(long pIndex) const;
    bool piattiComponenteMenu(long pIndex) const;
    // The line as the order screen shows it: UltimaColonna characters and the sequence digit.
    QString FormattaPiatto(long pIndex) const;

    // Adds a line (a dish, a variation of the selected dish, a menu component or a marker).
    // False when refused: sold out (the terminal is told), or a variation without a fitting dish.
    bool AggiungiPiatto(long npQuant, long npIndex, long npSeq, const QString &npDesc, long npTCode,
                        long npIdPoolMenu);
    // Removes the line with its variations/components; a stored line is cancelled on the host.
    void RimuoviPiatto(long pIndex);
    // Cancels `qtaStornata` portions of stored line `pIndex` (1..numPiattiPrec) on the host; the
    // line stays, showing what is left. A variation line is skipped. kErrValoreNonValido when
    // `qtaStornata` is below 1 or more than the line shows.
    void StornoPiattoPrecedente(long pIndex, long qtaStornata);
    // Drops every current line.
    void RimuoviPiattiCor();
    void setPiattiQuant(long pIndex, long newQuant);
    void setPiattiSeq(long pIndex, long newSeq);
    void setPiattiDesc(long pIndex, const QString &newDesc);
    void setPiattiFaxMessage(long pIndex, const QString &newFaxMessage);

    long primoVis() const { return p_primoVis; }
    // Scrolls the order screen so that line `newPrimoVis` (1..numPiatti) is on the first row.
    void setPrimoVis(long newPrimoVis);
    long curSeq() const { return p_curSeq; }
    // Sequence for new dishes: 0, or the called sequence up to 9; other values are ignored.
    void setCurSeq(long newCurSeq);
    long card() const { return p_card; }
    void setCard(long newCard);
    // The open table's price list (1..4); QvoError 91 without a table.
    long listino() const;
    // Sets the price list; outside 1..4 raises kErrValoreNonValido.
    void setListino(long newListino);
    // The table's bill at `forzaListino` (0 = the table's price list), service charge included.
    Currency totaleConto(long forzaListino = 0) const;
    // "Category: count" lines of the current order, one per category with dishes.
    QString riepilogoComande() const;

    // --- bill awaiting the waiter's confirmation ---
    HostBill *contoDaConfermare() const { return p_contoDaConfermare.get(); }
    // Keeps `conto` (printed for table `nomeTavolo` as document `numDoc`) until confirmed, and
    // starts the confirmation timer.
    void AttendiConfermaConto(std::unique_ptr<HostBill> conto, const QString &nomeTavolo, long numDoc);
    // Forgets the bill awaiting confirmation.
    void ResetContoDaConfermare();
    // Settles the receipt awaiting the waiter's answer and forgets it: definitive, or invalidated.
    // A definitive confirmation the host refuses is invalidated instead and told to the operator
    // and the waiter (notice "OPERAZIONE NON RIUSCITA", state OS_TAVOLOERRATO): false. A refused
    // invalidation is told to the operator. True otherwise, also without a receipt waiting.
    bool ChiudiContoDaConfermare(bool definitivo);
    // Prints `conto` on the terminal's Bluetooth printer (see docs/bluetooth-printer.md).
    void StampaContoBT(const HostBill &conto, const QString &nomeTav, const QString &tipoDoc, long numDoc);
    // Prints the bill awaiting confirmation again, asks the waiter again and restarts the wait.
    void RistampaContoDaConfermare();
    // Prints the bill of table `tavIndex` (only sub-account `sottoconto` when not "") as `tipoDoc`:
    // "PR", "CC", "RF", "SC" on the restaurant's printers, "PRBT", "PRBTSC", "RFBT" on the
    // terminal's; definitive when `conferma`. An "RFBT" waits for the waiter's answer (state 26).
    // A host error is logged and told to the waiter: nothing is billed and the table keeps its lines.
    // True when a document was printed (an "RFBT" then awaits its confirmation); false when nothing
    // was printed (no such table, no lines, a host error).
    bool StampaConto(const QString &tipoDoc, long tavIndex, bool conferma, const QString &sottoconto);

    // --- room transfer ---
    // Lists the reservations present today in room `camera` on the terminal (list "PCAM"); false,
    // with the terminal told, when there is none.
    bool AggiornaListaPrenotazioni(long camera);
    long numPrenotazioni() const { return long(p_prenotazioni.size()); }
    // Charges table `tavIndex`'s bill to the room of reservation row `prenIndex` of the last list
    // (`camera` below 1), or to room `camera` without a reservation, and settles the table. False,
    // logged, for a row outside the list or a host error: the table then keeps its lines.
    bool TrasferisciACamera(long prenIndex, long tavIndex, long camera);

    // --- menu pools ---
    // Queues the pools of the menu on line `aIndex`; kErrIndiceNonValido when it is no menu.
    void AccodaPoolMenu(long aIndex);
    bool PoolMenuResidui() const { return p_poolMenuCorrente >= 1; }
    long PoolMenuCorrente_Id() const;
    QString PoolMenuCorrente_QvoFile() const;
    long PoolMenuCorrente_NumPiatti() const;
    // Index in Piatti of dish `pIndex` (1-based) of the current pool.
    long PoolMenuCorrente_Piatto(long pIndex) const;
    // One choice of the current pool made: the same pool again, the next one, or none.
    void AvanzaPoolMenu();

    // --- split-table sub-accounts ---
    // The id that shows every line of the table.
    static QString tuttiISottoconti() { return QString(QChar(0)); }
    QString sottocontoFrazionatoCorrente() const { return p_sottoconto; }
    // Shows the lines of `sottoconto` (every line for tuttiISottoconti()).
    void AttivaSottocontoFrazionato(const QString &sottoconto);
    // Writes the shown lines back into the table's lines.
    void ReintegraSottocontoFrazionatoCorrente();
    // Rebuilds the sub-account list: the main account, then every id of the table's lines.
    void AggiornaListaSottocontiFrazionati();
    long numSottocontiFrazionati() const { return long(p_sottoconti.size()); }
    QString sottocontiFrazionati(long index) const;
    // The first id "<table code>.<n>" not yet used by the table.
    QString ProssimoSottoconto() const;

    // --- separate bill (pays part of a closed table; see CQvoContoSeparato.cpp) ---
    // Starts the separate bill of table `tavIndex` (index in Tavoli) and puts its lists on the
    // terminal. kErrContoSeparato while a table is open or a separate bill is in progress; false,
    // with a log line, when the host does not give the table (another terminal holds it).
    bool ContoSeparato(long tavIndex);
    bool contoSeparatoInCorso() const { return p_contoSeparato != nullptr; }
    // The items still on the table, main items followed by their variations.
    const QList<TVoceContoSep> &vociContoSep() const { return p_vociContoSep; }
    // Puts the run-time lists "CSEP", "CSPI" (a row per item) and "CSSC" (items by sub-account)
    // on the terminal. kErrContoSeparato outside a separate bill.
    void AggiornaListaContoSep();
    // Applies a choice made on "CSPI" (rows of scan code 254, a typed quantity before a row):
    // -1 a segment kept until the final one, 0 the list closed, kSelezioneContoSepNonValida
    // refused, otherwise the number of dishes chosen; curContoSepTot is their total. Each call
    // replaces the previous choice. kErrContoSeparato outside a separate bill.
    long SelPiattiContoSep(const QByteArray &telegram);
    // Applies a choice made on "CSTD": -1 an invalid row, 0 the list closed, otherwise the
    // document type 1 (proforma), 2 (receipt) or 3 (till receipt); row 5 asks for a card.
    long SetTipoDocContoSep(const QByteArray &telegram);
    // "CSTD" offers "Pagamento con card": a card reader or manual codes, cards on, not mandatory.
    bool PagamentoCardContoSep() const;
    // Prints the chosen dishes as one document; true when printed, the dishes having left the
    // table, with `contoEsaurito` set when nothing is left. kErrContoSeparato for bad parameters;
    // false with a log line when the host fails, the choice being kept.
    bool StampaContoSep(bool &contoEsaurito);
    // Ends the separate bill and gives the table back.
    void FineContoSep();

private:
    // The screen metrics L (rows) and W (text columns).
    long righe() const { return ctx.schermo.RigheOrdini; }
    long colonne() const { return ctx.schermo.UltimaColonna; }
    TRigaPiatto &linea(long pIndex) { return p_piatti[pIndex - 1]; }
    const TRigaPiatto &linea(long pIndex) const { return p_piatti[pIndex - 1]; }
    // Raises kErrIndiceNonValido with `prefix` + index + `suffix` outside 1..numPiatti.
    void verificaIndice(long pIndex, const char *prefix, const char *suffix) const;
    // `seq` brought into 0..9, the one digit a dish row has for it, with a detail-log line naming
    // `origine` when it was outside.
    long sequenzaMostrabile(long seq, const QString &origine) const;
    bool isMarker(const TRigaPiatto &r) const;
    static bool isDipendente(const TRigaPiatto &r) { return r.Variazione || r.IdPoolMenu >= 1; }
    // Index in Piatti of the line's dish (from the code for a stored line); -1 when unknown.
    long indicePiatto(const TRigaPiatto &r) const;
    long sequenzaChiamata() const;
    const TTavolo &tavolo() const;
    long idCameriere() const;
    QString nomeCameriere() const;
    TableHandle &handle() const;
    // Queues the cancellation of `qtaStornata` portions of stored line `pIndex` on the table.
    void accodaStorno(long pIndex, long qtaStornata);
    // Raises kErrContoSeparato with `testo` outside a separate bill.
    void richiediContoSep(const QString &testo) const;
    // The items as the host holds them now, nothing chosen.
    void leggiVociContoSep();

    // Screen-update producers.
    void appendRiga(long row);
    void appendRigaDellaLinea(long pIndex);
    void ridisegnaIndicatore(long colonna, const QString &valore);

    // Invalidates the receipt awaiting confirmation on the host and forgets it; `motivo` is the
    // detail-log line that says why.
    void invalidaContoDaConfermare(const QString &motivo);
    // Hands the message taken and not read back to the management system, to be offered again.
    void restituisciMex();
    // Tells the management system that the message taken was read, so no restart hands it back.
    void segnaMexLetto();

    // Bills.
    std::unique_ptr<HostBill> caricaConto(long codiceTavolo, const QString &sottoconto);
    QString prezziConto(HostBill &conto, const TTavolo &t);
    // A bill or room charge the host refused: logged, told to the operator and the waiter; a
    // document already `emesso` (numbered) is invalidated.
    void operazioneFallita(const QString &operazione, const QString &nomeTavolo, HostBill *emesso,
                           const QString &errore);

    // Table close.
    bool rifiutaConCard(const QString &log, const QString &titolo, const QString &testo);
    bool controlloA();
    bool controlloB(QString &cardRifiutata);
    void riapriDopoCommitFallito();
    // The current lines of the whole table (every sub-account), in the order a close sends them.
    QList<TRigaPiatto> righeCorrentiTavolo() const;
    // The current lines as a commit sends them; `riepilogo`, when given, gets the log's summary.
    QList<OrderLineArgs> comande(QString *riepilogo) const;
    // The open table's work as the journal keeps it: cancellations and orders not stored yet.
    PendingOrder lavoroPendente(bool avanza_Seq, QString *riepilogo = nullptr) const;
    // Writes `lavoro` to the journal unless it holds it already; false, logged, on a failure.
    bool scriviGiornale(const PendingOrder &lavoro);
    void rimuoviDalGiornale();
    // A table with orders the host keeps pending: they are stored first. Throws QvoError when
    // they still cannot be, and (kTableInUse) when another terminal's session holds the table's
    // journal row.
    void inviaOrdiniInAttesa(long codice);
    void fallimentoInvio(const QString &descrizione, const QString &sottocontoPrima, bool tavoloToccato);
    void azzeraTavolo();
    void leggiRighe(RecordSet &rs, QList<TRigaPiatto> &dest) const;

    const SessionContext &ctx;
    TerminalDialogue p_dialogue{*this};
    long p_statoCor = 0;
    long p_snr = -1;
    long p_card = -1;
    bool p_interruptMex = false;
    long p_primoVis = 1;
    long p_numPiattiPrec = 0;
    long p_numPiattiCor = 0;
    long p_curSeq = 0;
    QString p_prefissoLog = QStringLiteral("[-/-]");

    std::unique_ptr<HostServer> p_hServer;
    std::unique_ptr<TableHandle> p_hTavolo;
    // The table handle's queue may still hold lines of a commit that failed: the next close
    // reopens the table instead of queueing them twice.
    bool p_commitFallito = false;
    long p_listinoRiapertura = 0; // the price list to give the reopened table
    // Cancellations of stored lines made since the table was opened, queued on the handle.
    QList<OrderLineArgs> p_storni;
    // The batch id of the table's next commit.
    QString p_lotto;
    // The last commit whose answer did not come: its batch may be stored or not.
    QString p_lottoDubbio;
    QList<OrderLineArgs> p_righeDubbie;
    // Lines of a doubtful batch that turned out stored: not sent again.
    QList<OrderLineArgs> p_righeMemorizzate;
    // What the journal holds for the open table (none when not written).
    std::optional<PendingOrder> p_giornale;
    QString p_ultimoErroreInvio;
    bool p_consegna = false; // ConsegnaTavolo running: no terminal box
    bool p_aperturaInAttesa = false;
    QList<TRigaPiatto> p_piatti;
    QList<TRigaPiatto> p_movimentiTavolo;
    QList<QString> p_sottoconti;
    QList<TContoTavolo> p_contiTavolo;
    QList<long> p_piattiEsauriti{-1};
    QString p_sottoconto;
    bool p_sottocontoTutti = false; // every sub-account is shown
    QList<TPoolMenu> p_poolMenu;
    long p_poolMenuCorrente = -1;
    QString p_mexAccodato;
    QString p_mexHeader;
    long p_mexId = -1;                     // the message taken and not yet read, -1 none
    QPair<QString, QString> p_mexMostrato; // header and text of the message shown and not confirmed
    std::unique_ptr<HostBill> p_contoDaConfermare;
    QString p_contoNomeTavolo;
    long p_contoNumDoc = -1;
    std::unique_ptr<HostSeparateBill> p_contoSeparato; // the separate bill being composed
    QList<TVoceContoSep> p_vociContoSep;
    long p_tavoloContoSep = -1; // index in Tavoli of the separate bill's table
    QList<TPrenotazione> p_prenotazioni;
    long p_minutiInattivita = 0;
    QTimer p_tmrTavoloAperto;
    QTimer p_tmrConfermaStampaConto;
};

} // namespace quarvo
