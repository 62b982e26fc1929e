/*
 * Runs the host for a whole process: the constructor wires the server's and driver's signals and
 * the timers, and opens the order journal; start claims the single instance and either continues
 * at once or polls tmrAttesaServer until the host server is ready. continueStartup then reads the
 * settings, names the management system, clears leftover handheld message destinations, starts the
 * pending orders, loads the lists and starts the status timer. Every event handler runs its body
 * through trap, which hands any exception to the error report. The shutdown goes through
 * beginClosing so its steps run once, and finish ends the process once.
 */
#include "app/QvoHost.h"

#include "app/Version.h"
#include "common/QvoError.h"
#include "content/ListLoader.h"
#include "content/SettingsReader.h"
#include "link/TelegramTrace.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::app {

// Members are built in their declaration order in the class, not this list's, which puts dati_,
// screen, the logger, the driver and the server before sessionContext, registry and the parts
// built on them.
QvoHost::QvoHost(QvoHostParts parts, QObject *parent)
    : QObject(parent), clock(parts.clock), ui(parts.ui), logger(parts.clock, parts.logFolder),
      server(std::move(parts.hotelServer)), newHostServer(std::move(parts.newHostServer)),
      driver(std::move(parts.qvo)), autoConnect(parts.autoConnect),
      claimSingleInstance(std::move(parts.claimSingleInstance)), endProcess(std::move(parts.endProcess)),
      notReadyReason(std::move(parts.notReadyReason)), announce(std::move(parts.announce)),
      sessionContext{dati_, screen, logger, *driver, clock, newHostServer, *server, nomeGestionale},
      registry(sessionContext), errorReport(logger, ui, [this] { closeAfterError(); }),
      connectionControl(*this, ui, kWindowCaption),
      hostMessages(dati_, registry, *server, *driver, logger, errorReport)
{
    logger.setView(&ui);
    // Opened here, before start, so that startupSteps finds the pending-orders service already
    // built.
    openJournal(parts.journalFile);
    tmrTirloQuit.setInterval(kTirloQuitMs);
    tmrAttesaServer.setInterval(kWaitPollMs);
    connect(&tmrTirloQuit, &QTimer::timeout, this, &QvoHost::tmrTirloQuitTick);
    connect(&tmrAttesaServer, &QTimer::timeout, this, &QvoHost::waitForHostTick);
    connect(driver.get(), &QvoDriver::ReceivedTelegram, this, &QvoHost::onTelegram);
    connect(server.get(), &HostServer::OnForceRefresh, this, &QvoHost::OnForceRefresh);
    connect(server.get(), &HostServer::OnQuit, this, &QvoHost::OnQuit);
    connect(server.get(), &HostServer::Notice, this, [this](const QString &text) { logger.AddLog(text); });
    setMessageHandler(
        [](QvoHost &host, const QDateTime &data, qint32 terminal, const QString &from,
           const QString &messaggio) { host.messages().OnMessage(data, terminal, from, messaggio); });
}

void QvoHost::setMessageHandler(MessageHandler handler)
{
    // Only the first handler connects the signal; later ones replace what the single connection
    // calls, so a message is never handled twice.
    const bool first = !messageHandler;
    messageHandler = std::move(handler);
    if (!first)
        return;
    connect(server.get(), &HostServer::OnMessage, this,
            [this](const QDateTime &data, qint32 terminal, const QString &from, const QString &messaggio) {
                trap(u"formMain.hotelServer_OnMessage()"_s,
                     [&] { messageHandler(*this, data, terminal, from, messaggio); });
            });
}

