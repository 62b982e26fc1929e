// Every way a session ends, with the management database failing: the table's orders are kept in
// the order journal and stored exactly once when the database takes them. SQLite, and PostgreSQL
// when configured.
#include "FaultyHost.h"
#include "ManualClock.h"
#include "RecordingDriver.h"
#include "SmallRestaurant.h"
#include "TestDatabase.h"

#include "app/PendingOrders.h"
#include "common/DialogueState.h"
#include "common/NullSafe.h"
#include "content/ListLoader.h"
#include "host/HostDatabase.h"
#include "host/SqlHostServer.h"
#include "log/Logger.h"
#include "session/SessionRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

constexpr long kTerminal = 3;

class ExactlyOnceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUARVO_REQUIRE_DATABASE(database);
        log.SetDiskLog(true);
        ASSERT_TRUE(seeding.open());
        seedSmallRestaurant(seeding);
        ASSERT_TRUE(host->IsReady()) << host->LastError().toStdString();
        ASSERT_TRUE(CaricaListe(dati, *host, log));
        ASSERT_TRUE(journal.open()) << journal.lastError().toStdString();
        pending = std::make_unique<app::PendingOrders>(journal, newServer(), clock, log, nomeGestionale);
    }

    void TearDown() override { registry.Clear(); }

    // A server of this host: an instance of installation "test", failing as `faults` say.
    std::unique_ptr<HostServer> newServer()
    {
        return std::make_unique<FaultyHostServer>(sqlServer(u"test"_s), faults);
    }

    std::unique_ptr<SqlHostServer> sqlServer(const QString &installation)
    {
        SqlHostServer::Options o;
        o.url = database.url();
        o.installation = installation;
        return std::make_unique<SqlHostServer>(clock, o);
    }

    // The terminal's session (a new one at power-on), with waiter 1 logged in.
    CQvo &session(long terminal = kTerminal)
    {
        CQvo *s = registry.Palmare(registry.GetQvoIndex(terminal, true));
        long waiter = 1;
        while (waiter <= dati.Camerieri.Count() && dati.Camerieri(waiter).Id != 1)
            ++waiter;
        s->cameriereCor = waiter;
        return *s;
    }

    // Opens table `code` and orders two Spaghetti and a Tagliata, as after a telegram.
    void order(CQvo &s, long code)
    {
        long index = indexOfCodice(dati.Tavoli, code);
        ASSERT_TRUE(s.ApriTavolo(index, QString())) << diskLog().right(1500).toStdString();
        ASSERT_TRUE(s.AggiungiPiatto(2, dati.IndicePiatto(101), -1, QString(), -1, 0));
        ASSERT_TRUE(s.AggiungiPiatto(1, dati.IndicePiatto(201), -1, QString(), -1, 0));
        s.AggiornaGiornale();
    }

    // The table's stored lines as "dish xquantity", in id order.
    QStringList stored(long table)
    {
        RecordSet rs = seeding.query(u"SELECT PIATTO, QUANT FROM MOVTAV WHERE TAVOLO = ? ORDER BY ID"_s,
                                     {qlonglong(table)});
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.append(u"%1 x%2"_s.arg(NullToLng(rs.Field(u"PIATTO"_s), -1))
                            .arg(NullToDbl(rs.Field(u"QUANT"_s), 0)));
        return rows;
    }

    void clearTable(long table)
    {
        seeding.execute(u"DELETE FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(table)});
    }

    // True when a terminal of another host could take the table now.
    bool freeForOthers(long table)
    {
        auto other = sqlServer(u"other"_s);
        try {
            other->OpenTable(table);
            return true;
        } catch (const QvoError &) {
            return false;
        }
    }

    // The host's service after its back-off.
    void retry()
    {
        clock.advanceSecs(app::PendingOrders::kMaxDelaySecs);
        pending->tick();
    }

    QString diskLog() const
    {
        QFile f(log.diskLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QStringList boxes() const
    {
        QStringList titles;
        const auto collect = [&](const Calls &calls) {
            for (const DriverCall &c : calls) {
                if (c.id == cmd::MessageBox)
                    titles.append(c.args.value(1).toString());
            }
        };
        collect(qvo.strays);
        for (const RecordedTelegram &t : qvo.telegrams)
            collect(t.calls);
        return titles;
    }

    const QStringList kOrder{u"101 x2"_s, u"201 x1"_s};

    TestDatabase database;
    HostDatabase seeding{database.url()};
    ManualClock clock;
    QTemporaryDir dir;
    Logger log{clock, dir.path()};
    RecordingDriver qvo;
    HostFaults faults;
    std::unique_ptr<SqlHostServer> host = sqlServer(u"test"_s);
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(false);
    QString nomeGestionale = u"Pensio"_s;
    OrderJournal journal{OrderJournal::fileIn(dir.path())};
    SessionContext ctx{dati,  schermo,        log,     qvo, clock, [this] { return newServer(); },
                       *host, nomeGestionale, &journal};
    SessionRegistry registry{ctx};
    std::unique_ptr<app::PendingOrders> pending;
};

TEST_F(ExactlyOnceTest, EveryWayASessionEndsKeepsTheOrdersUntilTheDatabaseTakesThem)
{
    struct Ending
    {
        const char *what;
        std::function<void()> end;
    };
    const std::vector<Ending> endings = {
        {"power-off", [this] { registry.Rimuovi(kTerminal); }},
        {"power-on replacing the session", [this] { registry.Rinnova(kTerminal); }},
        {"host shutdown", [this] { registry.Clear(); }},
        {"power-off after ORDINI NON INVIATI",
         [this] {
             CQvo &s = session();
             faults.down = false;
             faults.failCommits = 1;
             EXPECT_FALSE(s.ChiudiTavolo(false, true, false, false));
             EXPECT_EQ(s.statoCor(), OS_TAVOLOAPERTO) << "the notice's OK leads back to the orders";
             faults.down = true;
             registry.Rimuovi(kTerminal);
         }},
    };
    const long table = 2;
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.what);
        clearTable(table);
        order(session(), table);
        faults.down = true;
        e.end();

        const std::optional<PendingOrder> row = journal.find(table);
        ASSERT_TRUE(row.has_value());
        EXPECT_TRUE(row->heldByHost);
        EXPECT_EQ(row->lines.size(), 2);
        EXPECT_FALSE(freeForOthers(table)) << "the table stays this host's";

        retry();
        EXPECT_TRUE(stored(table).isEmpty());
        EXPECT_EQ(journal.find(table)->attempts, 1);
        EXPECT_FALSE(freeForOthers(table)) << "a failed attempt keeps the lock";

        faults.down = false;
        retry();
        EXPECT_EQ(stored(table), kOrder);
        EXPECT_FALSE(journal.find(table).has_value());
        retry();
        EXPECT_EQ(stored(table), kOrder) << "stored once";
        EXPECT_TRUE(freeForOthers(table));

        CQvo &next = session(kTerminal + 1);
        long index = indexOfCodice(dati.Tavoli, table);
        ASSERT_TRUE(next.ApriTavolo(index, QString()));
        EXPECT_EQ(next.numPiattiPrec(), 2) << "the table reopens with its orders, not empty";
        ASSERT_TRUE(next.ChiudiTavolo(false, false, false, false));
        registry.Rimuovi(kTerminal + 1);
    }
    EXPECT_TRUE(diskLog().contains(u"in attesa: verranno trasmesse a Pensio appena possibile."_s));
    EXPECT_TRUE(diskLog().contains(u"trasmesse a Pensio (2 righe)."_s));
}

