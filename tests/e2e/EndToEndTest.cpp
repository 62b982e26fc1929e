// The whole system: the real quarvohost (headless) against quarvosim playing a scenario, on a
// fresh demo database, over TCP and over a pty pair. Every process is stopped at the end and
// every wait is bounded.
#include "HostAndSim.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::test::HostAndSim;

namespace {

class EndToEnd : public ::testing::Test
{
protected:
    HostAndSim sys;

    void SetUp() override
    {
        const QString failure = sys.initDemo();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }

    int playOverTcp(const QString &name, QString &output, const HostAndSim::Cue &cue = {})
    {
        QProcess *sim = nullptr;
        const int port = sys.startSimOverTcp(sys.scenario(name), sim, output);
        if (port <= 0)
            return -1;
        sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
        return HostAndSim::finish(*sim, output, cue);
    }

    int playOverPty(const QString &name, QString &output, const HostAndSim::Cue &cue = {})
    {
        QString hostLine, baseLine;
        if (!sys.startPtyPair(hostLine, baseLine)) {
            output = u"socat made no pty pair"_s;
            return -1;
        }
        QProcess &sim = sys.start(sys.bin + u"/sim/quarvosim"_s,
                                  {u"--serial"_s, baseLine, u"--scenario"_s, sys.scenario(name)});
        sys.startHost(u"serial:"_s + hostLine);
        return HostAndSim::finish(sim, output, cue);
    }
};

// The orders of the shift of e2e-shift.scn, as the database holds them.
void expectShiftOrders(const QString &orders)
{
    for (const QString &line : {u"2 x Coperto"_s, u"3 x Bruschette al pomodoro"_s, u"x Trofie al pesto"_s,
                                u"+ Piccante"_s, u"total 39,00"_s})
        EXPECT_TRUE(orders.contains(line)) << line.toStdString() << " missing in:\n" << orders.toStdString();
}

TEST_F(EndToEnd, TerminalUpdateAndLearnedChecksumsOverTcp)
{
    QString output;
    EXPECT_EQ(playOverTcp(u"e2e-update.scn"_s, output), 0) << output.toStdString();
}

TEST_F(EndToEnd, TerminalUpdateAndLearnedChecksumsOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    EXPECT_EQ(playOverPty(u"e2e-update.scn"_s, output), 0) << output.toStdString();
}

TEST_F(EndToEnd, ShiftFromLoginToClosedTableOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-shift.scn"_s, output), 0) << output.toStdString();
    expectShiftOrders(sys.ordersOf(5));
}

TEST_F(EndToEnd, ShiftFromLoginToClosedTableOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-shift.scn"_s, output), 0) << output.toStdString();
    expectShiftOrders(sys.ordersOf(5));
}

// The docs' worked example, imported into an empty database with quarvoctl, serves a waiter's
// shift as the demo does.
TEST(RestaurantExample, ImportedIntoAnEmptyDatabaseTakesAShiftsOrders)
{
    HostAndSim sys;
    QString output;
    ASSERT_EQ(sys.ctl({u"init"_s}, &output), QString()) << output.toStdString();
    ASSERT_EQ(sys.ctl({u"import"_s, sys.source + u"/examples/demo-restaurant"_s, u"--files"_s, sys.folder()},
                      &output),
              QString())
        << output.toStdString();
    QProcess *sim = nullptr;
    const int port = sys.startSimOverTcp(sys.scenario(u"e2e-shift.scn"_s), sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    ASSERT_EQ(HostAndSim::finish(*sim, output), 0) << output.toStdString();
    expectShiftOrders(sys.ordersOf(5));
}

TEST_F(EndToEnd, IndicatorsAppearInTheHeaderBesideTheTablesName)
{
    QString output;
    EXPECT_EQ(playOverTcp(u"e2e-indicators.scn"_s, output), 0) << output.toStdString();
}

// The orders of the menu of e2e-menu.scn, as the database holds them.
void expectMenuOrders(const QString &orders)
{
    for (const QString &line : {u"2 x Coperto"_s, u"1 x Menu del giorno"_s, u"+ Trofie al pesto"_s,
                                u"+ Tagliata di manzo"_s, u"+ Patate al forno"_s, u"1 x Bruschetta doppia"_s})
        EXPECT_TRUE(orders.contains(line)) << line.toStdString() << " missing in:\n" << orders.toStdString();
    for (const QString &line : {u"Cotoletta"_s, u"Insalata"_s})
        EXPECT_FALSE(orders.contains(line)) << line.toStdString() << " was not chosen:\n"
                                            << orders.toStdString();
}

TEST_F(EndToEnd, MenuChosenPoolByPoolOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-menu.scn"_s, output), 0) << output.toStdString();
    expectMenuOrders(sys.ordersOf(6));
}

TEST_F(EndToEnd, MenuChosenPoolByPoolOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-menu.scn"_s, output), 0) << output.toStdString();
    expectMenuOrders(sys.ordersOf(6));
}

class Bills : public EndToEnd
{
protected:
    // The documents quarvoctl lists, one per line, the count last.
    QStringList documents()
    {
        QString out;
        sys.ctl({u"documents"_s}, &out);
        return out.split(u'\n', Qt::SkipEmptyParts);
    }

    // Every line of `table` has been billed.
    void expectEmpty(int table)
    {
        const QString orders = sys.ordersOf(table);
        EXPECT_TRUE(orders.contains(u"\n0 lines"_s)) << orders.toStdString();
    }

    // What the database holds after e2e-sepbill.scn: table 6 paid in two documents.
    void expectSeparateBills()
    {
        const QStringList lines = documents();
        ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"type 4 no. 1 "_s)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(u"type 0 no. 1 "_s)) << lines[1].toStdString();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(lines[i].contains(u"table 6 "_s)) << lines[i].toStdString();
            EXPECT_TRUE(lines[i].contains(u"confirmed  (separate bill)"_s)) << lines[i].toStdString();
        }
        EXPECT_EQ(lines[2], u"2 documents"_s);
        expectEmpty(6);
    }

    // What the database holds after e2e-bills.scn: table 6 paid by card, table 7 charged to a room.
    void expectCardBillAndRoomCharge()
    {
        const QStringList lines = documents();
        ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(u"type 3 no. 1 "_s) && lines[0].contains(u"table 6 "_s) &&
                    lines[0].contains(u"confirmed  card 1003"_s))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(u"type 3 no. 2 "_s) && lines[1].contains(u"table 7 "_s) &&
                    lines[1].endsWith(u"confirmed"_s))
            << lines[1].toStdString();
        EXPECT_EQ(lines[2], u"2 documents"_s);
        expectEmpty(6);
        expectEmpty(7);
    }
};

