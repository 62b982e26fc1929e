#pragma once

#include "BaseStation.h"
#include "Handheld.h"
#include "Scenario.h"

#include "common/Clock.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>

class QProcess;

#include <functional>
#include <memory>

namespace quarvo::sim {

// Plays a scenario against the host through a base station: actions send the terminals'
// telegrams, expectations wait (up to their time-out) until the terminal shows what they expect.
// A failure stops the scenario with exit code 1, its line and the terminal's screen.
class ScenarioRunner : public QObject
{
    Q_OBJECT
public:
    using Output = std::function<void(const QString &text)>;
    static constexpr int kDefaultTimeoutMs = 10000;
    static constexpr int kTickMs = 10;

    ScenarioRunner(BaseStation &station, const Clock &clock, Output output, QObject *parent = nullptr);
    ~ScenarioRunner() override;

    // Terminals keep their stored content in `dir` (one file per terminal), loaded when each is
    // first asked for; a store that cannot be read is reported and the terminal starts empty.
    void keepStoresIn(const QString &dir) { storeDir = dir; }
    // Terminal `number`, attached to the base station when first asked for.
    Handheld &terminal(quint16 number);
    // Starts `scenario` (parsed without error); `name` prefixes the messages.
    void start(const Scenario &scenario, const QString &name);
    // Runs the steps that can run now; the timer calls it every kTickMs.
    void tick();
    bool running() const { return active; }
    // 0 when every step passed, 1 after a failure; meaningful once finished.
    int exitCode() const { return code; }

Q_SIGNALS:
    void finished(int exitCode);

private:
    enum class Progress { Done, Waiting };
    Progress runStep(const ScenarioStep &step);
    Progress act(const ScenarioStep &step, Handheld &t);
    bool holds(const ScenarioStep &step, Handheld &t) const;
    Progress waitFor(const ScenarioStep &step, bool condition, const QString &failure);
    Progress runCommand(const ScenarioStep &step);
    static bool choose(Handheld &t, quint16 row);
    void fail(const ScenarioStep &step, const QString &reason);
    // What a terminal had received when it last acted, for the expectations of "since".
    void markAction(quint16 number, const Handheld &t);
    void finish(int exitCode);
    int timeoutOf(const ScenarioStep &step) const;

    BaseStation &station;
    const Clock &clock;
    Output out;
    QTimer timer;
    std::map<quint16, std::unique_ptr<Handheld>> handhelds;
    std::unique_ptr<QProcess> command; // the command of a "run" step while it runs
    QMap<quint16, int> repliesAtAction;
    QMap<quint16, int> remindersAtAction;
    wire::RadioCounters counters;
    Scenario current;
    QString scenarioName;
    QString storeDir;
    qsizetype index = 0;
    QDateTime deadline;
    int timeoutMs = kDefaultTimeoutMs;
    int loseReplyMs = 0;  // lose-reply: the line goes down for this long behind the next action
    QDateTime lineBackAt; // when a line taken down by lose-reply comes back; null while up
    bool active = false;
    int code = 0;
};

} // namespace quarvo::sim
