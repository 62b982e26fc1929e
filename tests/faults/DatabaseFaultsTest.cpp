// The management database failing under a table close and a bill: another program holding
// SQLite's write lock, the file turned read-only, the PostgreSQL server stopped and started again.
// Each time no order is lost or stored twice, the waiter and the operator are told, and a later
// try stores everything once.
#include "DatabaseFaults.h"
#include "SqlSessionFixture.h"

#include "common/NullSafe.h"
#include "host/HostDocuments.h"
#include "host/HostErrors.h"
#include "host/SqlHostServer.h"
#include "session/CQvo.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Table 2 is the one every helper below opens, queries and bills.
constexpr qint32 kTable = 2;
constexpr qint32 kSpaghetti = 101;
constexpr qint32 kTagliata = 201;
// The busy wait every server is built with; a holder keeping the lock for a third of it (100 ms)
// lets a close succeed, one holding it indefinitely makes the close fail.
constexpr int kShortBusyMs = 300;

// Every server waits only briefly for another writer.
class DatabaseFaults : public SqlSessionFixture
{
protected:
    // The options come from a static function because they are needed while the base class is
    // still being constructed.
    DatabaseFaults() : SqlSessionFixture(serverOptions()) {}

    static SqlHostServer::Options serverOptions()
    {
        SqlHostServer::Options o;
        o.busyTimeoutMs = kShortBusyMs;
        return o;
    }

    // Terminal 7 is the same number close() opens and sends the reply telegram for.
    std::unique_ptr<CQvo> newSession() { return makeSession(7); }

    // A session with table 2 open and two Spaghetti and one Tagliata ordered.
    std::unique_ptr<CQvo> sessionWithOrders()
    {
        auto s = newSession();
        // ApriTavolo takes the table's position in dati.Tavoli, not its code, so the code is
        // translated first.
        qint32 index = indexOfCodice(dati.Tavoli, kTable);
        EXPECT_TRUE(s->ApriTavolo(index, QString()));
        // The first argument is the quantity: 2 Spaghetti become one line, so the table holds two
        // lines in all.
        EXPECT_TRUE(s->table().AggiungiPiatto(2, dati.IndicePiatto(kSpaghetti), -1, QString(), -1, 0));
        EXPECT_TRUE(s->table().AggiungiPiatto(1, dati.IndicePiatto(kTagliata), -1, QString(), -1, 0));
        return s;
    }

    // ChiudiTavolo as the dispatcher calls it, inside the reply telegram of the terminal.
    bool close(CQvo &s)
    {
        // Clearing first leaves in dump() only the telegram of this close, which the "ORDINI NON
        // INVIATI" checks rely on.
        qvo.clear();
        qvo.BeginTelegram(7, InstrScreen);
        const bool closed = s.ChiudiTavolo();
        qvo.SendTelegram(7);
        return closed;
    }

    // The table's stored lines as "dish x quantity".
    QStringList stored()
    {
        // Read through the seeding connection, independent of the session; ORDER BY ID keeps
        // insertion order, so the comparison with ordered() is order-sensitive.
        RecordSet rs = seeding.query(u"SELECT PIATTO, QUANT FROM MOVTAV WHERE TAVOLO = ? ORDER BY ID"_s,
                                     {qlonglong(kTable)});
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows << u"%1 x%2"_s.arg(NullToLng(rs.Field(u"PIATTO"_s), -1))
                        .arg(NullToDbl(rs.Field(u"QUANT"_s), 0));
        return rows;
    }
    QStringList ordered() const { return {u"101 x2"_s, u"201 x1"_s}; }

    qint32 count(const QString &sql)
    {
        RecordSet rs = seeding.query(sql);
        rs.MoveFirst();
        // The single value of the first column, or -1 when it is null.
        return NullToLng(rs.Field(rs.Columns().first()), -1);
    }

    bool operatorToldOfFailure() const
    {
        // Matches a substring of any window entry, so text after the table's name does not matter.
        for (const QString &entry : log.windowEntries())
            if (entry.contains(u"ERRORE: le ordinazioni ricevute dal tavolo"_s))
                return true;
        return false;
    }

