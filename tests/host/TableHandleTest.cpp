/*
 * Checks table handles of the host server against a test database: the per-instance lock on a
 * table and its expiry by heartbeat, how committed lines land in MOVTAV with prices, links and
 * sequences, rollback of a failed commit, cancellations against stored lines, occupation in
 * TAVOLI, moving tables, batch ids stored once, kept tables, and the schema upgrade that adds
 * LOTTIORDINI. Each test builds lines with the local helpers, commits them through a handle from
 * the fixture's server, then reads the rows back with SQL. A second instance from newServer is
 * used to observe a lock.
 */
#include "HostFixture.h"

#include "host/HostErrors.h"

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

// The tcode "-1" leaves the stored TCODE null, as the variation line of the price test shows; a
// test sets a real code when it wants one stored.
OrderLineArgs line(qint32 dish, double quant, qint32 seq = 0)
{
    OrderLineArgs a;
    a.piatto = dish;
    a.quant = quant;
    a.seq = seq;
    a.tcode = u"-1"_s;
    return a;
}

// A cancellation is a line of dish 0 with negative quantity that names the stored line it reduces;
// a negative quantity without cancelledLineId is instead stored as it is, like the removed
// ingredient in the price test.
OrderLineArgs cancellation(qint32 storedId, double quant)
{
    OrderLineArgs a = line(0, -quant);
    a.cancelledLineId = storedId;
    return a;
}

class TableHandles : public HostFixture
{
protected:
    // Counts every stored row of the table, whichever handle or instance committed it.
    qint32 lineCount(qint32 table)
    {
        return qint32(
            scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(table)}).toLongLong());
    }
    // The stored lines of a table as the opening of a table reads them.
    RecordSet stored(qint32 table)
    {
        // The inner join leaves out rows whose dish has no PIATTI entry; ordering by SEQ and then
        // ID keeps the lines of one sequence in the order they were stored.
        return server->OpenQuery(u"SELECT MT.ID, MT.PIATTO, MT.DESCRIZIONE, MT.QUANT, MT.TIPOSTAMPA, MT.IDMOVCOLLEG, "
                                 "MT.SEQ, MT.IDPOOLMENU, MT.IDCONTOSEP, P.MENU FROM (MOVTAV MT INNER JOIN PIATTI P ON "
                                 "MT.PIATTO = P.CODICE) WHERE (MT.TAVOLO = %1) ORDER BY MT.SEQ, MT.ID"_s.arg(table));
    }
    // Passes only when f throws a QvoError with the given number; returning normally is reported
    // as a failure, and any other exception type leaves the test.
    void expectRefused(const std::function<void()> &f, qint32 number)
    {
        try {
            f();
            ADD_FAILURE() << "not refused";
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, number) << e.text.toStdString();
        }
    }
};

TEST_F(TableHandles, TwoInstancesCannotHoldTheSameTable)
{
    auto other = newServer();
    ASSERT_TRUE(other->IsReady());
    // held keeps table 1 for this instance until Libera, so the other instance's open below is
    // refused.
    auto held = server->OpenTable(1);
    expectRefused([&] { other->OpenTable(1); }, kTableInUse);
    // Another table is free, and the same table is free again once given back.
    EXPECT_NO_THROW(other->OpenTable(2));
    held->Libera();
    EXPECT_NO_THROW(other->OpenTable(1));
    // A handle dropped without closing gives the table back as well.
    { auto dropped = server->OpenTable(2); }
    EXPECT_NO_THROW(other->OpenTable(2));
}

