// Every way a session ends, with the management database failing: the table's orders are kept in
// the order journal and stored exactly once when the database takes them. SQLite, and PostgreSQL
// when configured.
#include "FaultyHost.h"
#include "SqlSessionFixture.h"

#include "FakeOperatorUi.h"

#include "app/HostMessages.h"
#include "app/PendingOrders.h"
#include "common/DialogueState.h"
#include "common/NullSafe.h"
#include "dialogue/Dispatcher.h"
#include "host/HostRequests.h"
#include "host/SqlHostServer.h"
#include "log/ErrorReport.h"
#include "session/SessionRegistry.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

constexpr qint32 kTerminal = 3;

// This host's servers are instances of installation "test".
class ExactlyOnceTest : public SqlSessionFixture
{
protected:
    ExactlyOnceTest() : SqlSessionFixture(serverOptions()) { ctx.journal = &journal; }

    static SqlHostServer::Options serverOptions()
    {
        SqlHostServer::Options o;
        o.installation = u"test"_s;
        return o;
    }

    void SetUp() override
    {
        SqlSessionFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(journal.open()) << journal.lastError().toStdString();
        pending = std::make_unique<app::PendingOrders>(journal, newServer(), clock, log, nomeGestionale);
    }

    // The MEX key: messages are on.
    void beforeLists() override { host->SetConfigValue(u"2Ext_Palm_Sc_Msg"_s, u"40"_s); }
    void TearDown() override { registry.Clear(); }

    // A server of this host, failing as `faults` say.
    std::unique_ptr<HostServer> newServer() override
    {
        auto server = sqlServer();
        servers.append(server.get());
        return std::make_unique<FaultyHostServer>(std::move(server), faults);
    }

    // Time passes for the host: its servers' lock timers beat meanwhile, as in the host.
    void pass(qint64 secs)
    {
        clock.advanceSecs(secs);
        for (const QPointer<SqlHostServer> &s : std::as_const(servers)) {
            if (s)
                s->RefreshLocks();
        }
    }

    // The terminal's session (a new one at power-on), with waiter 1 logged in.
    CQvo &session(qint32 terminal = kTerminal)
    {
        CQvo *s = registry.Palmare(registry.GetQvoIndex(terminal, true));
        s->selectWaiter(cameriere(1));
        return *s;
    }

    // Opens table `code` and orders two Spaghetti and a Tagliata, as after a telegram.
    void order(CQvo &s, qint32 code)
    {
        qint32 index = indexOfCodice(dati.Tavoli, code);
        ASSERT_TRUE(s.ApriTavolo(index, QString())) << diskLog().right(1500).toStdString();
        ASSERT_TRUE(s.table().AggiungiPiatto(2, dati.IndicePiatto(101), -1, QString(), -1, 0));
        ASSERT_TRUE(s.table().AggiungiPiatto(1, dati.IndicePiatto(201), -1, QString(), -1, 0));
        s.table().updateJournal();
    }

    // The table's stored lines as "dish xquantity", in id order.
    QStringList stored(qint32 table)
    {
        RecordSet rs = seeding.query(u"SELECT PIATTO, QUANT FROM MOVTAV WHERE TAVOLO = ? ORDER BY ID"_s,
                                     {qlonglong(table)});
        QStringList rows;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rows.append(u"%1 x%2"_s.arg(NullToLng(rs.Field(u"PIATTO"_s), -1))
                            .arg(NullToDbl(rs.Field(u"QUANT"_s), 0)));
        return rows;
    }

