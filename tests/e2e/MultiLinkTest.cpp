// One real quarvohost (headless) serving two real base stations at once: two quarvosim over TCP,
// each playing a waiter on its own terminal. The two scenarios wait for each other through files
// in the test's folder; every wait is bounded.
#include "HostAndSim.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::test::HostAndSim;

namespace {

// A waiter logs in on terminal `t` of the demo restaurant and stops at the table menu.
QString login(int t, const QString &waiter)
{
    QString s = u"wait-host within 60s\ntimeout 90s\nT%1 power-on\nexpect T%1 list CAME\n"
                u"T%1 choose \"%2\"\n"_s.arg(t)
                    .arg(waiter);
    if (waiter == u"Giulia Bianchi"_s)
        s += u"expect T%1 prompt \"PASSWORD:\"\nT%1 type 1234\n"_s.arg(t);
    return s + u"expect T%1 list DSCO\nT%1 choose 1\nexpect T%1 text \"LISTA TAVOLI\"\n"_s.arg(t);
}

// Terminal `t` opens table `table` with two covers and orders one Bruschette.
QString orderBruschette(int t, int table)
{
    return u"T%1 keys touch 50 choice %2\nexpect T%1 prompt \"NUMERO COPERTI:\"\nT%1 keys type 2\n"
           u"expect T%1 line 1 \"2 Coperto\"\nT%1 scancode 11\nexpect T%1 line 2 \"1 Bruschette\"\n"_s.arg(t)
               .arg(table);
}

// A shell loop the scenario waits in until `file` exists in the test's folder.
QString awaitFile(const QString &file)
{
    return u"run \"until [ -f %1 ]; do sleep 0.1; done\"\n"_s.arg(file);
}

// Waits, up to the scenario's time-out, until the host's status says that it searches for a base
// station.
QString awaitSearching()
{
    return u"run \"until $QUARVOCTL status --data-dir $QUARVO_DATA_DIR | grep -q Ricerca; do sleep 0.2; done\"\n"_s;
}

class MultiLink : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(sys.initDemo(), QString()); }

    // quarvosim on a free port playing `scenario`; the port (0 when it did not start).
    int startStation(const QString &name, const QString &scenario, QProcess *&sim)
    {
        const QString file = sys.folder() + u"/"_s + name + u".scn"_s;
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(scenario.toUtf8()) != scenario.toUtf8().size())
            return 0;
        f.close();
        QString banner;
        const int port = sys.startSimOverTcp(file, sim, banner);
        outputs[sim] = banner;
        return port;
    }

    // Starts the two stations and the host linked to both; the first station's link in `linkA`.
    void start(const QString &a, const QString &b)
    {
        const int portA = startStation(u"a"_s, a, simA);
        const int portB = startStation(u"b"_s, b, simB);
        ASSERT_GT(portA, 0) << outputs[simA].toStdString();
        ASSERT_GT(portB, 0) << outputs[simB].toStdString();
        linkA = u"tcp:127.0.0.1:%1"_s.arg(portA);
        linkB = u"tcp:127.0.0.1:%1"_s.arg(portB);
        host = &sys.startHost(linkA + u","_s + linkB);
    }

    // Both scenarios played to their end: each passed.
    void finishBoth()
    {
        EXPECT_EQ(HostAndSim::finish(*simA, outputs[simA]), 0) << outputs[simA].toStdString();
        EXPECT_EQ(HostAndSim::finish(*simB, outputs[simB]), 0) << outputs[simB].toStdString();
    }

    // The orders of `table` hold two covers and one Bruschette, each once.
    void expectOneBruschette(int table)
    {
        const QString orders = sys.ordersOf(table);
        EXPECT_EQ(orders.count(u"2 x Coperto"_s), 1) << orders.toStdString();
        EXPECT_EQ(orders.count(u"Bruschette"_s), 1) << orders.toStdString();
        EXPECT_TRUE(orders.contains(u"1 x Bruschette al pomodoro"_s)) << orders.toStdString();
    }

    HostAndSim sys;
    QProcess *simA = nullptr;
    QProcess *simB = nullptr;
    QProcess *host = nullptr;
    QString linkA, linkB;
    std::map<QProcess *, QString> outputs;
};

