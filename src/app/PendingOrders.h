#pragma once

#include "host/HostServer.h"
#include "host/OrderJournal.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quarvo {
class Clock;
class Logger;
} // namespace quarvo

namespace quarvo::app {

// The host's service for orders no session could store: every journal row the host holds is
// committed in the background through a host-server instance of its own, retried with back-off
// (kFirstDelaySecs doubling up to kMaxDelaySecs) until the management system takes it; the row is
// then deleted. Until then the table stays locked by this host (each attempt takes the lock over,
// and the server's heartbeat keeps it). The window log says when a table's orders become pending
// and when they are stored.
class PendingOrders : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstDelaySecs = 2;
    static constexpr int kMaxDelaySecs = 60;

    PendingOrders(OrderJournal &journal, std::unique_ptr<HostServer> server, const Clock &clock, Logger &log,
                  const QString &nomeGestionale, QObject *parent = nullptr);

    // Adopts every row of the journal (those of a session of a killed run included), makes a first
    // pass and starts the timer. Never throws.
    void start();
    // One pass: each row the host holds whose time has come is tried once. Never throws.
    void tick();
    // Tables the host holds, as of the last pass.
    int pendingTables() const { return int(retries.size()); }

    QTimer timer;

private:
    struct Retry
    {
        QDateTime next;
        int delaySecs = kFirstDelaySecs;
    };
    void attempt(PendingOrder row, Retry &retry, const QDateTime &now);

    OrderJournal &journal;
    std::unique_ptr<HostServer> server;
    const Clock &clock;
    Logger &log;
    const QString &nomeGestionale;
    QHash<qint32, Retry> retries;
    bool journalFailing = false;
};

} // namespace quarvo::app