    // The failed close and the retry that must follow every fault below.
    void expectFailedCloseThenStoredOnce(CQvo &s, const std::function<void()> &endFault)
    {
        // The close is tried while the fault is still in place.
        EXPECT_FALSE(close(s));
        EXPECT_TRUE(qvo.dump().contains(u"ORDINI NON INVIATI"_s)) << qvo.dump().toStdString();
        EXPECT_TRUE(operatorToldOfFailure());
        // Two lines, not three dishes: the two Spaghetti share one line.
        EXPECT_EQ(s.table().numPiattiCor(), 2) << "the table keeps its lines";
        endFault();
        // Checked only after endFault so the query itself can reach a stopped PostgreSQL server.
        EXPECT_TRUE(stored().isEmpty()) << "a failed close stores nothing";
        // The retry uses the same session, proving a failed close leaves it usable.
        ASSERT_TRUE(close(s)) << qvo.dump().toStdString();
        EXPECT_EQ(stored(), ordered());
        // A second session opening the table and seeing the two lines as earlier ones shows the
        // first session released the table.
        auto next = newSession();
        qint32 index = indexOfCodice(dati.Tavoli, kTable);
        ASSERT_TRUE(next->ApriTavolo(index, QString())) << "the table was given back";
        EXPECT_EQ(next->table().numPiattiPrec(), 2);
    }

    // A bill of table 2 through a server that `fault` breaks and `endFault` mends: printing
    // and confirming each fail once and store nothing, then succeed once.
    void expectBillSurvives(const std::function<void()> &fault, const std::function<void()> &endFault)
    {
        auto s = sessionWithOrders();
        // The orders are stored first, since the bill loads the table's stored lines.
        ASSERT_TRUE(close(*s));
        auto server = newServer();
        ASSERT_TRUE(server->IsReady());
        auto bill = server->NewBill();
        bill->LoadTable(kTable);
        bill->SetDocumentType(kDocScontrino);
        fault();
        EXPECT_THROW(bill->DocumentNumber(), QvoError);
        endFault();
        // After a failed DocumentNumber no document row is left behind.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 0);
        const qint32 number = bill->DocumentNumber();
        // Asking again returns the same number; a number is not drawn twice.
        EXPECT_EQ(bill->DocumentNumber(), number);
        fault();
        EXPECT_THROW(bill->Confirm(true), QvoError);
        endFault();
        EXPECT_EQ(stored(), ordered()) << "an unconfirmed bill leaves the orders on the table";
        // The successful Confirm removes the table's lines, keeps exactly one document, in state
        // 'C', and writes one RIGHEDOC row per stored line.
        bill->Confirm(true);
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI WHERE STATO = 'C'"_s), 1);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 1);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM RIGHEDOC"_s), 2);
    }

    // A separate bill of one Spaghetti of table 2, the same way.
    void expectSeparateBillSurvives(const std::function<void()> &fault, const std::function<void()> &endFault)
    {
        auto s = sessionWithOrders();
        ASSERT_TRUE(close(*s));
        auto server = newServer();
        ASSERT_TRUE(server->IsReady());
        auto separate = server->SeparateBill(kTable);
        separate->SetDocumentType(kDocScontrino);
        // Choice of item 0 with quantity 1; the assertion below ties item 0 to Spaghetti before
        // anything is printed.
        const QList<SeparateBillChoice> oneSpaghetti{{0, 1}};
        ASSERT_EQ(separate->Items().value(0).Piatto, kSpaghetti);
        fault();
        EXPECT_THROW(separate->Print(oneSpaghetti, 11, QString()), QvoError);
        endFault();
        // A failed Print leaves both the orders and the document table untouched.
        EXPECT_EQ(stored(), ordered());
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 0);
        separate->Print(oneSpaghetti, 11, QString());
        // Only one of the two Spaghetti is billed, so the line's quantity drops from 2 to 1 while
        // the Tagliata stays.
        EXPECT_EQ(stored(), (QStringList{u"101 x1"_s, u"201 x1"_s}));
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI"_s), 1);
    }

    // Strips the scheme, e.g. "sqlite:/tmp/q.db" becomes "/tmp/q.db".
    QString sqlitePath() const { return database.url().mid(int(u"sqlite:"_s.size())); }
};

