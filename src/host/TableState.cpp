/*
 * Keeps per-key counters and each table's occupation in the database. nextNumber raises a counter
 * in NUMERATORI and reads it back. updateOccupation uses a counter to give a table an occupation
 * number and time when it first has lines, and frees the table when it has none. requireTable
 * refuses a table code that TAVOLI does not hold.
 */
#include "host/TableState.h"

#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

qint32 nextNumber(HostDatabase &db, const QString &key)
{
    // The first call for a key creates its row at 0, so the update below always finds a row and
    // that first call returns 1.
    db.execute(u"INSERT INTO NUMERATORI (CHIAVE, ULTIMO) VALUES (?, 0) ON CONFLICT (CHIAVE) DO NOTHING"_s, {key});
    db.execute(u"UPDATE NUMERATORI SET ULTIMO = ULTIMO + 1 WHERE CHIAVE = ?"_s, {key});
    RecordSet rs = db.query(u"SELECT ULTIMO FROM NUMERATORI WHERE CHIAVE = ?"_s, {key});
    rs.MoveFirst();
    return qint32(rs.Field(u"ULTIMO"_s).toLongLong());
}

void updateOccupation(HostDatabase &db, qint32 table, const QDateTime &now)
{
    // Whether there is a line, not how many: a table reopened all evening holds thousands.
    RecordSet lines = db.query(u"SELECT ID FROM MOVTAV WHERE TAVOLO = ? LIMIT 1"_s, {qlonglong(table)});
    lines.MoveFirst();
    if (lines.Eof()) {
        db.execute(u"UPDATE TAVOLI SET PROGR = NULL, ORAOCCUPAZ = NULL, STATO = 0, CAMERIERE = NULL "
                   "WHERE CODICE = ?"_s,
                   {qlonglong(table)});
        return;
    }
    RecordSet t = db.query(u"SELECT PROGR FROM TAVOLI WHERE CODICE = ?"_s, {qlonglong(table)});
    t.MoveFirst();
    // A table that already has a number keeps its number and time. Only a PROGR below 1 gets the
    // next OCCUPAZIONE number, with `now` as the time.
    if (t.Field(u"PROGR"_s).toLongLong() >= 1)
        return;
    db.execute(u"UPDATE TAVOLI SET PROGR = ?, ORAOCCUPAZ = ? WHERE CODICE = ?"_s,
               {qlonglong(nextNumber(db, u"OCCUPAZIONE"_s)), now, qlonglong(table)});
}

void requireTable(HostDatabase &db, qint32 table)
{
    RecordSet rs = db.query(u"SELECT CODICE FROM TAVOLI WHERE CODICE = ?"_s, {qlonglong(table)});
    rs.MoveFirst();
    if (rs.Eof())
        throw QvoError(kRefused, u"Il tavolo %1 non esiste"_s.arg(table));
}

} // namespace quarvo
