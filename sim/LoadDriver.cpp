/*
 * Runs a load test of the host through simulated handhelds, each following a fixed sequence of
 * steps (waiter, password, printer, table menu, then opening, ordering and closing a table) with
 * one telegram in flight at a time. Each Handheld's screen change calls replied(), which checks
 * that exactly one reply came for each telegram and schedules act(). act() checks the screen the
 * last action led to and sends the next telegram through send(). The timer drives tick(), which
 * fails terminals whose reply is late. checkEnd() opens the ordering window once every terminal is
 * logged in, powers on the updating terminals then, and ends the run with report() after a quiet
 * period.
 */
#include "LoadDriver.h"

#include "TerminalTelegrams.h"
#include "common/TouchCodes.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

// What the demo restaurant offers a load test: waiters (with and without a password) and dishes
// reached by a scancode key, or by a category key and a row of its list.
struct DemoWaiter
{
    QString name;
    QByteArray password; // empty: none
};
// Terminal i logs in as waiter i modulo the list size, so terminals 1, 4, 7 share the first name.
const DemoWaiter kWaiters[] = {
    {u"Mario Rossi"_s, {}}, {u"Giulia Bianchi"_s, "1234"}, {u"Sara Esposito"_s, {}}};

struct DemoDish
{
    quint8 key;
    quint16 row; // 0: the key is the dish's own scancode
    qint32 dish;
};
// The last entry reaches its dish through key 2 and then row 5 of the list that key opens; the
// others are single scancode keys.
const DemoDish kDishes[] = {{11, 0, 101}, {21, 0, 201}, {31, 0, 301},
                            {61, 0, 601}, {62, 0, 603}, {2, 5, 205}};
// When the host asks for covers, kCovers is typed and counted as this dish in the visit's order.
constexpr qint32 kCoverDish = 901;
constexpr int kCovers = 2;

// Each visit orders between kMinItems and kMaxItems items, both included.
constexpr int kMinItems = 2;
constexpr int kMaxItems = 6;

bool hasButton(const HandheldScreen &s, int code)
{
    return std::any_of(s.buttons().begin(), s.buttons().end(),
                       [code](const auto &b) { return b.code == code; });
}

bool noOverlay(const HandheldScreen &s)
{
    return !s.shownList() && !s.messageBox() && !s.inputField();
}

// The table menu is told apart from the order screen by having the table list button but no OK
// button.
bool tableMenu(const HandheldScreen &s)
{
    return hasButton(s, touch::TableList) && !hasButton(s, touch::Ok) && noOverlay(s);
}

// The title must be the table name alone or followed by a space, so "Tavolo 101 ..." matches table
// "Tavolo 101" but "Tavolo 1010" does not.
bool orderScreenOf(const HandheldScreen &s, const QString &table)
{
    const QString title = s.line(0);
    return hasButton(s, touch::Ok) && (title == table || title.startsWith(table + u' '));
}

} // namespace

LoadDriver::LoadDriver(Handheld::Sender sender, const Clock &c, LoadOptions o, Output output, QObject *parent)
    : QObject(parent), toHost(std::move(sender)), clock(c), options(o), out(std::move(output))
{
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &LoadDriver::tick);
    // Ordering terminals come first, updaters after them; negative counts are treated as 0.
    terminals.resize(size_t(std::max(options.terminals, 0) + std::max(options.updating, 0)));
    for (size_t i = 0; i < terminals.size(); ++i) {
        Terminal &t = terminals[i];
        t.updater = int(i) >= options.terminals;
        const quint16 number = quint16(i + 1);
        // The lambda holds a reference to its vector element, which stays valid because the vector
        // is not resized after this loop.
        t.handheld = std::make_unique<Handheld>(number, [this, &t](const QByteArray &telegram) {
            ++t.sent;
            return toHost(telegram);
        });
        t.waiter = int(i % std::size(kWaiters));
        t.tableName = u"Tavolo %1"_s.arg(options.firstTable + int(i));
        // Each terminal gets its own random sequence, e.g. seed 1 and terminal 3 give 7922.
        t.random.seed(options.seed * 7919u + number);
        connect(t.handheld.get(), &Handheld::changed, this, [this, &t] { replied(t); });
    }
}