TEST_F(TableHandles, ALockLeftByACrashedHostExpires)
{
    auto crashed = newServer();
    ASSERT_TRUE(crashed->IsReady());
    auto handle = crashed->OpenTable(1);
    // The lock row names its holder by instance id; this is what lets a second instance tell the
    // table is taken.
    EXPECT_EQ(scalar(u"SELECT PROPRIETARIO FROM BLOCCHITAVOLI WHERE TAVOLO = 1"_s).toString(), crashed->InstanceId());
    auto other = newServer();
    ASSERT_TRUE(other->IsReady());
    expectRefused([&] { other->OpenTable(1); }, kTableInUse);
    // Lock times are the database server's: its heartbeat is put into the past by hand.
    const auto heartbeatAgo = [&](int secs) {
        HostDatabase d(database.url());
        ASSERT_TRUE(d.open());
        // The update has no WHERE clause, so every lock row gets the same backdated heartbeat.
        d.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = "_s + d.serverTimePlus(), {qlonglong(-secs)});
    };
    // The holder keeps its lock alive while it runs...
    heartbeatAgo(200);
    // The renewal replaces the heartbeat set 200 seconds back, so the table is still refused.
    crashed->RefreshLocks();
    expectRefused([&] { other->OpenTable(1); }, kTableInUse);
    heartbeatAgo(100);
    expectRefused([&] { other->OpenTable(1); }, kTableInUse);
    // ...and once it stops renewing, the lock is taken over after the expiry.
    heartbeatAgo(121);
    EXPECT_NO_THROW(other->OpenTable(1));
}

TEST_F(TableHandles, CommittedLinesAreStoredWithPriceLinksCardSubAccountAndDrawing)
{
    auto table = server->OpenTable(2);
    table->Prepara();
    table->SetCameriere(2);
    table->SetListino(3);
    // Sequence 1 main dish; dishes 301 and 302 added next in the same sequence are stored linked
    // to it through IDMOVCOLLEG, as the checks below expect.
    OrderLineArgs main = line(101, 2, 1);
    main.descrizione = u"Spaghetti piccanti"_s;
    main.tcode = u"5001"_s;
    main.idContoSep = u"B"_s;
    main.faxMessage = "disegno";
    table->AggiungiRiga(main);
    table->AggiungiRiga(line(301, 1, 1));
    table->AggiungiRiga(line(302, -1, 1));
    // Dish 401 in sequence 2 is priced 43 on its own and becomes the link of the next line, whose
    // idPoolMenu 1 makes it stored at price 0.
    table->AggiungiRiga(line(401, 1, 2));
    OrderLineArgs component = line(101, 1, 2);
    component.idPoolMenu = 1;
    table->AggiungiRiga(component);
    table->Commit(NewBatchId());

    RecordSet rs = server->OpenQuery(u"SELECT ID, PIATTO, DESCRIZIONE, QUANT, PREZZO, IDMOVCOLLEG, SEQ, IDPOOLMENU, "
                                     "IDCONTOSEP, TCODE, FAXMESSAGE, CAMERIERE FROM MOVTAV WHERE TAVOLO = 2 ORDER BY ID"_s);
    // Ordered by ID, the rows come back in the order they were added, which the MoveNext steps
    // below rely on.
    ASSERT_EQ(rs.RecordCount(), 5);
    rs.MoveFirst();
    const QVariant mainId = rs.Field(u"ID"_s);
    EXPECT_EQ(rs.Field(u"DESCRIZIONE"_s).toString(), u"Spaghetti piccanti"_s);
    EXPECT_EQ(rs.Field(u"PREZZO"_s).toDouble(), 13.0); // list 3
    EXPECT_TRUE(rs.Field(u"IDMOVCOLLEG"_s).isNull());
    EXPECT_EQ(rs.Field(u"TCODE"_s).toLongLong(), 5001);
    EXPECT_EQ(rs.Field(u"IDCONTOSEP"_s).toString(), u"B"_s);
    EXPECT_EQ(rs.Field(u"FAXMESSAGE"_s).toByteArray(), "disegno");
    EXPECT_EQ(rs.Field(u"CAMERIERE"_s).toLongLong(), 2);
    rs.MoveNext();
    EXPECT_EQ(rs.Field(u"DESCRIZIONE"_s).toString(), u"Più parmigiano"_s); // the dish's own description
    EXPECT_EQ(rs.Field(u"IDMOVCOLLEG"_s), mainId);
    EXPECT_TRUE(rs.Field(u"TCODE"_s).isNull());
    EXPECT_TRUE(rs.Field(u"IDCONTOSEP"_s).isNull());
    rs.MoveNext();
    EXPECT_EQ(rs.Field(u"QUANT"_s).toDouble(), -1.0); // a removed ingredient, not a cancellation
    EXPECT_EQ(rs.Field(u"IDMOVCOLLEG"_s), mainId);
    rs.MoveNext();
    const QVariant menuId = rs.Field(u"ID"_s);
    EXPECT_TRUE(rs.Field(u"IDMOVCOLLEG"_s).isNull());
    EXPECT_EQ(rs.Field(u"PREZZO"_s).toDouble(), 43.0);
    rs.MoveNext();
    EXPECT_EQ(rs.Field(u"IDMOVCOLLEG"_s), menuId);
    EXPECT_EQ(rs.Field(u"IDPOOLMENU"_s).toLongLong(), 1);
    EXPECT_EQ(rs.Field(u"PREZZO"_s).toDouble(), 0.0); // paid with the menu

    // The next opening sees the table as it was left.
    auto again = server->OpenTable(2);
    again->Prepara();
    EXPECT_EQ(again->Cameriere(), 2);
    EXPECT_EQ(again->Listino(), 3);
    // 2 is the sequence of the last lines committed.
    EXPECT_EQ(again->SequenzaCorrente(), 2);
    EXPECT_EQ(stored(2).RecordCount(), 5);
}

