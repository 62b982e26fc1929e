// The copy of a table's stored lines that a host keeps between openings: whatever changes the
// lines (another program, another host, this host's own commits) shows at the next opening,
// exactly as a read of the database gives them.
#include "HostFixture.h"

#include "host/HostErrors.h"

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

OrderLineArgs line(qint32 dish, double quant, qint32 seq)
{
    OrderLineArgs a = oneDish(dish);
    a.quant = quant;
    a.seq = seq;
    return a;
}

class StoredLinesCopy : public HostFixture
{
public:
    // Lines on table 2: a dish with a variation and a removed ingredient, a menu with a component
    // on a sub-account, a dish of a later course.
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        OrderLineArgs component = line(101, 1, 1);
        component.idPoolMenu = 1;
        component.idContoSep = u"B"_s;
        commit({line(101, 2, 1), line(301, 1, 1), line(302, -1, 1), line(401, 1, 1), component,
                line(201, 1, 2)});
    }

    void commit(const QList<OrderLineArgs> &lines)
    {
        auto table = server->OpenTable(2);
        table->Prepara();
        for (const OrderLineArgs &l : lines)
            table->AggiungiRiga(l);
        ASSERT_TRUE(table->Commit(NewBatchId()));
    }

    // The lines of table 2 read from the database, bypassing any copy.
    RecordSet fromDatabase()
    {
        return other.query(
            u"SELECT MT.ID, MT.PIATTO, MT.DESCRIZIONE, MT.QUANT, MT.TIPOSTAMPA, MT.IDMOVCOLLEG, "
            "MT.SEQ, MT.IDPOOLMENU, MT.IDCONTOSEP, P.MENU FROM (MOVTAV MT INNER JOIN PIATTI P ON "
            "MT.PIATTO = P.CODICE) WHERE (MT.TAVOLO = 2) ORDER BY MT.SEQ, MT.ID"_s);
    }

    qlonglong firstId(qint32 dish)
    {
        RecordSet rs = other.query(u"SELECT MIN(ID) AS ID FROM MOVTAV WHERE TAVOLO = 2 AND PIATTO = ?"_s,
                                   {qlonglong(dish)});
        rs.MoveFirst();
        return rs.Field(u"ID"_s).toLongLong();
    }

    // Each line with its texts, for comparing and for a readable failure.
    static QStringList described(const TableLines &t)
    {
        QStringList rows;
        for (const TableLines::Line &l : t.lines)
            rows << u"%1 %2 \"%3\" %4 %5 %6 %7 %8 \"%9\" %10"_s.arg(l.id)
                        .arg(l.dish)
                        .arg(t.text(l.description))
                        .arg(l.quant)
                        .arg(l.printType)
                        .arg(l.linked)
                        .arg(l.seq)
                        .arg(l.menuPool)
                        .arg(t.text(l.subAccount))
                        .arg(l.menu);
        return rows;
    }

    // The same lines as the database's rows give.
    static void expectSame(const TableLines &actual, const RecordSet &expected)
    {
        EXPECT_EQ(described(actual), described(StoredLines::convert(expected)));
    }

    // Another program on the same database.
    HostDatabase other{database.url()};

    void SetUpOther() { ASSERT_TRUE(other.open()) << other.lastError().toStdString(); }
};

