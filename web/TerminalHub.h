#pragma once

#include "BaseStation.h"
#include "Handheld.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace quarvo::web {

// The handhelds quarvoweb plays, terminals 1 to `count`: one model each, attached to the base
// station, keeping its stored lists and macros in `storeDir`/T<n>.store when a folder is given
// (as quarvosim --store does). Each is switched on when the host says Hello unless its waiter
// switched it off; a host telegram for a switched-off terminal is answered with a NAK time-out.
class TerminalHub : public QObject
{
    Q_OBJECT
public:
    using Log = std::function<void(const QString &line)>;
    static constexpr int kMaxTerminals = 999;

    TerminalHub(sim::BaseStation &station, int count, const QString &storeDir, Log log,
                QObject *parent = nullptr);
    ~TerminalHub() override;

    int count() const { return int(handhelds.size()); }
    // Terminal `number`; nullptr outside 1..count().
    sim::Handheld *terminal(int number) const;
    // The waiter's power key; false when nothing could be sent (no host).
    bool setPower(int number, bool on, bool cardReader = false);

    // The Bluetooth printer's output of terminal `number` that the waiter has not yet printed
    // or dismissed (every print since the last answer), as text; "" when none waits.
    QString receipt(int number) const;
    // The waiter printed (or dismissed) the receipt: the printer's result goes to the host
    // (done, or interrupted by the user); false when no receipt waits or nothing could be sent.
    bool answerReceipt(int number, bool printed);

    // Writes every terminal's stores that changed since their last write (quarvoweb stops); the
    // terminals whose file could not be written, each with why.
    QStringList saveStores();

private:
    void hostHello();

    sim::BaseStation &station;
    std::vector<std::unique_ptr<sim::Handheld>> handhelds;
    QSet<int> switchedOff;
    // Per terminal: the prints and printer bytes already answered.
    QHash<int, std::pair<int, qsizetype>> answered;
    wire::RadioCounters counters;
};

} // namespace quarvo::web
