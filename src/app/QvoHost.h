#pragma once

#include "app/ConnectionControl.h"
#include "app/ControlProtocol.h"
#include "app/HostMessages.h"
#include "app/OperatorControls.h"
#include "app/PendingOrders.h"
#include "app/StatusMirror.h"
#include "app/TelegramTimings.h"
#include "content/ContentContext.h"
#include "content/Dati.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "log/ErrorReport.h"
#include "log/Logger.h"
#include "session/SessionContext.h"
#include "session/SessionRegistry.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace quarvo::app {

// What the host is made of and how it reaches the world outside the event loop.
struct QvoHostParts
{
    const Clock &clock;
    OperatorUi &ui;
    std::unique_ptr<HostServer> hotelServer;
    // Each terminal session's own host-server instance.
    HostServerFactory newHostServer;
    std::unique_ptr<QvoDriver> qvo;
    QString logFolder;
    // "/AutoConnect" was on the command line.
    bool autoConnect = false;
    // True when no other host of this installation runs (and this one now holds the lock).
    std::function<bool()> claimSingleInstance;
    // Ends the event loop with an exit code; the process ends once the call stack unwinds.
    std::function<void(int code)> endProcess;
    // Why the host server is not ready yet, for the waiting lines; optional.
    std::function<QString()> notReadyReason;
    // The order journal's file (OrderJournal::fileIn); "" = orders are not journaled.
    QString journalFile{};
    // Our own lines for whoever started the program (headless: standard output): the start and
    // the end of the shutdown. Optional.
    std::function<void(const QString &line)> announce{};
};

// The main form without its window (formMain): owns the settings and lists, the session registry,
// the logs, the host server, the driver and the timers for the whole run. Runs the start-up, the
// operator's commands, the host server's events and the shutdown; shows everything through the
// OperatorUi it was given.
class QvoHost : public QObject, public ControlTarget, public OperatorControls
{
    Q_OBJECT
public:
    static constexpr int kWaitPollMs = 500;
    static constexpr int kWaitLogSecs = 5;
    static constexpr int kTirloQuitMs = 100;

    // Telegram handler of the dialogue dispatcher, set once it exists.
    using TelegramHandler = std::function<void(QvoHost &host, const QByteArray &telegram)>;
    // Handler of the host server's message event (host messages to terminals).
    using MessageHandler = std::function<void(QvoHost &host, const QDateTime &dataMessaggio, qint32 terminal,
                                              const QString &from, const QString &messaggio)>;

    explicit QvoHost(QvoHostParts parts, QObject *parent = nullptr);
    ~QvoHost() override;

    enum class StartResult { Started, Waiting, AlreadyRunning };
    // Start-up steps 1 to 3: refuses a second instance (message, AlreadyRunning), then waits for
    // the host server; when it is ready at once the remaining steps run now (Started), otherwise
    // the wait timer runs them later (Waiting). Never throws.
    StartResult start();
    // Handler of the wait timer: runs the remaining steps once the server is ready, and while it
    // is not writes a window-log line every kWaitLogSecs seconds.
    void waitForHostTick();
    // True once start-up has run to its end (whether or not the lists could be loaded).
    bool started() const { return startupDone; }
    // True while the lists the terminals are served from are loaded.
    bool listsReady() const { return listsLoaded; }

    // The shutdown sequence (window closed, forced close, control channel). Runs once, whichever
    // way it is reached (the error report's Yes included); a failing step never stops the next.
    void shutdown();
    // Writes `why` to the disk log, runs the shutdown and ends the process (control channel,
    // termination signal).
    void quitWithoutAsking(const QString &why);
    // Events of the host server.
    void OnForceRefresh();
    void OnQuit();
    // Handler of tmrTirloQuit: logs, shuts down and ends the process without asking.
    void tmrTirloQuitTick();

    // --- the operator's controls ---
    // The disk-log box stores the operator's choice only once the log really switched: a file
    // that cannot be opened is reported and the stored choice kept. Closing the window runs the
    // shutdown and ends the process.
    void cmdConnectClick() override;
    void chkDiskLogClick(bool on) override;
    void cmdRimuoviLogClick() override;
    void cmdAggiornaPalmareClick() override;
    void windowClosing() override;