// Both base stations take orders; then A's line goes down while B's waiter orders and closes a
// table. B is served throughout; A's waiter finds the order screen as it was when A comes back,
// and each table's order is stored once.
TEST_F(MultiLink, EachBaseStationTakesOrdersAndOneWorksOnWhileTheOtherIsDown)
{
    start(
        login(1, u"Giulia Bianchi"_s) + orderBruschette(1, 5) + awaitFile(u"b-ready"_s) +
            u"say \"A goes down\"\ndrop-link 15s\nwait-host within 60s\n"
            u"expect T1 line 2 \"1 Bruschette\"\nexpect T1 line 1 \"2 Coperto\"\n"
            u"T1 touch 54\nexpect T1 text \"LISTA TAVOLI\"\n"_s,
        login(2, u"Mario Rossi"_s) +
            u"T2 keys touch 50 choice 6\nexpect T2 prompt \"NUMERO COPERTI:\"\nT2 keys type 2\n"
            u"expect T2 line 1 \"2 Coperto\"\nrun \"touch b-ready\"\n"_s +
            awaitSearching() +
            u"T2 scancode 11\nexpect T2 line 2 \"1 Bruschette\"\nT2 touch 54\nexpect T2 text \"LISTA TAVOLI\"\n"_s +
            // Still down: B's waiter did all that while A was away.
            u"run \"$QUARVOCTL status --data-dir $QUARVO_DATA_DIR | grep -q Ricerca\"\n"_s);
    ASSERT_NE(host, nullptr);
    finishBoth();
    expectOneBruschette(5);
    expectOneBruschette(6);
    const QString said = HostAndSim::outputSoFar(*host);
    EXPECT_TRUE(said.contains(u"Base %1: collegamento perso, ricerca in corso."_s.arg(linkA)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(u"Base %1: collegamento ristabilito."_s.arg(linkA))) << said.toStdString();
    const QString log = sys.diskLogAfterStop();
    EXPECT_TRUE(log.contains(u"[%1] Link: collegamento con la base perso"_s.arg(linkA))) << log.toStdString();
}

// Terminal 1 logs in on A; a second device numbered 1 switches on at B. A keeps terminal 1 and its
// waiter orders on; B's device gets no answer at all, B's terminal 2 is served, and the operator
// reads why once.
TEST_F(MultiLink, ATerminalNumberOnBothBaseStationsStaysWithTheFirst)
{
    start(login(1, u"Giulia Bianchi"_s) + u"run \"touch a-in\"\n"_s + awaitFile(u"b-refused"_s) +
              orderBruschette(1, 5) + u"T1 touch 54\nexpect T1 text \"LISTA TAVOLI\"\n"_s,
          u"timeout 90s\n"_s + awaitFile(u"a-in"_s) +
              // Telegrams of one line are answered in order: T1's answer would come before T2's.
              u"T1 power-on\nT2 power-on\nexpect T2 list CAME\nexpect T1 no-text \"AGGIORNAMENTO\"\n"
              u"expect T1 updates 0\nexpect T1 line 0 blank\nrun \"touch b-refused\"\n"_s);
    ASSERT_NE(host, nullptr);
    finishBoth();
    expectOneBruschette(5);
    const QString said = HostAndSim::outputSoFar(*host);
    const QString conflict =
        u"ATTENZIONE: il terminale n° 1 risponde su due basi: resta alla base %1, i suoi "
        "telegrammi dalla base %2 vengono ignorati."_s.arg(linkA, linkB);
    EXPECT_EQ(said.count(conflict), 1) << said.toStdString();
}

} // namespace