TEST_F(StoredLinesCopy, AChangeByAnotherProgramShowsAtTheNextOpening)
{
    SetUpOther();
    const struct
    {
        const char *what;
        std::function<void(StoredLinesCopy &)> change;
    } cases[] = {
        {"a line inserted",
         [](StoredLinesCopy &t) {
             t.other.execute(
                 u"INSERT INTO MOVTAV (TAVOLO, PIATTO, DESCRIZIONE, QUANT, SEQ) VALUES (2, 104, 'Vino', 3, 0)"_s);
         }},
        {"a quantity changed",
         [](StoredLinesCopy &t) {
             t.other.execute(u"UPDATE MOVTAV SET QUANT = 5 WHERE ID = ?"_s, {t.firstId(101)});
         }},
        {"a line's course and description changed",
         [](StoredLinesCopy &t) {
             t.other.execute(u"UPDATE MOVTAV SET SEQ = 3, DESCRIZIONE = 'Tagliata al sangue' WHERE ID = ?"_s,
                             {t.firstId(201)});
         }},
        {"a line deleted",
         [](StoredLinesCopy &t) { t.other.execute(u"DELETE FROM MOVTAV WHERE ID = ?"_s, {t.firstId(302)}); }},
        {"a line moved to another table",
         [](StoredLinesCopy &t) {
             t.other.execute(u"UPDATE MOVTAV SET TAVOLO = 1 WHERE ID = ?"_s, {t.firstId(101)});
         }},
        {"a line moved here from another table",
         [](StoredLinesCopy &t) {
             t.other.execute(u"INSERT INTO MOVTAV (TAVOLO, PIATTO, QUANT) VALUES (1, 102, 1)"_s);
             t.other.execute(u"UPDATE MOVTAV SET TAVOLO = 2 WHERE TAVOLO = 1"_s);
         }},
        {"a dish no longer a menu",
         [](StoredLinesCopy &t) { t.other.execute(u"UPDATE PIATTI SET MENU = 'N' WHERE CODICE = 401"_s); }},
        {"a dish deleted",
         [](StoredLinesCopy &t) { t.other.execute(u"DELETE FROM PIATTI WHERE CODICE = 201"_s); }},
        {"every line deleted (the bill)",
         [](StoredLinesCopy &t) { t.other.execute(u"DELETE FROM MOVTAV WHERE TAVOLO = 2"_s); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectSame(server->StoredTableLines(2), fromDatabase()); // the copy is made
        c.change(*this);
        expectSame(server->StoredTableLines(2), fromDatabase());
    }
}

// A line whose quantity no whole number can hold fails every opening, as a read of it would, and
// leaves no copy behind: once mended, the line reads as stored.
TEST_F(StoredLinesCopy, ALineOutOfRangeFailsTheOpeningUntilMended)
{
    SetUpOther();
    expectSame(server->StoredTableLines(2), fromDatabase());
    other.execute(u"UPDATE MOVTAV SET QUANT = 1e12 WHERE ID = ?"_s, {firstId(101)});
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(server->StoredTableLines(2), QvoError);
    other.execute(u"UPDATE MOVTAV SET QUANT = 2 WHERE ID = ?"_s, {firstId(101)});
    expectSame(server->StoredTableLines(2), fromDatabase());
}

// The copy is what an opening gets while the lines stay as they were: a change that the database's
// version does not count (its trigger dropped here) is not seen.
TEST_F(StoredLinesCopy, IsKeptWhileTheVersionStays)
{
    SetUpOther();
    expectSame(server->StoredTableLines(2), fromDatabase());
    RecordSet before = fromDatabase();
    other.execute(TestDatabase::postgres() ? u"DROP TRIGGER MOVTAV_VERSIONE ON MOVTAV"_s
                                           : u"DROP TRIGGER MOVTAV_INS_VERSIONE"_s);
    other.execute(u"INSERT INTO MOVTAV (TAVOLO, PIATTO, QUANT) VALUES (2, 104, 1)"_s);
    expectSame(server->StoredTableLines(2), before);
}

TEST_F(StoredLinesCopy, ThisHostsCommitsShowAtTheNextOpening)
{
    SetUpOther();
    const qlonglong main = firstId(101);
    const qlonglong menu = firstId(401);
    const qlonglong later = firstId(201);
    const auto cancellation = [](qlonglong id, double quant) {
        OrderLineArgs a = line(0, -quant, 0);
        a.cancelledLineId = qint32(id);
        return a;
    };
    const struct
    {
        const char *what;
        QList<OrderLineArgs> lines;
    } cases[] = {
        {"new lines in an earlier and a new course", {line(104, 2, 0), line(301, 1, 0), line(102, 1, 3)}},
        {"part of a line cancelled", {cancellation(main, 1)}},
        {"a line with its variations cancelled, and a new one", {cancellation(main, 1), line(101, 1, 1)}},
        {"a menu cancelled with its component", {cancellation(menu, 1)}},
        {"a cancellation that no longer applies", {cancellation(main, 1), cancellation(later, 4)}},
        {"nothing", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectSame(server->StoredTableLines(2), fromDatabase());
        commit(c.lines);
        expectSame(server->StoredTableLines(2), fromDatabase());
    }
    // Another program's line stored between the last opening and this host's commit.
    other.execute(u"INSERT INTO MOVTAV (TAVOLO, PIATTO, QUANT, SEQ) VALUES (2, 104, 1, 2)"_s);
    commit({line(102, 1, 2)});
    expectSame(server->StoredTableLines(2), fromDatabase());
    // A commit of another instance of this host (another terminal) on the shared connection.
    auto terminal = newServer();
    ASSERT_TRUE(terminal->IsReady());
    auto table = terminal->OpenTable(2);
    table->AggiungiRiga(line(101, 1, 4));
    ASSERT_TRUE(table->Commit(NewBatchId()));
    expectSame(server->StoredTableLines(2), fromDatabase());
}

TEST_F(StoredLinesCopy, AFailedCommitLeavesNoStaleCopy)
{
    SetUpOther();
    expectSame(server->StoredTableLines(2), fromDatabase());
    auto table = server->OpenTable(2);
    table->AggiungiRiga(line(104, 1, 0));
    table->AggiungiRiga(line(999, 1, 0)); // no such dish: the commit is rolled back
    EXPECT_THROW(table->Commit(NewBatchId()), QvoError);
    expectSame(server->StoredTableLines(2), fromDatabase());
    // The lines were not stored, and a change by another program after the failure is seen.
    other.execute(u"DELETE FROM MOVTAV WHERE ID = ?"_s, {firstId(101)});
    expectSame(server->StoredTableLines(2), fromDatabase());
    table->Libera();
}

// A database of the version before the line versions, with lines on a table, gets the version
// table and its triggers when opened; its lines are read and their later changes seen.
TEST(StoredLinesUpgrade, AnOlderDatabaseWithLinesGetsLineVersions)
{
    TestDatabase database(4);
    QUARVO_REQUIRE_DATABASE(database);
    {
        HostDatabase older(database.url(), HostDatabase::kDefaultBusyTimeoutMs, 4);
        ASSERT_TRUE(older.open()) << older.lastError().toStdString();
        seedSmallRestaurant(older);
        older.execute(
            u"INSERT INTO MOVTAV (TAVOLO, PIATTO, QUANT, SEQ) VALUES (2, 101, 1, 1), (2, 401, 1, 2)"_s);
    }
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(13, 0)));
    SqlHostServer::Options o;
    o.url = database.url();
    SqlHostServer host(clock, o);
    ASSERT_TRUE(host.IsReady()) << host.LastError().toStdString();
    using Lines = QList<std::pair<qint32, bool>>;
    const auto lines = [&] {
        Lines dishes;
        for (const TableLines::Line &l : host.StoredTableLines(2).lines)
            dishes.append({l.dish, l.menu});
        return dishes;
    };
    EXPECT_EQ(lines(), (Lines{{101, false}, {401, true}}));
    HostDatabase other(database.url());
    ASSERT_TRUE(other.open()) << other.lastError().toStdString();
    other.execute(u"UPDATE PIATTI SET MENU = 'N' WHERE CODICE = 401"_s);
    EXPECT_EQ(lines(), (Lines{{101, false}, {401, false}}));
    other.execute(u"INSERT INTO MOVTAV (TAVOLO, PIATTO, QUANT, SEQ) VALUES (2, 201, 1, 0)"_s);
    EXPECT_EQ(lines(), (Lines{{201, false}, {101, false}, {401, false}}));
}

} // namespace
