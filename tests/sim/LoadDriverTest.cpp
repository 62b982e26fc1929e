// The load driver's bookkeeping, with the host played by hand: one reply per telegram, a missing
// or second reply as a failure, and what it ordered on the tables it closed.
#include "LoadDriver.h"

#include "ManualClock.h"
#include "link/QvoDriver.h"
#include "link/WireCodec.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::sim;
using quarvo::test::ManualClock;

namespace {

// Stands in for the host: every telegram the driver sends lands in sent, its text output lands in
// output, and the exit code of finished lands in exitCode.
class LoadDriverTest : public ::testing::Test
{
protected:
    ManualClock clock;
    QString output;
    QList<QByteArray> sent;
    std::optional<int> exitCode;
    std::unique_ptr<LoadDriver> driver;

    void make(int terminals, int durationMs)
    {
        LoadOptions o;
        o.terminals = terminals;
        o.durationMs = durationMs;
        // The sender records each telegram and reports success; start() then sends the power-on,
        // which is why one terminal gives one telegram before any reply.
        driver = std::make_unique<LoadDriver>(
            [this](const QByteArray &t) {
                sent << t;
                return true;
            },
            clock, o, [this](const QString &t) { output += t; });
        QObject::connect(driver.get(), &LoadDriver::finished, [this](int code) { exitCode = code; });
        driver->start();
    }

    // The host's telegram to terminal `n`, then the driver's turn.
    void reply(int n, QList<wire::Command> commands)
    {
        driver->terminal(n).hostTelegram(
            wire::Frame::telegramOut(quint16(n), InstrScreen, std::move(commands)));
        // Processing events lets the driver's queued reaction to the telegram run, so sent already
        // holds its answer when the test counts it.
        QCoreApplication::processEvents();
    }

    // Builds one stored list: BeginList with the id, one PrintText per row ending in CR, then
    // EndList. The first row becomes the list title, as the list-stream test of the screen model
    // shows.
    static QList<wire::Command> storedList(const QString &id, const QStringList &rows)
    {
        QList<wire::Command> c{{cmd::BeginList, {id}}};
        for (const QString &r : rows)
            c.append(wire::Command{cmd::PrintText, {r + u"\r"_s}});
        c.append(wire::Command{cmd::EndList, {}});
        return c;
    }

    // The end of a power-on: the lists stored and the waiter list on screen.
    void updated(int n)
    {
        // Only two waiters are listed, so a terminal whose waiter is not among them fails on the
        // shown CAME list; the second test relies on this for T3.
        reply(n, storedList(u"CAME"_s, {u"CAMERIERI"_s, u"Mario Rossi"_s, u"Giulia Bianchi"_s}) +
                     storedList(u"DSCO"_s, {u"STAMPANTE"_s, u"Cassa sala"_s}) +
                     storedList(u"TAVO"_s, {u"TAVOLI"_s, u"Tavolo 1"_s, u"Tavolo 101"_s, u"Tavolo 102"_s}) +
                     QList<wire::Command>{{cmd::ShowList, {u"CAME"_s, 0, 0, u""_s}}});
    }

    static QList<wire::Command> tableMenu()
    {
        return {{cmd::ClearWindow, {}}, {cmd::Button, {10, 30, 140, 50, u"LISTA TAVOLI"_s, u"TAVO"_s}}};
    }

    // Puts the table name at the top and adds an OK button; extra commands, such as the covers
    // prompt, follow them in the same telegram.
    static QList<wire::Command> orderScreen(const QString &table, const QList<wire::Command> &extra = {})
    {
        return QList<wire::Command>{{cmd::ClearWindow, {}},
                                    {cmd::GotoXY, {0, 0}},
                                    {cmd::PrintText, {table}},
                                    {cmd::Button, {80, 134, 40, 54, u"OK"_s, u""_s}}} +
               extra;
    }

