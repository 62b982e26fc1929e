// quarvosim: the virtual base station with virtual handhelds, optionally playing a scenario.
#include "BaseStation.h"
#include "ListenAddress.h"
#include "LoadDriver.h"
#include "Scenario.h"
#include "ScenarioRunner.h"
#include "SimWindow.h"

#include "app/Version.h"
#include "common/Clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quarvo;

namespace {

// Flushing after each text lets a process reading stdout through a pipe see a line, such as the
// listening port, at once.
void print(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// A command line that cannot be run: one line on standard error, exit code 2 (1 is a failed scenario).
int usageError(const QString &text)
{
    // Usage errors go to stderr with a program prefix, while print() writes to stdout.
    std::fputs((u"quarvosim: "_s + text + u'\n').toLocal8Bit().constData(), stderr);
    return 2;
}

} // namespace

// Parses the options, opens the host link over TCP or serial, then runs one of three modes: a load
// test, a scenario, or idle terminals that power on when the host says hello. The exit code is 2
// for a command line that cannot be run, otherwise whatever ends the event loop.
int main(int argc, char **argv)
{
    // The window needs a GUI application, which needs a display; everything else runs without.
    const bool gui =
        std::any_of(argv + 1, argv + argc, [](const char *a) { return std::strcmp(a, "--gui") == 0; });
    // The application object has to exist before QCommandLineParser can run, so --gui is found by
    // scanning raw argv; only then is a QApplication, which needs a display, created.
    const std::unique_ptr<QCoreApplication> application =
        gui ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(u"quarvosim"_s);
    QCoreApplication::setApplicationVersion(app::kVersion);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Virtual base station with virtual handheld terminals."_s);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption listen(u"listen"_s, u"Serve the host over TCP: tcp:PORT or tcp:HOST:PORT."_s,
                                    u"address"_s);
    const QCommandLineOption serial(u"serial"_s, u"Serve the host over a serial device (a pty works)."_s,
                                    u"device"_s);
    const QCommandLineOption terminals(u"terminals"_s,
                                       u"Terminals 1..N, switched on when the host connects (no scenario)."_s,
                                       u"N"_s, u"1"_s);
    const QCommandLineOption firstTerminal(
        u"first-terminal"_s,
        u"The terminals of --terminals are FIRST..FIRST+N-1 (another base station has 1..)."_s, u"FIRST"_s,
        u"1"_s);
    const QCommandLineOption scenario(u"scenario"_s, u"Play this scenario and exit with its result."_s,
                                      u"file"_s);
    const QCommandLineOption window(u"gui"_s,
                                    u"Show the first terminal in a window, to take orders by hand."_s);
    const QCommandLineOption load(u"load"_s, u"Load test: N terminals order at the same time, then exit."_s,
                                  u"N"_s);
    const QCommandLineOption duration(u"duration"_s, u"Seconds of ordering of the load test."_s, u"S"_s,
                                      u"60"_s);
    const QCommandLineOption firstTable(
        u"first-table"_s, u"Terminal n of the load test opens table FIRST+n-1."_s, u"FIRST"_s, u"101"_s);
    const QCommandLineOption orders(
        u"orders"_s, u"Where the load test writes what it ordered on the tables it closed."_s, u"file"_s);
    const QCommandLineOption storeDir(
        u"store"_s, u"Keep each terminal's stored lists and macros in this folder, across restarts."_s,
        u"dir"_s);
    const QCommandLineOption updating(
        u"updating"_s,
        u"Load test: N more terminals power on for a complete update when the ordering starts."_s, u"N"_s,
        u"0"_s);
    const QCommandLineOption replyTimeout(
        u"reply-timeout"_s, u"Load test: seconds after which a reply counts as missing."_s, u"S"_s, u"10"_s);
    const QCommandLineOption think(u"think"_s, u"Load test: seconds a waiter pauses before each key."_s,
                                   u"S"_s, u"0"_s);
    const QCommandLineOption baud(
        u"baud"_s,
        u"Every byte to and from the host takes its time on a serial line of N baud, 8N1 (10 bits a byte)."_s,
        u"N"_s);
    parser.addOptions({listen, serial, terminals, firstTerminal, scenario, window, load, duration, firstTable,
                       orders, storeDir, updating, replyTimeout, think, baud});
    // parse() hands bad options back instead of ending the process, so they exit through
    // usageError with code 2.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        // The help text names the program by argv[0]; it is replaced with the plain name.
        print(parser.helpText().replace(app.arguments().first(), u"quarvosim"_s));
        return 0;
    }
    if (parser.isSet(versionOption)) {
        print(u"quarvosim %1\n"_s.arg(app::kVersion));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"unexpected argument %1"_s.arg(parser.positionalArguments().first()));

    SystemClock clock;
    sim::BaseStation station;
    if (parser.isSet(baud)) {
        // --baud is optional; when given, parseBaud must accept it before the station gets the
        // rate.
        const std::optional<int> rate = sim::parseBaud(parser.value(baud));
        if (!rate) {
            return usageError(u"--baud wants a rate from 300 to 1000000"_s);
        }
        station.setLineRate(*rate, clock);
    }
    // Both options set, or neither set, make the two isSet results equal; both cases are rejected.
    if (parser.isSet(listen) == parser.isSet(serial)) {
        return usageError(u"give exactly one of --listen and --serial"_s);
    }
    if (parser.isSet(listen)) {
        const auto l = sim::parseListen(parser.value(listen));
        if (!l) {
            return usageError(u"--listen wants tcp:PORT or tcp:HOST:PORT, not \"%1\""_s.arg(parser.value(listen)));
        }
        if (!station.listenTcp(l->port, l->address)) {
            return usageError(u"cannot listen on %1: %2"_s.arg(parser.value(listen), station.lastError()));
        }
        // Port 0 takes a free port; whoever started us reads it from this line.
        print(u"quarvosim: listening on tcp:%1:%2\n"_s.arg(l->address.toString()).arg(station.tcpPort()));
    } else if (!station.openSerial(parser.value(serial))) {
        return usageError(u"cannot open %1: %2"_s.arg(parser.value(serial), station.lastError()));
    }
    // The load test brings its own terminals, so it excludes the options that create runner
    // terminals and the window.
    if (parser.isSet(load) &&
        (parser.isSet(scenario) || parser.isSet(terminals) || parser.isSet(firstTerminal) || gui)) {
        return usageError(u"--load goes without --scenario, --terminals, --first-terminal and --gui"_s);
    }
    bool countOk = false;
    // With --load, count stays 0, so the terminal loop below creates none and the next check only
    // tests the first number.
    const int count = parser.isSet(load) ? 0 : parser.value(terminals).toInt(&countOk);
    if (!parser.isSet(load) && (!countOk || count < 0 || count > 1000)) {
        return usageError(u"--terminals wants a number from 0 to 1000"_s);
    }

    bool firstOk = false;
    const int first = parser.value(firstTerminal).toInt(&firstOk);
    // This keeps the last terminal number within quint16: first 65500 with 36 terminals ends at
    // 65535 and passes, with 37 it would reach 65536 and is rejected.
    if (!firstOk || first < 1 || first + count > 65536) {
        return usageError(u"--first-terminal wants a terminal number from 1 to 65535 (with --terminals)"_s);
    }
    // With a count of 0, last is first - 1, so every loop over first..last runs zero times.
    const int last = first + count - 1;
    sim::ScenarioRunner runner(station, clock, print);
    if (parser.isSet(storeDir)) {
        const QDir dir(parser.value(storeDir));
        if (!dir.mkpath(u"."_s)) {
            return usageError(u"cannot create %1"_s.arg(dir.path()));
        }
        runner.keepStoresIn(dir.absolutePath());
    }
    for (int n = first; n <= last; ++n)
        runner.terminal(quint16(n));

    std::unique_ptr<sim::SimWindow> simWindow;
    if (gui) {
        // The window shows only the first terminal of the range.
        simWindow = std::make_unique<sim::SimWindow>(runner.terminal(quint16(first)));
        simWindow->show();
    }

    std::unique_ptr<sim::LoadDriver> loadDriver;
    if (parser.isSet(load)) {
        sim::LoadOptions o;
        // Each flag belongs to one option's conversion; all are checked together below.
        bool ok[6] = {};
        o.terminals = parser.value(load).toInt(&ok[0]);
        // Second values may have fractions and become milliseconds: --duration 1.5 gives 1500.
        o.durationMs = int(parser.value(duration).toDouble(&ok[1]) * 1000);
        o.firstTable = parser.value(firstTable).toInt(&ok[2]);
        o.updating = parser.value(updating).toInt(&ok[3]);
        o.replyTimeoutMs = int(parser.value(replyTimeout).toDouble(&ok[4]) * 1000);
        o.thinkMs = int(parser.value(think).toDouble(&ok[5]) * 1000);
        // Limits: 1 or more ordering terminals, at most 899 with --updating, think 0 to 60 s,
        // reply timeout 0.1 to 3600 s, duration up to 24 h, and first table plus terminals at most
        // 65535, so the last table code is at most 65534.
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4] || !ok[5] || o.thinkMs < 0 || o.thinkMs > 60000 ||
            o.terminals < 1 || o.updating < 0 || o.replyTimeoutMs < 100 || o.replyTimeoutMs > 3600 * 1000 ||
            o.terminals + o.updating > 899 || o.durationMs < 0 || o.durationMs > 24 * 3600 * 1000 ||
            o.firstTable < 1 || o.firstTable + o.terminals > 65535) {
            return usageError(u"--load wants 1 to 899 terminals (with --updating), --duration seconds, "
                              u"--first-table a table code, --reply-timeout 0.1 to 3600 seconds"_s);
        }
        // The driver sends through the station captured by reference; the station lives until main
        // returns.
        loadDriver = std::make_unique<sim::LoadDriver>(
            [&station](const QByteArray &telegram) { return station.sendTelegram(telegram); }, clock, o,
            print);
        // Load terminals are numbered 1..terminals+updating regardless of --first-terminal, the
        // updating ones after the ordering ones.
        for (int n = 1; n <= o.terminals + o.updating; ++n)
            station.attachTerminal(quint16(n), &loadDriver->terminal(n));
        const QString ordersFile = parser.value(orders);
        // A failed write of the orders file turns the driver's exit code into 1, so an otherwise
        // passing load test still fails.
        QObject::connect(loadDriver.get(), &sim::LoadDriver::finished, &app, [&, ordersFile](int code) {
            if (!ordersFile.isEmpty()) {
                QFile file(ordersFile);
                QByteArray text;
                for (const QString &line : loadDriver->closedOrders())
                    text += line.toUtf8() + '\n';
                // Truncate makes a shorter result replace the old file whole; a short write counts
                // as failure.
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    file.write(text) != text.size()) {
                    print(u"quarvosim: cannot write %1\n"_s.arg(ordersFile));
                    code = 1;
                }
            }
            QCoreApplication::exit(code);
        });
        // The load test starts only once the host has said hello to the station.
        QObject::connect(&station, &sim::BaseStation::hostHello, loadDriver.get(), &sim::LoadDriver::start);
    } else if (parser.isSet(scenario)) {
        QFile file(parser.value(scenario));
        if (!file.open(QIODevice::ReadOnly)) {
            return usageError(u"cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
        }
        const sim::Scenario parsed = sim::Scenario::parse(QString::fromUtf8(file.readAll()));
        if (!parsed.ok()) {
            // Scenario syntax errors print as file:line: message on stdout and end with code 2
            // before any run.
            print(u"%1:%2: %3\n"_s.arg(file.fileName()).arg(parsed.errorLine).arg(parsed.error));
            return 2;
        }
        // The runner's finished result becomes the exit code of the process.
        QObject::connect(&runner, &sim::ScenarioRunner::finished, &app, &QCoreApplication::exit);
        runner.start(parsed, file.fileName());
    } else {
        // Without a scenario nobody watches the screens: say what each terminal waits for.
        for (int n = first; n <= last; ++n) {
            sim::Handheld &t = runner.terminal(quint16(n));
            // Each lambda keeps its own `last` summary; a line is printed only when the summary
            // changes and is not empty. A message box wins over a list, a list over an input
            // field.
            QObject::connect(&t, &sim::Handheld::changed, &app, [&t, last = QString()]() mutable {
                const sim::HandheldScreen &s = t.screen();
                const QString now =
                    s.messageBox() ? u"message box \"%1\""_s.arg(s.messageBox()->title)
                    : s.shownList()
                        ? u"list %1 (%2 rows)"_s.arg(s.shownList()->id).arg(s.shownList()->rows.size())
                    : s.inputField() ? u"input \"%1\""_s.arg(s.inputField()->prompt)
                                     : QString();
                if (now != last && !now.isEmpty())
                    print(u"T%1: %2\n"_s.arg(t.number()).arg(now));
                last = now;
            });
        }
        // Every idle terminal is powered on again at each hostHello.
        QObject::connect(&station, &sim::BaseStation::hostHello, &app, [&runner, first, last] {
            for (int n = first; n <= last; ++n)
                runner.terminal(quint16(n)).powerOn(false);
        });
        print(u"quarvosim: %1 terminal(s) waiting for the host\n"_s.arg(count));
    }
    // Once the event loop ends, the load terminals are detached from the station: loadDriver is
    // destroyed before the station, which would otherwise keep pointers to its terminals.
    const int code = app.exec();
    // The base station outlives the load driver's terminals.
    for (int n = 1; loadDriver && n <= parser.value(load).toInt() + parser.value(updating).toInt(); ++n)
        station.attachTerminal(quint16(n), nullptr);
    return code;
}