TEST_F(TableHandles, ACommitFailingHalfWayLeavesMovtavAsItWas)
{
    auto first = server->OpenTable(1);
    first->AggiungiRiga(line(101, 1));
    first->Commit(NewBatchId());
    const qint32 before = lineCount(1);
    const QVariant occupiedAt = scalar(u"SELECT ORAOCCUPAZ FROM TAVOLI WHERE CODICE = 1"_s);

    // Each case adds two good lines and then a bad one; the commit must throw and leave the rows,
    // SEQCHIAMATA, SEQCORRENTE and ORAOCCUPAZ as they were before this handle.
    const struct
    {
        const char *what;
        OrderLineArgs bad;
    } cases[] = {{"unknown dish", line(999, 1)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto table = server->OpenTable(1);
        // Committed alone this would raise SEQCHIAMATA, as the sequence test shows; the check for
        // 0 below shows it is undone with the lines.
        table->AvanzaSequenza(true);
        table->AggiungiRiga(line(201, 2, 3));
        table->AggiungiRiga(line(301, 1, 3));
        table->AggiungiRiga(c.bad);
        EXPECT_THROW(table->Commit(NewBatchId()), QvoError);
        EXPECT_EQ(lineCount(1), before);
        EXPECT_EQ(scalar(u"SELECT SEQCHIAMATA FROM TAVOLI WHERE CODICE = 1"_s).toLongLong(), 0);
        EXPECT_EQ(scalar(u"SELECT SEQCORRENTE FROM TAVOLI WHERE CODICE = 1"_s).toLongLong(), 0);
        EXPECT_EQ(scalar(u"SELECT ORAOCCUPAZ FROM TAVOLI WHERE CODICE = 1"_s), occupiedAt);
    }
    // The failed handles gave the table back.
    auto other = newServer();
    ASSERT_TRUE(other->IsReady());
    EXPECT_NO_THROW(other->OpenTable(1));
}

TEST_F(TableHandles, CancellationReducesOrRemovesAStoredLineWithItsVariations)
{
    auto table = server->OpenTable(2);
    table->AggiungiRiga(line(101, 3));
    table->AggiungiRiga(line(301, 1));
    table->AggiungiRiga(line(201, 1));
    table->Commit(NewBatchId());
    RecordSet rs = stored(2);
    rs.MoveFirst();
    // The first row by SEQ and ID is dish 101 with quantity 3.
    const qint32 spaghetti = qint32(rs.Field(u"ID"_s).toLongLong());

    auto partial = server->OpenTable(2);
    // Cancelling 1 of 3 lowers QUANT to 2 and keeps all three rows.
    partial->AggiungiRiga(cancellation(spaghetti, 1));
    partial->Commit(NewBatchId());
    EXPECT_EQ(scalar(u"SELECT QUANT FROM MOVTAV WHERE ID = ?"_s, {qlonglong(spaghetti)}).toDouble(), 2.0);
    EXPECT_EQ(lineCount(2), 3);

    auto whole = server->OpenTable(2);
    // Cancelling the remaining 2 deletes the row together with the 301 line linked to it.
    whole->AggiungiRiga(cancellation(spaghetti, 2));
    whole->Commit(NewBatchId());
    EXPECT_EQ(lineCount(2), 1); // the tagliata stays, the variation left with its dish
    EXPECT_EQ(scalar(u"SELECT PIATTO FROM MOVTAV WHERE TAVOLO = 2"_s).toLongLong(), 201);
}

TEST_F(TableHandles, ACancellationThatNoLongerAppliesIsDroppedAndTheOrdersAreStored)
{
    QStringList notices;
    QObject::connect(server.get(), &HostServer::Notice, server.get(),
                     [&](const QString &text) { notices.append(text); });
    // Each case commits three of dish 101, changes that row behind the handle, then cancels
    // against it next to a new dish 401 line; the 401 line must be stored whatever the
    // cancellation finds.
    const struct
    {
        const char *what;
        const char *meanwhile; // what another program did to the stored line (bound to its id)
        double cancelled;
        double leftAfter; // what the stored line holds after the commit, -1 gone
        QString notice;
    } cases[] = {
        {"line removed meanwhile", "DELETE FROM MOVTAV WHERE ID = ?", 1, -1,
         u"(la riga non è più sul tavolo)"_s},
        {"less left than cancelled", "UPDATE MOVTAV SET QUANT = 1 WHERE ID = ?", 2, 1,
         u"(ne restano solo 1)"_s},
        {"exactly what is left", "UPDATE MOVTAV SET QUANT = 2 WHERE ID = ?", 2, -1, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        auto first = server->OpenTable(2);
        first->AggiungiRiga(line(101, 3));
        first->Commit(NewBatchId());
        const qint32 stored = qint32(scalar(u"SELECT MAX(ID) FROM MOVTAV WHERE TAVOLO = 2"_s).toLongLong());
        // The statement runs straight on the database with the row id bound to its placeholder.
        server->OpenQuery(QString::fromLatin1(c.meanwhile), {qlonglong(stored)});

        auto table = server->OpenTable(2);
        table->AggiungiRiga(cancellation(stored, c.cancelled));
        table->AggiungiRiga(line(401, 1));
        ASSERT_NO_THROW(table->Commit(NewBatchId()));
        const QVariant left = scalar(u"SELECT QUANT FROM MOVTAV WHERE ID = ?"_s, {qlonglong(stored)});
        // A null QUANT means the row is gone and is mapped to -1 to match leftAfter; for example,
        // cancelling 2 when only 1 is left leaves 1.
        EXPECT_EQ(left.isNull() ? -1.0 : left.toDouble(), c.leftAfter);
        EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 2 AND PIATTO = 401 AND ID > ?"_s,
                         {qlonglong(stored)})
                      .toLongLong(),
                  1);
        // Cancelling exactly what is left removes the row with no notice; the other two cases give
        // one notice naming the row, the table and the cancelled quantity.
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices[0].startsWith(
                u"ATTENZIONE: storno della riga %1 del tavolo 2 (quantità %2)"_s.arg(stored).arg(
                    c.cancelled)))
                << notices[0].toStdString();
            EXPECT_TRUE(notices[0].endsWith(c.notice)) << notices[0].toStdString();
        }
        // Empties table 2 so the next case's MAX(ID) is its own fresh line.
        server->OpenQuery(u"DELETE FROM MOVTAV WHERE TAVOLO = 2"_s);
    }
}

