/*
 * Parses a scenario text into a list of steps, one per non-blank, non-comment line.
 * Scenario::parse trims each line, splits it into words with tokenize, and hands them to
 * parseLine, which reads the first word and fills a ScenarioStep directly or through parseAction
 * or parseExpectation. Any problem is thrown as BadLine from anywhere in that chain and caught
 * only in Scenario::parse. There it becomes the scenario's error and line number, and the steps
 * are dropped. A parallel list of "was quoted" flags travels with the words so that a quoted word
 * can mean something other than the same word written bare.
 */
#include "Scenario.h"

#include <QHash>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

using Verb = ScenarioStep::Verb;

// Carries a readable message. Every parse helper throws it, and only Scenario::parse catches it.
struct BadLine : std::runtime_error
{
    explicit BadLine(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// Words separated by blanks; "..." keeps blanks, \" and \\ escape inside it. `quoted` gets
// whether each word was written in quotes.
QStringList tokenize(const QString &line, QList<bool> &quoted)
{
    QStringList words;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        QString word;
        if (line[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash takes whatever character follows it, so "a\"b" gives a"b. A
                // backslash that ends the line is kept as it is, and the missing closing quote
                // then throws.
                if (line[i] == u'\\' && i + 1 < line.size()) {
                    word += line[i + 1];
                    i += 2;
                } else if (line[i] == u'"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    word += line[i++];
                }
            }
            if (!closed)
                throw BadLine(u"unterminated quoted text"_s);
            // An empty pair of quotes leaves `word` null, so it is stored as an empty, non-null
            // string.
            words.append(word.isNull() ? u""_s : word);
            // `quoted` grows in step with `words`, so quoted[i] describes words[i] of the whole
            // line.
            quoted.append(true);
            continue;
        }
        // An unquoted word runs to the next blank and keeps any quote inside it, so ab"c d" gives
        // the two words ab"c and d".
        while (i < line.size() && !line[i].isSpace())
            word += line[i++];
        words.append(word);
        quoted.append(false);
    }
    return words;
}

// Base-10 value with inclusive bounds; "0" with low 1, "abc" and "" all throw. Some callers call
// it only for this check and discard the result.
int number(const QString &word, int low, int high, const QString &what)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok || value < low || value > high)
        throw BadLine(
            u"%1 must be a number from %2 to %3, not \"%4\""_s.arg(what).arg(low).arg(high).arg(word));
    return value;
}

quint16 terminalNumber(const QString &word)
{
    // "T12" gives 12. "T", "T0", "T65535" and lowercase "t1" all throw.
    if (!word.startsWith(u'T') || word.size() < 2)
        throw BadLine(u"expected a terminal such as T1, not \"%1\""_s.arg(word));
    return quint16(number(word.mid(1), 1, 65534, u"the terminal number"_s));
}

// Both bounds are inclusive; (0, 0) demands no arguments at all.
void expectCount(const QStringList &args, qsizetype low, qsizetype high, const QString &usage)
{
    if (args.size() < low || args.size() > high)
        throw BadLine(u"usage: %1"_s.arg(usage));
}

