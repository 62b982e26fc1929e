#pragma once

#include "host/HostServer.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <utility>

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

// The order journal: the work of every table with pending work, in an append-only file of its own
// in the host's data folder (see docs/operations.md). Each change appends one record, the table's
// whole row or its removal, with one write: when put() returns the record is the system's, and
// survives a killed process (a power cut may cost the last writes). Once the file has grown well
// beyond its live rows it is rewritten with only them. One writer at a time holds the file's lock;
// readers (quarvoctl pending) may read it meanwhile. A journal of an older host (an SQLite file)
// is taken over by the first writer. Every operation but open() throws QvoError on a file error.
// Not copyable.
class OrderJournal
{
public:
    // The journal's file in `dataDir`.
    static QString fileIn(const QString &dataDir);

    // Nothing is opened yet. A read-only journal never creates or changes a file.
    explicit OrderJournal(QString path, bool readOnly = false);
    ~OrderJournal();
    OrderJournal(const OrderJournal &) = delete;
    OrderJournal &operator=(const OrderJournal &) = delete;

    // Opens the file, creating it (mode 0600) when missing, and reads it; false with the reason in
    // lastError(). A read-only journal whose file is missing opens empty.
    bool open();
    // Lets go of the file (as a stopped process does); a later open() reads it afresh.
    void close();
    QString lastError() const { return error; }
    // What open() did beyond reading, for the operator: rows taken over from an older host's
    // journal, or a damaged end set aside. Empty when nothing.
    QString openNotice() const { return notice; }
    const QString &path() const { return file; }

    // Writes the table's row; `since`, attempts and last error stay as they were for a row that
    // exists (a new row starts at the clock's now, with none).
    void put(const PendingOrder &order, const Clock &clock);
    void remove(qint32 table);
    // The row passes to the host's service; `reason` is the error that ended its session's commit.
    void passToHost(qint32 table, const QString &reason);
    // One more failed attempt of the host's service.
    void recordAttempt(qint32 table, const QString &reason);
    std::optional<PendingOrder> find(qint32 table) const;
    // Every row, in the order the tables became pending.
    QList<PendingOrder> all() const;

private:
    struct Row
    {
        PendingOrder order;
        QString since;    // order.since as the file holds it, so that a put does not format it again
        qint64 bytes = 0; // of its latest record, framed
    };

    void requireOpen() const;
    void requireWritable() const;
    [[noreturn]] void fail(const char *what, int errorNumber) const;
    // Reads the file into `rows`: a damaged end is set aside by a writer, left out by a reader.
    bool load();
    // Reads the open file whole into `bytes`; false with the reason in `error`.
    bool readAll(QByteArray &bytes);
    // Adds the rows of an older host's journal that the file does not hold.
    void takeOverLegacy();
    // Appends `record` (its frame filled in here); on failure the file is as it was and
    // `errorNumber` says why.
    bool append(QByteArray record, int &errorNumber);
    // Writes `row` as its table's row.
    void writeRow(Row row);
    // Rewrites the file with the live rows only; on failure the file stays as it was.
    void compact();
    // The clock's now as the file stores it, to the second. The local time and its text cost more
    // than the rest of a put, and the telegrams of one second share them.
    const QString &stamp(const Clock &clock);

    QString file;
    bool readOnly;
    QString error;
    QString notice;
    bool opened = false;
    int fd = -1;
    std::map<qint32, Row> rows;
    qint64 liveBytes = 0; // what a rewritten file would hold
    qint64 fileBytes = 0;
    qint64 compactAt = 0;
    QString stampText;
    QDateTime stampTime;
    qint64 stampSecs = 0;
};

} // namespace quarvo
