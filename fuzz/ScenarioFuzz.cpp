/*
 * Parses the input as a scenario and checks the result against the text. A failed parse must carry
 * a message, no steps, and a line of the text that fails the same way when parsed alone. A
 * successful parse must have steps on strictly increasing lines. Each step keeps its line's
 * trimmed text and a time-out of -1 or at most an hour. It names a terminal unless its verb is one
 * of the five that need none, and it means the same when its line is parsed alone.
 */
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "Scenario.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

namespace {

using sim::Scenario;
using sim::ScenarioStep;

// std::equal with both ranges also compares lengths, so lists of different sizes differ.
bool samePairs(const QList<sim::telegram::Pair> &a, const QList<sim::telegram::Pair> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto &x, const auto &y) { return x.scan == y.scan && x.key == y.key; });
}

bool sameStep(const ScenarioStep &a, const ScenarioStep &b)
{
    return a.verb == b.verb && a.terminal == b.terminal && a.timeoutMs == b.timeoutMs && a.number == b.number &&
           a.text == b.text && a.text2 == b.text2 && a.flag == b.flag && samePairs(a.pairs, b.pairs) &&
           a.bytes == b.bytes;
}

} // namespace

int scenarioParser(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(u'\n');
    const Scenario s = Scenario::parse(text);

    if (!s.ok()) {
        require(s.steps.isEmpty() && !s.error.isEmpty(), "a failed parse has a reason and no steps", text);
        require(s.errorLine >= 1 && s.errorLine <= lines.size(), "the error is on a line of the text", text);
        const Scenario alone = Scenario::parse(lines[s.errorLine - 1]);
        require(!alone.ok() && alone.errorLine == 1 && alone.error == s.error,
                "the failing line fails the same way on its own", s.error + u"\n"_s + text);
        return 0;
    }
    int previous = 0;
    for (const ScenarioStep &step : s.steps) {
        require(step.line > previous && step.line <= lines.size(), "steps in line order", text);
        previous = step.line;
        require(step.source == lines[step.line - 1].trimmed() && !step.source.isEmpty() &&
                    !step.source.startsWith(u'#'),
                "a step keeps its line's text", step.source);
        // 3600 * 1000 milliseconds is one hour.
        require(step.timeoutMs >= -1 && step.timeoutMs <= 3600 * 1000, "a time-out is -1 or a duration",
                step.source);
        require(step.verb == ScenarioStep::Verb::Show || step.verb == ScenarioStep::Verb::Say ||
                    step.verb == ScenarioStep::Verb::WaitHost || step.verb == ScenarioStep::Verb::Pause ||
                    step.verb == ScenarioStep::Verb::SetTimeout || step.terminal >= 1,
                "an action or expectation names a terminal", step.source);
        const Scenario alone = Scenario::parse(step.source);
        require(alone.ok() && alone.steps.size() == 1 && sameStep(alone.steps[0], step),
                "a line means the same on its own", step.source);
    }
    return 0;
}

} // namespace quarvo::fuzz
