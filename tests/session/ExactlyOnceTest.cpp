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
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <string>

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

// Another host took the table over once this host's lock had expired: the close is refused, the
// waiter and the operator are told, and the orders wait in the journal until the table is free.
TEST_F(ExactlyOnceTest, ACloseAfterAnotherHostTookTheTableOverKeepsTheOrdersUntilItIsFree)
{
    CQvo &s = session();
    order(s, 2);
    seeding.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = "_s + seeding.serverTimePlus(), {qlonglong(-3600)});
    auto otherHost = sqlServer(u"other"_s);
    auto held = otherHost->OpenTable(2);
    EXPECT_FALSE(s.ChiudiTavolo(false, false, false, false));
    EXPECT_TRUE(stored(2).isEmpty());
    EXPECT_EQ(boxes(), QStringList{u"ORDINI NON INVIATI"_s});
    EXPECT_TRUE(diskLog().contains(u"il tavolo 2 non è più riservato a questo host"_s)) << diskLog().toStdString();
    registry.Rimuovi(kTerminal);
    ASSERT_TRUE(journal.find(2).has_value());
    retry();
    EXPECT_TRUE(stored(2).isEmpty()) << "the other host still holds the table";
    held->Libera(true, 0, true, QString(), 0, QString());
    retry();
    EXPECT_EQ(stored(2), kOrder);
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

// The invariant, over random lives of three terminals on three tables with the database failing
// now and then at any call (a commit also after storing): once the database is mended and every
// session has ended, each line a waiter entered is stored exactly once, or at most once when the
// waiter removed it again. QUARVO_INVARIANT_STEPS makes the run longer (make fuzz runs it long),
// QUARVO_INVARIANT_SEED replays a run.
TEST_F(ExactlyOnceTest, RandomLivesLoseNoLineAndStoreNoneTwice)
{
    // The long run's entry carries its steps; it runs only where long runs are asked for (make fuzz).
    if (qEnvironmentVariableIsSet("QUARVO_INVARIANT_LONG_STEPS") &&
        !qEnvironmentVariableIsSet("QUARVO_LONG_RUNS"))
        GTEST_SKIP() << "the long run: make fuzz";
    const int steps = qEnvironmentVariableIsSet("QUARVO_INVARIANT_LONG_STEPS")
                          ? qEnvironmentVariableIntValue("QUARVO_INVARIANT_LONG_STEPS")
                      : qEnvironmentVariableIsSet("QUARVO_INVARIANT_STEPS")
                          ? qEnvironmentVariableIntValue("QUARVO_INVARIANT_STEPS")
                          : 200;
    const quint32 seed = qEnvironmentVariableIsSet("QUARVO_INVARIANT_SEED")
                             ? quint32(qEnvironmentVariable("QUARVO_INVARIANT_SEED").toUInt())
                             : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (QUARVO_INVARIANT_SEED replays it)");
    std::mt19937 rng(seed);
    const auto oneIn = [&rng](int n) { return std::uniform_int_distribution<int>(1, n)(rng) == 1; };
    bool failing = false;
    faults.chaos = [&] { return failing && oneIn(10); };
    enum Action { Failures, PowerOn, PowerOff, Open, Add, Remove, Close, TimeOut, HostRetry };
    // How often each action comes, in the order above: mostly ordering.
    std::discrete_distribution<int> pick({1, 1, 1, 3, 5, 1, 2, 1, 1});
    dati.settings.TimeOut = 1;
    const long terminals[] = {3, 4, 5};
    const long tables[] = {1, 2, 4};
    const long dishes[] = {101, 201};
    QSet<QString> entered;
    QSet<QString> removed;
    for (int step = 0; step < steps; ++step) {
        const long t = terminals[rng() % 3];
        const int action = pick(rng);
        CQvo *s = registry.Palmare(registry.GetQvoIndex(t, false));
        try {
            if (!s && action != PowerOff)
                s = &session(t);
            switch (action) {
            case Failures:
                failing = !failing;
                break;
            case PowerOn:
                registry.Rinnova(t); // the terminal switched off and on
                session(t);
                break;
            case PowerOff:
                registry.Rimuovi(t);
                break;
            case Open:
                if (s->tavoloCor < 1) {
                    long index = indexOfCodice(dati.Tavoli, tables[rng() % 3]);
                    s->ApriTavolo(index, QString());
                }
                break;
            case Add:
                if (s->tavoloCor >= 1) {
                    const QString line = u"L%1"_s.arg(step);
                    if (s->AggiungiPiatto(1, dati.IndicePiatto(dishes[rng() % 2]), -1, line, -1, 0))
                        entered.insert(line);
                    s->AggiornaGiornale();
                }
                break;
            case Remove:
                if (s->tavoloCor >= 1 && s->numPiattiCor() > 0) {
                    const long index = s->numPiattiPrec() + 1 + long(rng() % quint32(s->numPiattiCor()));
                    removed.insert(s->piattiDesc(index));
                    s->RimuoviPiatto(index);
                    s->AggiornaGiornale();
                }
                break;
            case Close:
                if (s->tavoloCor >= 1)
                    s->ChiudiTavolo(rng() % 2 == 0, false, false, false);
                break;
            case TimeOut:
                if (s->tavoloCor >= 1)
                    s->p_tmrTavoloAperto_Timer();
                break;
            default:
                clock.advanceSecs(30);
                pending->tick();
            }
        } catch (const QvoError &) {
            // As in the dispatcher: the waiter is told and goes on.
        }
    }

    // The database is mended: every session ends and the host stores what it holds.
    failing = false;
    registry.Clear();
    for (int i = 0; i < 3 && !journal.all().isEmpty(); ++i)
        retry();
    EXPECT_TRUE(journal.all().isEmpty());
    QHash<QString, long> stored;
    RecordSet rs = seeding.query(u"SELECT DESCRIZIONE, COUNT(*) AS N FROM MOVTAV GROUP BY DESCRIZIONE"_s);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        stored.insert(rs.Field(u"DESCRIZIONE"_s).toString(), long(rs.Field(u"N"_s).toLongLong()));
    for (const QString &line : std::as_const(entered)) {
        if (removed.contains(line)) {
            EXPECT_LE(stored.value(line), 1) << line.toStdString();
        } else {
            EXPECT_EQ(stored.value(line), 1) << line.toStdString();
        }
    }
    for (long table : tables)
        EXPECT_TRUE(freeForOthers(table)) << table;
    EXPECT_FALSE(entered.isEmpty()) << "the run ordered nothing";
}

} // namespace
} // namespace quarvo::test