TEST_F(ExactlyOnceTest, ATimeOutWithAFailingCommitEndsOnItsOwnNotice)
{
    dati.settings.TimeOut = 1;
    CQvo &s = session();
    order(s, 2);
    s.setStatoCor(OS_LIBERATAVOLO); // a question was on the terminal
    faults.failCommits = 1;
    s.p_tmrTavoloAperto_Timer();

    EXPECT_EQ(s.statoCor(), OS_TIMEOUTTAVOLO);
    EXPECT_EQ(s.tavoloCor, -1);
    EXPECT_EQ(boxes(), QStringList{u"ORDINI IN ATTESA"_s});
    ASSERT_TRUE(journal.find(2).has_value()) << diskLog().toStdString();
    EXPECT_FALSE(freeForOthers(2));
    retry();
    EXPECT_EQ(stored(2), kOrder);
}

TEST_F(ExactlyOnceTest, OpeningATableWithPendingOrdersStoresThemFirstOrRefuses)
{
    order(session(), 2);
    faults.down = true;
    registry.Rimuovi(kTerminal);
    faults.down = false;

    CQvo &s = session();
    long index = indexOfCodice(dati.Tavoli, 2);
    faults.failCommits = 1;
    EXPECT_FALSE(s.ApriTavolo(index, QString()));
    EXPECT_TRUE(s.aperturaRifiutataInAttesa());
    EXPECT_EQ(journal.find(2)->attempts, 1);
    EXPECT_FALSE(freeForOthers(2));

    ASSERT_TRUE(s.ApriTavolo(index, QString()));
    EXPECT_FALSE(s.aperturaRifiutataInAttesa());
    EXPECT_EQ(s.numPiattiPrec(), 2);
    EXPECT_FALSE(journal.find(2).has_value());
    ASSERT_TRUE(s.ChiudiTavolo(false, false, false, false));
    pending->tick();
    EXPECT_EQ(stored(2), kOrder);
}

