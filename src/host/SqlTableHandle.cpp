#include "host/SqlTableHandle.h"

#include "common/Clock.h"
#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"
#include "host/TableLocks.h"
#include "host/TableState.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr qint32 kLastSequence = 9;
constexpr double kQuantityEpsilon = 1e-9;

QVariant nullIfEmpty(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The card code of a line as stored: "-1", "" and anything that is not a number mean none. A
// transponder's card number may be negative.
QVariant cardValue(const QString &tcode)
{
    bool ok = false;
    const qlonglong v = tcode.trimmed().toLongLong(&ok);
    return ok && v != -1 ? QVariant(v) : QVariant();
}

} // namespace

SqlTableHandle::SqlTableHandle(HostDatabase &d, TableLocks &l, const Clock &c, qint32 tableCode, NoticeSink n)
    : db(d), locks(l), clock(c), code(tableCode), notice(std::move(n))
{
    load();
}

SqlTableHandle::~SqlTableHandle()
{
    if (closed)
        return;
    try {
        locks.release(code);
    } catch (...) {
        // The lock expires on its own when it cannot be removed now.
    }
}

void SqlTableHandle::requireOpen() const
{
    if (closed)
        throw QvoError(kRefused, u"Il tavolo %1 è già stato chiuso"_s.arg(code));
}

void SqlTableHandle::load()
{
    RecordSet rs = db.query(u"SELECT CAMERIERE, LISTINO, SEQCORRENTE, SEQCHIAMATA FROM TAVOLI WHERE CODICE = ?"_s,
                            {qlonglong(code)});
    rs.MoveFirst();
    if (rs.Eof())
        throw QvoError(kRefused, u"Il tavolo %1 non esiste"_s.arg(code));
    waiter = qint32(rs.Field(u"CAMERIERE"_s).toLongLong());
    priceList = qint32(rs.Field(u"LISTINO"_s).toLongLong());
    if (priceList < 1 || priceList > 4)
        priceList = 1;
    currentSeq = qint32(rs.Field(u"SEQCORRENTE"_s).toLongLong());
    calledSeq = qint32(rs.Field(u"SEQCHIAMATA"_s).toLongLong());
}

void SqlTableHandle::Prepara()
{
    // The constructor read the table's row, right before this call.
    requireOpen();
}

void SqlTableHandle::SetCameriere(qint32 waiterId)
{
    requireOpen();
    // A table is mostly reopened by its own waiter: on SQLite each write outside a transaction
    // waits for the disk.
    if (waiterId > 0 && waiterId == waiter)
        return;
    db.execute(u"UPDATE TAVOLI SET CAMERIERE = ? WHERE CODICE = ?"_s,
               {waiterId > 0 ? QVariant(qlonglong(waiterId)) : QVariant(), qlonglong(code)});
    waiter = waiterId > 0 ? waiterId : 0;
}

void SqlTableHandle::SetListino(qint32 listino)
{
    requireOpen();
    if (listino < 1 || listino > 4)
        throw QvoError(kRefused, u"Listino %1 non valido (ammessi da 1 a 4)"_s.arg(listino));
    db.execute(u"UPDATE TAVOLI SET LISTINO = ? WHERE CODICE = ?"_s, {qlonglong(listino), qlonglong(code)});
    priceList = listino;
}

void SqlTableHandle::AvanzaSequenza(bool avanza)
{
    requireOpen();
    advance = avanza;
}

void SqlTableHandle::AggiungiRiga(const OrderLineArgs &line)
{
    requireOpen();
    queued.append(line);
}

void SqlTableHandle::cancelLine(qint32 id, double quant, StoredLines::Commit &copy)
{
    RecordSet rs = db.query(u"SELECT QUANT FROM MOVTAV WHERE ID = ? AND TAVOLO = ?"_s, {qlonglong(id), qlonglong(code)});
    rs.MoveFirst();
    // Someone else changed the line since the waiter saw it (a separate bill, the management
    // software): failing here would keep every later order of the table from being stored.
    const double stored = rs.Eof() ? 0.0 : rs.Field(u"QUANT"_s).toDouble();
    if (rs.Eof() || stored + kQuantityEpsilon < quant) {
        const QString why =
            rs.Eof() ? u"la riga non è più sul tavolo"_s : u"ne restano solo %1"_s.arg(stored);
        if (notice)
            notice(
                u"ATTENZIONE: storno della riga %1 del tavolo %2 (quantità %3) non applicato (%4)"_s.arg(id)
                    .arg(code)
                    .arg(quant)
                    .arg(why));
        return;
    }
    const double left = stored - quant;
    if (left > kQuantityEpsilon) {
        db.execute(u"UPDATE MOVTAV SET QUANT = ? WHERE ID = ?"_s, {left, qlonglong(id)});
        copy.touched(id);
        return;
    }
    RecordSet linked = db.query(u"DELETE FROM MOVTAV WHERE IDMOVCOLLEG = ? RETURNING ID"_s, {qlonglong(id)});
    for (linked.MoveFirst(); !linked.Eof(); linked.MoveNext())
        copy.touched(linked.Field(u"ID"_s).toLongLong());
    db.execute(u"DELETE FROM MOVTAV WHERE ID = ?"_s, {qlonglong(id)});
    copy.touched(id);
}