    void clearTable(qint32 table)
    {
        seeding.execute(u"DELETE FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(table)});
    }

    // True when a terminal of another host could take the table now.
    bool freeForOthers(qint32 table)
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

    // The texts of the message boxes in the telegrams recorded.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const RecordedTelegram &t : qvo.telegrams) {
            for (const DriverCall &c : t.calls) {
                if (c.id == cmd::MessageBox)
                    texts.append(c.args.value(2).toString());
            }
        }
        return texts;
    }

    const QStringList kOrder{u"101 x2"_s, u"201 x1"_s};

    QList<QPointer<SqlHostServer>> servers; // every server newServer() made
    HostFaults faults;
    OrderJournal journal{OrderJournal::fileIn(dir.path())};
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
             EXPECT_FALSE(s.ChiudiTavolo({.checkCards = true}));
             EXPECT_EQ(s.statoCor(), OS_TAVOLOAPERTO) << "the notice's OK leads back to the orders";
             faults.down = true;
             registry.Rimuovi(kTerminal);
         }},
    };
    const qint32 table = 2;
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
        qint32 index = indexOfCodice(dati.Tavoli, table);
        ASSERT_TRUE(next.ApriTavolo(index, QString()));
        EXPECT_EQ(next.table().numPiattiPrec(), 2) << "the table reopens with its orders, not empty";
        ASSERT_TRUE(next.ChiudiTavolo());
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
    EXPECT_EQ(s.table().tableIndex(), -1);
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
    qint32 index = indexOfCodice(dati.Tavoli, 2);
    faults.failCommits = 1;
    EXPECT_FALSE(s.ApriTavolo(index, QString()));
    EXPECT_TRUE(s.aperturaRifiutataInAttesa());
    EXPECT_EQ(journal.find(2)->attempts, 1);
    EXPECT_FALSE(freeForOthers(2));

    ASSERT_TRUE(s.ApriTavolo(index, QString()));
    EXPECT_FALSE(s.aperturaRifiutataInAttesa());
    EXPECT_EQ(s.table().numPiattiPrec(), 2);
    EXPECT_FALSE(journal.find(2).has_value());
    ASSERT_TRUE(s.ChiudiTavolo());
    pending->tick();
    EXPECT_EQ(stored(2), kOrder);
}

TEST_F(ExactlyOnceTest, TheRowsOfAKilledRunAreStoredOnceByTheNextRun)
{
    CQvo &s = session();
    order(s, 2);
    // The run is killed: the session never ends, its row stays the session's and its lock
    // stays behind; the system lets go of its journal. The next run opens the same journal.
    journal.close();
    OrderJournal next(OrderJournal::fileIn(dir.path()));
    ASSERT_TRUE(next.open());
    ASSERT_FALSE(next.find(2)->heldByHost);
    app::PendingOrders nextRun(next, newServer(), clock, log, nomeGestionale);
    nextRun.start();
    EXPECT_EQ(stored(2), kOrder);
    EXPECT_TRUE(next.all().isEmpty());
    EXPECT_TRUE(diskLog().contains(u"Ordinazioni in attesa per 1 tavoli (1 da un'esecuzione precedente)"_s));
    s.table().abandonOpening(); // what the killed run had is not closed again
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
    EXPECT_FALSE(s.ChiudiTavolo());
    EXPECT_TRUE(stored(2).isEmpty());
    EXPECT_EQ(boxes(), QStringList{u"ORDINI NON INVIATI"_s});
    EXPECT_TRUE(diskLog().contains(u"il tavolo 2 non è più riservato a questo host"_s)) << diskLog().toStdString();
    registry.Rimuovi(kTerminal);
    ASSERT_TRUE(journal.find(2).has_value());
    retry();
    EXPECT_TRUE(stored(2).isEmpty()) << "the other host still holds the table";
    held->Libera();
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
         [this](CQvo &s) {
             ASSERT_TRUE(s.table().AggiungiPiatto(1, dati.IndicePiatto(104), -1, QString(), -1, 0));
         },
         kOrder + QStringList{u"104 x1"_s},
         {}},
        {"a dish removed", [](CQvo &s) { s.table().RimuoviPiatto(s.table().numPiatti()); }, kOrder,
         u"non annullabile"_s},
    };
    const qint32 table = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearTable(table);
        CQvo &s = session();
        order(s, table);
        faults.loseCommitAnswers = 1;
        EXPECT_FALSE(s.ChiudiTavolo({.checkCards = true}));
        EXPECT_EQ(stored(table), kOrder) << "the database did store it";
        c.change(s);
        s.table().updateJournal();
        ASSERT_TRUE(s.ChiudiTavolo({.checkCards = true})) << diskLog().right(1500).toStdString();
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