LoadDriver::~LoadDriver() = default;

void LoadDriver::start()
{
    // Powering on is done only once, however often start() is called.
    if (started)
        return;
    started = true;
    out(u"quarvosim: load: %1 terminals power on\n"_s.arg(options.terminals));
    for (Terminal &t : terminals) {
        // Updaters stay off until checkEnd() opens the ordering window.
        if (!t.updater)
            send(t, [](Handheld &h) { return h.powerOn(false); });
    }
    timer.start();
}

void LoadDriver::send(Terminal &t, const std::function<bool(Handheld &)> &action)
{
    // Set before the action runs, because a failing action calls fail(), which must be able to
    // clear awaiting.
    t.awaiting = true;
    t.sentAt = clock.now();
    if (!action(*t.handheld))
        fail(t, u"the base station could not send the telegram"_s);
}

void LoadDriver::replied(Terminal &t)
{
    if (t.step == Step::Failed || ended)
        return;
    const Handheld &h = *t.handheld;
    // During power-on, screen changes are ignored until the waiter list "CAME" is on screen.
    if (t.step == Step::PowerOn) {
        // The update sends many telegrams; the waiter list comes with the last of them.
        const auto &list = h.screen().shownList();
        if (!list || list->id != u"CAME"_s)
            return;
        if (t.updater) {
            t.step = Step::Done;
            t.awaiting = false;
            ++updatesDone;
            updatesUntil = clock.now();
            return checkEnd();
        }
        // Telegrams and replies from the power-on are set aside; from here on every telegram must
        // get exactly one reply.
        t.sentBase = t.sent;
        t.replyBase = h.repliesReceived();
        t.counting = true;
        t.step = Step::Waiter;
    } else {
        const qint64 got = h.repliesReceived() - t.replyBase;
        const qint64 expected = t.sent - t.sentBase;
        // More replies than telegrams sent since the base means the host answered one telegram
        // twice; this is checked even for a Done terminal.
        if (got > expected) {
            ++extra;
            fail(t, u"a second reply to one telegram"_s);
            return;
        }
        // Screen changes while replies are still outstanding, or when nothing is awaited, are not
        // a new reply to act on.
        if (got < expected || !t.awaiting || t.step == Step::Done)
            return;
        // Reply times are collected only once the ordering window has begun.
        if (orderingUntil.isValid())
            replyMs.append(t.sentAt.msecsTo(clock.now()));
        // A reply while an update is still on its way went ahead of the update's rest.
        if (updatesFrom.isValid() && updatesDone < options.updating)
            ++repliesDuringUpdates;
    }
    t.awaiting = false;
    // The handheld is still inside its telegram handler: act once it has returned.
    QTimer::singleShot(t.loggedIn ? options.thinkMs : 0, this, [this, &t] {
        if (!ended && t.step != Step::Failed)
            act(t);
    });
}