// Each item word consumes its own following arguments through `next`, so several items can share
// one line. For example, "key 5 row closed cancel" yields three pairs in that order.
QList<telegram::Pair> keyItems(const QStringList &a)
{
    QList<telegram::Pair> pairs;
    qsizetype i = 0;
    // Throws when an item ends the line without its argument, such as a trailing "key".
    const auto next = [&](const QString &what) {
        if (i >= a.size())
            throw BadLine(u"keys: %1 is missing"_s.arg(what));
        return a[i++];
    };
    while (i < a.size()) {
        const QString item = a[i++];
        if (item == u"key")
            pairs.append(
                telegram::scancodeKey(quint8(number(next(u"the scancode"_s), 1, 99, u"a scancode"_s))));
        else if (item == u"row") {
            const QString row = next(u"the row"_s);
            // The word "closed" stands for kRowClosed in place of a row number; numeric rows run
            // from 1 to 65534.
            pairs.append(telegram::orderRow(row == u"closed" ? telegram::kRowClosed
                                                             : quint16(number(row, 1, 65534, u"a row"_s))));
        } else if (item == u"choice") {
            const QString row = next(u"the row"_s);
            const quint16 n =
                row == u"closed" ? telegram::kRowClosed : quint16(number(row, 1, 65534, u"a row"_s));
            pairs.append(telegram::listChoice(n));
        } else if (item == u"touch")
            pairs.append(
                telegram::touchArea(quint8(number(next(u"the touch area"_s), 0, 255, u"a touch area"_s))));
        else if (item == u"stroke") {
            // The stroke row is limited to 0..195 and the stroke kind to 0..255.
            const int row = number(next(u"the stroke row"_s), 0, 195, u"a stroke row"_s);
            pairs.append(telegram::stroke(
                quint8(row), quint8(number(next(u"the stroke kind"_s), 0, 255, u"a stroke kind"_s))));
        } else if (item == u"type") {
            const QString typed = next(u"the typed characters"_s);
            // The typed characters go on as Latin-1 bytes.
            pairs.append(telegram::typed(typed.toLatin1()));
        } else if (item == u"text") {
            pairs.append(telegram::keyboardText(next(u"the text"_s).toLatin1()));
        } else if (item == u"cancel")
            pairs.append({scan::Keypad, key::Cancel});
        else if (item == u"pair") {
            // Two raw bytes, scan code first, then key code, each 0..255.
            const int scan = number(next(u"the scan code"_s), 0, 255, u"a scan code"_s);
            pairs.append({quint8(scan), quint8(number(next(u"the key code"_s), 0, 255, u"a key code"_s))});
        } else
            throw BadLine(
                u"keys: unknown item \"%1\" (key, row, choice, touch, stroke, type, text, cancel, pair)"_s
                    .arg(item));
    }
    // Items were required, so "T1 keys" with nothing after it is an error.
    if (pairs.isEmpty())
        throw BadLine(u"keys: nothing to send"_s);
    return pairs;
}

// Each word is one byte of at most two hex digits: "1b" gives 27, "100" is too long, and "-1" is
// rejected by the sign check.
QByteArray hexBytes(const QStringList &words)
{
    QByteArray out;
    for (const QString &w : words) {
        bool ok = false;
        const int value = w.toInt(&ok, 16);
        if (!ok || w.size() > 2 || value < 0)
            throw BadLine(u"raw: \"%1\" is not a hex byte"_s.arg(w));
        out.append(char(value));
    }
    return out;
}

