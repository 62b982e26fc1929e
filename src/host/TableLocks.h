#pragma once

#include <QSet>
#include <QString>

namespace quarvo {

class HostDatabase;

// The locks that keep a table to one host-server instance at a time, as rows of BLOCCHITAVOLI with
// the owner and a heartbeat. The owner renews the heartbeat while it holds locks; a lock whose
// heartbeat is older than the expiry (its owner crashed) is taken over. Every lock time is the
// database server's (HostDatabase::serverTimePlus): hosts whose clocks disagree still agree on
// which lock is alive.
class TableLocks
{
public:
    enum class Result { Taken, AlreadyOwned, Refused };

    // `owner` is "<host identity>:<instance id>" (or only an instance id without an identity).
    TableLocks(HostDatabase &db, QString owner, int expirySecs);
    // Takes the table for this owner. Throws QvoError on a database error.
    Result acquire(qint32 table);
    // Takes the table for this owner also from another owner of the same host identity (see
    // SqlHostServer::OpenPendingTable). Throws QvoError on a database error.
    Result takeOver(qint32 table);
    // Inside the commit's transaction: renews this owner's lock on the table and throws QvoError
    // kLockLost when this owner no longer holds it (its lock expired and another took it over).
    // On PostgreSQL the renewed row stays locked to the transaction, so no take-over can slip in
    // before the commit ends.
    void confirmHeld(qint32 table);
    // Gives the table back when this owner holds it.
    void release(qint32 table);
    // Marks the table as kept for pending orders: releaseAll leaves its lock in place.
    void keep(qint32 table) { kept.insert(table); }
    // Gives back every lock of this owner except the kept ones.
    void releaseAll();
    // Renews the heartbeat of every lock of this owner.
    void refresh();
    const QString &owner() const { return ownerId; }

private:
    // acquire() inside a transaction of its own or of takeOver().
    Result take(qint32 table);

    HostDatabase &db;
    QString ownerId;
    int expirySecs;
    QSet<qint32> kept;
};

} // namespace quarvo