void LoadDriver::act(Terminal &t)
{
    const HandheldScreen &s = t.handheld->screen();
    const DemoWaiter &waiter = kWaiters[t.waiter];
    switch (t.step) {
    case Step::Waiter: {
        // Index of the waiter's name in the "CAME" list; -1 when the list is not shown or lacks
        // the name.
        const qsizetype row =
            s.shownList() && s.shownList()->id == u"CAME"_s ? s.shownList()->rows.indexOf(waiter.name) : -1;
        if (row < 0)
            return fail(t, u"%1 is not in the waiter list"_s.arg(waiter.name));
        t.step = waiter.password.isEmpty() ? Step::Printer : Step::Password;
        // Rows are chosen 1-based, hence row + 1.
        return send(t, [row](Handheld &h) { return h.chooseRow(quint16(row + 1)); });
    }
    case Step::Password:
        if (!s.inputField() || !s.inputField()->prompt.contains(u"PASSWORD"_s))
            return fail(t, u"the password is not asked"_s);
        t.step = Step::Printer;
        return send(t, [&waiter](Handheld &h) { return h.type(waiter.password); });
    case Step::Printer: {
        if (!s.shownList() || s.shownList()->id != u"DSCO"_s || s.shownList()->rows.isEmpty())
            return fail(t, u"the receipt printer list is not on screen"_s);
        // Terminals are spread over the printers in turn, e.g. terminal 5 with 3 printer rows
        // picks row 1 + 4 % 3 = 2.
        const auto row = quint16(1 + (t.handheld->number() - 1) % s.shownList()->rows.size());
        t.step = Step::TableMenu;
        return send(t, [row](Handheld &h) { return h.chooseRow(row); });
    }
    case Step::TableMenu:
        if (!tableMenu(s))
            return fail(t, u"the table menu is not on screen after the login"_s);
        t.loggedIn = true;
        // This terminal's login may be the last one, which makes checkEnd() open the ordering
        // window before timeUp() is asked.
        checkEnd();
        if (timeUp()) {
            t.step = Step::Done;
            return checkEnd();
        }
        return openTable(t);
    case Step::Opened:
        if (!orderScreenOf(s, t.tableName) || s.messageBox() || s.shownList())
            return fail(t, u"the order screen of %1 is not on screen"_s.arg(t.tableName));
        if (s.inputField() && s.inputField()->prompt.contains(u"COPERTI"_s)) {
            t.pending[kCoverDish] += kCovers;
            t.step = Step::Order;
            return send(t, [](Handheld &h) { return h.type(QByteArray::number(kCovers)); });
        }
        return orderOrClose(t);
    case Step::Order:
        if (!orderScreenOf(s, t.tableName) || !noOverlay(s))
            return fail(t, u"the order screen of %1 is not on screen after an order"_s.arg(t.tableName));
        return orderOrClose(t);
    case Step::Closing:
        if (!tableMenu(s))
            return fail(t, u"%1 was not closed with OK"_s.arg(t.tableName));
        // A visit's dishes count as ordered only once the table menu confirms that the table was
        // closed.
        for (auto it = t.pending.begin(); it != t.pending.end(); ++it)
            t.closed[it.key()] += it.value();
        t.pending.clear();
        ++t.tablesClosed;
        if (timeUp()) {
            t.step = Step::Done;
            return checkEnd();
        }
        return openTable(t);
    case Step::PowerOn:
    case Step::Done:
    case Step::Failed:
        return;
    }
}

void LoadDriver::openTable(Terminal &t)
{
    // The table row is looked up in the handheld's stored "TAVO" list, not on screen.
    const auto stored = t.handheld->lists().constFind(u"TAVO"_s);
    qsizetype row = -1;
    if (stored != t.handheld->lists().constEnd()) {
        const auto &rows = stored->rows;
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&t](const Handheld::Row &r) { return r.text == t.tableName; });
        row = found == rows.end() ? -1 : found - rows.begin();
    }
    if (row < 0)
        return fail(t, u"%1 is not in the table list (quarvoctl init-demo --tables)"_s.arg(t.tableName));
    t.itemsLeft = kMinItems + int(t.random.bounded(kMaxItems - kMinItems + 1));
    t.step = Step::Opened;
    // Touching the table list and choosing its row go in one telegram.
    QList<telegram::Pair> pairs{telegram::touchArea(touch::TableList)};
    pairs += telegram::listChoice(quint16(row + 1));
    send(t, [pairs](Handheld &h) { return h.sendPairs(pairs); });
}

