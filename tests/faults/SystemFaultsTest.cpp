// The real quarvohost and quarvosim when the outside world fails: the line to the base station
// dropped during ordering (TCP and a pty pair), and the host killed with SIGKILL in the middle of a
// commit and started again on the same SQLite file.
#include "DatabaseFaults.h"
#include "HostAndSim.h"

#include <QRegularExpression>

#include <utility>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// How many times `text` occurs in `in`.
qsizetype occurrences(const QString &in, const QString &text)
{
    return in.count(text);
}

class SystemFaults : public ::testing::Test
{
protected:
    HostAndSim sys;

    void SetUp() override
    {
        const QString failure = sys.initDemo();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    // The orders of table 6 from faults-link-drop.scn, each stored once.
    void expectLinkDropOrders()
    {
        const QString orders = sys.ordersOf(6);
        EXPECT_EQ(occurrences(orders, u"2 x Coperto"_s), 1) << orders.toStdString();
        EXPECT_EQ(occurrences(orders, u"1 x Bruschette al pomodoro"_s), 1) << orders.toStdString();
        EXPECT_EQ(occurrences(orders, u"1 x Trofie al pesto"_s), 1) << orders.toStdString();
        EXPECT_TRUE(orders.contains(u"3 lines"_s)) << orders.toStdString();
    }

    // Two covers, a Bruschette and a Trofie on `table`, each stored once.
    void expectStoredOnce(int table)
    {
        const QString orders = sys.ordersOf(table);
        EXPECT_EQ(occurrences(orders, u"2 x Coperto"_s), 1) << orders.toStdString();
        EXPECT_EQ(occurrences(orders, u"1 x Bruschette al pomodoro"_s), 1) << orders.toStdString();
        EXPECT_EQ(occurrences(orders, u"1 x Trofie al pesto"_s), 1) << orders.toStdString();
        EXPECT_TRUE(orders.contains(u"\n3 lines"_s)) << orders.toStdString();
    }

    // What `quarvoctl pending` says of the host's data folder.
    QString pendingOrders()
    {
        QProcess p;
        p.start(sys.bin + u"/tools/quarvoctl"_s, {u"pending"_s, u"--data-dir"_s, sys.dir.path()});
        if (!p.waitForFinished(HostAndSim::kStartMs) || p.exitCode() != 0)
            return u"quarvoctl pending failed: "_s + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The host noticed each loss, searched and found the base station again.
    void expectLossNoticed()
    {
        const QString log = sys.diskLogAfterStop();
        EXPECT_GE(occurrences(log, u"Link: collegamento con la base perso"_s), 2) << log.toStdString();
        EXPECT_GE(occurrences(log, u"Link: base trovata"_s), 3);
        // The operator reads it in the window log too, not only in the status label.
        EXPECT_GE(occurrences(log, u"(MainLog) Rete Quarvo disconnessa."_s), 2) << log.toStdString();
        EXPECT_GE(occurrences(log, u"(MainLog) Rete Quarvo riconnessa"_s), 2);
    }
};

TEST_F(SystemFaults, ATcpLineDroppedDuringOrderingIsFoundAgainAndTheTableKeepsItsLines)
{
    QProcess *sim = nullptr;
    QString output;
    const int port = sys.startSimOverTcp(sys.scenario(u"faults-link-drop.scn"_s), sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    ASSERT_EQ(HostAndSim::finish(*sim, output), 0) << output.toStdString();
    expectLinkDropOrders();
    expectLossNoticed();
}

TEST_F(SystemFaults, APtyClosedAndReopenedDuringOrderingIsFoundAgainAndTheTableKeepsItsLines)
{
    QString hostLine, baseLine;
    if (!sys.startPtyPair(hostLine, baseLine))
        GTEST_SKIP() << "socat is missing or made no pty pair";
    QProcess &sim = sys.start(sys.bin + u"/sim/quarvosim"_s, {u"--serial"_s, baseLine, u"--scenario"_s,
                                                              sys.scenario(u"faults-link-drop.scn"_s)});
    sys.startHost(u"serial:"_s + hostLine);
    QString output;
    ASSERT_EQ(HostAndSim::finish(sim, output), 0) << output.toStdString();
    expectLinkDropOrders();
    expectLossNoticed();
}

TEST_F(SystemFaults, AReplyLostWithTheLinkIsMadeGoodByTheScreenDrawnAgain)
{
    QProcess *sim = nullptr;
    QString output;
    const int port = sys.startSimOverTcp(sys.scenario(u"faults-lost-reply.scn"_s), sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    ASSERT_EQ(HostAndSim::finish(*sim, output), 0) << output.toStdString();
    const QString orders = sys.ordersOf(6);
    EXPECT_EQ(occurrences(orders, u"1 x Bruschette al pomodoro"_s), 1) << orders.toStdString();
    EXPECT_TRUE(orders.contains(u"2 lines"_s)) << orders.toStdString();
    const QString log = sys.diskLogAfterStop();
    EXPECT_GE(occurrences(log, u"(MainLog) Rete Quarvo disconnessa."_s), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(
        u"(MainLog) Rete Quarvo riconnessa. Risposte ai terminali perse con il collegamento: 1; schermate "
        "ripristinate: 1."_s))
        << log.toStdString();
    EXPECT_TRUE(log.contains(
        u"Ripristino della schermata dopo la perdita del collegamento (stato OS_TAVOLOAPERTO)"_s));
}

TEST_F(SystemFaults, AMessageNotReadBeforeThePowerOffIsOfferedAgainWhenTheTerminalIsBack)
{
    QProcess *sim = nullptr;
    QString output;
    const int port = sys.startSimOverTcp(sys.scenario(u"faults-message-power-off.scn"_s), sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    QString sent = u"(not sent)"_s;
    const HostAndSim::Cue cue{u"MESSAGGIO"_s, [&] {
                                  sent = sys.ctl({u"message"_s, u"send"_s, u"--terminal"_s, u"1"_s,
                                                  u"--from"_s, u"Cassa"_s, u"Il tavolo 4 chiede il conto"_s},
                                                 nullptr);
                              }};
    ASSERT_EQ(HostAndSim::finish(*sim, output, cue), 0) << output.toStdString();
    EXPECT_EQ(sent, QString());
    const QString log = sys.diskLogAfterStop();
    EXPECT_EQ(occurrences(log, u"(MainLog) Ricevuto ed accodato messaggio di Cassa per il terminale n° 1"_s),
              2)
        << log.toStdString();
    EXPECT_EQ(
        occurrences(
            log, u"(MainLog) Messaggio non letto dal terminale n° 1 restituito: verrà offerto di nuovo."_s),
        1);
    EXPECT_EQ(occurrences(log, u"(MainLog) Messaggio letto dal terminale n° 1"_s), 1);
}

// The waiter Giulia Bianchi logs in on T1 and reaches the table list.
const QString kLogin = uR"(wait-host within 60s
timeout 60s
T1 power-on
expect T1 list CAME
T1 choose "Giulia Bianchi"
expect T1 prompt "PASSWORD:"
T1 type 1234
expect T1 list DSCO
T1 choose 1
expect T1 text "LISTA TAVOLI"
)"_s;

// Table `table` opened with two covers, a Bruschette and a Trofie ordered.
QString orderScenario(int table)
{
    return uR"(T1 keys touch 50 choice %1
expect T1 prompt "NUMERO COPERTI:"
T1 keys type 2
expect T1 line 1 "2 Coperto"
T1 scancode 11
expect T1 line 2 "1 Bruschette"
T1 keys key 2 row 5
expect T1 line 3 "1 Trofie"
)"_s.arg(table);
}

// A host killed with SIGKILL after taking a message for T1, before the waiter read it: its next
// start hands the message back, and the waiter reads it once T1 is back.
TEST_F(SystemFaults, AMessageTakenByAHostKilledBeforeItWasReadIsOfferedAgainAfterTheRestart)
{
    const QString first = sys.dir.filePath(u"killed.scn"_s);
    const QString second = sys.dir.filePath(u"restarted.scn"_s);
    for (const auto &[file, text] :
         {std::pair{first, kLogin + u"say \"MESSAGGIO\"\nexpect T1 reminded within 30s\nsay \"KILL\"\nwait 120s\n"_s},
          std::pair{second, kLogin + uR"(T1 keys touch 50 choice 6
expect T1 prompt "NUMERO COPERTI:"
T1 keys type 2
expect T1 line 1 "2 Coperto"
expect T1 reminded within 40s
T1 keys pair 90 90
expect T1 text "Il tavolo 4 chiede il conto"
T1 answer yes
expect T1 no-message
T1 touch 54
expect T1 text "LISTA TAVOLI"
)"_s}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QProcess *sim = nullptr;
    QString output;
    int port = sys.startSimOverTcp(first, sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    QProcess &killed = sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    QString sent = u"(not sent)"_s;
    bool cued = false;
    HostAndSim::waitFor(
        [&] {
            sim->waitForReadyRead(20);
            output += QString::fromLocal8Bit(sim->readAll());
            if (!cued && output.contains(u"MESSAGGIO"_s)) {
                cued = true;
                sent = sys.ctl({u"message"_s, u"send"_s, u"--terminal"_s, u"1"_s, u"--from"_s, u"Cassa"_s,
                                u"Il tavolo 4 chiede il conto"_s},
                               nullptr);
            }
            return output.contains(u"KILL"_s) || sim->state() == QProcess::NotRunning;
        },
        HostAndSim::kScenarioMs);
    ASSERT_TRUE(output.contains(u"KILL"_s)) << output.toStdString();
    EXPECT_EQ(sent, QString());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(HostAndSim::kStopMs));
    HostAndSim::stop(*sim);

    output.clear();
    port = sys.startSimOverTcp(second, sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    QProcess &restarted = sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    ASSERT_EQ(HostAndSim::finish(*sim, output), 0) << output.toStdString();
    // Told before the disk log is switched on: the window log, which a headless host prints.
    const QString window = HostAndSim::outputSoFar(restarted);
    EXPECT_EQ(occurrences(window, u"1 messaggi presi e non letti prima dell'ultima interruzione dell'host restituiti"_s),
              1)
        << window.toStdString();
    const QString log = sys.diskLog();
    EXPECT_EQ(occurrences(log, u"(MainLog) Ricevuto ed accodato messaggio di Cassa per il terminale n° 1"_s), 2);
    EXPECT_EQ(occurrences(log, u"(MainLog) Messaggio letto dal terminale n° 1"_s), 1);
}

// One life of the host: a waiter logs in, first reopens the table the previous life left
// (`previous`, 0 = none), whose orders the host stored when it started, then orders on `table`
// and closes it. `pauseBeforeClose` leaves the test time to lock the database.
QString crashScenario(int table, int previous, bool pauseBeforeClose)
{
    QString s = kLogin;
    if (previous > 0) {
        // Neither the lock nor the journal of the killed host keeps the table closed.
        s += u"T1 keys touch 50 choice %1\nexpect T1 line 1 \"2 Coperto\"\n"_s.arg(previous);
        s +=
            u"expect T1 line 0 \"Tavolo %1\"\nT1 touch 54\nexpect T1 text \"LISTA TAVOLI\"\n"_s.arg(previous);
    }
    if (table > 0) {
        s += orderScenario(table);
        if (pauseBeforeClose)
            s += u"say \"ready to close\"\nwait 3s\n"_s;
        // The host is killed while it stores the orders: the test stops this player.
        s += u"T1 touch 54\nwait 120s\n"_s;
    }
    return s;
}

TEST_F(SystemFaults, AHostKilledDuringACommitStoresItsOrdersOnceWhenStartedAgain)
{
    struct Life
    {
        int table;
        bool lockedCommit; // killed while it waits for another writer's lock
        int killDelayMs;   // after the orders are handed to the commit
    };
    const Life lives[] = {{7, true, 0}, {8, false, 0}, {9, false, 25}, {0, false, 0}};
    const QString dbPath = sys.dbUrl.mid(int(u"sqlite:"_s.size()));
    int previous = 0;
    for (const Life &life : lives) {
        SCOPED_TRACE(life.table);
        const QString file = sys.dir.filePath(u"life-%1.scn"_s.arg(life.table));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(crashScenario(life.table, previous, life.lockedCommit).toUtf8());
        }
        QProcess *sim = nullptr;
        QString output;
        const int port = sys.startSimOverTcp(file, sim, output);
        ASSERT_GT(port, 0) << output.toStdString();
        QProcess &host = sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
        if (previous > 0) {
            // The orders the killed run kept in its journal, stored once by this run.
            HostAndSim::waitFor([&] { return sys.ordersOf(previous).contains(u"\n3 lines"_s); },
                                HostAndSim::kStartMs);
            expectStoredOnce(previous);
        }
        if (life.table == 0) {
            ASSERT_EQ(HostAndSim::finish(*sim, output), 0) << output.toStdString();
            break;
        }
        WriteLockHolder writer(dbPath);
        if (life.lockedCommit) {
            HostAndSim::waitFor(
                [&] {
                    sim->waitForReadyRead(20);
                    output += QString::fromLocal8Bit(sim->readAll());
                    return output.contains(u"ready to close"_s) || sim->state() == QProcess::NotRunning;
                },
                HostAndSim::kScenarioMs);
            ASSERT_TRUE(output.contains(u"ready to close"_s)) << output.toStdString();
            ASSERT_TRUE(writer.hold()) << writer.error().toStdString();
        }
        const QString handedOver = u"COMANDE (Tav: %1 "_s.arg(life.table);
        // A scenario that failed ends the player: no need to wait for the rest.
        HostAndSim::waitFor(
            [&] {
                sim->waitForReadyRead(20);
                output += QString::fromLocal8Bit(sim->readAll());
                return sys.diskLog().contains(handedOver) || sim->state() == QProcess::NotRunning;
            },
            HostAndSim::kScenarioMs);
        ASSERT_TRUE(sys.diskLog().contains(handedOver)) << output.toStdString();
        if (life.killDelayMs > 0)
            QThread::msleep(life.killDelayMs);
        host.kill();
        ASSERT_TRUE(host.waitForFinished(HostAndSim::kStopMs));
        writer.release();
        HostAndSim::stop(*sim);

        const QString orders = sys.ordersOf(life.table);
        const bool none = orders.contains(u"\n0 lines"_s);
        const bool all = orders.contains(u"\n3 lines"_s) && orders.contains(u"2 x Coperto"_s) &&
                         orders.contains(u"1 x Bruschette al pomodoro"_s) &&
                         orders.contains(u"1 x Trofie al pesto"_s);
        EXPECT_TRUE(none || all) << "all or none of the close's lines:\n" << orders.toStdString();
        if (life.lockedCommit) {
            EXPECT_TRUE(none) << "the commit never got the database:\n" << orders.toStdString();
        }
        previous = life.table;
    }
}

TEST_F(SystemFaults, OrdersOfATerminalSwitchedOffWhileTheDatabaseIsLockedAreStoredOnceItIsFree)
{
    const QString file = sys.dir.filePath(u"switch-off.scn"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            (kLogin + orderScenario(5) + u"say \"ready to switch off\"\nwait 3s\nT1 power-off\nwait 120s\n"_s)
                .toUtf8());
    }
    QProcess *sim = nullptr;
    QString output;
    const int port = sys.startSimOverTcp(file, sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    const auto until = [&](const std::function<bool()> &done) {
        return HostAndSim::waitFor(
            [&] {
                sim->waitForReadyRead(20);
                output += QString::fromLocal8Bit(sim->readAll());
                return done() || sim->state() == QProcess::NotRunning;
            },
            HostAndSim::kScenarioMs);
    };
    until([&] { return output.contains(u"ready to switch off"_s); });
    ASSERT_TRUE(output.contains(u"ready to switch off"_s)) << output.toStdString();
    WriteLockHolder writer(sys.dbUrl.mid(int(u"sqlite:"_s.size())));
    ASSERT_TRUE(writer.hold()) << writer.error().toStdString();

    const QString pendingLine = u"Ordinazioni del tavolo \"Tavolo 5\""_s;
    until([&] { return sys.diskLog().contains(pendingLine); });
    ASSERT_TRUE(sys.diskLog().contains(pendingLine)) << output.toStdString();
    QString pending = pendingOrders();
    EXPECT_TRUE(pending.startsWith(u"table 5  terminal 1 "_s)) << pending.toStdString();
    EXPECT_TRUE(pending.contains(u"held by host"_s)) << pending.toStdString();

    writer.release();
    const QString storedLine = u"Ordinazioni in attesa del tavolo 5 trasmesse"_s;
    until([&] { return sys.diskLog().contains(storedLine); });
    HostAndSim::stop(*sim);
    expectStoredOnce(5);
    EXPECT_EQ(pendingOrders(), u"No pending orders.\n"_s);
}

} // namespace
} // namespace quarvo::test
