/*
 * Plays a parsed Scenario against a BaseStation, driving simulated Handheld terminals that it
 * creates on first mention. A QTimer calls tick, which runs steps in order until one reports
 * Waiting. That step is retried on later ticks, timed by the shared `deadline`, which tick clears
 * whenever a step is Done. Actions record each terminal's reply and reminder counts in markAction,
 * so later expectations can tell what arrived since. A failing step reports its line and the
 * terminal's screen through `out`, then finish stops the timer and emits finished with exit code
 * 1. Reaching the end gives exit code 0.
 */
#include "ScenarioRunner.h"

#include "ScreenImage.h"

#include <QFile>
#include <QProcess>
#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

using Verb = ScenarioStep::Verb;

// 2000 gives "2 s"; 1500 gives "1500 ms".
QString seconds(int ms)
{
    return ms % 1000 == 0 ? u"%1 s"_s.arg(ms / 1000) : u"%1 ms"_s.arg(ms);
}

// A drawing of `size` bytes as a touch pad would send it: strokes of points, no code 0 runs; or,
// with `everyByte`, the byte values 0 to 255 in turn, to show that each one arrives unchanged.
QByteArray drawing(int size, bool everyByte)
{
    // Without everyByte every value lies in 1..250, so no byte is 0: i=0 gives 1, i=1 gives 38,
    // i=7 gives 1 + 259 % 250 = 10. With everyByte the values cycle through 0..255.
    QByteArray d;
    d.reserve(size);
    for (int i = 0; i < size; ++i)
        d.append(char(everyByte ? i % 256 : 1 + (i * 37) % 250));
    return d;
}

} // namespace

ScenarioRunner::ScenarioRunner(BaseStation &baseStation, const Clock &c, Output output, QObject *parent)
    : QObject(parent), station(baseStation), clock(c), out(std::move(output))
{
    // The timer only starts in start(), so nothing runs before a scenario is given.
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &ScenarioRunner::tick);
}

ScenarioRunner::~ScenarioRunner()
{
    // Signals are disconnected before the kill, so the dying process reports nothing to this
    // half-destroyed object.
    if (command) {
        command->disconnect();
        command->kill();
        command->waitForFinished(1000);
    }
    // The station is given a null pointer for every terminal number before the handhelds are
    // destroyed along with the runner.
    for (const auto &[number, handheld] : handhelds)
        station.attachTerminal(number, nullptr);
}

Handheld &ScenarioRunner::terminal(quint16 number)
{
    // operator[] inserts an empty slot on first use, so any step, or a failure report, that names
    // a terminal creates it.
    auto &slot = handhelds[number];
    if (!slot) {
        slot = std::make_unique<Handheld>(
            number, [this](const QByteArray &telegram) { return station.sendTelegram(telegram); });
        if (!storeDir.isEmpty()) {
            // Each terminal keeps its own store file, for example "<dir>/T3.store". A store that
            // cannot be loaded is reported, and the terminal goes on with nothing stored.
            slot->keepStoreIn(u"%1/T%2.store"_s.arg(storeDir).arg(number));
            if (!slot->storeError().isEmpty())
                out(u"quarvosim: T%1: %2; it starts with nothing stored\n"_s.arg(number).arg(
                    slot->storeError()));
        }
        station.attachTerminal(number, slot.get());
        // An unreachable terminal counts one nak1, pushes the whole counter set to the station,
        // and has the station send a NAK time-out for that terminal.
        connect(slot.get(), &Handheld::unreachable, this, [this, number] {
            ++counters.nak1;
            station.setCounters(counters);
            station.sendNakTimeout(number);
        });
    }
    return *slot;
}

void ScenarioRunner::start(const Scenario &scenario, const QString &name)
{
    // Resets only the step position and timing state; terminals created by an earlier run are kept
    // with their screens and counters.
    current = scenario;
    scenarioName = name;
    index = 0;
    deadline = {};
    timeoutMs = kDefaultTimeoutMs;
    code = 0;
    active = true;
    timer.start();
}

void ScenarioRunner::tick()
{
    // A serial device that does not open yet is tried again at the next tick.
    if (!lineBackAt.isNull() && clock.now() >= lineBackAt && station.setLineDown(false))
        lineBackAt = {};
    // As many steps as finish at once run in one tick. fail() clears `active`, which ends the loop
    // even when the failing step returned Done.
    while (active && index < current.steps.size()) {
        if (runStep(current.steps[index]) == Progress::Waiting)
            return;
        // Cleared so the next step starts its own deadline on its first call.
        deadline = {};
        ++index;
    }
    // Only a run that reached the end without failing gets here while still active.
    if (active)
        finish(0);
}