void LoadDriver::orderOrClose(Terminal &t)
{
    // Once the time is up, the table is closed with OK even if items are left.
    if (t.itemsLeft <= 0 || timeUp()) {
        t.step = Step::Closing;
        return send(t, [](Handheld &h) { return h.sendPairs({telegram::touchArea(touch::Ok)}); });
    }
    const DemoDish &d = kDishes[t.random.bounded(int(std::size(kDishes)))];
    QList<telegram::Pair> pairs{telegram::scancodeKey(d.key)};
    if (d.row > 0)
        pairs += telegram::orderRow(d.row);
    // The dish is added to the pending order before its reply comes; pending moves to closed only
    // at the Closing step.
    t.pending[d.dish] += 1;
    --t.itemsLeft;
    t.step = Step::Order;
    send(t, [pairs](Handheld &h) { return h.sendPairs(pairs); });
}

void LoadDriver::fail(Terminal &t, const QString &reason)
{
    // Only the first failure of a terminal is recorded.
    if (t.step == Step::Failed)
        return;
    // Failures are sorted by the start of their reason: reply time-outs and second replies are
    // counted elsewhere, and everything else counts as an unexpected screen.
    if (!reason.startsWith(u"no reply"_s) && !reason.startsWith(u"a second reply"_s))
        ++unexpected;
    t.step = Step::Failed;
    t.awaiting = false;
    // The screen at the time of failure goes into the report.
    failureTexts << u"T%1: %2\n%3"_s.arg(t.handheld->number()).arg(reason, t.handheld->screen().render());
    out(u"quarvosim: load: T%1 failed: %2\n"_s.arg(t.handheld->number()).arg(reason));
    checkEnd();
}

bool LoadDriver::timeUp() const
{
    // Before the ordering window is set, time is never up.
    return orderingUntil.isValid() && clock.now() >= orderingUntil;
}

void LoadDriver::tick()
{
    if (!started || ended)
        return;
    const QDateTime now = clock.now();
    for (Terminal &t : terminals) {
        if (t.step == Step::Failed || t.step == Step::Done)
            continue;
        // Power-on has its own longer time-out, because an update sends many telegrams before the
        // waiter list comes.
        if (t.awaiting && t.step != Step::PowerOn && t.sentAt.msecsTo(now) > options.replyTimeoutMs) {
            ++missing;
            fail(t, u"no reply within %1 ms"_s.arg(options.replyTimeoutMs));
        } else if (t.step == Step::PowerOn && t.awaiting && t.sentAt.msecsTo(now) > options.startTimeoutMs) {
            fail(t, u"no waiter list within %1 ms of the power-on"_s.arg(options.startTimeoutMs));
        }
    }
    checkEnd();
}

void LoadDriver::checkEnd()
{
    if (ended)
        return;
    const auto beyondLogin = [](const Terminal &t) {
        // Updaters do not hold back the ordering window, and failed terminals do not either.
        return t.updater || t.loggedIn || t.step == Step::Failed;
    };
    if (!orderingUntil.isValid() && std::all_of(terminals.begin(), terminals.end(), beyondLogin)) {
        // The ordering window is set only once; the updaters are powered on at that moment.
        orderingUntil = clock.now().addMSecs(options.durationMs);
        out(u"quarvosim: load: %1 terminals logged in, ordering for %2 s\n"_s.arg(totals().loggedIn)
                .arg(options.durationMs / 1000.0));
        Q_EMIT allLoggedIn();
        if (options.updating > 0) {
            out(u"quarvosim: load: %1 more terminals power on for a complete update\n"_s.arg(
                options.updating));
            updatesFrom = clock.now();
            for (Terminal &t : terminals) {
                if (t.updater)
                    send(t, [](Handheld &h) { return h.powerOn(false); });
            }
        }
    }
    const bool stopped = std::all_of(terminals.begin(), terminals.end(), [](const Terminal &t) {
        return t.step == Step::Done || t.step == Step::Failed;
    });
    if (!stopped)
        return;
    const QDateTime now = clock.now();
    // The first time all terminals have stopped, only the settle deadline is set; the run ends on
    // a later call at or after it, so a second reply arriving within kSettleMs still fails its
    // terminal.
    if (!settledAt.isValid()) {
        settledAt = now.addMSecs(kSettleMs);
        return;
    }
    if (now < settledAt)
        return;
    ended = true;
    timer.stop();
    report();
}