// A commit whose answer was lost may leave the table without its lock (the server closed the
// handle after storing, or the lock expires while the database is away), yet the session still
// holds the table's unsent lines in its journal row. A second terminal must not open the table:
// its row would replace the first one's, and the first one's lines would be lost when it powers
// off. (Found by the random lives, seed 3161511237.)
TEST_F(ExactlyOnceTest, ATableWhoseCommitAnswerWasLostIsNotOpenedByAnotherTerminal)
{
    CQvo &first = session(kTerminal);
    order(first, 2);
    faults.loseCommitAnswers = 1;
    EXPECT_FALSE(first.ChiudiTavolo({.checkCards = true}));
    ASSERT_TRUE(first.table().AggiungiPiatto(1, dati.IndicePiatto(104), -1, QString(), -1, 0));
    first.table().updateJournal();

    CQvo &second = session(kTerminal + 1);
    qint32 index = indexOfCodice(dati.Tavoli, 2);
    if (second.ApriTavolo(index, QString())) {
        ADD_FAILURE() << "a second terminal opened the table";
        ASSERT_TRUE(second.table().AggiungiPiatto(1, dati.IndicePiatto(201), -1, QString(), -1, 0));
        second.table().updateJournal();
    }
    EXPECT_FALSE(second.aperturaRifiutataInAttesa()) << "refused as a table in use";

    faults.down = true;
    registry.Rimuovi(kTerminal);
    faults.down = false;
    registry.Rimuovi(kTerminal + 1);
    retry();
    EXPECT_EQ(stored(2), kOrder + QStringList{u"104 x1"_s});
    EXPECT_TRUE(journal.all().isEmpty());
}

// What the waiters and the management system did in a random run, and what the database must
// show for it at the end.
struct Ledger
{
    struct Line
    {
        qint32 quantity = 0;
        qint32 cancelled = 0;         // portions the terminals accepted to cancel
        qint32 cancelledLost = 0;     // of those, dropped with their table when it was freed
        bool maybeDropped = false;    // removed or freed before it was sent: stored at most once
        bool changedByOthers = false; // the management software changed it: only never twice
    };
    QHash<QString, Line> lines;
    // Per terminal, what its open table holds that a free would drop.
    QHash<qint32, QStringList> unsent;
    QHash<qint32, QList<QPair<QString, qint32>>> unsentCancellations;
    QSet<QString> messages;     // every message posted, by its text
    QSet<QString> read;         // the messages a waiter confirmed
    QHash<qint32, QString> shown; // per terminal, the message on its screen not yet confirmed

    // The table of terminal `t` is gone (sent, handed to the host): nothing of it can be dropped.
    void tableLeft(qint32 t)
    {
        unsent.remove(t);
        unsentCancellations.remove(t);
    }
    void tableFreed(qint32 t)
    {
        for (const QString &line : unsent.value(t))
            lines[line].maybeDropped = true;
        for (const auto &[line, portions] : unsentCancellations.value(t))
            lines[line].cancelledLost += portions;
        tableLeft(t);
    }
};