    // A telegram from the driver: given to the dispatcher's handler, or only traced in the disk
    // log while there is none. The handler's time is counted in telegramTimings().
    void onTelegram(const QByteArray &telegram);
    const TelegramTimings &telegramTimings() const { return timings; }
    void setTelegramHandler(TelegramHandler handler) { telegramHandler = std::move(handler); }
    // Gives terminals whose replies went with a lost link their screens again (the dispatcher's
    // RestoreScreens); without one they are only counted in the window log.
    using ScreenRestorer = std::function<void(QvoHost &host, const QList<qint32> &terminals)>;
    void setScreenRestorer(ScreenRestorer restorer) { screenRestorer = std::move(restorer); }
    // Until a message handler is set the host does not listen to the message event, so the
    // management system keeps its messages pending.
    void setMessageHandler(MessageHandler handler);

    // --- control channel ---
    ControlReply controlStatus() override;
    ControlReply controlConnect() override;
    ControlReply controlDisconnect(bool confirmed) override;
    ControlReply controlUpdateTerminals() override;
    ControlReply controlStats(bool reset) override;
    void controlQuit() override;

    // --- what the rest of the host works with ---
    Dati &dati() { return dati_; }
    Logger &log() { return logger; }
    HostServer &hotelServer() { return *server; }
    QvoDriver &qvo() { return *driver; }
    SessionRegistry &palmari() { return registry; }
    ConnectionControl &connection() { return connectionControl; }
    // The orders no session could store, retried in the background; null without a journal.
    PendingOrders *pendingOrders() { return pending.get(); }
    // The management system's messages to the terminals and their reminder timer.
    HostMessages &messages() { return hostMessages; }
    ErrorReport &errors() { return errorReport; }
    const ScreenMetrics &schermo() const { return screen; }
    const QString &NomeGestionale() const { return nomeGestionale; }
    ContentContext contentContext();

    // --- what connecting and disconnecting do to the host (ConnectionControl) ---
    // Sets UltimaColonna, RigheOrdini and FontSchermo for small (true) or large characters.
    void setScreenMetrics(bool fontsPiccoli) { screen = ScreenMetrics::For(fontsPiccoli); }
    // Reloads every list from the database (CaricaListe), with the settings first when no list
    // was ever loaded; false (and a log line) when it failed or the settings were never read.
    bool reloadLists();
    // Gives each of `terminals` the screen of its session again (its reply went with the link)
    // through the screen restorer; without one they are only counted in the window log.
    void restoreScreens(const QList<qint32> &terminals);

    QTimer tmrTirloQuit;
    QTimer tmrAttesaServer;

private:
    void openJournal(const QString &file);
    void continueStartup();
    void startupSteps();
    // From the statistics line on; never throws.
    void closingSteps();
    // False when the shutdown already ran; otherwise marks it and stops the timers.
    bool beginClosing();
    // The error report's Yes: the closing steps (unless already run), then the process ends.
    void closeAfterError();
    void announced(const QString &what);
    void removeHandheldDestinations(const QString &logText);
    void finish(int code);
    void trap(const QString &where, const std::function<void()> &body);
    void storeDiskLogSetting();

    const Clock &clock;
    StatusMirror ui;
    Logger logger;
    std::unique_ptr<HostServer> server;
    HostServerFactory newHostServer;
    std::unique_ptr<QvoDriver> driver;
    bool autoConnect;
    std::function<bool()> claimSingleInstance;
    std::function<void(int)> endProcess;
    std::function<QString()> notReadyReason;
    std::function<void(const QString &)> announce;

    Dati dati_;
    ScreenMetrics screen;
    QString nomeGestionale;
    std::unique_ptr<OrderJournal> journal;
    std::unique_ptr<PendingOrders> pending;
    SessionContext sessionContext;
    SessionRegistry registry;
    ErrorReport errorReport;
    ConnectionControl connectionControl;
    HostMessages hostMessages;
    TelegramHandler telegramHandler;
    ScreenRestorer screenRestorer;
    MessageHandler messageHandler;
    TelegramTimings timings;

    QDateTime waitingSince;
    QDateTime lastWaitLine;
    bool startupDone = false;
    // The settings were read at start-up, and the lists are loaded (at start-up or by the last refresh).
    bool settingsRead = false;
    bool listsLoaded = false;
    bool listsEverLoaded = false;
    bool shutDown = false;
    bool ending = false;
};

} // namespace quarvo::app
