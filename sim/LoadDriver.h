#pragma once

#include "Handheld.h"

#include "common/Clock.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace quarvo::sim {

struct LoadOptions
{
    int terminals = 1;           // terminals 1..N
    int durationMs = 60000;      // of ordering, from the moment every terminal is logged in
    int firstTable = 101;        // terminal n opens the table named "Tavolo <firstTable + n - 1>"
    int replyTimeoutMs = 10000;  // a telegram still without its reply after this is lost
    int startTimeoutMs = 180000; // for every terminal to be updated and logged in
    quint32 seed = 1;            // of the choice of dishes
    // Terminals terminals+1..terminals+updating power on when the ordering starts, with nothing
    // stored: each gets a complete update, then waits at the waiter list.
    int updating = 0;
    int thinkMs = 0; // a waiter's pause between a reply and the next key, once logged in
};

// A load test of the host through a base station, on the demo restaurant (`quarvoctl init-demo
// --tables N`). Terminals 1..N power on together, log in as demo waiters, and each opens a table
// of its own, orders dishes by scancode and from a category list, closes the table with OK and
// opens it again, until the time is up; then each closes its table and stops. A terminal has at
// most one telegram in flight: it acts only on the reply to the previous one. A reply that does
// not come within the time-out, a second reply, or a screen other than the one the action leads
// to is a failure of that terminal, reported with its screen. The summary gives the ordering
// terminals' reply times while ordering and how long the updating terminals took.
class LoadDriver : public QObject
{
    Q_OBJECT
public:
    using Output = std::function<void(const QString &text)>;
    static constexpr int kTickMs = 100;
    // Quiet time after the last terminal stopped, in which a late second reply still counts.
    static constexpr int kSettleMs = 1000;

    struct Totals
    {
        qint64 telegrams = 0; // sent after power-on, one reply each expected
        qint64 replies = 0;   // received for them
        int missing = 0;      // telegrams whose reply did not come in time
        int extra = 0;        // replies beyond one per telegram
        int unexpected = 0;   // screens the action does not lead to
        int loggedIn = 0;     // terminals that reached the table menu
        qint64 tablesClosed = 0;
        qint64 dishes = 0; // ordered on the closed tables, covers included
        int updated = 0;   // updating terminals that reached the waiter list
    };

    // `toHost` carries the terminals' telegrams (a base station's sendTelegram); the host's
    // telegrams for terminal n go to terminal(n).
    LoadDriver(Handheld::Sender toHost, const Clock &clock, LoadOptions options, Output output,
               QObject *parent = nullptr);
    ~LoadDriver() override;

    // Powers the terminals on (once; the host must have said Hello) and starts the timer.
    void start();
    // Checks the reply time-outs and the end of the run; the timer calls it every kTickMs.
    void tick();
    Totals totals() const;
    // What the terminals ordered on the tables they closed: "TABLE DISH QUANTITY" per table and
    // dish, in the order and format of `quarvoctl order-totals`.
    QStringList closedOrders() const;
    // Every failure with the terminal's screen; empty when none.
    const QStringList &failures() const { return failureTexts; }
    // Milliseconds from each telegram of an ordering terminal to its reply, while ordering.
    const QList<qint64> &replyTimes() const { return replyMs; }
    // Terminal `number`, 1..N+updating.
    Handheld &terminal(int number) { return *terminals.at(size_t(number - 1)).handheld; }

Q_SIGNALS:
    // Every terminal reached the table menu: the ordering time starts.
    void allLoggedIn();
    // The run ended: 0 when every terminal passed, 1 otherwise.
    void finished(int exitCode);

private:
    enum class Step { PowerOn, Waiter, Password, Printer, TableMenu, Opened, Order, Closing, Done, Failed };
    struct Terminal
    {
        std::unique_ptr<Handheld> handheld;
        bool updater = false; // powers on when the ordering starts and stops at the waiter list
        Step step = Step::PowerOn;
        int waiter = 0;
        bool loggedIn = false;
        QString tableName;
        bool counting = false; // past the power-on: one reply per telegram from here on
        qint64 sent = 0;
        qint64 sentBase = 0;
        qint64 replyBase = 0;
        bool awaiting = false;
        QDateTime sentAt;
        int itemsLeft = 0;
        QMap<qint32, double> pending; // this visit's dishes, until the table is closed
        QMap<qint32, double> closed;  // every closed visit's dishes
        qint64 tablesClosed = 0;
        QRandomGenerator random;
    };

    void replied(Terminal &t);
    void act(Terminal &t);
    void actOn(Terminal &t);
    void send(Terminal &t, const std::function<bool(Handheld &)> &action);
    void fail(Terminal &t, const QString &reason);
    void openTable(Terminal &t);
    void orderOrClose(Terminal &t);
    bool timeUp() const;
    void checkEnd();
    void report();

    Handheld::Sender toHost;
    const Clock &clock;
    LoadOptions options;
    Output out;
    QTimer timer;
    std::vector<Terminal> terminals;
    QStringList failureTexts;
    QDateTime orderingUntil;
    QDateTime settledAt;
    QDateTime updatesFrom;
    QDateTime updatesUntil;
    QList<qint64> replyMs;
    int updatesDone = 0;
    int repliesDuringUpdates = 0; // replies to ordering terminals while an update was under way
    int missing = 0;
    int extra = 0;
    int unexpected = 0;
    bool started = false;
    bool ended = false;
};

} // namespace quarvo::sim