void SqlTableHandle::storeLine(const OrderLineArgs &line, qint32 &lastMain, StoredLines::Commit &copy,
                               const QDateTime &now)
{
    RecordSet dish = db.query(u"SELECT P.DESCRIZIONE, P.VARIAZIONE, LP.PREZZO FROM PIATTI P LEFT OUTER JOIN "
                              "LISTINIPIATTI LP ON LP.CODICEPIATTO = P.CODICE AND LP.CODICELISTINO = ? "
                              "WHERE P.CODICE = ?"_s,
                              {qlonglong(priceList), qlonglong(line.piatto)});
    dish.MoveFirst();
    if (dish.Eof())
        throw QvoError(kRefused, u"Il piatto %1 non esiste"_s.arg(line.piatto));
    const bool variation = dish.Field(u"VARIAZIONE"_s).toString() == u"S"_s;
    const bool component = line.idPoolMenu >= 1;
    // A menu's components are paid with the menu.
    const double price = component ? 0.0 : dish.Field(u"PREZZO"_s).toDouble();
    const QString description = line.descrizione.isEmpty() ? dish.Field(u"DESCRIZIONE"_s).toString() : line.descrizione;
    const QVariant link = (variation || component) && lastMain > 0 ? QVariant(qlonglong(lastMain)) : QVariant();
    RecordSet inserted = db.query(
        u"INSERT INTO MOVTAV (TAVOLO, PIATTO, DESCRIZIONE, QUANT, PREZZO, TIPOSTAMPA, IDMOVCOLLEG, SEQ, IDPOOLMENU, "
        "IDCONTOSEP, TCODE, FAXMESSAGE, CAMERIERE, ORA) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"_s,
        {qlonglong(code), qlonglong(line.piatto), description, line.quant, price, link, qlonglong(line.seq),
         line.idPoolMenu >= 1 ? QVariant(qlonglong(line.idPoolMenu)) : QVariant(), nullIfEmpty(line.idContoSep),
         cardValue(line.tcode), line.faxMessage.isEmpty() ? QVariant() : QVariant(line.faxMessage), waiter > 0 ? QVariant(qlonglong(waiter)) : QVariant(),
         now});
    inserted.MoveFirst();
    const qlonglong id = inserted.Field(u"ID"_s).toLongLong();
    copy.inserted(id);
    if (!variation && !component)
        lastMain = qint32(id);
    currentSeq = qMax(currentSeq, line.seq);
}

bool SqlTableHandle::BatchStored(const QString &batch)
{
    RecordSet rs = db.query(u"SELECT LOTTO FROM LOTTIORDINI WHERE LOTTO = ?"_s, {batch});
    rs.MoveFirst();
    return !rs.Eof();
}

bool SqlTableHandle::Commit(const QString &batch)
{
    requireOpen();
    if (batch.isEmpty())
        throw QvoError(kRefused, u"Ordinazioni del tavolo %1 senza identificativo del lotto"_s.arg(code));
    const qint32 seqBefore = currentSeq;
    bool storedNow = true;
    std::optional<StoredLines::Commit> copy;
    try {
        db.transaction([&] {
            // Another host that found this lock expired may have taken the table meanwhile: then
            // nothing is written, and the orders stay with the caller's journal.
            locks.confirmHeld(code);
            copy.emplace(db.storedLines(), db, code);
            // One time for the batch and all its lines.
            const QDateTime now = clock.now();
            // Inside the transaction: the batch and its rows are stored together or not at all.
            storedNow = db.execute(u"INSERT INTO LOTTIORDINI (LOTTO, TAVOLO, ORA) VALUES (?, ?, ?) "
                                   "ON CONFLICT (LOTTO) DO NOTHING"_s,
                                   {batch, qlonglong(code), now}) == 1;
            if (storedNow) {
                qint32 lastMain = -1;
                for (const OrderLineArgs &line : queued) {
                    if (line.quant < 0 && line.cancelledLineId != 0)
                        cancelLine(line.cancelledLineId, -line.quant, *copy);
                    else if (line.quant != 0)
                        storeLine(line, lastMain, *copy, now);
                }
                const qint32 called = advance ? qMin(calledSeq + 1, kLastSequence) : calledSeq;
                db.execute(u"UPDATE TAVOLI SET SEQCORRENTE = ?, SEQCHIAMATA = ? WHERE CODICE = ?"_s,
                           {qlonglong(currentSeq), qlonglong(called), qlonglong(code)});
                updateOccupation(db, code, now);
            }
            copy->finish();
            // Given back in the same transaction: on SQLite each transaction of the restaurant
            // database waits for the disk once, and a table closes with one wait instead of two.
            locks.release(code);
        });
    } catch (...) {
        currentSeq = seqBefore;
        throw;
    }
    copy->keep();
    queued.clear();
    closed = true;
    return storedNow;
}

void SqlTableHandle::Keep()
{
    requireOpen();
    queued.clear();
    closed = true;
    locks.keep(code);
}

void SqlTableHandle::Libera()
{
    requireOpen();
    queued.clear();
    updateOccupation(db, code, clock.now());
    close();
}

void SqlTableHandle::close()
{
    closed = true;
    try {
        locks.release(code);
    } catch (...) {
        // The table's work is stored; a lock that cannot be removed now expires on its own.
    }
}

} // namespace quarvo