// An action of terminal `t`: `verb` and its arguments.
void parseAction(ScenarioStep &s, const QString &verb, const QStringList &a)
{
    if (verb == u"power-on") {
        expectCount(a, 0, 1, u"T1 power-on [card-reader]"_s);
        if (!a.isEmpty() && a[0] != u"card-reader")
            throw BadLine(u"power-on: unknown option \"%1\""_s.arg(a[0]));
        s.verb = Verb::PowerOn;
        // The flag is set only by the "card-reader" option.
        s.flag = !a.isEmpty();
    } else if (verb == u"power-off") {
        expectCount(a, 0, 0, u"T1 power-off"_s);
        s.verb = Verb::PowerOff;
    } else if (verb == u"status") {
        expectCount(a, 0, 0, u"T1 status"_s);
        s.verb = Verb::Status;
    } else if (verb == u"choose") {
        expectCount(a, 1, 1, u"T1 choose ROW|\"TEXT\""_s);
        bool isNumber = false;
        // A number selects a row by position, a word selects it by its text. "3" is row 3, "0"
        // passes toInt but throws in the range check, and "Exit" becomes ChooseText.
        s.number = a[0].toInt(&isNumber);
        if (isNumber) {
            s.verb = Verb::Choose;
            // Called only to throw on an out-of-range row; s.number already holds the value.
            number(a[0], 1, 65534, u"a row"_s);
        } else {
            s.verb = Verb::ChooseText;
            s.text = a[0];
        }
    } else if (verb == u"open") {
        expectCount(a, 1, 1, u"T1 open \"TEXT\""_s);
        s.verb = Verb::OpenLink;
        s.text = a[0];
    } else if (verb == u"close-list") {
        expectCount(a, 0, 0, u"T1 close-list"_s);
        s.verb = Verb::CloseList;
    } else if (verb == u"answer") {
        expectCount(a, 1, 1, u"T1 answer yes|no"_s);
        if (a[0] != u"yes" && a[0] != u"no")
            throw BadLine(u"answer: yes or no, not \"%1\""_s.arg(a[0]));
        s.verb = Verb::Answer;
        s.flag = a[0] == u"yes";
    } else if (verb == u"type") {
        expectCount(a, 1, 2, u"T1 type TEXT [cancel]"_s);
        if (a.size() == 2 && a[1] != u"cancel")
            throw BadLine(u"type: unknown option \"%1\""_s.arg(a[1]));
        s.verb = Verb::Type;
        s.text = a[0];
        s.flag = a.size() == 2;
    } else if (verb == u"keys") {
        s.verb = Verb::Keys;
        s.pairs = keyItems(a);
    } else if (verb == u"scancode" || verb == u"touch" || verb == u"row" || verb == u"stroke") {
        s.verb = Verb::Keys;
        // The single-item verbs reuse keyItems with their own name put in front ("scancode"
        // becomes "key"). So "T1 row 3" equals "T1 keys row 3", and any further words are parsed
        // as more items.
        s.pairs = keyItems(QStringList{verb == u"scancode" ? u"key"_s : verb} + a);
    } else if (verb == u"transponder") {
        expectCount(a, 1, 1, u"T1 transponder CODE|timeout|interrupted"_s);
        s.verb = Verb::Transponder;
        // Stores 0, 1 or 128 in number, and only the ten-character form also fills bytes; the
        // runner passes both to readTransponder.
        if (a[0] == u"timeout")
            s.number = 0;
        else if (a[0] == u"interrupted")
            s.number = 1;
        else if (a[0].size() == 10 && a[0].toLatin1().size() == 10) {
            s.number = 128;
            s.bytes = a[0].toLatin1();
        } else
            throw BadLine(u"transponder: ten characters, timeout or interrupted, not \"%1\""_s.arg(a[0]));
    } else if (verb == u"printer") {
        expectCount(a, 1, 1, u"T1 printer ok|ERROR (four hex digits)"_s);
        s.verb = Verb::Printer;
        bool ok = true;
        // "ok" stores 0. Anything else must be exactly four hex digits, so "00A1" gives 161.
        // "0000" is rejected, which keeps 0 meaning only "ok".
        s.number = a[0] == u"ok" ? 0 : a[0].toInt(&ok, 16);
        if (!ok || (a[0] != u"ok" && (a[0].size() != 4 || s.number == 0)))
            throw BadLine(u"printer: ok or a four-digit hex error code, not \"%1\""_s.arg(a[0]));
    } else if (verb == u"fax") {
        expectCount(a, 1, 2, u"T1 fax BYTES [every-byte]"_s);
        if (a.size() == 2 && a[1] != u"every-byte")
            throw BadLine(u"fax: unknown option \"%1\""_s.arg(a[1]));
        s.verb = Verb::Fax;
        // Only the size is stored; the runner generates the drawing's bytes, with the flag
        // choosing the every-byte pattern.
        s.number = number(a[0], 1, 50000, u"the drawing's size"_s);
        s.flag = a.size() == 2;
    } else if (verb == u"press") {
        expectCount(a, 1, 1, u"T1 press \"LABEL\"|CODE"_s);
        s.verb = Verb::Press;
        bool isCode = false;
        // A number presses by touch code (0..255) and sets the flag; otherwise it presses by
        // label. The text keeps the word either way, for the runner's failure message.
        s.number = a[0].toInt(&isCode);
        s.flag = isCode;
        if (isCode)
            number(a[0], 0, 255, u"a touch code"_s);
        s.text = a[0];
    } else if (verb == u"raw") {
        // Every word, from the first, goes through hexBytes, so one to 4096 single bytes are
        // accepted.
        expectCount(a, 1, 4096, u"T1 raw INSTRUCTION [BYTE...] (hex)"_s);
        s.verb = Verb::Raw;
        s.bytes = hexBytes(a);
    } else
        throw BadLine(u"unknown action \"%1\""_s.arg(verb));
}

