#pragma once

#include "host/HostDocuments.h"
#include "host/RecordSet.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace quarvo {

// One recipient of the management system's messages.
struct MessageDestination
{
    qint32 Kind = 0;   // 1 = handheld terminal
    qint32 Number = 0; // terminal number
    QString Name;
};

// One destination of faxes and messages sent from a terminal.
struct FaxDestination
{
    qint32 Codice = 0;
    QString Nome;
    qint32 Tipo = 0; // 0 = person, 2 = service; other types are not offered on the terminal
};

// The longest free description and sub-account id a stored order line keeps: a database server
// refuses a longer one, and with it the whole order.
constexpr qsizetype kOrderDescriptionLength = 60;
constexpr qsizetype kSubAccountLength = 20;

// One order line for the table handle's add-order-line operation.
struct OrderLineArgs
{
    qint32 cancelledLineId = 0; // for a cancellation the id of the stored line it cancels, else 0
    qint32 piatto = 0;          // dish code
    QString descrizione;      // free description, "" = the dish's own
    double quant = 0;         // quantity; negative = cancellation of a stored line
    qint32 seq = 0;           // course sequence
    QString tcode;            // card code as text ("-1" = none)
    qint32 idPoolMenu = 0;    // menu pool, 0 = none
    QString idContoSep;       // sub-account, "" = none
    QByteArray faxMessage;    // drawing attached to the line, as the terminal sent it; empty = none

    bool operator==(const OrderLineArgs &) const = default;
};

// The lines stored on a table, as an opening reads them. Numbers as the session's readers give
// them: NULL is 0, a quantity is rounded to a whole number. Each text is kept once, in `texts`:
// a table of thousands of lines is handed over and kept without a string for each.
struct TableLines
{
    struct Line
    {
        qint32 id = 0;           // MOVTAV.ID
        qint32 dish = 0;         // PIATTO
        qint32 quant = 0;        // QUANT
        qint32 printType = 0;    // TIPOSTAMPA
        qint32 seq = 0;          // SEQ
        qint32 menuPool = 0;     // IDPOOLMENU
        quint32 description = 0; // DESCRIZIONE, as an index into `texts`
        quint32 subAccount = 0;  // IDCONTOSEP, as an index into `texts`
        bool linked = false;     // IDMOVCOLLEG is set: a variation or a menu's component
        bool menu = false;       // the dish's MENU flag is "S"
    };

    QList<Line> lines;            // in course and entry order: SEQ, then ID
    QStringList texts{QString()}; // index 0 is NULL or an empty text

    const QString &text(quint32 index) const { return texts.at(index); }
};

// A fresh batch id for TableHandle::Commit.
inline QString NewBatchId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An open table of the management system, held by one host-server instance. Operations that
// fail throw QvoError with the reason as text.
class TableHandle
{
public:
    virtual ~TableHandle() = default;
    // Called once right after opening.
    virtual void Prepara() = 0;
    // Waiter id recorded on the table (0 when none) and its setter.
    virtual qint32 Cameriere() const = 0;
    virtual void SetCameriere(qint32 waiterId) = 0;
    // Price list 1 to 4 of the table and its setter.
    virtual qint32 Listino() const = 0;
    virtual void SetListino(qint32 listino) = 0;
    // The table's current course sequence and the sequence called to the kitchen.
    virtual qint32 SequenzaCorrente() const = 0;
    virtual qint32 SequenzaChiamata() const = 0;
    // Advances the called sequence when `avanza` is true.
    virtual void AvanzaSequenza(bool avanza) = 0;
    // Queues one order line; nothing is stored until Commit. A negative quantity with
    // `cancelledLineId` set cancels that many portions of that stored line (a line cancelled whole
    // leaves with its variations); with it 0 it is a line of its own (a removed ingredient).
    virtual void AggiungiRiga(const OrderLineArgs &line) = 0;
    // Stores every queued line in one transaction (all or none) together with `batch`, a UUID text
    // naming this work, and releases the table. A batch already stored (an earlier attempt whose
    // answer was lost) stores nothing and gives false; true when stored now.
    virtual bool Commit(const QString &batch) = 0;
    // True when `batch` was stored by an earlier commit.
    virtual bool BatchStored(const QString &batch) = 0;
    // Closes the handle without giving the table back: its orders are kept pending by this host,
    // which commits them later through OpenPendingTable; queued lines are dropped.
    virtual void Keep() = 0;
    // Closes and frees the table without orders; queued lines are dropped.
    virtual void Libera() = 0;
    // The table's code.
    virtual qint32 Codice() const = 0;
};

