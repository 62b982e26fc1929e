#include "QtPrinters.h"

#include "ManualClock.h"
#include "common/QvoError.h"
#include "host/OrderJournal.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

QByteArray everyByte()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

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
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions())
        << "the orders are the host account's alone";
    EXPECT_TRUE(QFile::permissions(file).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    OrderJournal reopened(file);
    ASSERT_TRUE(reopened.open());
    const std::optional<PendingOrder> row = reopened.find(12);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->sameWork(sample()));
    EXPECT_EQ(row->lines.at(1).faxMessage, everyByte());
    EXPECT_FALSE(row->heldByHost);
    EXPECT_EQ(row->attempts, 0);
    EXPECT_EQ(row->since, t0);
    EXPECT_FALSE(reopened.find(13).has_value());
}

// The lines' bytes are exactly what the journal's first version wrote with QDataStream (null
// texts included): a journal left by an older host is read, and an older host reads this one.
TEST_F(OrderJournalTest, LinesKeepTheFormatOfEveryEarlierVersion)
{
    {
        OrderJournal journal(file);
        ASSERT_TRUE(journal.open());
        journal.put(sample(), clock);
    }
    QByteArray expected;
    QDataStream out(&expected, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    const QList<OrderLineArgs> lines = sample().lines;
    out << qint32(1) << qint32(lines.size());
    for (const OrderLineArgs &l : lines)
        out << qint64(l.cancelledLineId) << qint64(l.piatto) << l.descrizione << l.quant << qint64(l.seq)
            << qint64(10) << qint64(0) << qint64(0) << l.tcode << qint64(l.idPoolMenu) << qint64(0)
            << l.idContoSep << l.faxMessage << qint64(0) << qint64(0) << qint64(0) << QString() << qint64(0)
            << qint64(0) << qint64(0);

    const QString connection = u"journal-format"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(u"SELECT lines FROM pending WHERE table_code = 12"_s, db);
        ASSERT_TRUE(q.next()) << q.lastError().text().toStdString();
        EXPECT_EQ(q.value(0).toByteArray().toHex().toStdString(), expected.toHex().toStdString());
    }
    QSqlDatabase::removeDatabase(connection);
}

TEST_F(OrderJournalTest, ARewrittenRowKeepsSinceAndAttemptsAndTheHostTakesItOver)
{
    OrderJournal journal(file);
    ASSERT_TRUE(journal.open());
    PendingOrder other = sample();
    other.table = 5;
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