int ScenarioRunner::timeoutOf(const ScenarioStep &step) const
{
    // A step's own "within" wins; otherwise the scenario time-out applies, which a `timeout` step
    // can change.
    return step.timeoutMs >= 0 ? step.timeoutMs : timeoutMs;
}

// The first unmet call starts the deadline, and a call at or after it fails the step. With a 500
// ms time-out, the first tick at or past 500 ms fails. Waiting is returned even after a failure;
// tick stops because `active` is false.
ScenarioRunner::Progress ScenarioRunner::waitFor(const ScenarioStep &step, bool condition,
                                                 const QString &failure)
{
    if (condition)
        return Progress::Done;
    const QDateTime now = clock.now();
    if (deadline.isNull())
        deadline = now.addMSecs(timeoutOf(step));
    else if (now >= deadline)
        fail(step, failure);
    return Progress::Waiting;
}

ScenarioRunner::Progress ScenarioRunner::runStep(const ScenarioStep &step)
{
    switch (step.verb) {
    case Verb::Say:
        out(step.text + u'\n');
        return Progress::Done;
    case Verb::SetTimeout:
        timeoutMs = step.number;
        return Progress::Done;
    case Verb::Show:
        out(u"T%1:\n%2"_s.arg(step.terminal).arg(terminal(step.terminal).screen().render()));
        return Progress::Done;
    case Verb::Pause:
        // The pause measures from the first tick that reaches it.
        if (deadline.isNull())
            deadline = clock.now().addMSecs(step.number);
        return clock.now() >= deadline ? Progress::Done : Progress::Waiting;
    case Verb::DropLink:
        // The line is taken down only once, on the first call. After `number` ms the runner tries
        // to reopen it on each tick, allowing the scenario time-out on top. Drop-link 2s with
        // timeout 5s fails from 7 s on.
        if (deadline.isNull()) {
            station.setLineDown(true);
            deadline = clock.now().addMSecs(step.number);
        }
        if (clock.now() < deadline)
            return Progress::Waiting;
        // A device that does not open yet (its cable is still out) is tried again each tick.
        if (station.setLineDown(false))
            return Progress::Done;
        if (clock.now() >= deadline.addMSecs(timeoutMs))
            fail(step, u"the line to the host did not open again within %1"_s.arg(seconds(timeoutMs)));
        return Progress::Waiting;
    case Verb::Run:
        return runCommand(step);
    case Verb::LoseReply:
        loseReplyMs = step.number;
        return Progress::Done;
    case Verb::WaitHost:
        return waitFor(step, station.hostLinked(),
                       u"no host connected to the base station within %1"_s.arg(seconds(timeoutOf(step))));
    default:
        break;
    }
    // Every remaining verb names a terminal, which is created here if this is its first mention.
    Handheld &t = terminal(step.terminal);
    if (step.verb == Verb::Snapshot) {
        if (!drawScreen(t.screen()).save(step.text, "PNG"))
            fail(step, u"cannot write the picture %1"_s.arg(step.text));
        return Progress::Done;
    }
    if (step.verb == Verb::SavePrinted) {
        QFile file(step.text);
        // A short write counts as a failure, as does failing to open the file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(t.printerOutput()) != t.printerOutput().size())
            fail(step, u"cannot write %1"_s.arg(step.text));
        return Progress::Done;
    }
    if (step.isExpectation()) {
        // Counts replies since the terminal's last action. With no action recorded the default is
        // the current count, so `answered` is false.
        const bool answered = t.repliesReceived() > repliesAtAction.value(step.terminal, t.repliesReceived());
        // When nothing came back since the last action, the failure is laid on the host, except
        // for no-text, whose failure does not depend on an answer.
        const QString why =
            answered || step.verb == Verb::ExpectNoText
                ? u"expectation not met within %1"_s.arg(seconds(timeoutOf(step)))
                : u"the host did not answer T%1 within %2"_s.arg(step.terminal).arg(seconds(timeoutOf(step)));
        return waitFor(step, holds(step, t), why);
    }
    // Actions wait for a host link. waitFor with false simply runs the time-out until the link
    // appears or the step fails.
    if (!station.hostLinked())
        return waitFor(step, false,
                       u"no host connected to the base station within %1"_s.arg(seconds(timeoutOf(step))));
    return act(step, t);
}

