/*
 * Builds a separate bill for one table that is already locked. The constructor reads the table's
 * MOVTAV lines, with each dish's unit and no-service flag, into `items`. Print checks the chosen
 * items and quantities. In one transaction it stores a confirmed document holding the chosen lines
 * and any lines queued by AddLine, then takes the billed quantities off the table. It then reads
 * the items again. The lock is given back by the destructor, or by the constructor when its first
 * read fails.
 */
#include "host/SqlSeparateBill.h"

#include "common/Clock.h"
#include "common/QvoError.h"
#include "host/Documents.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"
#include "host/TableLocks.h"
#include "host/TableState.h"

#include <QHash>

#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Quantities are doubles, so a remainder at or below this counts as zero, and a choice may exceed
// the stored quantity by this much.
constexpr double kQuantityEpsilon = 1e-9;

} // namespace

SqlSeparateBill::SqlSeparateBill(HostDatabase &d, TableLocks &l, const Clock &c, qint32 t)
    : db(d), locks(l), clock(c), table(t)
{
    // A constructor that throws never reaches the destructor, so the lock taken by the caller is
    // given back here before rethrowing.
    try {
        load();
    } catch (...) {
        locks.release(table);
        throw;
    }
}

SqlSeparateBill::~SqlSeparateBill()
{
    try {
        locks.release(table);
    } catch (...) {
        // The lock expires on its own.
    }
}

QList<SeparateBillItem> SqlSeparateBill::Items() const
{
    if (!unread.isEmpty())
        throw QvoError(kDatabaseError,
                       u"Piatti del tavolo %1 non riletti dopo la stampa (%2)"_s.arg(table).arg(unread));
    return items;
}

void SqlSeparateBill::load()
{
    RecordSet rs = db.query(u"SELECT M.ID, M.PIATTO, M.DESCRIZIONE, M.QUANT, M.PREZZO, M.IDMOVCOLLEG, M.IDCONTOSEP, "
                            "P.UM, P.NOSERVIZIO FROM MOVTAV M LEFT OUTER JOIN PIATTI P ON M.PIATTO = P.CODICE "
                            "WHERE M.TAVOLO = ? ORDER BY COALESCE(M.IDMOVCOLLEG, M.ID), M.ID"_s,
                            {qlonglong(table)});
    items.clear();
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        SeparateBillItem item;
        item.Id = qint32(rs.Field(u"ID"_s).toLongLong());
        item.Piatto = qint32(rs.Field(u"PIATTO"_s).toLongLong());
        item.Descrizione = rs.Field(u"DESCRIZIONE"_s).toString();
        item.Quant = rs.Field(u"QUANT"_s).toDouble();
        item.Prezzo = rs.Field(u"PREZZO"_s).toDouble();
        // A null IDMOVCOLLEG converts to 0, so Collegamento is 0 for a main line.
        item.Collegamento = qint32(rs.Field(u"IDMOVCOLLEG"_s).toLongLong());
        item.IdContoSep = rs.Field(u"IDCONTOSEP"_s).toString();
        item.Um = rs.Field(u"UM"_s).toString().trimmed();
        item.NoServizio = rs.Field(u"NOSERVIZIO"_s).toString() == u"S"_s;
        items.append(item);
    }
}

void SqlSeparateBill::takeOff(const SeparateBillItem &item, double quant)
{
    // The quantity is read again inside Print's transaction rather than trusted from `items`.
    RecordSet rs = db.query(u"SELECT QUANT FROM MOVTAV WHERE ID = ?"_s, {qlonglong(item.Id)});
    rs.MoveFirst();
    if (rs.Eof()) {
        // A variation chosen with its main line has already left with it.
        if (item.Collegamento > 0)
            return;
        throw QvoError(kRefused, u"La riga %1 non è più sul tavolo %2"_s.arg(item.Id).arg(table));
    }
    // With 3 stored, taking 1 leaves 2 and updates the row; taking 3 leaves 0, which deletes the
    // row and its linked lines.
    const double left = rs.Field(u"QUANT"_s).toDouble() - quant;
    if (left > kQuantityEpsilon) {
        db.execute(u"UPDATE MOVTAV SET QUANT = ? WHERE ID = ?"_s, {left, qlonglong(item.Id)});
        return;
    }
    // Linked lines go first, so no variation is left pointing at a deleted line. When one of them
    // is chosen later in the same Print, its takeOff finds no row and returns through the
    // Collegamento check.
    db.execute(u"DELETE FROM MOVTAV WHERE IDMOVCOLLEG = ?"_s, {qlonglong(item.Id)});
    db.execute(u"DELETE FROM MOVTAV WHERE ID = ?"_s, {qlonglong(item.Id)});
}

void SqlSeparateBill::AddLine(const QString &descrizione, double quant, double importo)
{
    BillLine line;
    line.Descrizione = descrizione;
    line.Quant = quant;
    line.Importo = importo;
    added.append(line);
}

qint32 SqlSeparateBill::Print(const QList<SeparateBillChoice> &choices, double totale, const QString &card)
{
    // `added` is emptied before any check, so lines queued with AddLine belong to this call only,
    // even when it throws.
    const QList<BillLine> aggiunte = std::exchange(added, {});
    if (choices.isEmpty())
        throw QvoError(kRefused, u"Nessuna voce scelta per il conto separato"_s);
    // Quantities are summed per item, so several choices of one line cannot together exceed it.
    // The absolute value covers negative lines. For example, an item of 2 chosen as 1.5 and 1
    // totals 2.5 and is refused.
    QHash<qint32, double> taken;
    for (const SeparateBillChoice &c : choices) {
        if (c.item < 0 || c.item >= items.size() || c.quant <= 0)
            throw QvoError(kRefused, u"Voce %1 del conto separato non valida"_s.arg(c.item));
        taken[c.item] += c.quant;
        if (taken[c.item] > std::abs(items[c.item].Quant) + kQuantityEpsilon)
            throw QvoError(kRefused, u"Quantità scelta oltre quella presente per \"%1\""_s.arg(items[c.item].Descrizione));
    }
    DocumentRecord doc;
    doc.type = type;
    doc.date = clock.now();
    doc.table = table;
    doc.card = card;
    doc.total = totale;
    doc.separate = true;
    for (const SeparateBillChoice &c : choices) {
        const SeparateBillItem &item = items[c.item];
        // A removed ingredient keeps its negative quantity.
        const double quant = item.Quant < 0 ? item.Quant : c.quant;
        BillLine line;
        line.Descrizione = item.Descrizione;
        line.Quant = quant;
        line.Importo = quant * item.Prezzo;
        line.Piatto = item.Piatto;
        line.TCode = card;
        line.IdContoSep = item.IdContoSep;
        line.IdMov = item.Id;
        doc.lines.append(line);
    }
    doc.lines += aggiunte;
    // The document, the quantities taken off and the table's occupation are written together or
    // not at all.
    db.transaction([&] {
        storeDocument(db, doc, kDocConfirmed);
        for (const SeparateBillChoice &c : choices)
            takeOff(items[c.item], items[c.item].Quant < 0 ? items[c.item].Quant : c.quant);
        updateOccupation(db, table, clock.now());
    });
    lastText = renderDocument(doc);
    // The document is stored: whatever happens now, it must be reported as printed, or the waiter
    // would print the same dishes again.
    try {
        // Reading fails only after the document is committed. In that case `items` is emptied and
        // the reason is kept in `unread`, so Items refuses instead of offering lines already
        // billed.
        load();
    } catch (const QvoError &e) {
        items.clear();
        unread = e.text;
    }
    return doc.number;
}

} // namespace quarvo
