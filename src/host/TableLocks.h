#pragma once

#include <QSet>
#include <QString>

namespace quarvo {

class Clock;
class HostDatabase;

// The locks that keep a table to one host-server instance at a time, as rows of BLOCCHITAVOLI with
// the owner and a heartbeat. The owner renews the heartbeat while it holds locks; a lock whose
// heartbeat is older than the expiry (its owner crashed) is taken over.
class TableLocks
{
public:
    enum class Result { Taken, AlreadyOwned, Refused };

    TableLocks(HostDatabase &db, const Clock &clock, QString owner, int expirySecs);
    // Takes the table for this owner. Throws QvoError on a database error.
    Result acquire(long table);
    // Takes the table for this owner also from another owner of the same installation (see
    // SqlHostServer::OpenPendingTable). Throws QvoError on a database error.
    Result takeOver(long table);
    // Gives the table back when this owner holds it.
    void release(long table);
    // Marks the table as kept for pending orders: releaseAll leaves its lock in place.
    void keep(long table) { kept.insert(table); }
    // Gives back every lock of this owner except the kept ones.
    void releaseAll();
    // Renews the heartbeat of every lock of this owner.
    void refresh();
    const QString &owner() const { return ownerId; }

private:
    HostDatabase &db;
    const Clock &clock;
    QString ownerId;
    int expirySecs;
    QSet<long> kept;
};

} // namespace quarvo
