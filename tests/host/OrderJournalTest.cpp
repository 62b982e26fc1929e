/*
 * Tests the order journal, a per-directory file that keeps each table's pending order across
 * restarts. The tests cover the round trip of every field, the one-time take-over of an earlier
 * SQLite journal, setting aside a damaged end, rewriting the file as it grows, the single writer,
 * read-only readers, and the quarvoctl tool reading without writing. Each test gets its own
 * temporary directory and a manual clock, so `since` times are exact. Both a writer,
 * OrderJournal(file), and a reader, OrderJournal(file, true), must be opened before use.
 */
#include "QtPrinters.h"

#include "ManualClock.h"
#include "common/QvoError.h"
#include "host/OrderJournal.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Returns the 256 byte values 0 to 255 in order, so a fax message holding zero bytes and invalid
// UTF-8 can be checked byte for byte after a reopening.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

// Builds a table-12 order that fills most fields. The lines are {cancellation, dish}, so index 1
// is the dish and the tests read `lines.at(1)` for the fax bytes. The doubtful batch repeats the
// dish under another batch id.
PendingOrder sample()
{
    OrderLineArgs dish;
    dish.piatto = 101;
    dish.descrizione = u"Caffè ✓"_s;
    dish.quant = 2;
    dish.seq = 1;
    dish.tcode = u"-1"_s;
    dish.idContoSep = u"12.1"_s;
    dish.faxMessage = everyByte();
    OrderLineArgs cancellation;
    cancellation.cancelledLineId = 4711;
    cancellation.piatto = 201;
    cancellation.quant = -1;
    cancellation.idPoolMenu = 3;
    PendingOrder o;
    o.table = 12;
    o.terminal = 7;
    o.waiter = 3;
    o.priceList = 2;
    o.advance = true;
    o.batch = u"b-now"_s;
    o.lines = {cancellation, dish};
    o.doubtfulBatch = u"b-before"_s;
    o.doubtfulLines = {dish};
    return o;
}

// `dir` is declared before `file`, so the directory exists when `file` is initialised from its
// path; swapping the two members would build the path from an unconstructed QTemporaryDir.
class OrderJournalTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file = OrderJournal::fileIn(dir.path());
    const QDateTime t0{QDate(2026, 3, 14), QTime(12, 30, 5)};
    ManualClock clock{t0};
};

TEST_F(OrderJournalTest, EveryFieldAndEveryByteSurvivesAReopening)
{
    {
        OrderJournal journal(file);
        ASSERT_TRUE(journal.open()) << journal.lastError().toStdString();
        journal.put(sample(), clock);
    }
    // Every group and other permission bit; ANDed with the file's permissions, the result must be
    // empty.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions())
        << "the orders are the host account's alone";
    EXPECT_TRUE(QFile::permissions(file).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    OrderJournal reopened(file);
    ASSERT_TRUE(reopened.open());
    // `reopened` is a separate object, so this row comes from the file and not from the first
    // journal's memory.
    const std::optional<PendingOrder> row = reopened.find(12);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->sameWork(sample()));
    EXPECT_EQ(row->lines.at(1).faxMessage, everyByte());
    EXPECT_FALSE(row->heldByHost);
    // A row stored by one put has no attempts yet, and its `since` is the clock's time at that
    // put, here t0.
    EXPECT_EQ(row->attempts, 0);
    EXPECT_EQ(row->since, t0);
    EXPECT_FALSE(reopened.find(13).has_value());
}