TEST_F(Bills, SeparateBillInTwoDocumentsOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-sepbill.scn"_s, output), 0) << output.toStdString();
    expectSeparateBills();
}

TEST_F(Bills, SeparateBillInTwoDocumentsOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-sepbill.scn"_s, output), 0) << output.toStdString();
    expectSeparateBills();
}

TEST_F(Bills, CardBillAndRoomChargeOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-bills.scn"_s, output), 0) << output.toStdString();
    expectCardBillAndRoomCharge();
}

TEST_F(Bills, CardBillAndRoomChargeOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-bills.scn"_s, output), 0) << output.toStdString();
    expectCardBillAndRoomCharge();
}

class MessagesAndFaxes : public EndToEnd
{
protected:
    // The message of e2e-messages.scn, sent from the management system's side at its cue.
    HostAndSim::Cue message()
    {
        return {u"MESSAGGIO"_s, [this] {
                    messageSent = sys.ctl({u"message"_s, u"send"_s, u"--terminal"_s, u"1"_s, u"--from"_s,
                                           u"Cassa"_s, u"Il tavolo 4 chiede il conto"_s},
                                          nullptr);
                }};
    }

    // What the management system holds after e2e-messages.scn, and what the host told its operator.
    void expectMessagesAndFaxes()
    {
        EXPECT_EQ(messageSent, QString()) << "quarvoctl message send failed";
        // The first fax, its format byte 1 and then every byte value twice; the second one dropped.
        QString faxes;
        sys.ctl({u"faxes"_s}, &faxes);
        EXPECT_TRUE(faxes.contains(u"terminal 1 -> Cucina (1)  513 bytes, crc32 "_s)) << faxes.toStdString();
        EXPECT_TRUE(faxes.contains(u": 01 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e ...  not delivered"_s))
            << faxes.toStdString();
        EXPECT_TRUE(faxes.endsWith(u"\n1 fax\n"_s)) << faxes.toStdString();
        // The fax drawn on the Bruschette went with them.
        const QString orders = sys.ordersOf(6);
        EXPECT_TRUE(orders.contains(u"2 x Coperto"_s)) << orders.toStdString();
        EXPECT_TRUE(orders.contains(u"1 x Bruschette al pomodoro"_s)) << orders.toStdString();
        EXPECT_TRUE(orders.contains(u"fax 301 bytes, crc32 "_s)) << orders.toStdString();
        const QString log = sys.diskLogAfterStop();
        for (const QString &line :
             {u"Arrivato nuovo fax prima che quello precedente sia stato spedito => Nuovo fax ignorato"_s,
              u"(MainLog) Spedito fax dal terminale n° 1 (Giulia Bianchi) a Cucina"_s,
              u"Associato fax a piatto correntemente selezionato"_s,
              u"(MainLog) Ricevuto ed accodato messaggio di Cassa per il terminale n° 1 (Giulia Bianchi)"_s,
              u"(MainLog) Messaggio letto dal terminale n° 1 (Giulia Bianchi)."_s})
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << " missing in:\n" << log.toStdString();
    }