TEST_F(TableHandles, OccupationFollowsTheTableLines)
{
    // Reads PROGR, ORAOCCUPAZ and STATO of a table as a tuple; a null PROGR is what the checks
    // below treat as a free table.
    auto status = [&](qint32 table) {
        RecordSet rs = server->OpenQuery(u"SELECT PROGR, ORAOCCUPAZ, STATO FROM TAVOLI WHERE CODICE = ?"_s,
                                         {qlonglong(table)});
        rs.MoveFirst();
        return std::make_tuple(rs.Field(u"PROGR"_s), rs.Field(u"ORAOCCUPAZ"_s), rs.Field(u"STATO"_s).toLongLong());
    };
    auto empty = server->OpenTable(2);
    // A commit with no lines does not occupy the table.
    empty->Commit(NewBatchId());
    EXPECT_TRUE(std::get<0>(status(2)).isNull());

    auto table = server->OpenTable(2);
    table->AggiungiRiga(line(101, 1));
    table->Commit(NewBatchId());
    // The fixture's clock moves only when advanced, so now() read after the commit is the stored
    // occupation time.
    const QDateTime opened = clock.now();
    EXPECT_GE(std::get<0>(status(2)).toLongLong(), 1);
    EXPECT_EQ(std::get<1>(status(2)).toDateTime(), opened);

    // More orders later keep the first occupation time.
    clock.advanceSecs(600);
    auto more = server->OpenTable(2);
    more->AggiungiRiga(line(201, 1));
    more->Commit(NewBatchId());
    EXPECT_EQ(std::get<1>(status(2)).toDateTime(), opened);
    // STATO is set by hand to see MoveTable carry it to the destination table.
    server->OpenQuery(u"UPDATE TAVOLI SET STATO = 1 WHERE (CODICE = 2)"_s);

    // Freeing a table with lines keeps it occupied; moving its lines away frees it.
    auto freed = server->OpenTable(2);
    freed->Libera();
    EXPECT_GE(std::get<0>(status(2)).toLongLong(), 1);
    // Moving 2 onto 1 moves both lines, carries ORAOCCUPAZ and STATO to table 1 and clears them on
    // table 2.
    server->MoveTable(2, 1);
    EXPECT_TRUE(std::get<0>(status(2)).isNull());
    EXPECT_TRUE(std::get<1>(status(2)).isNull());
    EXPECT_EQ(std::get<2>(status(2)), 0);
    EXPECT_EQ(std::get<1>(status(1)).toDateTime(), opened);
    EXPECT_EQ(std::get<2>(status(1)), 1);
    EXPECT_EQ(lineCount(1), 2);
}

