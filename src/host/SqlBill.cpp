/*
 * Builds a bill in memory from the orders of one table and turns it into a stored document.
 * LoadTable and the setters fill the DocumentRecord while it is editable. DocumentNumber stores it
 * as printed. Confirm stores it, or only updates the state of a document already stored, and when
 * definitive also removes the billed orders and records any room charge. Once docId is set or
 * Confirm has succeeded, every setter refuses, so memory and the stored document cannot drift
 * apart; a failed store restores docId and the number so the bill can be tried again.
 */
#include "host/SqlBill.h"

#include "common/Clock.h"
#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"
#include "host/TableState.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// A null card column gives an empty text; otherwise the integer is formatted, e.g. 4711 gives
// "4711".
QString cardText(const QVariant &v) { return v.isNull() ? QString() : QString::number(v.toLongLong()); }

} // namespace

// The date defaults to the clock's time at construction; SetDate can replace it before the bill is
// stored.
SqlBill::SqlBill(HostDatabase &d, const Clock &c) : db(d), clock(c) { doc.date = clock.now(); }

void SqlBill::requireEditable() const
{
    if (docId >= 0 || confirmed)
        throw QvoError(kRefused, u"Il documento %1 è già stato emesso"_s.arg(doc.number));
}

void SqlBill::requireIndex(qint32 index) const
{
    if (index < 0 || index >= doc.lines.size())
        throw QvoError(kRefused, u"Riga %1 del conto inesistente"_s.arg(index));
}

void SqlBill::LoadTable(qint32 tableCode)
{
    requireEditable();
    requireTable(db, tableCode);
    // Sorting by COALESCE(IDMOVCOLLEG, ID) and then by ID puts a linked row right after the row it
    // names: rows 10, 11 and 12, with 12 linked to 10, come out as 10, 12, 11. The LEFT JOIN keeps
    // orders whose dish is not in PIATTI; their NOSERVIZIO is null, so NoServizio is false.
    RecordSet rs = db.query(u"SELECT M.ID, M.PIATTO, M.DESCRIZIONE, M.QUANT, M.PREZZO, M.TCODE, M.IDCONTOSEP, "
                            "P.NOSERVIZIO FROM MOVTAV M LEFT OUTER JOIN PIATTI P ON M.PIATTO = P.CODICE "
                            "WHERE M.TAVOLO = ? ORDER BY COALESCE(M.IDMOVCOLLEG, M.ID), M.ID"_s,
                            {qlonglong(tableCode)});
    doc.table = tableCode;
    // Replaces the lines, so loading again discards lines added and amounts changed earlier.
    doc.lines.clear();
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        BillLine line;
        line.IdMov = qint32(rs.Field(u"ID"_s).toLongLong());
        line.Piatto = qint32(rs.Field(u"PIATTO"_s).toLongLong());
        line.Descrizione = rs.Field(u"DESCRIZIONE"_s).toString();
        line.Quant = rs.Field(u"QUANT"_s).toDouble();
        // The line amount is quantity times unit price, e.g. 2 × 3.50 gives 7.00; SetLineAmount
        // may override it later.
        line.Importo = line.Quant * rs.Field(u"PREZZO"_s).toDouble();
        line.TCode = cardText(rs.Field(u"TCODE"_s));
        line.IdContoSep = rs.Field(u"IDCONTOSEP"_s).toString();
        line.NoServizio = rs.Field(u"NOSERVIZIO"_s).toString() == u"S"_s;
        doc.lines.append(line);
    }
}

void SqlBill::RestrictToSubAccount(const QString &id)
{
    requireEditable();
    doc.subAccount = id;
    // Lines not taken from MOVTAV (IdMov not positive) are always kept. An empty id keeps only the
    // orders that have no sub-account.
    doc.lines.removeIf([&](const BillLine &l) { return l.IdMov > 0 && l.IdContoSep != id; });
}

BillLine SqlBill::Line(qint32 index) const
{
    requireIndex(index);
    return doc.lines[index];
}

void SqlBill::SetLineAmount(qint32 index, double importo)
{
    requireEditable();
    requireIndex(index);
    // Only the amount changes. Quant stays as loaded, which settle relies on to match the order
    // row.
    doc.lines[index].Importo = importo;
}

void SqlBill::AddLine(const QString &descrizione, double quant, double importo)
{
    requireEditable();
    BillLine line;
    line.Descrizione = descrizione;
    line.Quant = quant;
    line.Importo = importo;
    doc.lines.append(line);
}