void QvoHost::openJournal(const QString &file)
{
    // An empty name leaves both journal and pending null: orders are not journaled.
    if (file.isEmpty())
        return;
    auto j = std::make_unique<OrderJournal>(file);
    if (!j->open()) {
        logger.AddLog(u"ERRORE: %1: le ordinazioni non trasmesse non potranno essere conservate!"_s.arg(
            j->lastError()));
        return;
    }
    try {
        std::unique_ptr<HostServer> own = newHostServer();
        if (!own)
            throw QvoError(91, u"Impossibile creare il server dell'host per le ordinazioni in attesa"_s);
        // PendingOrders keeps a reference to nomeGestionale, still empty here; it sees the name
        // startupSteps sets later.
        pending = std::make_unique<PendingOrders>(*j, std::move(own), clock, logger, nomeGestionale);
    } catch (const QvoError &e) {
        logger.AddLog(
            u"ERRORE: %1: le ordinazioni non trasmesse non potranno essere conservate!"_s.arg(e.text));
        return;
    }
    if (!j->openNotice().isEmpty())
        logger.AddLog(u"ATTENZIONE: "_s + j->openNotice());
    // The journal is kept only once its service exists; on any earlier return it is destroyed, and
    // sessionContext never points at it.
    journal = std::move(j);
    sessionContext.journal = journal.get();
}

QvoHost::~QvoHost()
{
    // Sessions hold the driver and their own host servers: they go before the objects they use.
    registry.Clear();
}

bool QvoHost::reloadLists()
{
    // Lists served with settings that were never read would give the terminals defaults.
    if (!settingsRead) {
        logger.AddLog(u"ERRORE: impostazioni non lette all'avvio: riavviare QuarvoHost."_s);
        return false;
    }
    // A host that has never served lists has served nothing with its settings either: the
    // refresh that brings a new restaurant brings the restaurant's settings with it.
    if (!listsEverLoaded) {
        // Reached only while no list load has ever succeeded, after start-up read the settings.
        ReadHandheldSettings(dati_.settings, *server);
        ReadMessagesSetting(dati_, *server);
        logger.AddDiskLog(ReadDigestSettings(dati_.settings, *server));
    }
    listsLoaded = CaricaListe(dati_, *server, logger);
    // Once true it stays true, so later refreshes skip the settings.
    listsEverLoaded = listsEverLoaded || listsLoaded;
    return listsLoaded;
}

void QvoHost::restoreScreens(const QList<qint32> &terminals)
{
    if (screenRestorer)
        screenRestorer(*this, terminals);
}

ContentContext QvoHost::contentContext()
{
    // Built anew on each call; its error callback routes content errors to the error report.
    return ContentContext{
        dati_, *server, logger, *driver,
        [this](const QString &dove, qint32 n, const QString &d) { errorReport.GestisciErrore(dove, n, d); }};
}

// Catches everything, so no exception from a handler body escapes to its caller.
void QvoHost::trap(const QString &where, const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        errorReport.reportCurrentException(where);
    }
}

void QvoHost::finish(int code)
{
    // The ending guard makes a second call do nothing; the timers stop so no further tick runs
    // while the event loop winds down.
    if (ending)
        return;
    ending = true;
    tmrAttesaServer.stop();
    tmrTirloQuit.stop();
    connectionControl.tmrStatus.stop();
    if (endProcess)
        endProcess(code);
}

QvoHost::StartResult QvoHost::start()
{
    // Without a claim function no single-instance check is made.
    if (claimSingleInstance && !claimSingleInstance()) {
        ui.inform(kMessageTitle, u"QuarvoHost è già in esecuzione."_s, OperatorUi::Icon::Warning);
        return StartResult::AlreadyRunning;
    }
    // The CRC-32 tables are built at compile time (kCrc32Tables): nothing to do at run time.
    waitingSince = lastWaitLine = clock.now();
    bool ready = false;
    // A throw here goes to the error report and leaves ready false, so the host waits.
    trap(u"formMain.Form_Load()"_s, [&] { ready = server->IsReady(); });
    if (ready) {
        continueStartup();
        return StartResult::Started;
    }
    tmrAttesaServer.start();
    return StartResult::Waiting;
}