// An expectation on terminal `t`: what and its arguments ("within" already taken off).
void parseExpectation(ScenarioStep &s, const QString &what, const QStringList &a, bool lastQuoted)
{
    // Expectations that take no arguments, mapped straight to their verb.
    static const QHash<QString, Verb> noArgs{{u"no-message"_s, Verb::ExpectNoMessage},
                                             {u"reply"_s, Verb::ExpectReply},
                                             {u"reminded"_s, Verb::ExpectReminded}};
    if (noArgs.contains(what)) {
        expectCount(a, 0, 0, u"expect T1 %1"_s.arg(what));
        s.verb = noArgs[what];
    } else if (what == u"text" || what == u"no-text" || what == u"prompt" || what == u"printed") {
        expectCount(a, 1, 1, u"expect T1 %1 \"TEXT\""_s.arg(what));
        s.verb = what == u"text"      ? Verb::ExpectText
                 : what == u"no-text" ? Verb::ExpectNoText
                 : what == u"prompt"  ? Verb::ExpectPrompt
                                      : Verb::ExpectPrinted;
        s.text = a[0];
    } else if (what == u"line") {
        expectCount(a, 2, 2, u"expect T1 line N \"TEXT\"|blank"_s);
        s.verb = a[1] == u"blank" && !lastQuoted ? Verb::ExpectLineBlank : Verb::ExpectLine;
        // Screen lines are numbered 0 to 15.
        s.number = number(a[0], 0, 15, u"a screen line"_s);
        s.text = a[1];
    } else if (what == u"message-title") {
        expectCount(a, 1, 1, u"expect T1 message-title \"PREFIX\""_s);
        s.verb = Verb::ExpectMessageTitle;
        s.text = a[0];
    } else if (what == u"no-macro") {
        expectCount(a, 1, 1, u"expect T1 no-macro N"_s);
        s.verb = Verb::ExpectNoMacro;
        s.number = number(a[0], 1, 255, u"a macro"_s);
    } else if (what == u"printed-count") {
        expectCount(a, 1, 1, u"expect T1 printed-count N"_s);
        s.verb = Verb::ExpectPrintedCount;
        s.number = number(a[0], 0, 1000000, u"a count"_s);
    } else if (what == u"list") {
        expectCount(a, 1, 3, u"expect T1 list ID [rows N]"_s);
        s.verb = Verb::ExpectList;
        s.text = a[0];
        // -1 means any number of rows; the runner skips the count check then.
        s.number = -1;
        if (a.size() > 1) {
            if (a.size() != 3 || a[1] != u"rows")
                throw BadLine(u"usage: expect T1 list ID [rows N]"_s);
            s.number = number(a[2], 0, 65534, u"a row count"_s);
        }
    } else if (what == u"row") {
        expectCount(a, 2, 2, u"expect T1 row N \"TEXT\""_s);
        s.verb = Verb::ExpectListRow;
        s.number = number(a[0], 1, 65534, u"a row"_s);
        s.text = a[1];
    } else if (what == u"message") {
        expectCount(a, 1, 2, u"expect T1 message \"TITLE\" [\"TEXT\"]"_s);
        s.verb = Verb::ExpectMessage;
        s.text = a[0];
        // value(1) gives an empty string when no text is given, and the runner then checks only
        // the title.
        s.text2 = a.value(1);
    } else if (what == u"macro") {
        expectCount(a, 1, 1, u"expect T1 macro N"_s);
        s.verb = Verb::ExpectMacro;
        s.number = number(a[0], 1, 255, u"a macro"_s);
    } else if (what == u"updates") {
        expectCount(a, 1, 1, u"expect T1 updates N"_s);
        s.verb = Verb::ExpectUpdates;
        s.number = number(a[0], 0, 1000000, u"a count"_s);
    } else
        throw BadLine(u"unknown expectation \"%1\""_s.arg(what));
}