TEST_F(TableHandles, SequencesAndPriceLists)
{
    auto table = server->OpenTable(1);
    // A fresh table starts on list 1 with call sequence 0.
    EXPECT_EQ(table->Listino(), 1);
    EXPECT_EQ(table->SequenzaChiamata(), 0);
    // 0, 5 and -1 are refused with kRefused; list 3 is accepted in the price test.
    for (qint32 bad : {0, 5, -1})
        expectRefused([&] { table->SetListino(bad); }, kRefused);
    table->AggiungiRiga(line(101, 1, 4));
    table->AvanzaSequenza(true);
    table->Commit(NewBatchId());
    // After its commit the handle accepts no more lines.
    expectRefused([&] { table->AggiungiRiga(line(101, 1)); }, kRefused);
    auto again = server->OpenTable(1);
    EXPECT_EQ(again->SequenzaCorrente(), 4);
    EXPECT_EQ(again->SequenzaChiamata(), 1);
    EXPECT_EQ(again->Codice(), 1);
    // With false the call sequence stays at 1 after the commit.
    again->AvanzaSequenza(false);
    again->Commit(NewBatchId());
    EXPECT_EQ(server->OpenTable(1)->SequenzaChiamata(), 1);
}

TEST_F(TableHandles, MoveTableRefusalsCarryTheReason)
{
    auto table = server->OpenTable(1);
    table->AggiungiRiga(line(101, 1));
    table->Commit(NewBatchId());
    auto busy = newServer();
    ASSERT_TRUE(busy->IsReady());
    auto held = busy->OpenTable(5);
    const struct
    {
        qint32 from, to;
        qint32 number;
    } cases[] = {{1, 1, kRefused}, {1, 99, kRefused}, {2, 5, kTableInUse}, {2, 1, kRefused}, {1, 5, kTableInUse}};
    for (const auto &c : cases) {
        // The trace label is from*100+to, e.g. 205 for 2 onto 5.
        SCOPED_TRACE(c.from * 100 + c.to);
        expectRefused([&] { server->MoveTable(c.from, c.to); }, c.number);
    }
    EXPECT_EQ(lineCount(1), 1);
    // Table 2 is empty: moving it is refused; moving 1 onto 2 works and 1 can be opened after.
    expectRefused([&] { server->MoveTable(2, 3); }, kRefused);
    server->MoveTable(1, 2);
    EXPECT_EQ(lineCount(2), 1);
    // The other instance can open 1, so the move gave table 1 back.
    EXPECT_NO_THROW(busy->OpenTable(1));
}