class SqliteFaults : public DatabaseFaults
{
protected:
    void SetUp() override
    {
        // Skipping before the base SetUp builds no fixture state for the wrong backend.
        if (TestDatabase::postgres())
            GTEST_SKIP() << "SQLite's own faults";
        DatabaseFaults::SetUp();
    }
};

class PostgresFaults : public DatabaseFaults
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::postgres())
            GTEST_SKIP() << "PostgreSQL's own faults";
        if (!PostgresControl::available())
            GTEST_SKIP() << "QUARVO_PG_CONTROL is not set: the server cannot be stopped";
        DatabaseFaults::SetUp();
    }
    void TearDown() override
    {
        // A failed case must not leave the shared server down.
        if (PostgresControl::available())
            PostgresControl::start();
    }
};

TEST_F(DatabaseFaults, AStartingHostTakesOverTheTableLocksItsKilledRunLeft)
{
    // Fresh heartbeats: a killed host's rows look alive for two more minutes.
    const auto lockRow = [&](qint32 table, const QString &owner) {
        const QString now = seeding.serverTimePlus();
        // The same server-time expression is written into both time columns, so the rows carry a
        // current heartbeat.
        seeding.execute(u"INSERT INTO BLOCCHITAVOLI (TAVOLO, PROPRIETARIO, ORABLOCCO, BATTITO) VALUES (?, ?, %1, %1)"_s
                            .arg(now),
                        {qlonglong(table), owner, qlonglong(0), qlonglong(0)});
    };
    const QString mine = u"00112233aabbccdd"_s;
    const QString other = u"99887766ffeeddcc"_s;
    // Owners are an installation id, a colon and an instance part; table 1 belongs to this
    // installation, table 2 to another.
    lockRow(1, mine + u":0123456789abcdef0123456"_s);
    lockRow(2, other + u":0123456789abcdef0123456"_s);

    SqlHostServer::Options o;
    o.url = database.url();
    o.installation = mine;
    SqlHostServer session(clock, o);
    ASSERT_TRUE(session.IsReady());
    // The stale row of this installation still blocks a plain server.
    EXPECT_THROW(session.OpenTable(1), QvoError) << "only the main server of a starting host takes over";
    o.takeOverEarlierLocks = true;
    // Building a server with takeOverEarlierLocks removes this installation's earlier rows, after
    // which the first server can open table 1; the other installation's row stays.
    SqlHostServer main(clock, o);
    ASSERT_TRUE(main.IsReady());
    EXPECT_NO_THROW(session.OpenTable(1));
    EXPECT_THROW(session.OpenTable(2), QvoError) << "another installation's lock is alive";
    // The owners written above are 16 + 1 + 23 = 40 characters, the column's full width.
    EXPECT_LE(session.InstanceId().size(), 40) << "the owner column holds 40 characters";
}

TEST_F(SqliteFaults, AWriterHoldingTheDatabaseBeyondTheWaitFailsTheCloseUntilItLetsGo)
{
    // The orders are taken before the lock exists, so only the close meets the other writer.
    auto s = sessionWithOrders();
    WriteLockHolder other(sqlitePath());
    ASSERT_TRUE(other.hold()) << other.error().toStdString();
    expectFailedCloseThenStoredOnce(*s, [&] { other.release(); });
}

TEST_F(SqliteFaults, AWriterThatLetsGoWithinTheWaitOnlyDelaysTheClose)
{
    auto s = sessionWithOrders();
    WriteLockHolder other(sqlitePath());
    // 300 / 3 = 100 ms, well inside the 300 ms busy wait, so the close only waits.
    ASSERT_TRUE(other.hold(kShortBusyMs / 3)) << other.error().toStdString();
    EXPECT_TRUE(close(*s));
    EXPECT_FALSE(qvo.dump().contains(u"ORDINI NON INVIATI"_s));
    EXPECT_EQ(stored(), ordered());
}

TEST_F(SqliteFaults, AWriterHoldingTheDatabaseFailsPrintingAndConfirmingABillUntilItLetsGo)
{
    WriteLockHolder other(sqlitePath());
    // The lock is taken inside the fault, so it is held twice: before DocumentNumber and again
    // before Confirm, released in between.
    expectBillSurvives([&] { ASSERT_TRUE(other.hold()) << other.error().toStdString(); },
                       [&] { other.release(); });
}