void QvoHost::waitForHostTick()
{
    if (startupDone || ending)
        return;
    bool ready = false;
    try {
        ready = server->IsReady();
    } catch (...) {
        ready = false;
    }
    if (ready) {
        tmrAttesaServer.stop();
        continueStartup();
        return;
    }
    const QDateTime now = clock.now();
    // With polls every 500 ms and kWaitLogSecs 5, about every tenth poll writes a line giving the
    // total wait, e.g. 15 s after 30 polls.
    if (lastWaitLine.secsTo(now) < kWaitLogSecs)
        return;
    lastWaitLine = now;
    const QString reason = notReadyReason ? notReadyReason() : QString();
    logger.AddLog(u"In attesa del server di gestione da %1 s%2"_s.arg(waitingSince.secsTo(now))
                      .arg(reason.isEmpty() ? QString() : u": "_s + reason));
}

void QvoHost::continueStartup()
{
    bool complete = false;
    trap(u"formMain.Form_Load()"_s, [&] {
        startupSteps();
        complete = true;
    });
    // If the run was ended meanwhile (finish sets ending), nothing more is done.
    if (ending)
        return;
    if (!complete) {
        // Settings or lists are missing: the operator reads the log, the network stays down.
        connectionControl.setConnectEnabled(false);
        ui.showWindow();
    }
    // Set even after a failed step, so a later wait tick does nothing.
    startupDone = true;
}

void QvoHost::startupSteps()
{
    Settings &s = dati_.settings;
    // The disk-log setting is read first so every later start-up line can reach the disk log.
    ReadDiskLogSetting(s, *server);
    ui.setDiskLogBox(s.DiskLog, logger.SizeCaption());
    if (s.DiskLog)
        chkDiskLogClick(true);

    // Nine line breaks set this run apart from the previous one in the disk log.
    logger.AddDiskLog(u"\r\n"_s.repeated(9), false);
    logger.AddDiskLog(u"Avviato QuarvoHost v"_s + kVersion);
    ui.setDiskLogBox(logger.DiskLog(), logger.SizeCaption());

    // Two feature checks pick the name: no plus features gives the first, plus features with the
    // top edition the second, plus features alone the third.
    nomeGestionale = !server->HasPlusFeatures() ? u"Pensio"_s
                     : server->IsTopEdition()   ? u"Tirlo Automation"_s
                                                : u"Pensio Plus"_s;
    logger.AddLog(u"Collegamento con "_s + nomeGestionale + u" stabilito."_s);

    ReadHandheldSettings(s, *server);

    // Leftover destinations of Kind 1 are removed before the message option is set.
    removeHandheldDestinations(u"Rimozione Quarvo residuo n° %1 dalla lista delle destinazioni dei messaggi"_s);
    server->SetMessageOption(1);

    ReadMessagesSetting(dati_, *server);
    if (s.MessaggiDisabilitatiHost)
        logger.AddLog(u"Gestione messaggi disabilitata da "_s + nomeGestionale + u"."_s);

    logger.AddDiskLog(ReadDigestSettings(s, *server));
    // Set only after every setting was read; reloadLists refuses to run before.
    settingsRead = true;

    // Started after the settings, so its log lines already carry the management system's name.
    if (pending)
        pending->start();

    listsLoaded = CaricaListe(dati_, *server, logger);
    // Assigned, not or-ed: start-up is the first load.
    listsEverLoaded = listsLoaded;
    if (listsLoaded)
        logger.AddLog(u"Creazione liste completata."_s);
    else
        connectionControl.setConnectEnabled(false);

    // One tick now makes the status current before the timer's first interval.
    connectionControl.tmrStatusTick();
    connectionControl.tmrStatus.start();

    if (connectionControl.connectEnabled()) {
        ui.hideWindow();
        if (autoConnect)
            connectionControl.cmdConnect();
    } else {
        ui.showWindow();
    }
}