    QString messageSent = u"(not sent)"_s;
};

TEST_F(MessagesAndFaxes, MessageShownAndFaxesSentOrAttachedOverTcp)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-messages.scn"_s, output, message()), 0) << output.toStdString();
    expectMessagesAndFaxes();
}

TEST_F(MessagesAndFaxes, MessageShownAndFaxesSentOrAttachedOverAPtyPair)
{
    if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QString output;
    ASSERT_EQ(playOverPty(u"e2e-messages.scn"_s, output, message()), 0) << output.toStdString();
    expectMessagesAndFaxes();
}

} // namespace

// The main screens as the handheld draws them, pixel for pixel against the pictures kept under
// tests/sim/reference (a picture that differs is kept beside the test's folder for a look).
TEST_F(EndToEnd, MainScreensMatchTheirReferencePictures)
{
    QString output;
    ASSERT_EQ(playOverTcp(u"e2e-screens.scn"_s, output), 0) << output.toStdString();
    for (const QString &name : {u"waiters"_s, u"table-menu"_s, u"order-screen"_s, u"message-box"_s}) {
        const QImage shot(sys.folder() + u"/"_s + name + u".png"_s);
        const QImage reference(sys.source + u"/tests/sim/reference/"_s + name + u".png"_s);
        ASSERT_FALSE(reference.isNull()) << name.toStdString();
        ASSERT_FALSE(shot.isNull()) << name.toStdString() << " was not written";
        const bool same =
            shot.convertToFormat(QImage::Format_RGB32) == reference.convertToFormat(QImage::Format_RGB32);
        if (!same)
            shot.save(QDir::temp().filePath(u"quarvo-"_s + name + u".png"_s));
        EXPECT_TRUE(same) << name.toStdString() << " differs from its reference; this run's picture is in "
                          << QDir::temp().filePath(u"quarvo-"_s + name + u".png"_s).toStdString();
    }
}

