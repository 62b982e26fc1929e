#pragma once

#include "common/Currency.h"
#include "content/Dati.h"
#include "host/HostServer.h"
#include "host/OrderJournal.h"
#include "session/SessionContext.h"
#include "session/TRigaPiatto.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace quarvo {

class CQvo;

// Errors the table model raises itself (a bad index or value from the caller).
constexpr qint32 kErrIndiceNonValido = qint32(0x80040201u);
constexpr qint32 kErrValoreNonValido = qint32(0x80040205u);
// The column of the order screen's header (20 large characters, the table's name from column 0)
// that shows the course sequence; the card and price-list indicators sit two and four before it.
constexpr qint32 kColonnaSequenzaIntestazione = 19;

// The table model: the table a session has open. It holds the table's handle, the dish lines
// (the stored ones first, then those added in this opening), the order screen's window on them,
// the split-table sub-accounts, the cancellations made, the queued menu pools, the sold-out dishes
// and the bookkeeping that sends the new lines to the host exactly once (batch ids, a doubtful
// batch, the copy in the order journal).
//
// Owned by the terminal's session (CQvo), which opens and closes it (ApriTavolo, ChiudiTavolo). It
// keeps the open table's index, the selected line and the pending order-screen commands in step
// with the lines. From the session it reads the waiter logged in and the terminal's number; it
// logs with the session's prefix and tells the session's terminal what it refuses. Operations raise
// QvoError for a bad index or value; host errors are trapped where stated.
class OpenTable
{
public:
    // `session` owns the model; `server` is the session's own host-server instance.
    OpenTable(CQvo &session, const SessionContext &ctx, HostServer &server);
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;

    // --- opening and closing (the session's ApriTavolo and ChiudiTavolo) ---
    // True while the model holds the table's handle.
    bool isOpen() const { return p_hTavolo != nullptr; }
    // The index in Tavoli of the table opened, -1 none.
    qint32 tableIndex() const { return p_tavolo; }
    // The table's record; tableIndex() must be a valid index.
    const TTavolo &tavolo() const { return ctx.dati.Tavoli(p_tavolo); }
    // Becomes table `tavIndex`, takes its handle for the waiter logged in, reads its stored lines (in
    // split-table mode those of `sottoconto`), its sub-accounts and the sold-out dishes, and starts
    // a new batch. Throws QvoError when the host refuses or the table belongs to another waiter.
    void open(qint32 tavIndex, const QString &sottoconto);
    // A failed opening: no table, no handle, no lines.
    void abandonOpening();
    // With a card on the table (card()), true when its credit covers the bill; otherwise true when
    // every card named by an LCARD line covers its new lines, else false with that card's code in
    // `cardRifiutata`. Host errors throw.
    bool cardsCoverBill(QString &cardRifiutata);
    // Sends the cancellations and the current lines of every sub-account as orders, exactly once:
    // a handle that may still queue lines of a failed commit is replaced, a doubtful batch is
    // settled first, and the work is in the order journal before the commit. False, logged, when
    // the model holds no handle. Throws QvoError when the orders could not be stored; the next
    // call then reopens the table.
    bool commitOrders(bool avanza_Seq);
    // The shown sub-account: its id, "" the main account, tuttiISottoconti() every one.
    QString shownSubAccount() const { return p_sottocontoTutti ? tuttiISottoconti() : p_sottoconto; }
    // After a failed ChiudiTavolo: keeps `descrizione` for the order journal and shows again the
    // sub-account shown before (`sottocontoPrima`).
    void commitFailed(const QString &descrizione, const QString &sottocontoPrima);
    // Lets the table go: frees it on the host first when `libera` (best effort), drops its handle
    // and its row in the order journal.
    void release(bool libera);
    // Passes the table's work that could not be sent to the host in the order journal, the table
    // staying locked for the host, and drops the handle. True when there was no work; false when it
    // passed to the host or (without a journal) was lost, both logged for the operator.
    bool passToHost();
    // Writes the table's pending work (current lines and cancellations) to the order journal when
    // it changed since the last write; removes the row when nothing is pending. A journal failure
    // is a window-log line. Called after each telegram's handling, before its reply.
    void updateJournal();
    // Forgets the table closed: its index, every line, the selected line and the commit
    // bookkeeping; the screen's window goes back to line 1 and the order area is drawn anew.
    void clear();