// The management system's server: settings, text files, queries, message destinations, tables
// and documents. Each session owns an instance of its own. Every call may throw QvoError; the
// caller reports it and does not retry.
class HostServer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HostServer() override = default;

    // False until the database answers; nothing else is called before.
    virtual bool IsReady() = 0;
    virtual bool HasPlusFeatures() = 0;
    virtual bool IsTopEdition() = 0;
    // The management system's current date and time.
    virtual QDateTime DataCorrente() = 0;

    // Value of a configuration key; "" when unset.
    virtual QString GetConfigValue(const QString &key) = 0;
    virtual void SetConfigValue(const QString &key, const QString &value) = 0;
    // Whole content of a text file of the configured folder; "" when missing. A name that would
    // leave the folder is refused (QvoError).
    virtual QString ReadTextFile(const QString &name) = 0;
    virtual QString ReadLayoutFile(const QString &name) = 0;

    // Runs a statement written by the program; the rows of a SELECT, an empty set otherwise.
    virtual RecordSet OpenQuery(const QString &sql) = 0;
    // The same with "?" placeholders bound to `params`: the only way outside values reach SQL.
    virtual RecordSet OpenQuery(const QString &sql, const QVariantList &params) = 0;

    // The destinations of other kinds and this host's own handhelds: hosts sharing the database
    // see, add and remove only their own handhelds (terminal numbers repeat between restaurants).
    virtual QList<MessageDestination> MessageDestinations() = 0;
    virtual void AddMessageDestination(qint32 terminal, const QString &name) = 0;
    virtual void RemoveMessageDestination(qint32 terminal) = 0;
    virtual void SetMessageOption(qint32 option) = 0;
    // Puts a fax drawn on a terminal (its bytes as the terminal sent them, every value allowed) in
    // the outbox for destination `id` of the fax list; refused (QvoError) for an unknown destination.
    virtual void SendMessage(const QString &name, qint32 id, qint32 terminal, const QByteArray &drawing) = 0;
    // Inside an OnMessage handler: true = taken (or dropped), false = offer again later. The message
    // is this host's alone while its handler runs: no other host is offered it meanwhile.
    virtual void SetMessageHandled(bool handled) = 0;
    // Inside an OnMessage handler: the management system's id of the message offered; -1 outside.
    virtual qint32 OfferedMessageId() const = 0;
    // A message taken earlier (SetMessageHandled(true)) is offered again as if never taken: the
    // session that took it ended before its waiter read it. An id that is not taken is left alone.
    virtual void ReturnMessage(qint32 id) = 0;
    // A message taken earlier was read by its waiter, or dropped on purpose: it is never handed
    // back, not even by this host's next start after a kill -9. An id not taken here is left alone.
    virtual void MarkMessageRead(qint32 id) = 0;
    // The destinations a terminal may send faxes and messages to, in code order.
    virtual QList<FaxDestination> FaxDestinations() = 0;

    // The marks a waiter leaves on a table for the management system's table plan: a pre-bill was
    // printed (the table waits for its bill), or the waiter marked it from the functions menu.
    virtual void MarkTableBillPrinted(qint32 code) = 0;
    virtual void MarkTable(qint32 code) = 0;

    // The main table that table `code` is joined to; 0 when none.
    virtual qint32 MainTableOf(qint32 code) = 0;
    // The lines stored on table `code`, in course and entry order (SEQ, then ID).
    virtual TableLines StoredTableLines(qint32 code) = 0;
    // The codes of the dishes sold out today, in code order (-1 for a code the database left empty).
    virtual QList<qint32> SoldOutDishes() = 0;
    // The sub-account ids used by the stored lines of table `code`, in order, each once.
    virtual QStringList TableSubAccounts(qint32 code) = 0;

    // Every table but the temporary ones and those in `hidden`, in code order, with its own and its
    // main table's occupancy: CODICE, POSIZIONE, TAVPRINC, ORAOCCUPAZ_1 and PROGR_1 (the table's),
    // ORAOCCUPAZ_2 and PROGR_2 (the main table's).
    virtual RecordSet TableOccupancy(const QList<qint32> &hidden) = 0;

    // The guests present in room `room` on `day` (arrived on or before, leaving on or after it):
    // CODCAM, CODPRE (the reservation), COGNOME and NOME.
    virtual RecordSet RoomGuests(qint32 room, const QDate &day) = 0;

    // What a bill of table `table` is made of, one row per stored line: IMPORTO and the dish's
    // NOSERVIZIO. Amounts at the stored prices for `priceList` 0, else at that list's prices (lines
    // without one left out). `subAccount` unset = every line; "" = the lines of no sub-account.
    virtual RecordSet TableAmounts(qint32 table, qint32 priceList,
                                   const std::optional<QString> &subAccount) = 0;
    // The price of `dish` in list `priceList` with the dish's NOSERVIZIO: PREZZO, NOSERVIZIO; no row
    // when the list does not price it.
    virtual RecordSet DishPrice(qint32 priceList, qint32 dish) = 0;
    // The price of `dish` in list `priceList` alone; none when the list does not price it.
    virtual std::optional<double> ListPrice(qint32 dish, qint32 priceList) = 0;
    // The ids of the stored lines of table `table` that are components of a menu.
    virtual QList<qint32> MenuComponentLines(qint32 table) = 0;

    // Reads of the card `card` (no row for an unknown card), each with the columns its check needs:
    // the holder and every condition (COGNOME, NOME, IMPORTO, RESIDUO, CREDITO, RESIDUOCREDITO,
    // SCADENZA, LISTINO, SCONTO, TIPO, ADDEBITOMIN, ADDEBITOMAX, GIORNIVALIDITA, DALLE1, ALLE1,
    // DALLE2, ALLE2, and the agency's RAGSOC)...
    virtual RecordSet CardHolder(qint32 card) = 0;
    // ...the credit and its limits with the price terms (IMPORTO, RESIDUO, LISTINO, SCONTO, CREDITO,
    // RESIDUOCREDITO, TIPO, ADDEBITOMIN, ADDEBITOMAX)...
    virtual RecordSet CardLimits(qint32 card) = 0;
    // ...the price terms (LISTINO, SCONTO)...
    virtual RecordSet CardPriceTerms(qint32 card) = 0;
    // ...the credit (IMPORTO, RESIDUO, CREDITO, RESIDUOCREDITO, TIPO, ADDEBITOMAX)...
    virtual RecordSet CardBalance(qint32 card) = 0;
    // ...and the terms of its bill (LISTINO, SCONTO, ADDEBITOMIN).
    virtual RecordSet CardBillTerms(qint32 card) = 0;
    // What the stored lines charged to card `card` add up to; 0 when none.
    virtual double CardCharged(qint32 card) = 0;

    // The lists the terminals are loaded with. `hidden` and `hiddenCategories` leave those tables
    // and the dishes of those categories out. The waiters: ID, NOMINATIVO, PASSWD, MODQUANTITA,
    // STAMP_REC_CONTI, LIBERATAVOLO.
    virtual RecordSet Waiters() = 0;
    // The tables offered to the terminals, in code order: CODICE, POSIZIONE, SERVIZIO.
    virtual RecordSet TerminalTables(const QList<qint32> &hidden) = 0;
    // The dish categories, in code order: CODICE, CATEGORIA, SCANCODE.
    virtual RecordSet Categories(const QList<qint32> &hiddenCategories) = 0;
    // The dishes still sold, by description: CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE,
    // VARIAZIONE, MENU and the category's SEQDEF.
    virtual RecordSet Dishes(const QList<qint32> &hiddenCategories) = 0;
    // The pools of menu dish `menuDish` holding a dish not hidden, in id order: ID, RICORRENZE,
    // DESCRIZIONE.
    virtual RecordSet MenuPools(qint32 menuDish, const QList<qint32> &hiddenCategories) = 0;
    // The dishes of pool `pool` not hidden, by description: IDPIATTO.
    virtual RecordSet PoolDishes(qint32 pool, const QList<qint32> &hiddenCategories) = 0;
    // Which of the lists an operator fills before the terminals can be served ("waiters", "tables",
    // "categories", "dishes") are still empty.
    virtual QStringList MissingRestaurantData() = 0;

    // Moves the lines of table `from` to table `to`; refusal throws QvoError with the reason.
    virtual void MoveTable(qint32 from, qint32 to) = 0;
    // Opens a table for this instance; throws QvoError when it may not be opened here (another
    // instance holds it, unknown code, database error).
    virtual std::unique_ptr<TableHandle> OpenTable(qint32 code) = 0;
    // Opens a table whose orders this host keeps pending: the lock another instance of this
    // installation holds on it (a session that ended, an earlier run) passes to this one. Only for
    // tables the host's order journal holds, on which no session of this host works.
    virtual std::unique_ptr<TableHandle> OpenPendingTable(qint32 code) = 0;
    // An empty bill, to be loaded with a table.
    virtual std::unique_ptr<HostBill> NewBill() = 0;
    // The separate bill of a table; refused (QvoError) while another instance holds the table.
    virtual std::unique_ptr<HostSeparateBill> SeparateBill(qint32 tableCode) = 0;

Q_SIGNALS:
    // A message for a terminal is pending.
    void OnMessage(const QDateTime &dataMessaggio, qint32 terminal, const QString &from,
                   const QString &messaggio);
    // The management system asks for a list reload and reconnection.
    void OnForceRefresh();
    // The management system is closing.
    void OnQuit();
    // A line for the operator about what the server decided on its own while doing what it was
    // asked (a cancellation of a stored line that could no longer apply and was dropped).
    void Notice(const QString &text);
};

// Makes a new host-server instance (one per session).
using HostServerFactory = std::function<std::unique_ptr<HostServer>()>;

} // namespace quarvo