namespace {

// Over a 57,600-baud line a complete update keeps the line busy for more than a second. A waiter
// ordering meanwhile gets each reply ahead of the rest of the update, not behind all of it: many
// replies arrive while the updates are still on their way.
TEST(LineRate, RepliesToAnOrderingTerminalOvertakeOtherTerminalsUpdates)
{
    HostAndSim sys;
    const QString failure =
        sys.ctl({u"init-demo"_s, u"--files"_s, sys.folder(), u"--tables"_s, u"1"_s}, nullptr);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    QProcess &sim = sys.start(sys.bin + u"/sim/quarvosim"_s,
                              {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--baud"_s, u"57600"_s, u"--load"_s,
                               u"1"_s, u"--updating"_s, u"2"_s, u"--duration"_s, u"4"_s});
    QString output;
    ASSERT_TRUE(HostAndSim::waitFor(
        [&] {
            sim.waitForReadyRead(50);
            output += QString::fromLocal8Bit(sim.readAll());
            return output.contains(u'\n');
        },
        HostAndSim::kStartMs));
    const int port = output.section(u'\n', 0, 0).section(u':', -1).toInt();
    ASSERT_GT(port, 0) << output.toStdString();
    sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));
    ASSERT_EQ(HostAndSim::finish(sim, output), 0) << output.toStdString();

    EXPECT_TRUE(output.contains(u"updates=2/2 "_s)) << output.toStdString();
    const qsizetype at = output.indexOf(u"during-updates="_s);
    ASSERT_GE(at, 0) << output.toStdString();
    EXPECT_GE(output.mid(at + 15).section(u'\n', 0, 0).toInt(), 5) << output.toStdString();
}

} // namespace

// A host started on a database with our schema and nothing in it says what is missing and stays
// off the network; once the restaurant is in, a list refresh connects it without a restart and
// a waiter's order is stored.
TEST(EndToEndFirstStart, AnEmptyDatabaseServesOrdersAfterTheDataAndARefresh)
{
    HostAndSim sys;
    ASSERT_FALSE(sys.bin.isEmpty());
    ASSERT_EQ(sys.ctl({u"init"_s}, nullptr), QString());
    QProcess *sim = nullptr;
    QString output;
    const int port = sys.startSimOverTcp(sys.scenario(u"e2e-shift.scn"_s), sim, output);
    ASSERT_GT(port, 0) << output.toStdString();
    QProcess &host = sys.startHost(u"tcp:127.0.0.1:%1"_s.arg(port));

    QString hostOutput;
    const QString missing = u"The database holds no waiters, tables, categories, dishes"_s;
    ASSERT_TRUE(HostAndSim::waitFor(
        [&] {
            hostOutput += HostAndSim::outputSoFar(host);
            return hostOutput.contains(missing);
        },
        HostAndSim::kStartMs))
        << hostOutput.toStdString();
    QString status;
    sys.ctl({u"status"_s, u"--data-dir"_s, sys.folder()}, &status);
    EXPECT_TRUE(status.contains(u"(disabled)"_s) && status.contains(u"startup=incomplete"_s))
        << status.toStdString();

    QString filled;
    ASSERT_EQ(sys.ctl({u"init-demo"_s, u"--if-empty"_s, u"--data-dir"_s, sys.folder()}, &filled), QString());
    EXPECT_TRUE(filled.startsWith(u"Created the demo restaurant in "_s)) << filled.toStdString();
    ASSERT_EQ(sys.ctl({u"event"_s, u"refresh"_s}, nullptr), QString());

    ASSERT_EQ(HostAndSim::finish(*sim, output), 0)
        << output.toStdString() << hostOutput.toStdString() << HostAndSim::outputSoFar(host).toStdString();
    expectShiftOrders(sys.ordersOf(5));
    sys.ctl({u"status"_s, u"--data-dir"_s, sys.folder()}, &status);
    EXPECT_TRUE(status.contains(u"startup=complete"_s)) << status.toStdString();
}