    // --- the order screen ---
    // The line the waiter selected (the main dish inserted or touched last), -1 none. Removing
    // lines keeps it on its line, or drops it with its line.
    qint32 selectedLine() const { return p_piattoSel; }
    void selectLine(qint32 line) { p_piattoSel = line; }
    // The order-screen commands not drawn yet, "|"-separated; an "R" redraws the whole order area.
    const QString &screenUpdate() const { return p_screenUpdate; }
    // Hands the pending commands to whoever draws them, leaving none.
    QString takeScreenUpdate() { return std::exchange(p_screenUpdate, QString()); }
    // The whole order area is to be drawn again, whatever else was pending.
    void redrawScreen() { p_screenUpdate = QStringLiteral("R|"); }
    // Appends `commands` to those pending.
    void queueScreenCommands(const QString &commands) { p_screenUpdate += commands; }

    // The table's display name, always 12 characters ("" when no table is open).
    QString nomeTavolo() const;

    // --- dish lines (line numbers 1 to numPiatti; previous lines first) ---
    qint32 numPiattiPrec() const { return p_numPiattiPrec; }
    qint32 numPiattiCor() const { return p_numPiattiCor; }
    qint32 numPiatti() const { return p_numPiattiPrec + p_numPiattiCor; }
    // A copy of line `pIndex`; QvoError 9 outside 1..numPiatti.
    TRigaPiatto riga(qint32 pIndex) const;

    // Getters; an index outside 1..numPiatti raises kErrIndiceNonValido.
    QString piattiDesc(qint32 pIndex) const;
    QString piattiFaxMessage(qint32 pIndex) const;
    bool piattiVar(qint32 pIndex) const;
    qint32 piattiQuant(qint32 pIndex) const;
    qint32 piattiIndex(qint32 pIndex) const;
    qint32 piattiSeq(qint32 pIndex) const;
    // 2 when the line's course was already called, else 0.
    qint32 piattiSeqColor(qint32 pIndex) const;
    bool piattiComponenteMenu(qint32 pIndex) const;
    // The line as the order screen shows it: UltimaColonna characters and the sequence digit.
    QString FormattaPiatto(qint32 pIndex) const;

    // Adds a line (a dish, a variation of the selected dish, a menu component or a marker).
    // False when refused: sold out (the terminal is told), or a variation without a fitting dish.
    bool AggiungiPiatto(qint32 npQuant, qint32 npIndex, qint32 npSeq, const QString &npDesc, qint32 npTCode,
                        qint32 npIdPoolMenu);
    // Removes the line with its variations/components; a stored line is cancelled on the host.
    void RimuoviPiatto(qint32 pIndex);
    // Cancels `qtaStornata` portions of stored line `pIndex` (1..numPiattiPrec) on the host; the
    // line stays, showing what is left. A variation line is skipped. kErrValoreNonValido when
    // `qtaStornata` is below 1 or more than the line shows.
    void StornoPiattoPrecedente(qint32 pIndex, qint32 qtaStornata);
    // Drops every current line.
    void RimuoviPiattiCor();
    void setPiattiQuant(qint32 pIndex, qint32 newQuant);
    void setPiattiSeq(qint32 pIndex, qint32 newSeq);
    void setPiattiDesc(qint32 pIndex, const QString &newDesc);
    void setPiattiFaxMessage(qint32 pIndex, const QString &newFaxMessage);

    qint32 primoVis() const { return p_primoVis; }
    // Scrolls the order screen so that line `newPrimoVis` (1..numPiatti) is on the first row.
    void setPrimoVis(qint32 newPrimoVis);
    qint32 curSeq() const { return p_curSeq; }
    // Sequence for new dishes: 0, or the called sequence up to 9; other values are ignored.
    void setCurSeq(qint32 newCurSeq);
    // The card active on the table, -1 none. It stays after the table is closed: the bill printed
    // next is priced for it.
    qint32 card() const { return p_card; }
    void setCard(qint32 newCard);
    // The open table's price list (1..4); QvoError 91 without a table.
    qint32 listino() const;
    // Sets the price list; outside 1..4 raises kErrValoreNonValido.
    void setListino(qint32 newListino);
    // The table's bill at `forzaListino` (0 = the table's price list), service charge included.
    Currency totaleConto(qint32 forzaListino = 0) const;
    // "Category: count" lines of the current order, one per category with dishes.
    QString riepilogoComande() const;

