// quarvoweb: a base station toward the host whose handhelds are web pages on the waiters' phones.
#include "BrowserGateway.h"
#include "DeviceRegistry.h"
#include "TerminalHub.h"
#include "WebServer.h"

#include "BaseStation.h"
#include "ListenAddress.h"
#include "SerialLine.h"
#include "common/UnixSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quarvo;

namespace {

// On a termination signal: how long the pages and the host get to settle, and how often it is
// looked at.
constexpr int kStopMs = 2000;
// With kStopMs at 2000, the settling check runs about 100 times before Bye goes out regardless.
constexpr int kStopTickMs = 20;

void print(const QString &text)
{
    // Flushed on each line so messages appear at once when stdout is a pipe or a log.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The operator's commands on the devices file: pair N, devices, revoke N.
int deviceCommand(const QStringList &args, web::DeviceRegistry &registry, int terminals)
{
    // Missing arguments read as empty strings, so "pair" alone fails the number check below.
    const QString command = args.value(0);
    bool ok = false;
    const int terminal = args.value(1).toInt(&ok);
    // "pair 0", "revoke x" and "pair 3 4" all stop here with exit code 2; "devices" needs no
    // number.
    if ((command == u"pair" || command == u"revoke") && (args.size() != 2 || !ok || terminal < 1)) {
        print(u"quarvoweb: %1 wants a terminal number\n"_s.arg(command));
        return 2;
    }
    if (command == u"pair") {
        // Exit codes: 2 for a wrong command line, 1 for a refusal or nothing found, 0 for done.
        if (terminal > terminals) {
            print(u"quarvoweb: terminal %1 is beyond --terminals %2\n"_s.arg(terminal).arg(terminals));
            return 2;
        }
        // newCode gives either a code or a refusal text, which is printed with exit code 1.
        const auto code = registry.newCode(terminal);
        if (!code.value) {
            print(u"quarvoweb: %1\n"_s.arg(code.refusal));
            return 1;
        }
        print(u"quarvoweb: pairing code for terminal %1: %2 (valid %3 minutes, once)\n"_s.arg(terminal)
                  .arg(*code.value)
                  .arg(web::DeviceRegistry::kCodeMinutes));
        return 0;
    }
    if (command == u"devices" && args.size() == 1) {
        for (const auto &d : registry.devices())
            print(u"terminal %1 paired %2\n"_s.arg(d.terminal).arg(d.paired.toString(Qt::ISODate)));
        // The listing is printed either way; the exit code tells whether the registry reported an
        // error.
        return registry.error().isEmpty() ? 0 : 1;
    }
    if (command == u"revoke") {
        const bool found = registry.revoke(terminal);
        print(found ? u"quarvoweb: terminal %1 revoked\n"_s.arg(terminal)
                    : u"quarvoweb: no device is paired to terminal %1\n"_s.arg(terminal));
        return found ? 0 : 1;
    }
    print(u"quarvoweb: unknown command; commands: pair N, devices, revoke N\n"_s);
    return 2;
}

// "87=Variante,88=Descrizione": the keypad's keys by scancode; nullopt when malformed.
std::optional<QMap<int, QString>> parseKeypad(const QString &text)
{
    QMap<int, QString> keys;
    // Empty entries are skipped, so a trailing comma or ",," is accepted.
    for (const QString &entry : text.split(u',', Qt::SkipEmptyParts)) {
        // An entry without '=' gives -1 here and is rejected below, since at < 0 is tested first.
        const qsizetype at = entry.indexOf(u'=');
        bool ok = false;
        const int code = entry.left(at).trimmed().toInt(&ok);
        const QString label = entry.mid(at + 1).trimmed();
        // "87=Variante": at is 2, code 87, label "Variante" of 8 characters, so it is kept;
        // "100=X" or "87=" fail.
        if (at < 0 || !ok || code < 1 || code > 99 || label.isEmpty() || label.size() > 20)
            return std::nullopt;
        // A code given twice keeps its last label.
        keys.insert(code, label);
    }
    return keys;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quarvoweb"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Base station whose handheld terminals are web pages.\n"
        "Commands for the operator: pair N (a one-time code for terminal N), devices, revoke N."_s);
    parser.addHelpOption();
    const QCommandLineOption listen(u"listen"_s, u"Serve the host over TCP: tcp:PORT or tcp:HOST:PORT."_s,
                                    u"address"_s);
    const QCommandLineOption serial(u"serial"_s, u"Serve the host over a serial device (a pty works)."_s,
                                    u"device"_s);
    const QCommandLineOption terminals(u"terminals"_s, u"Terminals 1..N that browsers may play."_s, u"N"_s,
                                       u"1"_s);
    const QCommandLineOption storeDir(
        u"store"_s, u"Folder of the terminals' stored lists and macros and of the paired devices."_s,
        u"dir"_s, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QCommandLineOption http(
        u"http"_s, u"Serve the browsers on tcp:HOST:PORT (loopback unless a LAN address is given)."_s,
        u"address"_s, u"tcp:127.0.0.1:8480"_s);
    const QCommandLineOption cert(
        u"cert"_s, u"TLS certificate (PEM); with --key the page is served over https."_s, u"file"_s);
    const QCommandLineOption key(u"key"_s, u"TLS private key (PEM)."_s, u"file"_s);
    const QCommandLineOption mex(u"mex-key"_s,
                                 u"Scancode of the MEX key the page shows (the host's setting; 0: none)."_s,
                                 u"N"_s, u"90"_s);
    const QCommandLineOption baud(
        u"baud"_s,
        u"Every byte to and from the host takes its time on a serial line of N baud, 8N1 (10 bits a byte)."_s,
        u"N"_s);
    const QCommandLineOption keypad(
        u"keypad"_s,
        u"Keys of the handheld's keypad the page shows beside those the macros define, as CODE=LABEL,... "
        "(the host's scancodes for variations, descriptions, the sequence, cards, dish codes; dishes' own keys)."_s,
        u"keys"_s, u"87=Variante,88=Descrizione,91=Sequenza,92=Card,95=Codice piatto"_s);
    parser.addOptions({listen, serial, terminals, storeDir, http, cert, key, mex, keypad, baud});
    parser.addPositionalArgument(u"command"_s, u"pair N | devices | revoke N"_s);
    parser.process(app);

    bool countOk = false;
    const int count = parser.value(terminals).toInt(&countOk);
    if (!countOk || count < 1 || count > web::TerminalHub::kMaxTerminals) {
        print(u"quarvoweb: --terminals wants a number from 1 to %1\n"_s.arg(web::TerminalHub::kMaxTerminals));
        return 2;
    }
    const QDir dir(parser.value(storeDir));
    // Creates the store folder with its parents before anything else, since devices.json lives in
    // it even for the operator's commands.
    if (!dir.mkpath(u"."_s)) {
        print(u"quarvoweb: cannot create %1\n"_s.arg(dir.path()));
        return 2;
    }
    SystemClock clock;
    web::DeviceRegistry registry(dir.absoluteFilePath(u"devices.json"_s), clock);
    // A command runs against the devices file alone and exits; no host link or web server is
    // opened.
    if (!parser.positionalArguments().isEmpty())
        return deviceCommand(parser.positionalArguments(), registry, count);

    sim::BaseStation station;
    if (parser.isSet(baud)) {
        const std::optional<int> rate = sim::parseBaud(parser.value(baud));
        if (!rate) {
            print(u"quarvoweb: --baud wants a rate from 300 to 1000000\n"_s);
            return 2;
        }
        station.setLineRate(*rate, clock);
    }
    // Equal means both or neither were given.
    if (parser.isSet(listen) == parser.isSet(serial)) {
        print(u"quarvoweb: give exactly one of --listen and --serial\n"_s);
        return 2;
    }
    if (parser.isSet(listen)) {
        const auto l = sim::parseListen(parser.value(listen));
        if (!l || !station.listenTcp(l->port, l->address)) {
            print(u"quarvoweb: cannot listen for the host on \"%1\"\n"_s.arg(parser.value(listen)));
            return 2;
        }
        // Prints the port the station reports, not the one asked for.
        print(u"quarvoweb: listening on tcp:%1:%2\n"_s.arg(l->address.toString()).arg(station.tcpPort()));
    } else if (!station.openSerial(parser.value(serial))) {
        print(u"quarvoweb: cannot open %1\n"_s.arg(parser.value(serial)));
        return 2;
    }
    if (parser.isSet(cert) != parser.isSet(key)) {
        print(u"quarvoweb: --cert and --key go together\n"_s);
        return 2;
    }
    const auto page = sim::parseListen(parser.value(http));
    if (!page) {
        print(u"quarvoweb: --http wants tcp:HOST:PORT, not \"%1\"\n"_s.arg(parser.value(http)));
        return 2;
    }

    // Every log line of the hub reaches stdout with the program's prefix.
    web::TerminalHub hub(station, count, dir.absolutePath(),
                         [](const QString &line) { print(u"quarvoweb: %1\n"_s.arg(line)); });
    // A value that is not a number reads as 0, that is no MEX key.
    const int mexKey = parser.value(mex).toInt();
    if (mexKey < 0 || mexKey > 99) {
        print(u"quarvoweb: --mex-key wants a scancode from 1 to 99, or 0\n"_s);
        return 2;
    }
    const auto keypadKeys = parseKeypad(parser.value(keypad));
    if (!keypadKeys) {
        print(u"quarvoweb: --keypad wants CODE=LABEL,... with scancodes from 1 to 99 and short labels\n"_s);
        return 2;
    }
    web::BrowserGateway gateway(hub, station, registry, mexKey, *keypadKeys);
    web::WebServer server;
    const QString failure = server.listen(page->address, page->port, parser.value(cert), parser.value(key));
    if (!failure.isEmpty()) {
        print(u"quarvoweb: cannot serve the page on %1: %2\n"_s.arg(parser.value(http), failure));
        return 2;
    }
    // Connected only after the web server listens; each browser's WebSocket goes to the gateway.
    QObject::connect(&server, &web::WebServer::newSocket, &gateway, &web::BrowserGateway::adopt);
    QTimer revocations;
    // Once a second the gateway checks for revoked devices.
    QObject::connect(&revocations, &QTimer::timeout, &gateway, &web::BrowserGateway::checkRevocations);
    revocations.start(1000);
    print(u"quarvoweb: page at %1://%2:%3/\n"_s.arg(server.secure() ? u"https"_s : u"http"_s)
              .arg(page->address.toString())
              .arg(server.port()));

    // A service manager's SIGTERM or Ctrl+C: no new pages, the open ones told to go (they show
    // that they are offline and come back by themselves), and the actions already run, which
    // their pages were told were sent, left a moment to be acknowledged by the host before it
    // is told Bye; then the stores are written.
    UnixSignals termination;
    QTimer settling;
    QElapsedTimer stopping;
    // Once stopping has started, further signals are ignored, so a second Ctrl+C does not restart
    // the countdown.
    QObject::connect(&termination, &UnixSignals::terminationRequested, &app, [&](int signal) {
        if (stopping.isValid())
            return;
        print(u"quarvoweb: shutting down (signal %1)\n"_s.arg(signal));
        stopping.start();
        server.close();
        gateway.closeAll();
        // From here the settling timer checks every 20 ms whether the pages and the host have gone
        // quiet.
        settling.start(kStopTickMs);
    });
    QObject::connect(&settling, &QTimer::timeout, &app, [&] {
        // Settled when no browser is connected and the host is either unlinked or has nothing left
        // to acknowledge; otherwise it waits until 2000 ms have passed.
        const bool settled =
            gateway.connections() == 0 && (!station.hostLinked() || station.unacknowledged() == 0);
        if (!settled && stopping.elapsed() < kStopMs)
            return;
        settling.stop();
        // Bye goes out before the host is dropped; quit then returns app.exec below.
        station.sendBye();
        station.dropHost(true);
        QCoreApplication::quit();
    });
    const int code = app.exec();
    // Stores are written after the event loop returns, however it ended, and each failure is
    // printed.
    const QStringList unsaved = hub.saveStores();
    for (const QString &line : unsaved)
        print(u"quarvoweb: %1\n"_s.arg(line));
    print(u"quarvoweb: shut down\n"_s);
    // A non-zero event loop code wins; otherwise a store left unwritten makes the exit code 1.
    return code != 0 ? code : unsaved.isEmpty() ? 0 : 1;
}