// A host before the journal's log kept an SQLite file, whose lines are in the same format (null
// texts included). Its rows are read while it is there, and taken over by the first writer.
TEST_F(OrderJournalTest, AJournalOfAnEarlierVersionIsTakenOverOnce)
{
    // Writes the lines blob field by field in the earlier journal's stream layout. The values
    // between the sample's own fields are fixed, and the check below compares only the lines as
    // OrderLineArgs.
    QByteArray lines;
    QDataStream out(&lines, QIODevice::WriteOnly);
    // Pins the stream version so the encoding does not follow the running Qt's default.
    out.setVersion(QDataStream::Qt_6_0);
    const PendingOrder o = sample();
    out << qint32(1) << qint32(o.lines.size());
    for (const OrderLineArgs &l : o.lines)
        out << qint64(l.cancelledLineId) << qint64(l.piatto) << l.descrizione << l.quant << qint64(l.seq)
            << qint64(10) << qint64(0) << qint64(0) << l.tcode << qint64(l.idPoolMenu) << qint64(0)
            << l.idContoSep << l.faxMessage << qint64(0) << qint64(0) << qint64(0) << QString() << qint64(0)
            << qint64(0) << qint64(0);
    // The old schema makes doubtful_lines NOT NULL, so each row needs a blob here; `check` expects
    // it to read back as no doubtful lines.
    const QByteArray noLines = QByteArray::fromHex("0000000100000000");
    const QString legacy = dir.filePath(u"orders-journal.sqlite"_s);
    // A named connection lets removeDatabase below drop it once `db` and `q` have gone out of
    // scope at the end of the block.
    const QString connection = u"journal-format"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(legacy);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Puts the legacy file in WAL mode, so it may have a -wal companion; the writer's
        // take-over must leave none.
        ASSERT_TRUE(q.exec(u"PRAGMA journal_mode=WAL"_s));
        ASSERT_TRUE(q.exec(u"CREATE TABLE pending (table_code INTEGER PRIMARY KEY, terminal INTEGER NOT NULL, "
                           "waiter INTEGER NOT NULL, price_list INTEGER NOT NULL, advance INTEGER NOT NULL, batch "
                           "TEXT NOT NULL, lines BLOB NOT NULL, doubtful_batch TEXT, doubtful_lines BLOB NOT NULL, "
                           "held_by_host INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
                           "since TEXT NOT NULL)"_s))
            << q.lastError().text().toStdString();
        // The rows are inserted as table 12, then table 5. Table 5 is given the earlier time,
        // 12:00, so `check` finding 5 first shows that all() follows the `since` time and not the
        // insertion order.
        for (int table : {12, 5}) {
            ASSERT_TRUE(q.prepare(u"INSERT INTO pending VALUES (?, 7, 3, 2, 1, 'b-now', ?, NULL, ?, 1, 2, "
                                  "'database bloccato', ?)"_s));
            q.addBindValue(table);
            q.addBindValue(lines);
            q.addBindValue(noLines);
            q.addBindValue(table == 5 ? u"2026-03-14T12:00:00"_s : u"2026-03-14T12:30:05"_s);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(connection);

    // The same check runs on the reader, on the writer that takes the file over, and on a later
    // reopening. All three must show held_by_host, attempts 2, the last error, and a null doubtful
    // batch carried over.
    const auto check = [&](OrderJournal &journal) {
        const QList<PendingOrder> rows = journal.all();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0).table, 5) << "in the order they became pending";
        const PendingOrder &row = rows.at(1);
        EXPECT_EQ(row.table, 12);
        EXPECT_EQ(row.lines, o.lines);
        EXPECT_TRUE(row.doubtfulLines.isEmpty());
        EXPECT_TRUE(row.doubtfulBatch.isNull());
        EXPECT_TRUE(row.heldByHost);
        EXPECT_EQ(row.attempts, 2);
        EXPECT_EQ(row.lastError, u"database bloccato"_s);
        EXPECT_EQ(row.since, t0);
    };
    // A read-only journal reads the legacy rows where they are; the legacy file still exists
    // afterwards.
    OrderJournal reader(file, true);
    ASSERT_TRUE(reader.open()) << reader.lastError().toStdString();
    check(reader);
    EXPECT_TRUE(QFile::exists(legacy)) << "a reader changes nothing";

    {
        // The first writer takes the rows over and deletes the legacy file. The block closes the
        // writer, so `again` can then open as the only writer.
        OrderJournal writer(file);
        ASSERT_TRUE(writer.open()) << writer.lastError().toStdString();
        EXPECT_TRUE(writer.openNotice().contains(u"ripreso: 2 tavoli"_s)) << writer.openNotice().toStdString();
        check(writer);
        EXPECT_FALSE(QFile::exists(legacy));
        EXPECT_FALSE(QFile::exists(legacy + u"-wal"_s));
    }
    OrderJournal again(file);
    ASSERT_TRUE(again.open());
    // An empty notice on the second opening shows the take-over happens only once.
    EXPECT_TRUE(again.openNotice().isEmpty());
    check(again);
}

