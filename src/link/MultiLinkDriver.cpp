/*
 * Merges several link drivers into one QvoDriver. listen relays each child's signals, tagged with
 * its index or name. telegramFrom records in `owner` the link a terminal first spoke on and drops
 * that terminal's telegrams from any other link. Outgoing telegrams go through routeOf, and `open`
 * keeps the links chosen at BeginTelegram until the send. owner, conflicts and open are emptied by
 * Connect and Disconnect.
 */
#include "link/MultiLinkDriver.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo {

MultiLinkDriver::MultiLinkDriver(std::vector<Link> l, QObject *parent)
    : QvoDriver(parent), links(std::move(l))
{
    // The handlers capture each link's index into `links`, so the vector must keep its order and
    // size for the driver's lifetime.
    for (int i = 0; i < int(links.size()); ++i)
        listen(i);
}

MultiLinkDriver::~MultiLinkDriver() = default;

void MultiLinkDriver::listen(int index)
{
    QvoDriver *d = links[size_t(index)].driver.get();
    const QString name = links[size_t(index)].name;
    connect(d, &QvoDriver::ReceivedTelegram, this,
            [this, index](const QByteArray &telegram) { telegramFrom(index, telegram); });
    connect(d, &QvoDriver::NakTimeout, this,
            [this, index](qint32 terminal) { nakTimeoutFrom(index, terminal); });
    // Driver errors from any link pass through unchanged.
    connect(d, &QvoDriver::DriverError, this, &QvoDriver::DriverError);
    connect(d, &QvoDriver::linkEvent, this, [this, name](const QString &text) {
        Q_EMIT linkEvent(several() ? u"[%1] %2"_s.arg(name, text) : text);
    });
    connect(d, &QvoDriver::linkNotice, this, &QvoDriver::linkNotice);
    connect(d, &QvoDriver::LinkLost, this, [this, name] {
        if (several())
            Q_EMIT linkNotice(u"Base %1: collegamento perso, ricerca in corso."_s.arg(name));
        Q_EMIT LinkLost();
    });
    connect(d, &QvoDriver::LinkFound, this,
            [this, name](const QList<qint32> &unanswered, qint32 droppedReplies) {
                if (several())
                    Q_EMIT linkNotice(u"Base %1: collegamento ristabilito."_s.arg(name));
                Q_EMIT LinkFound(unanswered, droppedReplies);
            });
}

void MultiLinkDriver::telegramFrom(int index, const QByteArray &telegram)
{
    const qint32 terminal = GetTerminal(telegram);
    const auto held = owner.constFind(terminal);
    if (held == owner.constEnd()) {
        // The first link to deliver a terminal's telegram becomes its owner until the next Connect
        // or Disconnect.
        owner.insert(terminal, index);
    } else if (held.value() != index) {
        // Two devices with one number would share one session: one waiter's keys on the other's
        // table. The first keeps it; the other is not answered at all.
        if (!conflicts.contains({terminal, index})) {
            // `conflicts` limits the notice to the first telegram of each terminal and link pair;
            // later ones are dropped silently.
            conflicts.insert({terminal, index});
            Q_EMIT linkNotice(u"ATTENZIONE: il terminale n° %1 risponde su due basi: resta alla base %2, "
                              "i suoi telegrammi dalla base %3 vengono ignorati."_s.arg(terminal)
                                  .arg(links[size_t(held.value())].name, links[size_t(index)].name));
        }
        return;
    }
    Q_EMIT ReceivedTelegram(telegram);
}

void MultiLinkDriver::nakTimeoutFrom(int index, qint32 terminal)
{
    // value() falls back to `index`, so a terminal that no link owns yet passes from whichever
    // link timed out.
    if (owner.value(terminal, index) != index) {
        Q_EMIT linkEvent(u"[%1] Link: NAK timeout del terminale %2 ignorato (terminale della base %3)"_s.arg(
            links[size_t(index)].name, QString::number(terminal), linkOf(terminal)));
        return;
    }
    Q_EMIT NakTimeout(terminal);
}

