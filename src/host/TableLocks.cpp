#include "host/TableLocks.h"

#include "common/Clock.h"
#include "host/HostDatabase.h"

using namespace Qt::StringLiterals;

namespace quarvo {

TableLocks::TableLocks(HostDatabase &d, const Clock &c, QString owner, int expiry)
    : db(d), clock(c), ownerId(std::move(owner)), expirySecs(expiry)
{
}

TableLocks::Result TableLocks::acquire(long table)
{
    const QDateTime now = clock.now();
    db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND BATTITO < ?"_s,
               {qlonglong(table), now.addSecs(-expirySecs)});
    const qlonglong inserted = db.execute(u"INSERT INTO BLOCCHITAVOLI (TAVOLO, PROPRIETARIO, ORABLOCCO, BATTITO) "
                                          "VALUES (?, ?, ?, ?) ON CONFLICT (TAVOLO) DO NOTHING"_s,
                                          {qlonglong(table), ownerId, now, now});
    if (inserted == 1)
        return Result::Taken;
    const qlonglong mine = db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = ? WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s,
                                      {now, qlonglong(table), ownerId});
    return mine == 1 ? Result::AlreadyOwned : Result::Refused;
}

TableLocks::Result TableLocks::takeOver(long table)
{
    const qsizetype colon = ownerId.indexOf(u':');
    if (colon > 0) {
        const qlonglong moved = db.execute(
            u"UPDATE BLOCCHITAVOLI SET PROPRIETARIO = ?, BATTITO = ? WHERE TAVOLO = ? AND PROPRIETARIO LIKE ?"_s,
            {ownerId, clock.now(), qlonglong(table), ownerId.left(colon + 1) + u'%'});
        if (moved == 1)
            return Result::AlreadyOwned;
    }
    return acquire(table);
}

void TableLocks::release(long table)
{
    kept.remove(table);
    db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s, {qlonglong(table), ownerId});
}

void TableLocks::releaseAll()
{
    QString sql = u"DELETE FROM BLOCCHITAVOLI WHERE PROPRIETARIO = ?"_s;
    QVariantList params{ownerId};
    for (long table : std::as_const(kept)) {
        sql += u" AND TAVOLO <> ?"_s;
        params.append(qlonglong(table));
    }
    db.execute(sql, params);
}

void TableLocks::refresh()
{
    db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = ? WHERE PROPRIETARIO = ?"_s, {clock.now(), ownerId});
}

} // namespace quarvo
