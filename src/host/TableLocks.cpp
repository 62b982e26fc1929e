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

void TableLocks::release(long table)
{
    db.execute(u"DELETE FROM BLOCCHITAVOLI WHERE TAVOLO = ? AND PROPRIETARIO = ?"_s, {qlonglong(table), ownerId});
}

void TableLocks::refresh()
{
    db.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = ? WHERE PROPRIETARIO = ?"_s, {clock.now(), ownerId});
}

} // namespace quarvo