void QvoHost::removeHandheldDestinations(const QString &logText)
{
    QList<qint32> removed;
    // The list is read again after each removal, one destination at a time, until none of Kind 1
    // is left.
    for (;;) {
        const QList<MessageDestination> list = server->MessageDestinations();
        const auto found = std::find_if(list.begin(), list.end(), [](const MessageDestination &d) { return d.Kind == 1; });
        if (found == list.end())
            return;
        // A server that keeps listing a removed destination would hold the host here for ever.
        if (removed.contains(found->Number)) {
            logger.AddDiskLog(u"Impossibile rimuovere il Quarvo n° %1 dalla lista delle destinazioni dei messaggi"_s.arg(
                found->Number));
            return;
        }
        logger.AddDiskLog(logText.arg(found->Number));
        server->RemoveMessageDestination(found->Number);
        removed.append(found->Number);
    }
}

void QvoHost::closingSteps()
{
    // Each step runs whatever the one before met: the link must be closed even when the
    // management system no longer answers (the likeliest reason for an error report).
    const auto step = [this](const std::function<void()> &body) {
        try {
            body();
        } catch (const QvoError &e) {
            logger.AddDiskLog(u"ERRORE [formMain.Form_Unload()]: %1 - %2"_s.arg(e.number).arg(e.text));
        } catch (...) {
            logger.AddDiskLog(u"ERRORE [formMain.Form_Unload()]: errore sconosciuto"_s);
        }
    };
    // The statistics go to the disk log before the link and the sessions are torn down.
    step([this] { logger.AddDiskLog(connectionControl.statsLine()); });
    step([this] { driver->Disconnect(); });
    step([this] { registry.Clear(); });
    step([this] {
        removeHandheldDestinations(u"Rimozione Quarvo n° %1 dalla lista delle destinazioni dei messaggi"_s);
    });
}

bool QvoHost::beginClosing()
{
    if (shutDown)
        return false;
    shutDown = true;
    // Stopping these keeps the status and wait ticks from running during or after the closing
    // steps.
    connectionControl.tmrStatus.stop();
    tmrAttesaServer.stop();
    return true;
}

void QvoHost::shutdown()
{
    if (!beginClosing())
        return;
    logger.AddDiskLog(u"Avviata chiusura QuarvoHost"_s);
    announced(u"shutting down"_s);
    closingSteps();
    logger.AddDiskLog(u"Chiusura QuarvoHost completata"_s);
    // Flushed before the last announcement, so the log is on disk when the caller is told.
    logger.flush();
    announced(u"shut down"_s);
}

void QvoHost::announced(const QString &what)
{
    if (announce)
        announce(u"quarvohost: "_s + what);
}

void QvoHost::closeAfterError()
{
    // The report writes its own opening and closing lines around the steps.
    if (beginClosing()) {
        announced(u"shutting down after an error"_s);
        closingSteps();
        announced(u"shut down"_s);
    }
    // finish runs even when the shutdown already ran, ending the process with code 1.
    finish(1);
}

void QvoHost::OnForceRefresh()
{
    trap(u"formMain.hotelServer_OnForceRefresh()"_s, [this] {
        logger.AddDiskLog(u"Aggiornamento forzato delle liste richiesto da "_s + nomeGestionale);
        connectionControl.Disconnessione();
        // A failed reload disabled the button: connecting to serve stale or missing lists is worse
        // than staying down until the operator looks.
        if (connectionControl.connectEnabled())
            connectionControl.cmdConnect();
    });
}

void QvoHost::OnQuit()
{
    // The quit is deferred to the timer: the shutdown runs after this server event has returned.
    tmrTirloQuit.start();
}

void QvoHost::tmrTirloQuitTick()
{
    // Stopped first so the tick runs only once.
    tmrTirloQuit.stop();
    logger.AddDiskLog(u"Disconnessione e chiusura forzate (chiusura richiesta dal gestionale)"_s);
    shutdown();
    finish(0);
}

void QvoHost::onTelegram(const QByteArray &telegram)
{
    if (!telegramHandler) {
        LogTele(logger, telegram);
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    trap(u"formMain.qvo_ReceivedTelegram()"_s, [&] { telegramHandler(*this, telegram); });
    // Recorded in microseconds, including runs whose handler threw, since trap has already caught.
    timings.record(elapsed.nsecsElapsed() / 1000);
}

} // namespace quarvo::app