void LoadDriver::report()
{
    const Totals sum = totals();
    out(u"quarvosim: load: terminals=%1 logged-in=%2 telegrams=%3 replies=%4 missing=%5 extra=%6 "
        u"unexpected=%7 "
        u"tables-closed=%8 dishes=%9\n"_s.arg(terminals.size())
            .arg(sum.loggedIn)
            .arg(sum.telegrams)
            .arg(sum.replies)
            .arg(sum.missing)
            .arg(sum.extra)
            .arg(sum.unexpected)
            .arg(sum.tablesClosed)
            .arg(sum.dishes));
    if (!replyMs.isEmpty()) {
        QList<qint64> sorted = replyMs;
        std::sort(sorted.begin(), sorted.end());
        // Quantile by index floor(q * (n - 1)), e.g. with 101 sorted times p99 is sorted[99].
        const auto at = [&sorted](double q) { return sorted.at(qsizetype(q * double(sorted.size() - 1))); };
        out(u"quarvosim: load: reply-ms replies=%1 median=%2 p99=%3 max=%4 during-updates=%5\n"_s
                .arg(sorted.size())
                .arg(at(0.5))
                .arg(at(0.99))
                .arg(sorted.last())
                .arg(repliesDuringUpdates));
    }
    // The update time is -1 when no updater ever reached the waiter list.
    if (options.updating > 0)
        out(u"quarvosim: load: updates=%1/%2 in %3 s\n"_s.arg(sum.updated)
                .arg(options.updating)
                .arg(updatesFrom.isValid() && updatesUntil.isValid()
                         ? updatesFrom.msecsTo(updatesUntil) / 1000.0
                         : -1.0));
    for (const QString &f : failureTexts)
        out(f + u'\n');
    // Passing needs no failures, one reply for every counted telegram, every ordering terminal
    // logged in and every updater updated.
    const bool passed = failureTexts.isEmpty() && sum.telegrams == sum.replies &&
                        sum.loggedIn == options.terminals && sum.updated == options.updating;
    Q_EMIT finished(passed ? 0 : 1);
}

LoadDriver::Totals LoadDriver::totals() const
{
    Totals sum;
    sum.missing = missing;
    sum.extra = extra;
    sum.unexpected = unexpected;
    sum.updated = updatesDone;
    for (const Terminal &t : terminals) {
        sum.loggedIn += t.loggedIn ? 1 : 0;
        // Updaters never start counting, so only ordering terminals add telegrams, replies, tables
        // and dishes.
        if (!t.counting)
            continue;
        sum.telegrams += t.sent - t.sentBase;
        sum.replies += t.handheld->repliesReceived() - t.replyBase;
        sum.tablesClosed += t.tablesClosed;
        for (double q : t.closed)
            sum.dishes += qint64(q);
    }
    return sum;
}

QStringList LoadDriver::closedOrders() const
{
    QStringList lines;
    // Only ordering terminals are listed; terminal i's table number is firstTable + i, and its
    // dishes come in ascending dish order from the QMap.
    for (size_t i = 0; i < size_t(options.terminals); ++i)
        for (auto it = terminals[i].closed.begin(); it != terminals[i].closed.end(); ++it)
            lines << u"%1 %2 %3"_s.arg(options.firstTable + int(i))
                         .arg(it.key())
                         .arg(QString::number(it.value()));
    return lines;
}

} // namespace quarvo::sim
