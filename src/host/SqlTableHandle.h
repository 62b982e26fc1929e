#pragma once

#include "host/HostServer.h"
#include "host/StoredLines.h"

#include <QVector>

#include <functional>

namespace quarvo {

class Clock;
class HostDatabase;
class TableLocks;

// A table held through a lock row; made by SqlHostServer::OpenTable, which has taken the lock.
// Waiter and price list are written at once; queued lines and the sequence advance only at Commit.
// After Commit, Keep or Libera the handle is closed and every further operation throws QvoError. The
// destructor gives the lock back when the handle is still open. Must not outlive its server.
// Commit refuses (QvoError kLockLost) when this instance no longer holds the table's lock, and gives
// the lock back in the transaction that stores the lines: both happen or neither.
// A queued cancellation that can no longer apply at Commit (its line is gone, or holds less than
// it cancels) is dropped and told through `notice`; the rest of the commit goes on.
class SqlTableHandle final : public TableHandle
{
public:
    using NoticeSink = std::function<void(const QString &)>;

    SqlTableHandle(HostDatabase &db, TableLocks &locks, const Clock &clock, qint32 code, NoticeSink notice);
    ~SqlTableHandle() override;

    void Prepara() override;
    qint32 Cameriere() const override { return waiter; }
    void SetCameriere(qint32 waiterId) override;
    qint32 Listino() const override { return priceList; }
    void SetListino(qint32 listino) override;
    qint32 SequenzaCorrente() const override { return currentSeq; }
    qint32 SequenzaChiamata() const override { return calledSeq; }
    void AvanzaSequenza(bool avanza) override;
    void AggiungiRiga(const OrderLineArgs &line) override;
    bool Commit(const QString &batch) override;
    bool BatchStored(const QString &batch) override;
    void Keep() override;
    void Libera() override;
    qint32 Codice() const override { return code; }

private:
    void requireOpen() const;
    void load();
    void close();
    void storeLine(const OrderLineArgs &line, qint32 &lastMain, StoredLines::Commit &copy, const QDateTime &now);
    void cancelLine(qint32 id, double quant, StoredLines::Commit &copy);

    HostDatabase &db;
    TableLocks &locks;
    const Clock &clock;
    qint32 code;
    NoticeSink notice;
    qint32 waiter = 0;
    qint32 priceList = 1;
    qint32 currentSeq = 0;
    qint32 calledSeq = 0;
    bool advance = false;
    bool closed = false;
    QVector<OrderLineArgs> queued;
};

} // namespace quarvo