QList<int> MultiLinkDriver::routeOf(qint32 terminal) const
{
    if (const auto held = owner.constFind(terminal); held != owner.constEnd())
        return {held.value()};
    return everyLink();
}

QList<int> MultiLinkDriver::everyLink() const
{
    QList<int> all;
    for (int i = 0; i < int(links.size()); ++i)
        all.append(i);
    return all;
}

QString MultiLinkDriver::linkOf(qint32 terminal) const
{
    const auto held = owner.constFind(terminal);
    return held == owner.constEnd() ? QString() : links[size_t(held.value())].name;
}

qint32 MultiLinkDriver::Connect(qint32 port, qint32 baud)
{
    failure.clear();
    owner.clear();
    conflicts.clear();
    open.clear();
    // Links connect in order and the loop stops at the first failure, returning that link's code.
    // The links already started are closed again.
    for (size_t i = 0; i < links.size(); ++i) {
        QvoDriver &d = *links[i].driver;
        const qint32 code = d.Connect(port, baud);
        if (code == 1)
            continue;
        const QString why = d.ConnectFailure();
        // With one link its own reason is passed on as it is, even when empty.
        if (!several())
            failure = why;
        else if (why.isEmpty())
            failure = u"Link %1 did not start (result %2)."_s.arg(links[i].name).arg(code);
        else
            failure = u"Link %1: %2"_s.arg(links[i].name, why);
        // One network: the operator mends the link and connects again, as with a single one.
        for (size_t j = 0; j < i; ++j)
            links[j].driver->Disconnect();
        return code;
    }
    return 1;
}

void MultiLinkDriver::Disconnect()
{
    for (const Link &l : links)
        l.driver->Disconnect();
    owner.clear();
    conflicts.clear();
    open.clear();
}

qint32 MultiLinkDriver::GetLinkStatus() const
{
    // The lowest status of any link, capped at LinkConnected. For example, statuses 1 and -1 give
    // -1 (searching), and statuses 2 and 1 give 1.
    qint32 lowest = LinkConnected;
    for (const Link &l : links)
        lowest = std::min(lowest, l.driver->GetLinkStatus());
    return lowest;
}

qint64 MultiLinkDriver::sum(qint64 (QvoDriver::*stat)() const) const
{
    qint64 total = 0;
    for (const Link &l : links)
        total += (l.driver.get()->*stat)();
    return total;
}

qint32 MultiLinkDriver::GetListSelection(const QByteArray &telegram) const
{
    // GetListSelection and ConvertText are answered by the first link only.
    return links.front().driver->GetListSelection(telegram);
}

QString MultiLinkDriver::ConvertText(const QString &text) const
{
    return links.front().driver->ConvertText(text);
}

void MultiLinkDriver::BeginTelegram(qint32 terminal, qint32 instruction)
{
    // `open` holds the chosen links until SendTelegram or SendBulkTelegram empties it.
    open = routeOf(terminal);
    for (int i : open)
        links[size_t(i)].driver->BeginTelegram(terminal, instruction);
}

void MultiLinkDriver::Cmd(int id, const QVariantList &args)
{
    // Outside a telegram every link is told, and each rejects the command as outside one.
    for (int i : open.isEmpty() ? everyLink() : open)
        links[size_t(i)].driver->Cmd(id, args);
}

void MultiLinkDriver::SendTelegram(qint32 terminal)
{
    // std::exchange empties `open`, so a later Cmd outside a telegram goes to every link. A send
    // with no open telegram is routed by terminal.
    const QList<int> to = open.isEmpty() ? routeOf(terminal) : std::exchange(open, {});
    for (int i : to)
        links[size_t(i)].driver->SendTelegram(terminal);
}

void MultiLinkDriver::SendBulkTelegram(qint32 terminal)
{
    const QList<int> to = open.isEmpty() ? routeOf(terminal) : std::exchange(open, {});
    for (int i : to)
        links[size_t(i)].driver->SendBulkTelegram(terminal);
}

} // namespace quarvo