TEST_F(SqliteFaults, AWriterHoldingTheDatabaseFailsASeparateBillUntilItLetsGo)
{
    WriteLockHolder other(sqlitePath());
    expectSeparateBillSurvives([&] { ASSERT_TRUE(other.hold()) << other.error().toStdString(); },
                               [&] { other.release(); });
}

TEST_F(SqliteFaults, AFileMadeReadOnlyRefusesTheTableUntilItIsWritableAgain)
{
    ReadOnlyFile readOnly(sqlitePath());
    // Some systems or accounts cannot make the file read-only; the case is then skipped, not
    // failed.
    if (!readOnly.apply())
        GTEST_SKIP() << readOnly.error().toStdString();
    // The session's own connection is made now, on a file nobody may write.
    auto s = newSession();
    qint32 index = indexOfCodice(dati.Tavoli, kTable);
    // Opening the table needs a write, so it fails and stores nothing.
    EXPECT_FALSE(s->ApriTavolo(index, QString()));
    EXPECT_TRUE(stored().isEmpty());
    readOnly.undo();
    index = indexOfCodice(dati.Tavoli, kTable);
    ASSERT_TRUE(s->ApriTavolo(index, QString())) << "the same session connects again";
    ASSERT_TRUE(s->table().AggiungiPiatto(2, dati.IndicePiatto(kSpaghetti), -1, QString(), -1, 0));
    ASSERT_TRUE(s->table().AggiungiPiatto(1, dati.IndicePiatto(kTagliata), -1, QString(), -1, 0));
    ASSERT_TRUE(close(*s));
    EXPECT_EQ(stored(), ordered());
}

TEST_F(PostgresFaults, AServerStoppedDuringTheCloseIsReconnectedForTheRetry)
{
    auto s = sessionWithOrders();
    // The server is stopped after the orders were taken, so only the close meets it.
    ASSERT_TRUE(PostgresControl::stop());
    expectFailedCloseThenStoredOnce(*s, [] { ASSERT_TRUE(PostgresControl::start()); });
}

TEST_F(PostgresFaults, AServerStoppedDuringABillIsReconnectedForTheRetry)
{
    expectBillSurvives([] { ASSERT_TRUE(PostgresControl::stop()); },
                       [] { ASSERT_TRUE(PostgresControl::start()); });
}

TEST_F(PostgresFaults, AServerStoppedDuringASeparateBillIsReconnectedForTheRetry)
{
    expectSeparateBillSurvives([] { ASSERT_TRUE(PostgresControl::stop()); },
                               [] { ASSERT_TRUE(PostgresControl::start()); });
}

TEST_F(PostgresFaults, ABillWhoseCommitIsRefusedAtTheEndIsStoredByTheNextTry)
{
    auto s = sessionWithOrders();
    ASSERT_TRUE(close(*s));
    // A check deferred to the commit fails after every statement of the bill has run.
    seeding.execute(u"CREATE FUNCTION QUARVO_RIFIUTA() RETURNS TRIGGER AS $$ BEGIN "
                    "RAISE EXCEPTION 'rifiutato al commit'; END $$ LANGUAGE plpgsql"_s);
    seeding.execute(
        u"CREATE CONSTRAINT TRIGGER RIFIUTA AFTER INSERT ON DOCUMENTI DEFERRABLE INITIALLY DEFERRED "
        "FOR EACH ROW EXECUTE FUNCTION QUARVO_RIFIUTA()"_s);
    // The fixture's own host server is used here, not one from newServer().
    auto bill = host->NewBill();
    bill->LoadTable(kTable);
    bill->SetDocumentType(kDocScontrino);
    EXPECT_THROW(bill->DocumentNumber(), QvoError);
    seeding.execute(u"DROP TRIGGER RIFIUTA ON DOCUMENTI"_s);
    const qint32 number = bill->DocumentNumber();
    // The number handed out after the refused commit must belong to a row that was actually
    // stored.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI WHERE NUMERO = %1"_s.arg(number)), 1)
        << "the number given is the number of a stored document";
    bill->Confirm(true);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM DOCUMENTI WHERE STATO = 'C'"_s), 1);
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
} // namespace quarvo::test
