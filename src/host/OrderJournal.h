#pragma once

#include "host/HostServer.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quarvo {

class Clock;

// The work of one table that the management system does not have yet.
struct PendingOrder
{
    qint32 table = 0; // the table's code
    qint32 terminal = 0;
    qint32 waiter = 0;    // waiter id, 0 = none
    qint32 priceList = 0; // 1..4, 0 = leave the table's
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
// Every operation but open() throws QvoError on a file error. A put() runs on the telegram path:
// it uses SQLite directly with statements prepared once. Not copyable.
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
    // exists (a new row starts at the clock's now, with none).
    void put(const PendingOrder &order, const Clock &clock);
    void remove(qint32 table);
    // The row passes to the host's service; `reason` is the error that ended its session's commit.
    void passToHost(qint32 table, const QString &reason);
    // One more failed attempt of the host's service.
    void recordAttempt(qint32 table, const QString &reason);
    std::optional<PendingOrder> find(qint32 table);
    // Every row, in the order the tables became pending.
    QList<PendingOrder> all();

private:
    void requireOpen() const;
    // The statement of `sql` (a string literal), prepared on its first use and kept.
    sqlite3_stmt *statement(const char *sql);
    // Steps `s` to its end, then resets it and its parameters; `row` is called on each result row.
    void run(sqlite3_stmt *s, const char *what, const std::function<void(sqlite3_stmt *)> &row = {});
    // Runs a statement that changes one row: `table` is ?1, `reason` (when given) ?2.
    void changeRow(const char *sql, const char *what, qint32 table, const QString *reason = nullptr);
    QList<PendingOrder> select(const char *sql, std::optional<qint32> table);
    [[noreturn]] void fail(const char *what) const;
    // The clock's now as the file stores it. The local time and its text cost more than the rest
    // of a put, and the telegrams of one second share them.
    const QString &stamp(const Clock &clock);

    QString file;
    bool readOnly;
    QString error;
    bool opened = false;
    bool empty = false; // read-only with no file: nothing pending
    sqlite3 *db = nullptr;
    std::vector<std::pair<const char *, sqlite3_stmt *>> prepared;
    QString stampText;
    qint64 stampSecs = 0;
};

} // namespace quarvo