ScenarioRunner::Progress ScenarioRunner::act(const ScenarioStep &step, Handheld &t)
{
    if (step.verb == Verb::ChooseText || step.verb == Verb::OpenLink) {
        const auto &list = t.screen().shownList();
        // Matches the whole row text exactly. indexOf counts from 0, while rows are sent counting
        // from 1, hence row + 1.
        const qsizetype row = list ? list->rows.indexOf(step.text) : -1;
        if (waitFor(step, row >= 0,
                    u"no row \"%1\" in a list on the screen of T%2 within %3"_s.arg(step.text)
                        .arg(step.terminal)
                        .arg(seconds(timeoutOf(step)))) == Progress::Waiting)
            return Progress::Waiting;
        if (step.verb == Verb::OpenLink) {
            // The terminal opens the list by itself: nothing is sent, no reply is awaited.
            if (!t.openLinkedList(step.text))
                fail(step, u"row \"%1\" of the list on the screen of T%2 opens no list"_s.arg(step.text).arg(
                               step.terminal));
            return Progress::Done;
        }
        // Marked before sending, so replies and reminders caused by this action are counted after
        // the mark.
        markAction(step.terminal, t);
        if (!choose(t, quint16(row + 1)))
            fail(step, u"the base station could not send the telegram"_s);
        return Progress::Done;
    }
    if (step.verb == Verb::Press) {
        const auto &buttons = t.screen().buttons();
        const auto &keys = t.screen().touchKeys();
        const auto matches = [&](const HandheldScreen::Button &b) {
            // Matches by touch code when the step gave a number, otherwise by the label with its
            // blanks trimmed, among both buttons and touch keys.
            return step.flag ? b.code == step.number : b.label.trimmed() == step.text;
        };
        const bool onScreen = std::any_of(buttons.begin(), buttons.end(), matches) ||
                              std::any_of(keys.begin(), keys.end(), matches);
        if (waitFor(step, onScreen,
                    u"no button %1 on the screen of T%2 within %3"_s.arg(step.text)
                        .arg(step.terminal)
                        .arg(seconds(timeoutOf(step)))) == Progress::Waiting)
            return Progress::Waiting;
        markAction(step.terminal, t);
        if (!(step.flag ? t.press(step.number) : t.press(step.text)))
            fail(step, u"the base station could not send the telegram"_s);
        return Progress::Done;
    }
    // Marked before the send for the same reason as above.
    markAction(step.terminal, t);
    bool sent = false;
    switch (step.verb) {
    case Verb::PowerOn:
        sent = t.powerOn(step.flag);
        break;
    case Verb::PowerOff:
        sent = t.powerOff();
        break;
    case Verb::Status:
        sent = t.sendStatus();
        break;
    case Verb::Choose:
        sent = choose(t, quint16(step.number));
        break;
    case Verb::CloseList:
        sent = choose(t, telegram::kRowClosed);
        break;
    case Verb::Answer:
        sent = t.answerMessageBox(step.flag);
        break;
    case Verb::Type:
        sent = t.type(step.text.toLatin1(), step.flag);
        break;
    case Verb::Keys:
        sent = t.sendPairs(step.pairs);
        break;
    case Verb::Transponder:
        sent = t.readTransponder(quint8(step.number), step.bytes);
        break;
    case Verb::Printer:
        sent = t.printerResult(quint16(step.number));
        break;
    case Verb::Fax:
        sent = t.sendFax(drawing(step.number, step.flag));
        break;
    case Verb::Raw: {
        QByteArray telegram;
        // Prefixes the terminal number low byte first, so T258 gives 0x02 0x01, followed by the
        // parsed bytes.
        telegram.append(char(step.terminal & 0xFF)).append(char(step.terminal >> 8)).append(step.bytes);
        sent = t.sendRaw(telegram);
        break;
    }
    default:
        break;
    }
    // Returns Done even on failure; tick's loop then stops because `active` is false.
    if (!sent)
        fail(step, u"the base station could not send the telegram"_s);
    if (sent && loseReplyMs > 0) {
        // The telegram still reaches the host; whatever the host answers goes with the line.
        station.setLineDown(true, true);
        // std::exchange resets loseReplyMs, so only this one telegram loses its reply. A send that
        // fails leaves it set for the next one.
        lineBackAt = clock.now().addMSecs(std::exchange(loseReplyMs, 0));
    }
    return Progress::Done;
}

