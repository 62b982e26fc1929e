// The scenario language: what each line becomes, how bad lines are reported, and how the runner
// waits for the terminal and fails with the line and the screen.
#include "Scenario.h"
#include "ScenarioRunner.h"

#include "ManualClock.h"
#include "link/QvoDriver.h"

#include "ScreenImage.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::sim;
using Verb = ScenarioStep::Verb;
using quarvo::test::ManualClock;

TEST(ScenarioParse, EveryCommandOfTheLanguage)
{
    // One expected parse: the verb, the terminal (0 when the line names none), the number and the
    // text a line must yield; fields a verb does not use stay 0 and empty.
    struct Case
    {
        const char *line;
        Verb verb;
        quint16 terminal;
        int number;
        const char *text;
    };
    // Durations become milliseconds (1.5s gives 1500, 2.5s gives 2500, 250ms stays 250), and FE01
    // is read as hex. An unquoted blank picks ExpectLineBlank while a quoted "blank" stays
    // ExpectLine; list CAME without rows gives -1; press with a number sets both number and text;
    // a message with two texts keeps only the first in text.
    const Case cases[] = {
        {"T1 power-on", Verb::PowerOn, 1, 0, ""},
        {"T2 power-on card-reader", Verb::PowerOn, 2, 0, ""},
        {"T1 power-off", Verb::PowerOff, 1, 0, ""},
        {"T1 status", Verb::Status, 1, 0, ""},
        {"T1 choose 300", Verb::Choose, 1, 300, ""},
        {"T1 choose \"Mario Rossi\"", Verb::ChooseText, 1, 0, "Mario Rossi"},
        {"T1 open \"Lista piatti\"", Verb::OpenLink, 1, 0, "Lista piatti"},
        {"T1 close-list", Verb::CloseList, 1, 0, ""},
        {"T1 answer yes", Verb::Answer, 1, 0, ""},
        {"T1 type 1234", Verb::Type, 1, 0, "1234"},
        {"T1 type \"12,5\" cancel", Verb::Type, 1, 0, "12,5"},
        {"T1 keys key 12 row 3 touch 54", Verb::Keys, 1, 0, ""},
        {"T1 scancode 12", Verb::Keys, 1, 0, ""},
        {"T1 transponder 0012345678", Verb::Transponder, 1, 128, ""},
        {"T1 transponder timeout", Verb::Transponder, 1, 0, ""},
        {"T1 printer FE01", Verb::Printer, 1, 0xFE01, ""},
        {"T1 fax 600", Verb::Fax, 1, 600, ""},
        {"T1 fax 512 every-byte", Verb::Fax, 1, 512, ""},
        {"T1 raw 20 01", Verb::Raw, 1, 0, ""},
        {"expect T1 text \"AGGIORNAMENTO DATI\"", Verb::ExpectText, 1, 0, "AGGIORNAMENTO DATI"},
        {"expect T1 no-text \"Attendere\" within 2s", Verb::ExpectNoText, 1, 0, "Attendere"},
        {"expect T1 line 3 \"TAVOLO\"", Verb::ExpectLine, 1, 3, "TAVOLO"},
        {"expect T1 list CAME rows 4", Verb::ExpectList, 1, 4, "CAME"},
        {"expect T1 list CAME", Verb::ExpectList, 1, -1, "CAME"},
        {"expect T1 row 2 \"Luca\"", Verb::ExpectListRow, 1, 2, "Luca"},
        {"expect T1 message \"ERRORE\" \"Tavolo errato\"", Verb::ExpectMessage, 1, 0, "ERRORE"},
        {"expect T1 no-message", Verb::ExpectNoMessage, 1, 0, ""},
        {"expect T1 prompt \"PASSWORD:\"", Verb::ExpectPrompt, 1, 0, "PASSWORD:"},
        {"expect T1 macro 21", Verb::ExpectMacro, 1, 21, ""},
        {"expect T1 reply", Verb::ExpectReply, 1, 0, ""},
        {"expect T1 updates 1", Verb::ExpectUpdates, 1, 1, ""},
        {"expect T1 printed \"TOTALE\"", Verb::ExpectPrinted, 1, 0, "TOTALE"},
        {"expect T1 reminded within 15s", Verb::ExpectReminded, 1, 0, ""},
        {"T1 press \"LISTA TAVOLI\"", Verb::Press, 1, 0, "LISTA TAVOLI"},
        {"T1 press 54", Verb::Press, 1, 54, "54"},
        {"expect T1 no-macro 21", Verb::ExpectNoMacro, 1, 21, ""},
        {"expect T1 line 4 blank", Verb::ExpectLineBlank, 1, 4, "blank"},
        {"expect T1 line 4 \"blank\"", Verb::ExpectLine, 1, 4, "blank"},
        {"expect T1 line 4 blank within 2s", Verb::ExpectLineBlank, 1, 4, "blank"},
        {"expect T1 message-title \"MESSAGGIO\"", Verb::ExpectMessageTitle, 1, 0, "MESSAGGIO"},
        {"expect T1 printed-count 2", Verb::ExpectPrintedCount, 1, 2, ""},
        {"run \"quarvoctl message send\"", Verb::Run, 0, 0, "quarvoctl message send"},
        {"snapshot T2 order.png", Verb::Snapshot, 2, 0, "order.png"},
        {"save-printed T1 receipt.bin", Verb::SavePrinted, 1, 0, "receipt.bin"},
        {"wait 1.5s", Verb::Pause, 0, 1500, ""},
        {"wait-host within 30s", Verb::WaitHost, 0, 0, ""},
        {"drop-link 2.5s", Verb::DropLink, 0, 2500, ""},
        {"timeout 250ms", Verb::SetTimeout, 0, 250, ""},
        {"show T3", Verb::Show, 3, 0, ""},
        {"say \"apertura del tavolo\"", Verb::Say, 0, 0, "apertura del tavolo"},
    };
    for (const Case &c : cases) {
        const Scenario s = Scenario::parse(u"# a comment\n\n"_s + QString::fromUtf8(c.line));
        ASSERT_TRUE(s.ok()) << c.line << ": " << s.error.toStdString();
        ASSERT_EQ(s.steps.size(), 1) << c.line;
        const ScenarioStep &step = s.steps[0];
        EXPECT_EQ(step.line, 3) << c.line;
        EXPECT_EQ(step.verb, c.verb) << c.line;
        EXPECT_EQ(step.terminal, c.terminal) << c.line;
        EXPECT_EQ(step.number, c.number) << c.line;
        EXPECT_EQ(step.text, QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(ScenarioParse, KeyItemsBecomeThePairsOfOneKeyString)
{
    // Every kind of key item goes in one line, and all of them must add to the same key string of
    // one step.
    const Scenario s = Scenario::parse(
        u"T1 keys key 12 row 300 row closed touch 50 choice 5 touch 54 stroke 2 4 type 3 text \"A b\" pair 1 2"_s);
    ASSERT_TRUE(s.ok()) << s.error.toStdString();
    QByteArray pairs;
    // Each pair adds its scan byte, then its key byte; the expected hex is split into one string
    // literal per item, in the order of the items.
    for (const telegram::Pair &p : s.steps[0].pairs)
        pairs.append(char(p.scan)).append(char(p.key));
    EXPECT_EQ(pairs, QByteArray::fromHex("f80c"
                                         "fe00fc2cfc01"
                                         "feff"
                                         "fd32f705f700"
                                         "fd36"
                                         "f93ef904"
                                         "fa33fa03"
                                         "fd41fd20fd62fd11"
                                         "0102"));
}

TEST(ScenarioParse, BadLinesAreReportedWithTheirLineNumber)
{
    struct Case
    {
        const char *line;
        const char *error;
    };
    const Case cases[] = {
        {"T1 dance", "unknown action \"dance\""},
        {"frobnicate", "unknown command \"frobnicate\""},
        {"T0 power-on", "the terminal number must be a number from 1 to 65534"},
        {"Tx power-on", "unknown command"},
        {"T1 choose 0", "a row must be a number from 1 to 65534"},
        {"T1 answer maybe", "answer: yes or no"},
        {"T1 keys key 100", "a scancode must be a number from 1 to 99"},
        {"T1 keys bounce 3", "unknown item \"bounce\""},
        {"T1 keys stroke 2", "the stroke kind is missing"},
        {"T1 transponder 123", "ten characters"},
        {"T1 printer 12", "four-digit hex"},
        {"T1 raw 2G", "not a hex byte"},
        {"T1 fax 100 zeros", "fax: unknown option \"zeros\""},
        {"expect T1 text", "usage: expect T1 text \"TEXT\""},
        {"expect T1 text \"open", "unterminated quoted text"},
        {"expect T1 colour red", "unknown expectation \"colour\""},
        {"expect T1 list CAME within soon", "within: a duration"},
        {"expect T1 within 2s", "usage: expect T1 WHAT"},
        {"wait forever", "wait: a duration"},
        {"drop-link now", "drop-link: a duration"},
    };
    for (const Case &c : cases) {
        const Scenario s = Scenario::parse(u"T1 power-on\n# fine so far\n"_s + QString::fromUtf8(c.line) +
                                           u"\nT1 power-off"_s);
        EXPECT_FALSE(s.ok()) << c.line;
        EXPECT_EQ(s.errorLine, 3) << c.line;
        // Only part of each message is checked, so a message may carry the offending text or usage
        // around it.
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(c.error)))
            << c.line << " gave: " << s.error.toStdString();
        EXPECT_TRUE(s.steps.isEmpty()) << "nothing of a bad scenario is run";
    }
}

namespace {

// Drives ScenarioRunner against a BaseStation with a manual clock, so every time-out in a scenario
// passes only when the test moves the clock.
class RunnerTest : public ::testing::Test
{
protected:
    ManualClock clock;
    BaseStation station;
    QString output;
    // Members are built in declaration order, so station, clock and output exist before the runner
    // that refers to them.
    ScenarioRunner runner{station, clock, [this](const QString &t) { output += t; }};

    // Runs `text` with the clock moving `stepMs` per tick; returns the exit code.
    int play(const QString &text, int stepMs = 100, int maxTicks = 1000)
    {
        const Scenario s = Scenario::parse(text);
        EXPECT_TRUE(s.ok()) << s.error.toStdString();
        runner.start(s, u"test.scn"_s);
        for (int i = 0; i < maxTicks && runner.running(); ++i) {
            runner.tick();
            clock.set(clock.now().addMSecs(stepMs));
        }
        // A scenario still running after maxTicks fails the test here instead of hanging it.
        EXPECT_FALSE(runner.running()) << "the scenario must end by itself";
        return runner.exitCode();
    }

    static wire::Frame screen(QList<wire::Command> commands)
    {
        return wire::Frame::telegramOut(1, InstrScreen, std::move(commands));
    }
};

} // namespace

TEST_F(RunnerTest, ExpectationsPassOnWhatTheTerminalShows)
{
    // The screen is set up before the scenario starts, so every expectation below can hold against
    // it.
    runner.terminal(1).hostTelegram(
        screen({{cmd::GotoXY, {1, 3}},
                {cmd::PrintText, {u"AGGIORNAMENTO DATI"_s}},
                {cmd::MessageBox, {68, u"ERRORE"_s, u"Tavolo errato o inesistente!"_s}},
                {cmd::InputField, {14, u"PASSWORD:"_s}}}));
    // Six lines make six steps, which the summary line reports.
    EXPECT_EQ(play(u"expect T1 text \"AGGIORNAMENTO\"\n"
                   u"expect T1 line 3 \"AGGIORNAMENTO DATI\"\n"
                   u"expect T1 message \"ERRORE\" \"errato\"\n"
                   u"expect T1 prompt \"PASSWORD\"\n"
                   u"expect T1 no-text \"CAMERIERI\"\n"
                   u"say \"fatto\"\n"_s),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(u"fatto\n"));
    EXPECT_TRUE(output.contains(u"6 steps passed"));
}

TEST_F(RunnerTest, AFailedExpectationStopsWithItsLineAndTheScreen)
{
    runner.terminal(1).hostTelegram(screen({{cmd::PrintText, {u"MENU TAVOLI"_s}}}));
    EXPECT_EQ(play(u"expect T1 text \"MENU\"\nexpect T1 list CAME within 1s\nsay \"never\"\n"_s), 1);
    EXPECT_TRUE(output.contains(u"test.scn:2: FAILED"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"expect T1 list CAME within 1s"_s));
    // The screen dump frames each line in bars at its full width: "MENU TAVOLI" is 11 characters,
    // padded with 9 spaces to the 20 large columns.
    EXPECT_TRUE(output.contains(u"|MENU TAVOLI         |"_s)) << "the screen as the terminal saw it";
    EXPECT_FALSE(output.contains(u"never"_s));
}

TEST_F(RunnerTest, AnExpectationWaitsForTheHostUpToItsTimeOut)
{
    // Driven by hand rather than through play, so the host can answer in the middle of the wait;
    // timeout 2s sets the wait of any expectation that has no within of its own.
    const Scenario s = Scenario::parse(u"timeout 2s\nexpect T1 list CAME\n"_s);
    runner.start(s, u"test.scn"_s);
    runner.tick();
    clock.set(clock.now().addMSecs(1500));
    runner.tick();
    ASSERT_TRUE(runner.running()) << "still within the time-out";
    // The list arrives at 1500 ms, inside the 2 s time-out, and the next tick lets the expectation
    // pass.
    runner.terminal(1).hostTelegram(screen({{cmd::ShowList, {u"CAME"_s, 1, 0, u""_s}}}));
    runner.tick();
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(runner.exitCode(), 0) << output.toStdString();
}

TEST_F(RunnerTest, RemindedHoldsOnceTheHostSentAMessageReminder)
{
    // With no reminder yet, the expectation fails after its second. The telegram below raises the
    // terminal's reminder count to 1, and that count outlasts the first run, so the same line then
    // passes on the same runner.
    EXPECT_EQ(play(u"expect T1 reminded within 1s\n"_s), 1);
    EXPECT_TRUE(output.contains(u"test.scn:1: FAILED"_s)) << output.toStdString();
    output.clear();
    runner.terminal(1).hostTelegram(screen({{22, {10}}}));
    EXPECT_EQ(runner.terminal(1).reminders(), 1);
    EXPECT_EQ(play(u"expect T1 reminded within 1s\n"_s), 0) << output.toStdString();
}

TEST_F(RunnerTest, NoHostMeansAClearFailureNotAHang)
{
    EXPECT_EQ(play(u"timeout 3s\nT1 power-on\n"_s), 1);
    EXPECT_TRUE(output.contains(u"test.scn:2: FAILED: no host connected to the base station within 3 s"_s))
        << output.toStdString();
}

TEST_F(RunnerTest, TheNewerExpectationsAndTheirFailures)
{
    Handheld &t = runner.terminal(1);
    t.hostTelegram(screen({{cmd::GotoXY, {0, 2}},
                           {cmd::PrintText, {u"riga"_s}},
                           {cmd::GotoXY, {0, 4}},
                           {cmd::PrintText, {u"    "_s}},
                           {cmd::MessageBox, {68, u"MESSAGGIO delle 12:30"_s, u"Tavolo pronto"_s}},
                           {cmd::BluetoothPrinterData, {QByteArray("SCONTRINO")}}}));
    t.hostTelegram(screen({{cmd::BluetoothPrinterData, {QByteArray("RICEVUTA")}}, {cmd::CallMacro, {21}}}));
    // printed-count counts the printer data over both telegrams, 2 here; no-macro 22 holds because
    // only macro 21 was called.
    EXPECT_EQ(play(u"expect T1 line 4 blank\nexpect T1 line 3 blank\nexpect T1 message-title \"MESSAGGIO\"\n"
                   u"expect T1 printed-count 2\nexpect T1 no-macro 22\n"_s),
              0)
        << output.toStdString();
    const char *failing[] = {"expect T1 line 2 blank within 1s",
                             "expect T1 message-title \"delle\" within 1s",
                             "expect T1 printed-count 1 within 1s", "expect T1 no-macro 21 within 1s"};
    for (const char *line : failing) {
        output.clear();
        EXPECT_EQ(play(QString::fromUtf8(line)), 1) << line;
        EXPECT_TRUE(output.contains(u"test.scn:1: FAILED"_s)) << line << output.toStdString();
    }
}

TEST_F(RunnerTest, PicturesPrinterBytesAndCommandsOfAScenario)
{
    // The temporary directory and everything written into it are removed when the test ends.
    QTemporaryDir dir;
    Handheld &t = runner.terminal(1);
    t.hostTelegram(
        screen({{cmd::PrintText, {u"Tavolo 5"_s}}, {cmd::BluetoothPrinterData, {QByteArray("\x1b@TOT")}}}));
    const QString png = dir.filePath(u"t1.png"_s);
    const QString bytes = dir.filePath(u"t1.prn"_s);
    EXPECT_EQ(play(u"snapshot T1 \"%1\"\nsave-printed T1 \"%2\"\n"_s.arg(png, bytes)), 0)
        << output.toStdString();
    // The file is converted to RGB32 before the comparison, so only its pixels must match the
    // model drawn by drawScreen, not its stored format.
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), drawScreen(t.screen()));
    QFile printed(bytes);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The printer bytes are saved exactly as the host sent them, escape byte included.
    EXPECT_EQ(printed.readAll(), QByteArray("\x1b@TOT"));

    output.clear();
    // The picture path runs through directories that do not exist, so writing fails and the
    // scenario ends with exit code 1.
    EXPECT_EQ(play(u"snapshot T1 \"%1/no/such/dir/t.png\"\n"_s.arg(dir.path())), 1);
    EXPECT_TRUE(output.contains(u"cannot write the picture"_s)) << output.toStdString();

    // A command runs to its end before the next line; one that fails fails the scenario.
    const auto playCommands = [&](const QString &text) {
        output.clear();
        runner.start(Scenario::parse(text), u"test.scn"_s);
        // A run line starts a real process, so this loop waits in real time, up to 2000 ticks of 5
        // ms, instead of moving the manual clock.
        for (int i = 0; i < 2000 && runner.running(); ++i) {
            runner.tick();
            QThread::msleep(5);
        }
        return runner.exitCode();
    };
    const QString marker = dir.filePath(u"ran"_s);
    // The marker file exists only if the shell command ran to its end before the runner stopped.
    EXPECT_EQ(playCommands(u"run \"echo fatto > '%1'\"\n"_s.arg(marker)), 0) << output.toStdString();
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_EQ(playCommands(u"run \"echo rotto; exit 3\"\nsay \"never\"\n"_s), 1);
    EXPECT_TRUE(output.contains(u"exit code 3"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"rotto"_s));
    EXPECT_FALSE(output.contains(u"never"_s));
}