    // --- menu pools ---
    // Queues the pools of the menu on line `aIndex`; kErrIndiceNonValido when it is no menu.
    void AccodaPoolMenu(qint32 aIndex);
    bool PoolMenuResidui() const { return p_poolMenuCorrente >= 1; }
    qint32 PoolMenuCorrente_Id() const;
    QString PoolMenuCorrente_QvoFile() const;
    qint32 PoolMenuCorrente_NumPiatti() const;
    // Index in Piatti of dish `pIndex` (1-based) of the current pool.
    qint32 PoolMenuCorrente_Piatto(qint32 pIndex) const;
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
    qint32 numSottocontiFrazionati() const { return qint32(p_sottoconti.size()); }
    QString sottocontiFrazionati(qint32 index) const;
    // The first id "<table code>.<n>" not yet used by the table.
    QString ProssimoSottoconto() const;

private:
    // The screen metrics L (rows) and W (text columns).
    qint32 righe() const { return ctx.schermo.RigheOrdini; }
    qint32 colonne() const { return ctx.schermo.UltimaColonna; }
    TRigaPiatto &linea(qint32 pIndex) { return p_piatti[pIndex - 1]; }
    const TRigaPiatto &linea(qint32 pIndex) const { return p_piatti[pIndex - 1]; }
    // Raises kErrIndiceNonValido with `prefix` + index + `suffix` outside 1..numPiatti.
    void verificaIndice(qint32 pIndex, const char *prefix, const char *suffix) const;
    // `seq` brought into 0..9, the one digit a dish row has for it, with a detail-log line naming
    // `origine` when it was outside.
    qint32 sequenzaMostrabile(qint32 seq, const QString &origine) const;
    bool isMarker(const TRigaPiatto &r) const;
    static bool isDipendente(const TRigaPiatto &r) { return r.Variazione || r.IdPoolMenu >= 1; }
    // Index in Piatti of the line's dish (from the code for a stored line); -1 when unknown.
    qint32 indicePiatto(const TRigaPiatto &r) const;
    qint32 sequenzaChiamata() const;
    TableHandle &handle() const;
    void logDettaglio(const QString &testo) const;
    // Queues the cancellation of `qtaStornata` portions of stored line `pIndex` on the table.
    void accodaStorno(qint32 pIndex, qint32 qtaStornata);
    bool controlloA();
    bool controlloB(QString &cardRifiutata);

    // Screen-update producers.
    void appendRiga(qint32 row);
    void appendRigaDellaLinea(qint32 pIndex);
    void ridisegnaIndicatore(qint32 colonna, const QString &valore);

    void leggiRighe(const TableLines &memorizzate, QList<TRigaPiatto> &dest) const;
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

    CQvo &p_sessione;
    const SessionContext &ctx;
    HostServer &p_hServer;
    std::unique_ptr<TableHandle> p_hTavolo;
    qint32 p_tavolo = -1; // index in Tavoli of the table opened, -1 none
    qint32 p_piattoSel = -1;
    QString p_screenUpdate = QStringLiteral("R|");

    QList<TRigaPiatto> p_piatti;
    qint32 p_numPiattiPrec = 0;
    qint32 p_numPiattiCor = 0;
    qint32 p_primoVis = 1;
    qint32 p_curSeq = 0;
    qint32 p_card = -1;
    // In split-table mode every line of the table; p_piatti shows one sub-account of them.
    QList<TRigaPiatto> p_movimentiTavolo;
    QList<QString> p_sottoconti;
    QList<TContoTavolo> p_contiTavolo;
    QString p_sottoconto;
    bool p_sottocontoTutti = false; // every sub-account is shown
    QList<qint32> p_piattiEsauriti{-1};
    QList<TPoolMenu> p_poolMenu;
    qint32 p_poolMenuCorrente = -1;

    // Cancellations of stored lines made since the table was opened, queued on the handle.
    QList<OrderLineArgs> p_storni;
    // The handle's queue may still hold lines of a commit that failed: the next close reopens
    // the table instead of queueing them twice.
    bool p_commitFallito = false;
    qint32 p_listinoRiapertura = 0; // the price list to give the reopened table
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
};

} // namespace quarvo