// Checked on every tick until it holds or the deadline passes. Verbs that are not expectations
// always hold.
bool ScenarioRunner::holds(const ScenarioStep &step, Handheld &t) const
{
    const HandheldScreen &s = t.screen();
    switch (step.verb) {
    case Verb::ExpectText:
        return s.shows(step.text);
    case Verb::ExpectNoText:
        return !s.shows(step.text);
    case Verb::ExpectLine:
        return s.line(step.number).contains(step.text);
    case Verb::ExpectList:
        return s.shownList() && s.shownList()->id == step.text &&
               (step.number < 0 || s.shownList()->rows.size() == step.number);
    case Verb::ExpectListRow:
        // The row count is checked before indexing. Rows count from 1 (the parser allows no 0), so
        // row 3 needs at least three rows.
        return s.shownList() && s.shownList()->rows.size() >= step.number &&
               s.shownList()->rows[step.number - 1].contains(step.text);
    case Verb::ExpectMessage:
        return s.messageBox() && s.messageBox()->title == step.text &&
               (step.text2.isEmpty() || s.messageBox()->text.contains(step.text2));
    case Verb::ExpectNoMessage:
        return !s.messageBox();
    case Verb::ExpectPrompt:
        return s.inputField() && s.inputField()->prompt.contains(step.text);
    case Verb::ExpectMacro:
        return t.macrosRun().contains(step.number);
    case Verb::ExpectReply:
        // Uses the same baseline as runStep: without a recorded action no reply counts.
        return t.repliesReceived() > repliesAtAction.value(step.terminal, t.repliesReceived());
    case Verb::ExpectUpdates:
        return t.updates() == step.number;
    case Verb::ExpectPrinted:
        return t.printerOutput().contains(step.text.toLatin1());
    case Verb::ExpectReminded:
        // The default baseline is 0, so without a recorded action any reminder at all satisfies
        // it.
        return t.reminders() > remindersAtAction.value(step.terminal, 0);
    case Verb::ExpectNoMacro:
        return !t.macrosRun().contains(step.number);
    case Verb::ExpectLineBlank:
        return s.line(step.number).trimmed().isEmpty();
    case Verb::ExpectMessageTitle:
        return s.messageBox() && s.messageBox()->title.startsWith(step.text);
    case Verb::ExpectPrintedCount:
        return t.prints() == step.number;
    default:
        return true;
    }
}

bool ScenarioRunner::choose(Handheld &t, quint16 row)
{
    // A list the terminal opened after a button or key is answered after it; any other as a
    // choice of its own.
    return t.listOpenedByTerminal() ? t.pick(row) : t.chooseRow(row);
}

ScenarioRunner::Progress ScenarioRunner::runCommand(const ScenarioStep &step)
{
    // The first call starts the shell with stdout and stderr merged and sets its own deadline from
    // the scenario time-out. Later ticks come back here to poll.
    if (!command) {
        command = std::make_unique<QProcess>();
        command->setProcessChannelMode(QProcess::MergedChannels);
        command->start(u"/bin/sh"_s, {u"-c"_s, step.text});
        deadline = clock.now().addMSecs(timeoutMs);
        return Progress::Waiting;
    }
    // waitForFinished(0) only polls. A process that failed to start is NotRunning and falls
    // through to the failure check below.
    if (!command->waitForFinished(0) && command->state() != QProcess::NotRunning) {
        if (clock.now() < deadline)
            return Progress::Waiting;
        command->kill();
        command->waitForFinished(1000);
        // Cleared so the failure path leaves no process behind for a later Run step.
        command.reset();
        fail(step, u"the command did not finish within %1"_s.arg(seconds(timeoutMs)));
        return Progress::Waiting;
    }
    // Moving it out leaves `command` empty, so the next Run step starts a new process. The merged
    // output goes into any failure report.
    const std::unique_ptr<QProcess> done = std::move(command);
    const QString output = QString::fromLocal8Bit(done->readAll());
    if (done->error() == QProcess::FailedToStart || done->exitStatus() != QProcess::NormalExit ||
        done->exitCode() != 0) {
        fail(step, u"the command failed (exit code %1):\n%2"_s.arg(done->exitCode()).arg(output));
        return Progress::Waiting;
    }
    return Progress::Done;
}

void ScenarioRunner::markAction(quint16 number, const Handheld &t)
{
    // Baselines for ExpectReply and ExpectReminded on this terminal, replaced by each new action.
    repliesAtAction[number] = t.repliesReceived();
    remindersAtAction[number] = t.reminders();
}

void ScenarioRunner::fail(const ScenarioStep &step, const QString &reason)
{
    QString report = u"%1:%2: FAILED: %3\n  %4\n"_s.arg(scenarioName).arg(step.line).arg(reason, step.source);
    // Terminal 0 marks steps without a terminal, since parsed terminal numbers start at 1.
    if (step.terminal != 0) {
        const Handheld &t = terminal(step.terminal);
        report += u"screen of T%1 as the terminal saw it:\n%2"_s.arg(step.terminal).arg(t.screen().render());
    }
    out(report);
    finish(1);
}

void ScenarioRunner::finish(int exitCode)
{
    timer.stop();
    active = false;
    code = exitCode;
    if (exitCode == 0)
        out(u"%1: %2 steps passed\n"_s.arg(scenarioName).arg(current.steps.size()));
    // Emitted for success and failure alike; `code` keeps the same value.
    Q_EMIT finished(exitCode);
}

} // namespace quarvo::sim