// The invariant, over random lives of three terminals on three tables with the database failing
// now and then at any call (a commit also after storing), messages of the management system
// offered, shown and confirmed, the link lost with replies in flight, tables freed, and stored lines
// cancelled in part or more than once. Once the database is mended and every session has ended:
// each line a waiter entered is stored exactly once with its accepted cancellations applied once
// (at most once when the waiter removed it or freed its table before sending it), and each message
// taken was read or is offered again. QUARVO_INVARIANT_STEPS makes the run longer (make fuzz runs
// it long), QUARVO_INVARIANT_SEED replays a run.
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
                          : 300;
    const quint32 seed = qEnvironmentVariableIsSet("QUARVO_INVARIANT_SEED")
                             ? quint32(qEnvironmentVariable("QUARVO_INVARIANT_SEED").toUInt())
                             : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (QUARVO_INVARIANT_SEED replays it)");
    std::mt19937 rng(seed);
    const auto oneIn = [&rng](int n) { return std::uniform_int_distribution<int>(1, n)(rng) == 1; };
    const auto upTo = [&rng](qint32 n) { return 1 + qint32(rng() % quint32(n)); };
    bool failing = false;
    faults.chaos = [&] { return failing && oneIn(10); };

    // The management system's messages reach the sessions as in the host (with a MEX key to read
    // them by), and the dispatcher redraws the screens whose replies went with the link.
    ASSERT_FALSE(dati.MessaggiDisabilitati);
    FakeOperatorUi ui;
    ErrorReport errors{log, ui, [] {}};
    app::HostMessages messages{dati, registry, *host, qvo, log, errors};
    QObject::connect(host.get(), &HostServer::OnMessage, host.get(),
                     [&](const QDateTime &when, qint32 terminal, const QString &from, const QString &text) {
                         messages.OnMessage(when, terminal, from, text);
                     });
    Dispatcher dispatcher{DialogueContext{dati, registry, log, errors, qvo, *host, clock, schermo}};

    enum Action {
        Failures,
        PowerOn,
        PowerOff,
        Open,
        Add,
        Remove,
        Close,
        TimeOut,
        HostRetry,
        Cancel,
        Free,
        OthersChange,
        Post,
        Offer,
        Show,
        Confirm,
        LinkLost
    };
    // How often each action comes, in the order above: mostly ordering.
    std::discrete_distribution<int> pick({2, 2, 2, 12, 16, 2, 4, 2, 2, 6, 2, 1, 2, 2, 4, 4, 2});
    dati.settings.TimeOut = 1;
    const qint32 terminals[] = {3, 4, 5};
    const qint32 tables[] = {1, 2, 3}; // 3 opens its main table, 1
    const qint32 dishes[] = {101, 201};
    Ledger ledger;
    for (int step = 0; step < steps; ++step) {
        const qint32 t = terminals[rng() % 3];
        const int action = pick(rng);
        CQvo *s = registry.Palmare(registry.GetQvoIndex(t, false));
        if (action == PowerOn || action == PowerOff) {
            // The session ends: its table goes to the database or the host's journal, its message back.
            ledger.tableLeft(t);
            ledger.shown.remove(t);
        }
        try {
            if (!s && action != PowerOff && action != Post && action != OthersChange)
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
                if (s->table().tableIndex() < 1) {
                    ledger.tableLeft(t);
                    qint32 index = indexOfCodice(dati.Tavoli, tables[rng() % 3]);
                    s->ApriTavolo(index, QString());
                }
                break;
            case Add:
                if (s->table().tableIndex() >= 1) {
                    const QString line = u"L%1"_s.arg(step);
                    const qint32 quantity = upTo(3);
                    if (s->table().AggiungiPiatto(quantity, dati.IndicePiatto(dishes[rng() % 2]), -1, line,
                                                  -1, 0)) {
                        ledger.lines[line].quantity = quantity;
                        ledger.unsent[t].append(line);
                    }
                    s->table().updateJournal();
                }
                break;
            case Remove:
                if (s->table().tableIndex() >= 1 && s->table().numPiattiCor() > 0) {
                    const qint32 index = s->table().numPiattiPrec() + qint32(upTo(s->table().numPiattiCor()));
                    ledger.lines[s->table().piattiDesc(index)].maybeDropped = true;
                    s->table().RimuoviPiatto(index);
                    s->table().updateJournal();
                }
                break;
            case Cancel:
                // Quantity minus on a stored line: refused past what it shows, then never applied twice.
                if (s->table().tableIndex() >= 1 && s->table().numPiattiPrec() > 0) {
                    const qint32 index = upTo(s->table().numPiattiPrec());
                    const qint32 portions = upTo(3);
                    const QString line = s->table().piattiDesc(index);
                    const qint32 shows = s->table().piattiQuant(index);
                    try {
                        s->table().StornoPiattoPrecedente(index, portions);
                        ledger.lines[line].cancelled += portions;
                        ledger.unsentCancellations[t].append({line, portions});
                        EXPECT_EQ(s->table().piattiQuant(index), shows - portions) << line.toStdString();
                    } catch (const QvoError &e) {
                        // Refused past what is left (or with the table's handle gone after a commit
                        // whose answer was lost): nothing changes.
                        EXPECT_EQ(s->table().piattiQuant(index), shows) << line.toStdString();
                        if (e.number == kErrValoreNonValido) {
                            EXPECT_GT(portions, shows) << line.toStdString();
                        }
                    }
                    s->table().updateJournal();
                }
                break;
            case Close:
                if (s->table().tableIndex() >= 1 && s->ChiudiTavolo({.advanceSequence = rng() % 2 == 0}))
                    ledger.tableLeft(t);
                break;
            case Free:
                // The waiter frees the table: what it holds unsent is given up, even after a failed commit.
                if (s->table().tableIndex() >= 1) {
                    s->ChiudiTavolo({.freeTable = true});
                    ledger.tableFreed(t);
                }
                break;
            case TimeOut:
                if (s->table().tableIndex() >= 1) {
                    ledger.tableLeft(t);
                    s->p_tmrTavoloAperto_Timer();
                }
                break;
            case OthersChange: {
                // The management software lowers or removes a stored line, whoever has its table open
                // (half the time one with a cancellation queued, which then no longer applies).
                QStringList candidates;
                for (const auto &cancellations : std::as_const(ledger.unsentCancellations)) {
                    for (const auto &[line, portions] : cancellations)
                        candidates.append(line);
                }
                if (candidates.isEmpty() || oneIn(2)) {
                    RecordSet rs = seeding.query(u"SELECT DESCRIZIONE FROM MOVTAV"_s);
                    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                        candidates.append(rs.Field(u"DESCRIZIONE"_s).toString());
                }
                if (candidates.isEmpty())
                    break;
                const QString line = candidates.at(qsizetype(rng() % quint32(candidates.size())));
                if (!ledger.lines.contains(line))
                    break;
                ledger.lines[line].changedByOthers = true;
                if (oneIn(2))
                    seeding.execute(u"DELETE FROM MOVTAV WHERE DESCRIZIONE = ?"_s, {line});
                else
                    seeding.execute(u"UPDATE MOVTAV SET QUANT = 1 WHERE DESCRIZIONE = ?"_s, {line});
                break;
            }
            case Post: {
                const QString text = u"M%1"_s.arg(step);
                postMessage(seeding, t, u"Cassa"_s, text, clock.now());
                ledger.messages.insert(text);
                break;
            }
            case Offer:
                pass(30);
                host->PollEvents();
                break;
            case Show:
                if (s->mexAccodato()) {
                    qvo.clear();
                    qvo.BeginTelegram(t, InstrScreen);
                    s->InviaMex();
                    ledger.shown[t] = boxTexts().value(0);
                    qvo.clear();
                }
                break;
            case Confirm:
                // The waiter's OK on the message box: read.
                if (ledger.shown.contains(t)) {
                    s->setInterruptMex(false);
                    ledger.read.insert(ledger.shown.take(t));
                }
                break;
            case LinkLost: {
                // The link drops with every terminal's reply in flight and comes back.
                QList<qint32> alive;
                for (qint32 other : terminals) {
                    if (registry.Palmare(registry.GetQvoIndex(other, false))) {
                        alive.append(other);
                        ledger.shown.remove(other);
                    }
                }
                dispatcher.RestoreScreens(alive);
                qvo.clear();
                break;
            }
            case HostRetry:
                pass(30);
                pending->tick();
                break;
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
    QHash<QString, QList<double>> stored;
    RecordSet rs = seeding.query(u"SELECT DESCRIZIONE, QUANT FROM MOVTAV"_s);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        stored[rs.Field(u"DESCRIZIONE"_s).toString()].append(rs.Field(u"QUANT"_s).toDouble());
    for (auto it = ledger.lines.cbegin(); it != ledger.lines.cend(); ++it) {
        const Ledger::Line &l = it.value();
        const QList<double> rows = stored.value(it.key());
        SCOPED_TRACE(it.key().toStdString() + " entered x" + std::to_string(l.quantity) + ", cancelled " +
                     std::to_string(l.cancelled) + " (" + std::to_string(l.cancelledLost) + " freed)");
        ASSERT_LE(rows.size(), 1) << "stored twice";
        if (l.changedByOthers)
            continue;
        const double quantity = rows.isEmpty() ? 0 : rows.first();
        EXPECT_LE(quantity, l.quantity - (l.cancelled - l.cancelledLost)) << "a cancellation lost";
        if (!l.maybeDropped || quantity > 0) {
            EXPECT_GE(quantity, l.quantity - l.cancelled) << "lost, or a cancellation applied twice";
        }
    }
    RecordSet ms = seeding.query(u"SELECT TESTO, PRESO FROM MESSAGGI"_s);
    for (ms.MoveFirst(); !ms.Eof(); ms.MoveNext()) {
        const QString text = ms.Field(u"TESTO"_s).toString();
        EXPECT_EQ(ms.Field(u"PRESO"_s).toString() == u"S"_s, ledger.read.contains(text))
            << text.toStdString() << ": a message taken is read or offered again";
    }
    for (qint32 table : tables)
        EXPECT_TRUE(freeForOthers(table)) << table;
    EXPECT_FALSE(ledger.lines.isEmpty()) << "the run ordered nothing";
}

} // namespace
} // namespace quarvo::test