void SqlBill::SetDocumentType(qint32 tipo)
{
    requireEditable();
    doc.type = tipo;
}

void SqlBill::SetDestination(qint32 id)
{
    requireEditable();
    doc.destination = id;
}

void SqlBill::SetDate(const QDateTime &data)
{
    requireEditable();
    doc.date = data;
}

void SqlBill::SetAdvance(double acconto)
{
    requireEditable();
    doc.advance = acconto;
}

void SqlBill::SetCardCode(const QString &card)
{
    requireEditable();
    doc.card = card;
}

void SqlBill::ChargeToRoom(qint32 camera, qint32 codPre, const QString &descrizione)
{
    requireEditable();
    // A reservation code of 0 or below is stored as NULL by settle.
    if (camera < 1)
        throw QvoError(kRefused, u"Camera %1 non valida"_s.arg(camera));
    room = camera;
    reservation = codPre;
    roomText = descrizione;
}

double SqlBill::Total() const
{
    double sum = 0;
    for (const BillLine &l : doc.lines)
        sum += l.Importo;
    // E.g. lines of 7.00 and 5.00 with an advance of 4.00 give a total of 8.00.
    return sum - doc.advance;
}

void SqlBill::store(char state)
{
    // Refuses a bill with a negative table, since settle and the occupation update need the table
    // that LoadTable sets.
    if (doc.table < 0)
        throw QvoError(kRefused, u"Il conto non è stato caricato da alcun tavolo"_s);
    // doc.total is written only here, so the stored total reflects the lines at the moment of
    // storing.
    doc.total = Total();
    docId = storeDocument(db, doc, state);
}

qint32 SqlBill::DocumentNumber()
{
    // The first call stores the document as printed; later calls return the number already
    // assigned without touching the database.
    if (docId < 0 && !confirmed) {
        const qint32 numberBefore = doc.number;
        try {
            db.transaction([&] { store(kDocPrinted); });
        } catch (...) {
            // A commit that failed after the document was written leaves nothing stored.
            docId = -1;
            doc.number = numberBefore;
            throw;
        }
    }
    return doc.number;
}

void SqlBill::settle()
{
    for (const BillLine &line : doc.lines) {
        if (line.IdMov <= 0)
            continue;
        // A line changed since the bill was made (cancelled or billed elsewhere) stops the whole
        // confirmation: the table must not lose what this bill did not charge.
        if (db.execute(u"DELETE FROM MOVTAV WHERE ID = ? AND TAVOLO = ? AND QUANT = ?"_s,
                       {qlonglong(line.IdMov), qlonglong(doc.table), line.Quant}) != 1)
            throw QvoError(kRefused, u"Le ordinazioni del tavolo %1 sono cambiate: ristampare il conto"_s.arg(doc.table));
    }
    // Runs after store inside the same transaction, so docId already holds the id of the new
    // document.
    if (room > 0)
        db.execute(u"INSERT INTO ADDEBITICAMERA (CAMERA, CODPRE, DESCRIZIONE, IMPORTO, DATA, IDDOC) "
                   "VALUES (?, ?, ?, ?, ?, ?)"_s,
                   {qlonglong(room), reservation > 0 ? QVariant(qlonglong(reservation)) : QVariant(), roomText,
                    Total(), clock.now(), docId});
    updateOccupation(db, doc.table, clock.now());
}

void SqlBill::Confirm(bool definitivo)
{
    if (confirmed)
        throw QvoError(kRefused, u"Il documento %1 è già stato confermato o annullato"_s.arg(doc.number));
    // A non-definitive call stores the document as invalidated and leaves the table's orders in
    // place.
    const char state = definitivo ? kDocConfirmed : kDocInvalidated;
    const qlonglong idBefore = docId;
    const qint32 numberBefore = doc.number;
    try {
        db.transaction([&] {
            // A document already stored by DocumentNumber only changes state; otherwise it is
            // stored directly in its final state.
            if (docId < 0)
                store(state);
            else
                db.execute(u"UPDATE DOCUMENTI SET STATO = ? WHERE ID = ?"_s, {QString(QLatin1Char(state)), docId});
            if (definitivo)
                settle();
        });
    } catch (...) {
        docId = idBefore;
        doc.number = numberBefore;
        throw;
    }
    // Set only after the transaction returns, so a failed Confirm can be retried.
    confirmed = true;
}

QString SqlBill::Text() const
{
    // Works on a copy so the computed total does not change doc.total, which stays as written by
    // store.
    DocumentRecord shown = doc;
    shown.total = Total();
    return renderDocument(shown);
}

} // namespace quarvo
