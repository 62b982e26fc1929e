#pragma once

#include "host/HostServer.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QSqlQuery;

namespace quarvo {

// The work of one table that the management system does not have yet.
struct PendingOrder
{
    long table = 0; // the table's code
    long terminal = 0;
    long waiter = 0;    // waiter id, 0 = none
    long priceList = 0; // 1..4, 0 = leave the table's
    bool advance = false;
    QString batch; // the batch id the lines are committed under
    QList<OrderLineArgs> lines;
    // An earlier commit of this table whose answer was lost: stored or not, nobody knows yet.
    QString doubtfulBatch;
    QList<OrderLineArgs> doubtfulLines;
    // Who commits it: the session of `terminal`, or the host's pending-orders service.
    bool heldByHost = false;
    int attempts = 0;
    QString lastError;
    QDateTime since; // when the table's work first became pending

    // The same work (what a commit would store), whoever holds it.
    bool sameWork(const PendingOrder &o) const
    {
        return table == o.table && terminal == o.terminal && waiter == o.waiter && priceList == o.priceList &&
               advance == o.advance && batch == o.batch && lines == o.lines &&
               doubtfulBatch == o.doubtfulBatch && doubtfulLines == o.doubtfulLines;
    }
};

// The order journal: one row per table with pending work, in a SQLite file of its own in the
// host's data folder (see docs/operations.md). A row written is on disk when put() returns, and
// survives a killed process (WAL, synchronous=NORMAL; a power cut may cost the last writes).
// Every operation but open() throws QvoError on a file error. Not copyable.
class OrderJournal
{
public:
    // The journal's file in `dataDir`.
    static QString fileIn(const QString &dataDir);

    // Nothing is opened yet. A read-only journal never creates or changes the file.
    explicit OrderJournal(QString path, bool readOnly = false);
    ~OrderJournal();
    OrderJournal(const OrderJournal &) = delete;
    OrderJournal &operator=(const OrderJournal &) = delete;

    // Opens the file, creating it (mode 0600) and its table when missing; false with the reason in
    // lastError(). A read-only journal whose file is missing opens empty.
    bool open();
    QString lastError() const { return error; }
    const QString &path() const { return file; }

    // Writes the table's row; `since`, attempts and last error stay as they were for a row that
    // exists (a new row starts now with none).
    void put(const PendingOrder &order, const QDateTime &now);
    void remove(long table);
    // The row passes to the host's service; `reason` is the error that ended its session's commit.
    void passToHost(long table, const QString &reason);
    // One more failed attempt of the host's service.
    void recordAttempt(long table, const QString &reason);
    std::optional<PendingOrder> find(long table);
    // Every row, in the order the tables became pending.
    QList<PendingOrder> all();

private:
    void requireOpen() const;
    QList<PendingOrder> select(const QString &where, const QVariantList &params);
    void run(QSqlQuery &q, const QString &what);

    QString file;
    bool readOnly;
    QString name;
    QString error;
    bool opened = false;
    bool empty = false; // read-only with no file: nothing pending
    std::unique_ptr<QSqlQuery> putQuery;
};

} // namespace quarvo
