/*
 * Starts the host program. It parses the command line, chooses a console or a windowed Qt
 * application, claims the single instance and the host identity, then wires the database servers,
 * the link drivers, the dialogue dispatcher and the control channel into one QvoHost and runs the
 * event loop. The order matters: the application object comes before any QObject, the control
 * socket listens before host.start(), and shutdown runs after the loop ends. Exit codes are 0 for
 * help or version; 2 for command-line, control-channel or refused-database errors; and 1 for
 * instance, identity or already-running failures.
 */
#include "app/ConsoleUi.h"
#include "app/ControlServer.h"
#include "app/LocalSettings.h"
#include "app/QvoHost.h"
#include "app/SingleInstance.h"
#include "app/Version.h"
#include "app/gui/MainWindow.h"
#include "dialogue/Dispatcher.h"
#include "common/QvoError.h"
#include "common/UnixSignals.h"
#include "host/DatabaseUrl.h"
#include "host/HostIdentity.h"
#include "host/OrderJournal.h"
#include "host/SqlHostServer.h"
#include "link/MultiLinkDriver.h"
#include "link/WireDriver.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::app;

namespace {

// Each argument is decoded with the local 8-bit encoding, and the program name at index 0 is kept.
QStringList argumentList(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// The database as messages may name it: never with its password.
QString describedDatabase(const QString &url)
{
    // describe() gives the URL without its password, and a URL that fails to parse throws
    // QvoError, so the start-up line still prints a fixed text.
    try {
        return DatabaseUrl::parse(url).describe();
    } catch (const QvoError &) {
        return u"(URL not valid)"_s;
    }
}

// Without a display there is no window to show: run headless instead of failing to start.
bool hasDisplay()
{
    // Any one of the three variables being non-empty counts as a display, and an explicitly chosen
    // platform plugin counts too.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    const CommandLineResult cl = parseCommandLine(argumentList(argc, argv), defaultDataDir());
    QTextStream out(stdout);
    // Help and Version print to stdout and return 0, and Error returns 2, so only Run goes on to
    // start the host.
    switch (cl.action) {
    case CommandLineResult::Action::Help:
    case CommandLineResult::Action::Version:
        out << cl.message << '\n';
        return 0;
    case CommandLineResult::Action::Error:
        QTextStream(stderr) << "quarvohost: " << cl.message << '\n';
        return 2;
    case CommandLineResult::Action::Run:
        break;
    }
    const LocalSettings &settings = cl.settings;
    const bool headless = settings.headless || !hasDisplay();

    // The application object must exist before the windows, sockets and timers below, and a
    // QApplication is built only when a window will be shown.
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(kProgramName);
    QCoreApplication::setApplicationVersion(kVersion);

    // Only Failed stops the run. Any other result goes on, but only Acquired opens the control
    // socket, and the same test is passed to the host through the lambda in parts.
    SingleInstance instance(settings.dataDir);
    const SingleInstance::Result claim = instance.acquire();
    if (claim == SingleInstance::Result::Failed) {
        QTextStream(stderr) << "quarvohost: " << instance.errorText() << '\n';
        return 1;
    }

    QString whyNoIdentity;
    // An empty identity means failure, and the reason is then in whyNoIdentity.
    const QString identity = HostIdentity::loadOrCreate(settings.dataDir, &whyNoIdentity);
    if (identity.isEmpty()) {
        QTextStream(stderr) << "quarvohost: " << whyNoIdentity << '\n';
        return 1;
    }

    std::unique_ptr<OperatorUi> ui;
    MainWindow *window = nullptr;
    if (headless) {
        ui = std::make_unique<ConsoleUi>(out);
    } else {
        // The window can live on in the tray, so closing it must not end the loop; the exit
        // callback given to the host does that.
        static_cast<QApplication *>(app.get())->setQuitOnLastWindowClosed(false);
        auto w = std::make_unique<MainWindow>(nullptr, QSystemTrayIcon::isSystemTrayAvailable());
        window = w.get();
        ui = std::move(w);
    }

    SystemClock clock;
    SqlHostServer::Options dbOptions;
    dbOptions.url = settings.dbUrl;
    dbOptions.textFolder = settings.textDir;
    dbOptions.installation = identity;
    // Only the main server takes over earlier locks, because the factory below builds its servers
    // from dbOptions.
    SqlHostServer::Options mainOptions = dbOptions;
    // The tables a killed run of this host left locked open again at once.
    mainOptions.takeOverEarlierLocks = true;
    // One connection for the host: the main server opens it at start, the terminal sessions and
    // the pending orders use it as it is.
    auto database = std::make_shared<HostDatabase>(dbOptions.url, dbOptions.busyTimeoutMs);
    auto server = std::make_unique<SqlHostServer>(clock, database, mainOptions);
    // The server is moved into parts, so this plain pointer is what the checks after start-up use.
    SqlHostServer *serverView = server.get();
    std::vector<MultiLinkDriver::Link> links;
    // linkSpecs is read with at() at the same index as links, so the two lists are paired position
    // by position.
    for (qsizetype i = 0; i < settings.links.size(); ++i)
        links.push_back({settings.linkSpecs.at(i), std::make_unique<WireDriver>(settings.links.at(i))});
    auto driver = std::make_unique<MultiLinkDriver>(std::move(links));
    QvoDriver *driverView = driver.get();

    // The factory captures the clock by reference and the shared database by value, so every
    // further server uses the one connection.
    QvoHostParts parts{clock, *ui, std::move(server),
                       [&clock, database, dbOptions] {
                           return std::make_unique<SqlHostServer>(clock, database, dbOptions);
                       },
                       std::move(driver), settings.logDir, settings.autoConnect,
                       [claim] { return claim == SingleInstance::Result::Acquired; },
                       [](int code) {
                           // Queued, so it also ends a loop that has not started yet.
                           QMetaObject::invokeMethod(
                               QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
                               Qt::QueuedConnection);
                       },
                       [serverView] { return serverView->LastError(); }};
    parts.journalFile = OrderJournal::fileIn(settings.dataDir);
    // Headless announcements go to stdout and are flushed with each line.
    if (headless)
        parts.announce = [&out](const QString &line) { out << line << Qt::endl; };
    QvoHost host(std::move(parts));
    // Losing and finding the base station, and damaged data on the line, go to the disk log.
    QObject::connect(driverView, &QvoDriver::linkEvent, &host,
                     [&host](const QString &text) { host.log().AddDiskLog(text); });
    Dispatcher dispatcher(DialogueContext{host.dati(), host.palmari(), host.log(), host.errors(), host.qvo(),
                                          host.hotelServer(), clock, host.schermo()});
    // Both handlers capture the dispatcher by reference, and the dispatcher is a local of main.
    host.setTelegramHandler([&dispatcher](QvoHost &, const QByteArray &t) { dispatcher.ReceivedTelegram(t); });
    host.setScreenRestorer(
        [&dispatcher](QvoHost &, const QList<qint32> &terminals) { dispatcher.RestoreScreens(terminals); });
    if (window)
        window->setControls(&host);

    if (DatabaseUrl::hasPassword(settings.dbUrl))
        host.log().AddLog(
            u"Attenzione: la password del database è scritta nell'URL: indicarla in PGPASSWORD o "
            u"in un file di password (~/.pgpass), che gli altri utenti non leggono nell'elenco "
            u"dei processi."_s);

    // Listening before start-up lets the operator stop a host that waits for its database.
    ControlServer control(host, clock);
    // A failure to listen ends the run with 2 before the host starts, so no host runs without its
    // control channel.
    if (claim == SingleInstance::Result::Acquired && !control.listen(settings.controlSocket)) {
        QTextStream(stderr) << "quarvohost: control channel: " << control.errorText() << '\n';
        return 2;
    }
    // describedDatabase keeps the password out of this line even when the URL carries one.
    if (headless)
        out << "quarvohost " << kVersion << ": database " << describedDatabase(settings.dbUrl) << ", link "
            << settings.linkSpecs.join(u", "_s) << ", control socket " << settings.controlSocket << Qt::endl;
    host.log().AddLog(u"Identità di questo host: %1 (messaggi ai suoi terminali: quarvoctl message send --host %1)"_s.arg(
        identity));
    const QvoHost::StartResult started = host.start();
    if (started == QvoHost::StartResult::AlreadyRunning)
        return 1;
    // A host that waits for its database goes on into the loop unless the database refused it,
    // which ends the run with 2 and its error.
    if (started == QvoHost::StartResult::Waiting && serverView->DatabaseRefused()) {
        QTextStream(stderr) << "quarvohost: " << serverView->LastError() << '\n';
        return 2;
    }
    UnixSignals termination;
    // A termination signal quits without asking, and the signal number goes into the reason.
    QObject::connect(&termination, &UnixSignals::terminationRequested, &host, [&host](int signal) {
        host.quitWithoutAsking(u"Chiusura richiesta dal sistema (segnale %1)"_s.arg(signal));
    });

    // exec returns the code given to QCoreApplication::exit by the host's exit callback, and
    // shutdown runs only after the loop has ended.
    const int code = QCoreApplication::exec();
    host.shutdown();
    return code;
}