    void run(int ms)
    {
        // Moves the clock by kTickMs per tick for ms / kTickMs ticks and stops early once finished
        // has set exitCode; any remainder shorter than one tick is dropped.
        for (int i = 0; i < ms / LoadDriver::kTickMs && !exitCode; ++i) {
            clock.set(clock.now().addMSecs(LoadDriver::kTickMs));
            driver->tick();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(LoadDriverTest, ATerminalOrdersClosesAndStopsWhenTheTimeIsUp)
{
    make(1, 1000);
    ASSERT_EQ(sent.size(), 1) << "the power-on";
    updated(1);
    ASSERT_EQ(sent.size(), 2) << "Mario Rossi chosen, no password";
    reply(1, {{cmd::ShowList, {u"DSCO"_s, 0, 0, u""_s}}});
    ASSERT_EQ(sent.size(), 3);
    reply(1, tableMenu());
    ASSERT_EQ(sent.size(), 4) << output.toStdString();
    // mid(3) skips the frame's leading bytes, so only the rest of the telegram is compared.
    EXPECT_EQ(sent.last().mid(3), QByteArray::fromHex("00FD32F702F700")) << "touch 50, row 2: Tavolo 101";
    // The covers are asked; then dishes until OK.
    reply(1, orderScreen(u"Tavolo 101"_s, {{cmd::InputField, {9, u"NUMERO COPERTI:"_s}}}));
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent.last().mid(4), QByteArray::fromHex("FA32FA03")) << "2 covers";
    // At most ten order screens are answered; the loop stops at the first telegram whose bytes
    // from the fifth on are FD36, the one the assertion below names.
    for (int i = 0; i < 10 && sent.last().mid(4) != QByteArray::fromHex("FD36"); ++i)
        reply(1, orderScreen(u"Tavolo 101"_s));
    ASSERT_EQ(sent.last().mid(4), QByteArray::fromHex("FD36")) << "OK after at most six dishes";
    const qsizetype beforeClose = sent.size();
    // Runs past the 1000 ms duration given to make, so the next table menu goes unanswered.
    run(1500);
    reply(1, tableMenu());
    EXPECT_EQ(sent.size(), beforeClose) << "the time is up: the table stays closed";
    run(LoadDriver::kSettleMs + 200);
    ASSERT_EQ(exitCode, 0) << output.toStdString();
    const LoadDriver::Totals t = driver->totals();
    EXPECT_EQ(t.telegrams, t.replies);
    EXPECT_EQ(t.tablesClosed, 1);
    // The dishes of the order telegrams (scancode, or the Primi key and its fifth row), and the covers.
    const QMap<QByteArray, qint32> dishOfKeys{{"F80B", 101}, {"F815", 201}, {"F81F", 301},
                                              {"F83D", 601}, {"F83E", 603}, {"F802FE05", 205}};
    QMap<qint32, int> ordered{{901, 2}};
    // Telegrams 0 to 4 are the power-on, the waiter choice, the printer choice, the table choice
    // and the covers, and the last one is the OK. Only the telegrams in between are order
    // telegrams, and each is mapped to one dish.
    for (qsizetype i = 5; i < sent.size() - 1; ++i) {
        const QByteArray keys = sent[i].mid(4).toHex().toUpper();
        ASSERT_TRUE(dishOfKeys.contains(keys)) << keys.toStdString();
        ++ordered[dishOfKeys[keys]];
    }
    QStringList expected;
    // QMap walks its keys in ascending order, so expected lists the dishes sorted by code, each as
    // table, dish and count.
    for (auto it = ordered.begin(); it != ordered.end(); ++it)
        expected << u"101 %1 %2"_s.arg(it.key()).arg(it.value());
    EXPECT_EQ(driver->closedOrders(), expected);
    // Two covers plus one dish per order telegram, excluding the six other telegrams: the five
    // before the dishes and the closing one. With 9 telegrams sent, 3 are dishes and the total is
    // 5.
    EXPECT_EQ(t.dishes, 2 + sent.size() - 6);
}

TEST_F(LoadDriverTest, AMissingOrSecondReplyAndAWrongScreenAreFailures)
{
    // The long duration keeps the time limit out of the way, so the run ends only through the
    // terminals' failures.
    make(3, 60000);
    for (int n = 1; n <= 3; ++n)
        updated(n);
    // T3 sends no choice because its waiter is not in the list, which makes 3 power-ons plus 2
    // choices.
    ASSERT_EQ(sent.size(), 5) << "three power-ons, two waiters chosen";
    // T1: two replies to one telegram, before it acts on the first.
    driver->terminal(1).hostTelegram(
        wire::Frame::telegramOut(1, InstrScreen, {{cmd::ShowList, {u"DSCO"_s, 0, 0, u""_s}}}));
    driver->terminal(1).hostTelegram(
        wire::Frame::telegramOut(1, InstrScreen, {{cmd::PrintText, {u"again"_s}}}));
    // Events are processed only after both telegrams have arrived, so the driver meets the second
    // reply while the first is still unhandled.
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.size(), 5) << "a failed terminal sends nothing more";
    // T2 (Giulia Bianchi) gets no reply to its choice. T3 is not in the waiter list.
    run(LoadOptions{}.replyTimeoutMs + LoadDriver::kSettleMs + 500);
    ASSERT_EQ(exitCode, 1) << output.toStdString();
    const LoadDriver::Totals t = driver->totals();
    // Each of the three failures is counted once, in its own counter.
    EXPECT_EQ(t.extra, 1);
    EXPECT_EQ(t.missing, 1);
    EXPECT_EQ(t.unexpected, 1);
    EXPECT_TRUE(output.contains(u"T1 failed: a second reply to one telegram"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"T2 failed: no reply within 10000 ms"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"T3 failed: Sara Esposito is not in the waiter list"_s))
        << output.toStdString();
    EXPECT_TRUE(output.contains(u"missing=1 extra=1 unexpected=1"_s)) << output.toStdString();
    // No terminal reached a closed table, so the list of closed orders stays empty.
    EXPECT_TRUE(driver->closedOrders().isEmpty());
}

} // namespace