// `words` is a copy, so takeFirst can consume it. Scenario::parse passes only non-blank lines, so
// there is always a first word.
void parseLine(ScenarioStep &s, QStringList words, const QList<bool> &quoted)
{
    const QString first = words.takeFirst();
    if (first == u"expect") {
        if (words.size() < 2)
            throw BadLine(u"usage: expect T1 WHAT ... [within DURATION]"_s);
        s.terminal = terminalNumber(words.takeFirst());
        bool lastQuoted = quoted.value(quoted.size() - 1);
        // "within DURATION" is recognised only as the last two words and is removed before the
        // expectation sees its arguments.
        if (words.size() >= 2 && words[words.size() - 2] == u"within") {
            lastQuoted = quoted.value(quoted.size() - 3);
            s.timeoutMs = parseDuration(words.last());
            if (s.timeoutMs < 0)
                throw BadLine(u"within: a duration such as 500ms or 5s, not \"%1\""_s.arg(words.last()));
            words.resize(words.size() - 2);
        }
        if (words.isEmpty())
            throw BadLine(u"usage: expect T1 WHAT ... [within DURATION]"_s);
        parseExpectation(s, words.takeFirst(), words, lastQuoted);
    } else if (first == u"wait") {
        expectCount(words, 1, 1, u"wait DURATION"_s);
        s.verb = Verb::Pause;
        // A pause keeps its length in milliseconds in number.
        s.number = parseDuration(words[0]);
        if (s.number < 0)
            throw BadLine(u"wait: a duration such as 500ms or 5s, not \"%1\""_s.arg(words[0]));
    } else if (first == u"wait-host") {
        if (!words.isEmpty() && !(words.size() == 2 && words[0] == u"within"))
            throw BadLine(u"usage: wait-host [within DURATION]"_s);
        s.verb = Verb::WaitHost;
        // -1 when no "within" is given, so the runner falls back to the scenario's time-out.
        s.timeoutMs = words.isEmpty() ? -1 : parseDuration(words[1]);
        if (!words.isEmpty() && s.timeoutMs < 0)
            throw BadLine(u"within: a duration such as 500ms or 5s, not \"%1\""_s.arg(words[1]));
    } else if (first == u"drop-link") {
        expectCount(words, 1, 1, u"drop-link DURATION"_s);
        s.verb = Verb::DropLink;
        s.number = parseDuration(words[0]);
        if (s.number < 0)
            throw BadLine(u"drop-link: a duration such as 500ms or 5s, not \"%1\""_s.arg(words[0]));
    } else if (first == u"lose-reply") {
        expectCount(words, 1, 1, u"lose-reply DURATION"_s);
        s.verb = Verb::LoseReply;
        s.number = parseDuration(words[0]);
        if (s.number < 0)
            throw BadLine(u"lose-reply: a duration such as 500ms or 5s, not \"%1\""_s.arg(words[0]));
    } else if (first == u"timeout") {
        expectCount(words, 1, 1, u"timeout DURATION"_s);
        s.verb = Verb::SetTimeout;
        s.number = parseDuration(words[0]);
        if (s.number < 0)
            throw BadLine(u"timeout: a duration such as 500ms or 5s, not \"%1\""_s.arg(words[0]));
    } else if (first == u"show") {
        expectCount(words, 1, 1, u"show T1"_s);
        s.verb = Verb::Show;
        s.terminal = terminalNumber(words[0]);
    } else if (first == u"run") {
        expectCount(words, 1, 1, u"run \"COMMAND\""_s);
        s.verb = Verb::Run;
        s.text = words[0];
    } else if (first == u"snapshot" || first == u"save-printed") {
        expectCount(words, 2, 2, u"%1 T1 FILE"_s.arg(first));
        s.verb = first == u"snapshot" ? Verb::Snapshot : Verb::SavePrinted;
        s.terminal = terminalNumber(words[0]);
        s.text = words[1];
    } else if (first == u"say") {
        expectCount(words, 1, 1, u"say \"TEXT\""_s);
        s.verb = Verb::Say;
        s.text = words[0];
    } else if (first.startsWith(u'T') && first.size() > 1 && first[1].isDigit()) {
        s.terminal = terminalNumber(first);
        if (words.isEmpty())
            throw BadLine(u"%1: the action is missing"_s.arg(first));
        parseAction(s, words.takeFirst(), words);
    } else
        throw BadLine(u"unknown command \"%1\""_s.arg(first));
}

} // namespace

// "ms" is tested first because "500ms" also ends in 's'. "1.5s" gives 1500 and "500ms" gives 500.
// A bare "5", a negative value or anything over one hour gives -1. Fractions of a millisecond are
// cut off, so "0.5ms" gives 0.
int parseDuration(const QString &text)
{
    bool ok = false;
    double value = 0;
    if (text.endsWith(u"ms"))
        value = text.chopped(2).toDouble(&ok);
    else if (text.endsWith(u's'))
        value = text.chopped(1).toDouble(&ok) * 1000;
    if (!ok || value < 0 || value > 3600 * 1000)
        return -1;
    return int(value);
}

Scenario Scenario::parse(const QString &text)
{
    Scenario scenario;
    // trimmed() also strips a trailing '\r', and a '#' starts a comment only at the start of a
    // trimmed line.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString source = lines[i].trimmed();
        if (source.isEmpty() || source.startsWith(u'#'))
            continue;
        ScenarioStep step;
        // Lines count from 1, which keeps errorLine 0 free to mean success in ok().
        step.line = int(i + 1);
        step.source = source;
        try {
            QList<bool> quoted;
            const QStringList words = tokenize(source, quoted);
            parseLine(step, words, quoted);
        } catch (const BadLine &e) {
            scenario.errorLine = step.line;
            scenario.error = QString::fromStdString(e.what());
            // A failed parse returns the error with no steps, never a partial list.
            scenario.steps.clear();
            return scenario;
        }
        scenario.steps.append(step);
    }
    return scenario;
}

} // namespace quarvo::sim