// A power cut may leave the file's end unwritten or garbled; the disk may fill up in a write.
TEST_F(OrderJournalTest, ADamagedEndIsSetAsideAndEveryWholeRecordStays)
{
    // Two records, table 5 then table 12. Each damage touches only the end of the file, so the
    // table-5 record must always survive whole.
    PendingOrder other = sample();
    other.table = 5;
    {
        OrderJournal journal(file);
        ASSERT_TRUE(journal.open());
        journal.put(other, clock);
        journal.put(sample(), clock);
    }
    // Each round cuts the file back to this clean length before applying its own damage, so the
    // rounds do not stack.
    const qint64 whole = QFileInfo(file).size();
    struct Damage
    {
        const char *what;
        std::function<void(QByteArray &)> apply;
    };
    // The four cases are: bytes missing from the last record, one byte of it flipped, a long run
    // of zeros, and two trailing bytes too few to form a frame.
    const Damage damages[] = {
        {"the last record cut short", [](QByteArray &b) { b.chop(7); }},
        {"the last record garbled", [](QByteArray &b) { b[b.size() - 20] = char(b[b.size() - 20] ^ 0x5a); }},
        {"zeros after the last record", [](QByteArray &b) { b.append(4096, '\0'); }},
        {"half a frame after it", [](QByteArray &b) { b.append("\0\0", 2); }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll().left(whole);
        f.close();
        d.apply(bytes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        // The reader opens before any writer, so it reads up to the damage without setting
        // anything aside.
        OrderJournal reader(file, true);
        ASSERT_TRUE(reader.open());
        EXPECT_TRUE(reader.find(5).has_value()) << "a reader reads up to the damage";

        OrderJournal journal(file);
        ASSERT_TRUE(journal.open()) << journal.lastError().toStdString();
        // The writer reports the damaged end as set aside. After the loop at least one damaged-*
        // file must exist beside the journal.
        EXPECT_TRUE(journal.openNotice().contains(u"messi da parte"_s)) << journal.openNotice().toStdString();
        ASSERT_TRUE(journal.find(5).has_value());
        EXPECT_TRUE(journal.find(5)->sameWork(other));
        // What follows is readable again.
        journal.put(sample(), clock);
        // Closing and reopening proves that the record appended after the cut point is whole and
        // readable, with no new damage reported.
        journal.close();
        ASSERT_TRUE(journal.open());
        EXPECT_TRUE(journal.openNotice().isEmpty());
        ASSERT_TRUE(journal.find(12).has_value());
        EXPECT_TRUE(journal.find(12)->sameWork(sample()));
    }
    const QStringList aside = QDir(dir.path()).entryList({u"orders-journal.log.damaged-*"_s});
    EXPECT_FALSE(aside.isEmpty());

    // A file with no journal framing at all is refused with an error rather than set aside.
    QFile foreign(dir.filePath(u"other.log"_s));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a journal at all");
    foreign.close();
    OrderJournal notAJournal(foreign.fileName());
    EXPECT_FALSE(notAJournal.open());
    EXPECT_TRUE(notAJournal.lastError().contains(u"non è un giornale"_s)) << notAJournal.lastError().toStdString();
}

// Every change appends; the file is rewritten with the live rows once it has grown well past them.
TEST_F(OrderJournalTest, TheFileStaysNearItsLiveRowsAndKeepsThemWhenRewritten)
{
    // Table 5 stays small and is held by the host. Table 12 is rewritten 3000 times and removed on
    // every 97th iteration, including the first, so the file fills up with dead records.
    OrderJournal journal(file);
    ASSERT_TRUE(journal.open());
    PendingOrder kept = sample();
    kept.table = 5;
    journal.put(kept, clock);
    journal.passToHost(5, u"database bloccato"_s);
    PendingOrder growing = sample();
    qint64 previous = 0;
    qint64 largest = 0;
    int rewrites = 0;
    for (int i = 0; i < 3000; ++i) {
        OrderLineArgs dish = growing.lines.last();
        dish.seq = i % 9;
        growing.lines.append(dish);
        // Past 40 lines, 20 lines after the first are dropped, so table 12 keeps between 21 and 41
        // lines and its live size stays bounded.
        if (growing.lines.size() > 40)
            growing.lines.remove(1, 20);
        journal.put(growing, clock);
        if (i % 97 == 0)
            journal.remove(12);
        // Each put and remove appends to the file, so only a rewrite can make it smaller; each
        // drop in size is counted as one rewrite.
        const qint64 size = QFileInfo(file).size();
        rewrites += size < previous ? 1 : 0;
        previous = size;
        largest = std::max(largest, size);
    }
    EXPECT_GE(rewrites, 5);
    // The file must stay under 2 MiB (2 << 20 = 2097152 bytes), and no ".new" file may be left
    // behind.
    EXPECT_LT(largest, qint64(2) << 20);
    EXPECT_FALSE(QFile::exists(file + u".new"_s));

    OrderJournal reader(file, true);
    ASSERT_TRUE(reader.open());
    for (OrderJournal *j : {&journal, &reader}) {
        ASSERT_EQ(j->all().size(), 2);
        EXPECT_TRUE(j->find(5)->sameWork(kept));
        EXPECT_TRUE(j->find(5)->heldByHost);
        EXPECT_TRUE(j->find(12)->sameWork(growing));
    }
    // The rewritten file is the one the writer goes on with.
    journal.remove(5);
    OrderJournal later(file, true);
    ASSERT_TRUE(later.open());
    EXPECT_FALSE(later.find(5).has_value());
}

TEST_F(OrderJournalTest, OneWriterAtATime)
{
    // While `first` is open, `second` fails to open with "in uso", and a put on it throws. Once
    // `first` closes, `second` opens and sees the row `first` wrote.
    OrderJournal first(file);
    ASSERT_TRUE(first.open());
    first.put(sample(), clock);
    OrderJournal second(file);
    EXPECT_FALSE(second.open());
    EXPECT_TRUE(second.lastError().contains(u"in uso"_s)) << second.lastError().toStdString();
    EXPECT_THROW(second.put(sample(), clock), QvoError);
    first.close();
    ASSERT_TRUE(second.open()) << second.lastError().toStdString();
    EXPECT_TRUE(second.find(12).has_value());
}

TEST_F(OrderJournalTest, ARewrittenRowKeepsSinceAndAttemptsAndTheHostTakesItOver)
{
    OrderJournal journal(file);
    ASSERT_TRUE(journal.open());
    PendingOrder other = sample();
    other.table = 5;
    // Table 5 becomes pending a minute before table 12, which fixes the order 5, 12 that all()
    // must return.
    clock.set(t0.addSecs(-60));
    journal.put(other, clock);
    clock.set(t0);
    journal.put(sample(), clock);
    journal.passToHost(12, u"database bloccato"_s);
    journal.recordAttempt(12, u"ancora bloccato"_s);
    PendingOrder changed = sample();
    changed.lines.removeFirst();
    changed.heldByHost = true;
    clock.set(t0.addSecs(30));
    // Stored 30 s after t0, the row must still keep `since` at t0. It must also keep the attempt
    // count and last error, while taking `heldByHost` from the new order.
    journal.put(changed, clock);

    const std::optional<PendingOrder> row = journal.find(12);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->sameWork(changed));
    EXPECT_TRUE(row->heldByHost);
    EXPECT_EQ(row->attempts, 1);
    EXPECT_EQ(row->lastError, u"ancora bloccato"_s);
    EXPECT_EQ(row->since, t0);

    QList<qint32> tables;
    for (const PendingOrder &o : journal.all())
        tables.append(o.table);
    EXPECT_EQ(tables, (QList<qint32>{5, 12})) << "in the order they became pending";
    journal.remove(5);
    EXPECT_EQ(journal.all().size(), 1);
}

TEST_F(OrderJournalTest, AReadOnlyJournalNeitherCreatesNorChangesTheFile)
{
    // Opening a missing file read-only succeeds empty and does not create it.
    OrderJournal missing(file, true);
    ASSERT_TRUE(missing.open());
    EXPECT_TRUE(missing.all().isEmpty());
    EXPECT_FALSE(QFile::exists(file));

    OrderJournal writer(file);
    ASSERT_TRUE(writer.open());
    writer.put(sample(), clock);
    OrderJournal reader(file, true);
    ASSERT_TRUE(reader.open()) << reader.lastError().toStdString();
    ASSERT_EQ(reader.all().size(), 1);
    EXPECT_THROW(reader.put(sample(), clock), QvoError);
}

// The operator's view: the real quarvoctl reads the journal without touching it.
TEST_F(OrderJournalTest, QuarvoctlPendingListsEveryTable)
{
    // Runs the built quarvoctl from QUARVO_BINARY_DIR and waits up to 60 s. It returns the exit
    // code, or -1 if the process did not exit normally.
    const auto pending = [&](QString &out) {
        QProcess p;
        p.start(qEnvironmentVariable("QUARVO_BINARY_DIR") + u"/tools/quarvoctl"_s,
                {u"pending"_s, u"--data-dir"_s, dir.path()});
        EXPECT_TRUE(p.waitForFinished(60000));
        out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out;
    EXPECT_EQ(pending(out), 0);
    EXPECT_EQ(out, u"No pending orders.\n"_s);
    // Even with no journal present, quarvoctl must not create the file.
    EXPECT_FALSE(QFile::exists(file));

    OrderJournal journal(file);
    ASSERT_TRUE(journal.open());
    journal.put(sample(), clock);
    journal.passToHost(12, u"database is locked"_s);
    journal.recordAttempt(12, u"database is locked"_s);
    const QDateTime modified = QFileInfo(file).lastModified();
    EXPECT_EQ(pending(out), 0);
    EXPECT_EQ(
        out, u"table 12  terminal 7  waiter 3  since 2026-03-14 12:30:05  attempts 1  lines 2  held by host  "
             "last error: database is locked\n"_s);
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
}

} // namespace
} // namespace quarvo::test
