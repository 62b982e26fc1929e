#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace quarvo {

// Host document type codes.
constexpr qint32 kDocRicevutaFiscale = 0;
constexpr qint32 kDocProforma = 3;
constexpr qint32 kDocScontrino = 4;

// One line of a bill: a stored order line of the table, or a line added to the bill.
struct BillLine
{
    QString Descrizione;
    double Quant = 0;         // 0 for a line without quantity (discount, service)
    double Importo = 0;       // amount of the whole line (quantity x unit price)
    qint32 Piatto = -1;       // dish code, -1 for an added line
    QString TCode;            // card the line is charged to, "" = none
    QString IdContoSep;       // sub-account, "" = none
    bool NoServizio = false;  // the dish is not subject to the service charge
    qint32 IdMov = -1;        // the stored order line, -1 for an added line
};

// A bill of a table. Nothing is stored until DocumentNumber or Confirm; then the document is
// stored with its lines and a text rendering for the restaurant's printer. Every operation may
// throw QvoError.
class HostBill
{
public:
    virtual ~HostBill() = default;
    // Loads the stored lines of the table (main lines followed by their variations).
    virtual void LoadTable(qint32 tableCode) = 0;
    // Keeps only the lines of one sub-account.
    virtual void RestrictToSubAccount(const QString &id) = 0;
    virtual qint32 LineCount() const = 0;
    // Line 0 to LineCount()-1; QvoError outside.
    virtual BillLine Line(qint32 index) const = 0;
    // Reprices a line (card price lists).
    virtual void SetLineAmount(qint32 index, double importo) = 0;
    // Adds a line of the bill itself (discount, service, minimum charge).
    virtual void AddLine(const QString &descrizione, double quant, double importo) = 0;
    virtual void SetDocumentType(qint32 tipo) = 0;
    virtual qint32 DocumentType() const = 0;
    // Receipt-printer destination id; 1 or unset = the default printer.
    virtual void SetDestination(qint32 id) = 0;
    virtual void SetDate(const QDateTime &data) = 0;
    virtual void SetAdvance(double acconto) = 0;
    virtual void SetCardCode(const QString &card) = 0;
    // On confirmation the total goes to the room (and reservation, -1 = none) instead of being paid.
    virtual void ChargeToRoom(qint32 camera, qint32 codPre, const QString &descrizione) = 0;
    // Sum of the line amounts less the advance payment.
    virtual double Total() const = 0;
    // The document's number in the numbering of its type; the first call stores the document as
    // printed and awaiting confirmation.
    virtual qint32 DocumentNumber() = 0;
    // True: definitive; the billed lines leave the table (which is freed when none is left) and a
    // room charge is booked, all in one transaction. False: the document is invalidated and the
    // table keeps its lines. A second confirmation is refused.
    virtual void Confirm(bool definitivo) = 0;
    // The text rendering of the bill as printed.
    virtual QString Text() const = 0;
};

// A stored order line of a table offered to a separate bill.
struct SeparateBillItem
{
    qint32 Id = -1;     // the stored order line
    qint32 Piatto = -1; // dish code
    QString Descrizione;
    double Quant = 0;
    double Prezzo = 0;     // unit price
    qint32 Collegamento = 0; // the main line of a variation, 0 for a main line
    QString IdContoSep;    // sub-account, "" = none
    QString Um;            // unit of measure, "" = pieces
    bool NoServizio = false; // the dish is not subject to the service charge
};

// What to take of one item: its index in Items() and the quantity.
struct SeparateBillChoice
{
    qint32 item = 0;
    double quant = 0;
};

// The separate bill of one table: holds the table (another instance cannot open it meanwhile)
// until destroyed. Every operation may throw QvoError.
class HostSeparateBill
{
public:
    virtual ~HostSeparateBill() = default;
    // The table's billable items, main lines followed by their variations.
    virtual QList<SeparateBillItem> Items() const = 0;
    virtual void SetDocumentType(qint32 tipo) = 0;
    // Adds a line of the next document itself (the service charge), stored after the chosen items.
    virtual void AddLine(const QString &descrizione, double quant, double importo) = 0;
    // Stores a confirmed document with the chosen quantities, the lines added since the last Print,
    // the total shown to the waiter and the card ("" = none), and takes those quantities off the
    // table, all in one transaction; a main line taken whole takes its variations with it. Items()
    // then holds what is left. Returns the document number. A choice beyond an item's quantity is
    // refused and nothing is stored. The added lines are forgotten either way. Once the document is
    // stored Print never throws: when what is left cannot be read back, Items() and every later
    // Print are refused, and the caller ends the separate bill.
    virtual qint32 Print(const QList<SeparateBillChoice> &choices, double totale, const QString &card) = 0;
    // The text rendering of the last printed document.
    virtual QString LastText() const = 0;
};

} // namespace quarvo
