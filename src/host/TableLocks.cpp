#include "host/TableLocks.h"

#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

TableLocks::TableLocks(HostDatabase &d, QString owner, int expiry)
    : db(d), ownerId(std::move(owner)), expirySecs(expiry)
{
}

TableLocks::Result TableLocks::acquire(qint32 table)
{
    const QString now = db.serverTimePlus();
    db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND BATTITO < "_s + now,
               {qlonglong(table), qlonglong(-expirySecs)});
    const qlonglong inserted = db.execute(
        u"INSERT INTO BLOCCHITAVOLI (TAVOLO, PROPRIETARIO, ORABLOCCO, BATTITO) VALUES (?, ?, %1, %1) "
        "ON CONFLICT (TAVOLO) DO NOTHING"_s.arg(now),
        {qlonglong(table), ownerId, qlonglong(0), qlonglong(0)});
    if (inserted == 1)
        return Result::Taken;
    const qlonglong mine =
        db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = %1 WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s.arg(now),
                   {qlonglong(0), qlonglong(table), ownerId});
    return mine == 1 ? Result::AlreadyOwned : Result::Refused;
}

TableLocks::Result TableLocks::takeOver(qint32 table)
{
    const qsizetype colon = ownerId.indexOf(u':');
    if (colon > 0) {
        const qlonglong moved =
            db.execute(u"UPDATE BLOCCHITAVOLI SET PROPRIETARIO = ?, BATTITO = %1 "
                       "WHERE TAVOLO = ? AND PROPRIETARIO LIKE ?"_s.arg(db.serverTimePlus()),
                       {ownerId, qlonglong(0), qlonglong(table), ownerId.left(colon + 1) + u'%'});
        if (moved == 1)
            return Result::AlreadyOwned;
    }
    return acquire(table);
}

void TableLocks::confirmHeld(qint32 table)
{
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
    kept.remove(table);
    db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s,
               {qlonglong(table), ownerId});
}

void TableLocks::releaseAll()
{
    QString sql = u"DELETE FROM BLOCCHITAVOLI WHERE PROPRIETARIO = ?"_s;
    QVariantList params{ownerId};
    for (qint32 table : std::as_const(kept)) {
        sql += u" AND TAVOLO <> ?"_s;
        params.append(qlonglong(table));
    }
    db.execute(sql, params);
}

void TableLocks::refresh()
{
    db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = %1 WHERE PROPRIETARIO = ?"_s.arg(db.serverTimePlus()),
               {qlonglong(0), ownerId});
}

} // namespace quarvo