TEST_F(ExactlyOnceTest, TheRowsOfAKilledRunAreStoredOnceByTheNextRun)
{
    CQvo &s = session();
    order(s, 2);
    // The run is killed: the session never ends, its row stays the session's and its lock
    // stays behind. The next run opens the same journal.
    OrderJournal next(OrderJournal::fileIn(dir.path()));
    ASSERT_TRUE(next.open());
    ASSERT_FALSE(next.find(2)->heldByHost);
    app::PendingOrders nextRun(next, newServer(), clock, log, nomeGestionale);
    nextRun.start();
    EXPECT_EQ(stored(2), kOrder);
    EXPECT_TRUE(next.all().isEmpty());
    EXPECT_TRUE(diskLog().contains(u"Ordinazioni in attesa per 1 tavoli (1 da un'esecuzione precedente)"_s));
    s.tavoloCor = -1; // what the killed run had is not closed again
}

TEST_F(ExactlyOnceTest, ACommitWhoseAnswerWasLostIsNotStoredAgain)
{
    struct Case
    {
        const char *what;
        std::function<void(CQvo &)> change; // what the waiter does after the failed close
        QStringList expected;
        QString note; // in the window log, "" none
    };
    const std::vector<Case> cases = {
        {"closed again as it was", [](CQvo &) {}, kOrder, {}},
        {"a dish added",
         [this](CQvo &s) { ASSERT_TRUE(s.AggiungiPiatto(1, dati.IndicePiatto(104), -1, QString(), -1, 0)); },
         kOrder + QStringList{u"104 x1"_s},
         {}},
        {"a dish removed", [](CQvo &s) { s.RimuoviPiatto(s.numPiatti()); }, kOrder, u"non annullabile"_s},
    };
    const long table = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearTable(table);
        CQvo &s = session();
        order(s, table);
        faults.loseCommitAnswers = 1;
        EXPECT_FALSE(s.ChiudiTavolo(false, true, false, false));
        EXPECT_EQ(stored(table), kOrder) << "the database did store it";
        c.change(s);
        s.AggiornaGiornale();
        ASSERT_TRUE(s.ChiudiTavolo(false, true, false, false)) << diskLog().right(1500).toStdString();
        EXPECT_EQ(stored(table), c.expected);
        if (!c.note.isEmpty()) {
            EXPECT_TRUE(diskLog().contains(c.note));
        }
        EXPECT_TRUE(journal.all().isEmpty());
    }

    // The answer lost again as the terminal powers off: the host's retry recognises the batch.
    CQvo &s = session();
    order(s, 1);
    faults.loseCommitAnswers = 1;
    registry.Rimuovi(kTerminal);
    ASSERT_TRUE(journal.find(1).has_value());
    EXPECT_EQ(stored(1), kOrder);
    retry();
    EXPECT_EQ(stored(1), kOrder);
    EXPECT_TRUE(journal.all().isEmpty());
    EXPECT_TRUE(diskLog().contains(u"Ordinazioni in attesa del tavolo 1 già presenti in Pensio."_s));
}

} // namespace
} // namespace quarvo::test