TEST_F(TableHandles, UnknownTableIsRefused)
{
    expectRefused([&] { server->OpenTable(77); }, kRefused);
}

// A retry of a batch whose answer was lost finds it stored and stores nothing; a batch that failed
// half-way was not stored and goes in whole the next time.
TEST_F(TableHandles, ABatchIsStoredOnceWithItsRows)
{
    const QString batch = NewBatchId();
    auto table = server->OpenTable(1);
    table->AggiungiRiga(line(101, 2));
    EXPECT_TRUE(table->Commit(batch));
    EXPECT_EQ(lineCount(1), 1);

    auto again = server->OpenTable(1);
    EXPECT_TRUE(again->BatchStored(batch));
    again->AvanzaSequenza(true);
    again->AggiungiRiga(line(101, 2));
    // A batch id already stored makes Commit return false: no line is added and the advanced
    // sequence is not written.
    EXPECT_FALSE(again->Commit(batch));
    EXPECT_EQ(lineCount(1), 1);
    EXPECT_EQ(scalar(u"SELECT SEQCHIAMATA FROM TAVOLI WHERE CODICE = 1"_s).toLongLong(), 0);
    EXPECT_NO_THROW(newServer()->OpenTable(1)) << "the table is given back";

    const QString failing = NewBatchId();
    auto broken = server->OpenTable(1);
    broken->AggiungiRiga(line(201, 1));
    broken->AggiungiRiga(line(999, 1));
    EXPECT_THROW(broken->Commit(failing), QvoError);
    // Dropping the failed handle gives the table back before the retry.
    broken.reset();
    auto retried = server->OpenTable(1);
    EXPECT_FALSE(retried->BatchStored(failing));
    retried->AggiungiRiga(line(201, 1));
    // The failed batch id was never recorded, so reusing it stores the line: 1 earlier row plus
    // this one makes 2.
    EXPECT_TRUE(retried->Commit(failing));
    EXPECT_EQ(lineCount(1), 2);
}

// A kept table stays locked after its server is gone: terminals of other hosts are refused, and
// only an instance of the same installation takes it over.
TEST_F(TableHandles, AKeptTableStaysLockedUntilItsHostTakesItOver)
{
    // Each instance is built over the same database with its own installation name; only a
    // matching name takes over a kept table.
    const auto instance = [&](const QString &installation) {
        SqlHostServer::Options o;
        o.url = database.url();
        o.installation = installation;
        return std::make_unique<SqlHostServer>(clock, o);
    };
    auto session = instance(u"here"_s);
    session->OpenTable(2)->Keep();
    session.reset();
    auto otherHost = instance(u"there"_s);
    expectRefused([&] { otherHost->OpenTable(2); }, kTableInUse);
    expectRefused([&] { otherHost->OpenPendingTable(2); }, kTableInUse);

    auto service = instance(u"here"_s);
    // The same installation opens the kept table; after its commit otherHost can open it, so the
    // lock was released.
    auto table = service->OpenPendingTable(2);
    table->AggiungiRiga(line(101, 1));
    EXPECT_TRUE(table->Commit(NewBatchId()));
    EXPECT_NO_THROW(otherHost->OpenTable(2));
}

// A database of the version before batches gets their table when opened.
TEST(BatchUpgrade, AnOlderDatabaseGetsTheBatchTable)
{
    // A database at version 2, the version before batches.
    TestDatabase database(2);
    QUARVO_REQUIRE_DATABASE(database);
    {
        HostDatabase older(database.url(), HostDatabase::kDefaultBusyTimeoutMs, 2);
        ASSERT_TRUE(older.open()) << older.lastError().toStdString();
        // Opened as version 2 the query throws, showing LOTTIORDINI is absent before the upgrade.
        EXPECT_THROW(older.query(u"SELECT COUNT(*) AS N FROM LOTTIORDINI"_s), QvoError);
    }
    HostDatabase current(database.url());
    ASSERT_TRUE(current.open()) << current.lastError().toStdString();
    // Opening with the current version creates the table, empty.
    RecordSet batches = current.query(u"SELECT COUNT(*) AS N FROM LOTTIORDINI"_s);
    batches.MoveFirst();
    EXPECT_EQ(batches.Field(u"N"_s).toLongLong(), 0);
}

} // namespace
