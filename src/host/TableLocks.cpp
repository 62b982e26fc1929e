/*
 * Manages table locks as rows of BLOCCHITAVOLI, one per table, holding an owner ID and a heartbeat
 * (BATTITO) set from the server's clock. acquire deletes an expired lock row and then tries to
 * insert its own. refresh renews the heartbeat of every lock this owner holds. confirmHeld renews
 * one table's lock inside a commit and fails when the row is gone or belongs to another owner.
 * release and releaseAll delete this owner's rows; releaseAll spares the tables in `kept`. Each
 * lock write runs with the MayBeLost durability.
 */
#include "host/TableLocks.h"

#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
// A lock's row need not wait for the disk: after a power cut the host starts by removing its own
// locks, another host's expire, and a commit checks in its own transaction (which waits for the
// disk) that its table's lock is still held. Inside a commit they join its transaction.
constexpr auto kLockWrites = HostDatabase::Durability::MayBeLost;
} // namespace

TableLocks::TableLocks(HostDatabase &d, QString owner, int expiry)
    : db(d), ownerId(std::move(owner)), expirySecs(expiry)
{
}

TableLocks::Result TableLocks::acquire(qint32 table)
{
    Result result = Result::Refused;
    db.transaction([&] { result = take(table); }, kLockWrites);
    return result;
}

TableLocks::Result TableLocks::take(qint32 table)
{
    // serverTimePlus is pasted into the SQL and takes one bound parameter, an offset in seconds.
    // With a 60-second expiry, the -60 removes any lock whose heartbeat is older than a minute.
    const QString now = db.serverTimePlus();
    db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND BATTITO < "_s + now,
               {qlonglong(table), qlonglong(-expirySecs)});
    // The time expression appears twice, so it needs two offset parameters. The conflict clause
    // makes the insert affect 0 rows when the table is still locked.
    const qlonglong inserted = db.execute(
        u"INSERT INTO BLOCCHITAVOLI (TAVOLO, PROPRIETARIO, ORABLOCCO, BATTITO) VALUES (?, ?, %1, %1) "
        "ON CONFLICT (TAVOLO) DO NOTHING"_s.arg(now),
        {qlonglong(table), ownerId, qlonglong(0), qlonglong(0)});
    if (inserted == 1)
        return Result::Taken;
    // When the existing row is this owner's, its heartbeat is renewed and the result is
    // AlreadyOwned; a live lock of another owner gives Refused.
    const qlonglong mine =
        db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = %1 WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s.arg(now),
                   {qlonglong(0), qlonglong(table), ownerId});
    return mine == 1 ? Result::AlreadyOwned : Result::Refused;
}

TableLocks::Result TableLocks::takeOver(qint32 table)
{
    Result result = Result::Refused;
    db.transaction(
        [&] {
            // An owner ID with a colon after its first character may take over a row whose owner
            // has the same text up to the colon. For example, "h:2" takes a row owned by "h:1"
            // through LIKE "h:%". Otherwise the call falls back to an ordinary take.
            const qsizetype colon = ownerId.indexOf(u':');
            if (colon > 0 &&
                db.execute(u"UPDATE BLOCCHITAVOLI SET PROPRIETARIO = ?, BATTITO = %1 "
                           "WHERE TAVOLO = ? AND PROPRIETARIO LIKE ?"_s.arg(db.serverTimePlus()),
                           {ownerId, qlonglong(0), qlonglong(table), ownerId.left(colon + 1) + u'%'}) == 1) {
                result = Result::AlreadyOwned;
                return;
            }
            result = take(table);
        },
        kLockWrites);
    return result;
}

void TableLocks::confirmHeld(qint32 table)
{
    // This joins the caller's transaction. No row updated means the lock expired and was removed
    // or taken by another owner.
    const qlonglong mine =
        db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = %1 WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s.arg(
                       db.serverTimePlus()),
                   {qlonglong(0), qlonglong(table), ownerId});
    if (mine != 1)
        throw QvoError(kLockLost,
                       u"il tavolo %1 non è più riservato a questo host (preso da un altro host dopo "
                       "la scadenza del blocco)"_s.arg(table));
}

void TableLocks::release(qint32 table)
{
    // The table leaves `kept` first, so a later releaseAll no longer spares it.
    kept.remove(table);
    db.transaction(
        [&] {
            db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s,
                       {qlonglong(table), ownerId});
        },
        kLockWrites);
}

void TableLocks::releaseAll()
{
    QString sql = u"DELETE FROM BLOCCHITAVOLI WHERE PROPRIETARIO = ?"_s;
    QVariantList params{ownerId};
    // Each kept table adds one exclusion; for example, kept {3, 7} yields "... AND TAVOLO <> ? AND
    // TAVOLO <> ?".
    for (qint32 table : std::as_const(kept)) {
        sql += u" AND TAVOLO <> ?"_s;
        params.append(qlonglong(table));
    }
    db.transaction([&] { db.execute(sql, params); }, kLockWrites);
}

void TableLocks::refresh()
{
    db.transaction(
        [&] {
            // Renewing every lock this owner holds keeps them from expiring while this host still
            // works on them.
            db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = %1 WHERE PROPRIETARIO = ?"_s.arg(db.serverTimePlus()),
                       {qlonglong(0), ownerId});
        },
        kLockWrites);
}

} // namespace quarvo
