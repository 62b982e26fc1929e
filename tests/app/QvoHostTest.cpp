/*
 * Drives the host through HostFixture, which provides the database settings, the recorded link
 * calls and statistics, a manual clock, the window and disk logs, and the exit code. Each test
 * adds the restaurant and settings it needs, builds one host with makeHost and calls start. The
 * test then emits management-server signals, calls timer ticks by hand, or calls operator and
 * control entry points. Finally it checks both logs, the stored settings, the message destinations
 * and the exit code. Start-up, shutdown, the error report and operator actions are covered in
 * turn.
 */
#include "HostFixture.h"

#include "content/Settings.h"

#include <QDir>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Logged when the stored lists or macros need every handheld to reload at power-on; both notices
// are expected after a start with no stored checks.
const QString kHandheldsChanged =
    u"Rilevata modifica nelle liste: tutti i palmari verranno aggiornati automaticamente all'accensione."_s;
const QString kMacrosChanged =
    u"Rilevata modifica nelle macro: tutti i palmari verranno aggiornati automaticamente all'accensione."_s;

using StartupTest = HostFixture;

TEST_F(StartupTest, StepsRunInOrderWithTheSettingsSpecialRules)
{
    addRestaurant();
    setConfig(u"SYS_Edizione"_s, u"plus"_s);
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"SI"_s);
    // A non-integer port and an empty baud rate come back as 1 and 57600. A host with neither set
    // also connects with those values, as ForcedRefreshReloadsAndReconnects shows.
    setConfig(u"2Ext_Palm_Qv_Port"_s, u"3.5"_s);
    setConfig(u"2Ext_Palm_Qv_Baud"_s, u""_s);
    // Small characters are on only for the text "0" (see EditionNamesAndTheSmallCharacterRule);
    // "00" leaves them off, so the value is compared as text rather than as a number.
    setConfig(u"2Ext_Palm_Qv_Fonts"_s, u"00"_s);
    setConfig(u"HR_Messaggi"_s, u"No"_s);
    // Although R_CardObbligatoria reads si, CardObbligatoria ends up false in this setup, where
    // HR_Ext8Attivo is no.
    setConfig(u"R_CardObbligatoria"_s, u"si"_s);
    setConfig(u"HR_Ext8Attivo"_s, u"no"_s);
    // Two kind 1 leftovers and one kind 2 destination: start-up removes kind 1 numbers 3 and 7 and
    // keeps the kind 2 row.
    addDestination(1, 3, u"Mario"_s);
    addDestination(1, 7, u"Anna"_s);
    addDestination(2, 1, u"Reception"_s);

    app::QvoHost &h = makeHost();
    ASSERT_EQ(h.start(), app::QvoHost::StartResult::Started);
    EXPECT_TRUE(h.started());

    // The window log holds only operator entries; the disk log repeats them with a "(MainLog) "
    // prefix among its own lines.
    EXPECT_EQ(windowLog(), (QStringList{u"Collegamento con Pensio Plus stabilito."_s,
                                        u"Gestione messaggi disabilitata da Pensio Plus."_s, kHandheldsChanged,
                                        kMacrosChanged, u"Creazione liste completata."_s}));
    const QStringList disk = diskLog();
    ASSERT_GE(disk.size(), 10);
    EXPECT_EQ(disk.mid(0, 10), QStringList(10, QString())) << "nine empty lines and the line end of the tenth";
    EXPECT_TRUE(inOrder(disk, {u"Avviato QuarvoHost v1.22.2"_s, u"(MainLog) Collegamento con Pensio Plus stabilito."_s,
                               u"Rimozione Quarvo residuo n° 3 dalla lista delle destinazioni dei messaggi"_s,
                               u"Rimozione Quarvo residuo n° 7 dalla lista delle destinazioni dei messaggi"_s,
                               u"(MainLog) Gestione messaggi disabilitata da Pensio Plus."_s,
                               u"CRCListe =  / CHKListe = -1 / CRCMacro =  / CHKMacro = -1"_s,
                               u"(MainLog) "_s + kHandheldsChanged, u"(MainLog) Creazione liste completata."_s}));

    const Settings &s = h.dati().settings;
    EXPECT_TRUE(s.DiskLog);
    EXPECT_EQ(s.Port, 1);
    EXPECT_EQ(s.Baud, 57600);
    EXPECT_FALSE(s.FontsPiccoli);
    EXPECT_TRUE(s.MessaggiDisabilitatiHost);
    EXPECT_TRUE(h.dati().MessaggiDisabilitati);
    EXPECT_FALSE(s.CardObbligatoria);
    EXPECT_EQ(h.NomeGestionale(), u"Pensio Plus"_s);
    ASSERT_EQ(destinations().size(), 1);
    EXPECT_EQ(destinations()[0].Kind, 2);
    // Messages switched off on the management side are recorded as 1, and DiskLog SI is written
    // back in lower case.
    EXPECT_EQ(config(u"SYS_OpzioneMessaggi"_s), u"1"_s);
    EXPECT_EQ(config(u"2Ext_Palm_Qv_DiskLog"_s), u"si"_s);

    EXPECT_TRUE(ui.diskLogChecked);
    EXPECT_TRUE(ui.diskLogCaption.startsWith(u"Log dettagliato su disco (dimensioni: "_s));
    EXPECT_EQ(ui.statusText, u"Non connessa"_s);
    EXPECT_EQ(ui.trayIcon, 1);
    EXPECT_EQ(ui.trayTooltip, u"Quarvo Host v1.22.2"_s);
    EXPECT_FALSE(ui.windowVisible) << "a good start goes to the tray";
    // The status timer runs from the start even though nothing connects.
    EXPECT_TRUE(h.connection().tmrStatus.isActive());
    EXPECT_TRUE(qvo->linkCalls.isEmpty()) << "no /AutoConnect, no connection";
}

TEST_F(StartupTest, EditionNamesAndTheSmallCharacterRule)
{
    const struct
    {
        QString edition, name;
    } editions[] = {{u"base"_s, u"Pensio"_s}, {u""_s, u"Tirlo Automation"_s}, {u"Plus"_s, u"Pensio Plus"_s}};
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_Fonts"_s, u"0"_s);
    for (const auto &e : editions) {
        setConfig(u"SYS_Edizione"_s, e.edition);
        // The recorded operator state and the host are reset on each pass, so every edition gets a
        // fresh start while the stored settings carry over.
        ui = FakeOperatorUi{};
        app::QvoHost &h = makeHost();
        h.start();
        EXPECT_EQ(windowLog().value(0), u"Collegamento con "_s + e.name + u" stabilito."_s);
        // "0" turns small characters on in every edition, and with no disk-log setting stored,
        // disk logging stays off.
        EXPECT_TRUE(h.dati().settings.FontsPiccoli);
        EXPECT_FALSE(h.dati().settings.DiskLog);
        host.reset();
    }
}

TEST_F(StartupTest, AutoConnectConnectsAtTheEnd)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_Port"_s, u"3"_s);
    setConfig(u"2Ext_Palm_Qv_Baud"_s, u"19200"_s);
    setConfig(u"2Ext_Palm_Qv_Fonts"_s, u"0"_s);
    // The true argument asks for auto-connect. Once the lists load, the link is disconnected and
    // then connected with the stored port 3 and baud 19200, and the last window entry reports it.
    app::QvoHost &h = makeHost(true);
    h.start();
    EXPECT_EQ(qvo->linkCalls, (QStringList{u"Disconnect()"_s, u"Connect(3, 19200)"_s}));
    EXPECT_EQ(windowLog().last(), u"Avviata connessione alla rete Quarvo."_s);
    EXPECT_EQ(h.schermo().UltimaColonna, 25);
    EXPECT_EQ(h.schermo().RigheOrdini, 14);
    EXPECT_EQ(h.schermo().FontSchermo, 0);
}

TEST_F(StartupTest, ListsThatCannotLoadKeepTheWindowShownAndConnectOff)
{
    // With no restaurant the lists cannot load. The connect button stays disabled in both the host
    // and the window, the window stays shown, and auto-connect is held back.
    app::QvoHost &h = makeHost(true);
    h.start();
    EXPECT_FALSE(h.connection().connectEnabled());
    EXPECT_FALSE(ui.connectEnabled);
    EXPECT_TRUE(ui.windowVisible);
    EXPECT_FALSE(windowLog().contains(u"Creazione liste completata."_s));
    EXPECT_EQ(windowLog().last(),
              u"The database holds no waiters, tables, categories, dishes to serve the terminals with. Add the "
              "restaurant with \"quarvoctl --db URL import DIR\" (docs/restaurant-files.md), then load it with "
              "\"quarvoctl --db URL event refresh\"; no restart is needed."_s)
        << windowLog().join(u'|').toStdString();
    EXPECT_TRUE(qvo->linkCalls.isEmpty()) << "/AutoConnect does not connect without lists";
    EXPECT_TRUE(h.controlStatus().text.endsWith(u"startup=incomplete (the lists could not be loaded: see the log)"_s))
        << h.controlStatus().text.toStdString();

    // The restaurant is added while the host runs: the refresh loads it and connects.
    addRestaurant();
    // The refresh loads the newly added lists and performs the auto-connect held back at start-up,
    // after which the status reports startup=complete.
    Q_EMIT h.hotelServer().OnForceRefresh();
    EXPECT_TRUE(h.connection().connectEnabled());
    EXPECT_EQ(qvo->linkCalls, (QStringList{u"Disconnect()"_s, u"Connect(1, 57600)"_s}));
    EXPECT_TRUE(h.controlStatus().text.endsWith(u"startup=complete"_s)) << h.controlStatus().text.toStdString();
}

TEST_F(StartupTest, SecondInstanceIsRefusedWithTheMessage)
{
    // With the second argument true, start finds another instance running and returns
    // AlreadyRunning.
    app::QvoHost &h = makeHost(false, true);
    EXPECT_EQ(h.start(), app::QvoHost::StartResult::AlreadyRunning);
    ASSERT_EQ(ui.notices.size(), 1u);
    EXPECT_EQ(ui.notices[0].title, u"QuarvoHost v1.22.2"_s);
    EXPECT_EQ(ui.notices[0].text, u"QuarvoHost è già in esecuzione."_s);
    EXPECT_EQ(ui.notices[0].icon, OperatorUi::Icon::Warning);
    // The warning is the only output: nothing is logged and the host is not started.
    EXPECT_TRUE(ui.logEntries.isEmpty());
    EXPECT_FALSE(h.started());
}

TEST_F(StartupTest, WaitsForAnAbsentServerAndSaysSoEveryFewSeconds)
{
    // Nothing answers on port 1, so start returns Waiting with the wait timer running.
    url = u"postgresql://quarvo@127.0.0.1:1/nessuno"_s;
    app::QvoHost &h = makeHost();
    EXPECT_EQ(h.start(), app::QvoHost::StartResult::Waiting);
    EXPECT_TRUE(h.tmrAttesaServer.isActive());
    // The clock is moved by hand and the tick called directly. Nothing is said after 3 s; one
    // message comes at 5 s of waiting and another at 10 s.
    clock.advanceSecs(3);
    h.waitForHostTick();
    EXPECT_TRUE(ui.logEntries.isEmpty());
    clock.advanceSecs(2);
    h.waitForHostTick();
    clock.advanceSecs(5);
    h.waitForHostTick();
    EXPECT_EQ(windowLog(), (QStringList{u"In attesa del server di gestione da 5 s"_s,
                                        u"In attesa del server di gestione da 10 s"_s}));
    EXPECT_FALSE(h.started());
}

using ShutdownTest = HostFixture;

// Another restaurant's host on the same database keeps its terminals' destinations through this
// host's start-up and shutdown; only this host's own leftovers are removed.
TEST_F(ShutdownTest, StartAndShutdownRemoveOnlyThisHostsHandhelds)
{
    addRestaurant();
    addDestination(1, 3, u"Mario"_s);
    // The other host's rows include number 3, the same number as this host's leftover, so removal
    // has to go by the HOST column and not by number alone.
    admin->OpenQuery(u"INSERT INTO DESTMESSAGGI (TIPO, NUMERO, HOST, NOME) VALUES (1, 3, 'bbbbbbbb00000002', "
                     "'Marco'), (1, 5, 'bbbbbbbb00000002', 'Anna')"_s);
    const auto othersHandhelds = [&] {
        return admin->OpenQuery(u"SELECT NUMERO FROM DESTMESSAGGI WHERE HOST = 'bbbbbbbb00000002'"_s).RecordCount();
    };
    app::QvoHost &h = makeHost();
    ASSERT_EQ(h.start(), app::QvoHost::StartResult::Started);
    EXPECT_TRUE(destinations().isEmpty()) << "this host's leftover is gone";
    EXPECT_EQ(othersHandhelds(), 2);
    // A destination added while running is removed at shutdown too.
    addDestination(1, 5, u"Giulia"_s);
    h.shutdown();
    EXPECT_TRUE(destinations().isEmpty());
    EXPECT_EQ(othersHandhelds(), 2);
}


TEST_F(ShutdownTest, ClosingLogsStatsDisconnectsAndRemovesTheHandhelds)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
    app::QvoHost &h = makeHost();
    h.start();
    // Handheld 4 gets an index here, so there is a handheld for the shutdown to drop.
    ASSERT_GT(h.palmari().GetQvoIndex(4, true), 0);
    addDestination(1, 4, u"Mario"_s);
    addDestination(2, 9, u"Cassa"_s);
    // The six counters are printed as NAK1, NAK2, NAK3 and NAK6, then the sixth value (9) as
    // checksum errors before the fifth (8) as repeated telegrams.
    qvo->stats = {1, 2, 3, 6, 8, 9};
    qvo->linkCalls.clear();

    // Closing the window runs the whole shutdown: one Disconnect, statistics logged, kind 1
    // destination 4 removed, kind 2 destination 9 kept, and exit code 0.
    h.windowClosing();
    EXPECT_EQ(qvo->linkCalls, QStringList{u"Disconnect()"_s});
    EXPECT_EQ(h.palmari().Palmare(1), nullptr);
    const QStringList disk = diskLog();
    const qsizetype from = disk.indexOf(u"Avviata chiusura QuarvoHost"_s);
    ASSERT_GE(from, 0);
    EXPECT_TRUE(inOrder(disk.mid(from),
                        {u"Stats: 1 NAK1 / 2 NAK2 / 3 NAK3 / 6 NAK6 / 9 Checksum Errors / 8 Repeated Telegrams"_s,
                         u"Rimozione Quarvo n° 4 dalla lista delle destinazioni dei messaggi"_s,
                         u"Chiusura QuarvoHost completata"_s}));
    ASSERT_EQ(destinations().size(), 1);
    EXPECT_EQ(destinations()[0].Number, 9);
    EXPECT_EQ(exitCode, 0);

    // Once the first shutdown has run, a later shutdown or system quit adds no disk-log line.
    const qsizetype lines = diskLog().size();
    h.shutdown();
    h.quitWithoutAsking(u"Chiusura richiesta dal sistema (segnale 2)"_s);
    EXPECT_EQ(diskLog().size(), lines) << "the sequence runs once";
}

TEST_F(ShutdownTest, QuitFromTheManagementSystemClosesOnTheTimer)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
    app::QvoHost &h = makeHost();
    h.start();
    // OnQuit only starts the timer; the shutdown runs in its tick, and no question is asked.
    Q_EMIT h.hotelServer().OnQuit();
    EXPECT_TRUE(h.tmrTirloQuit.isActive());
    EXPECT_FALSE(exitCode.has_value()) << "nothing closes inside the server's event";
    h.tmrTirloQuitTick();
    EXPECT_FALSE(h.tmrTirloQuit.isActive());
    EXPECT_TRUE(inOrder(diskLog(), {u"Disconnessione e chiusura forzate (chiusura richiesta dal gestionale)"_s,
                                    u"Avviata chiusura QuarvoHost"_s, u"Chiusura QuarvoHost completata"_s}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ShutdownTest, ErrorReportYesClosesFromTheStatisticsLine)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
    app::QvoHost &h = makeHost();
    h.start();
    addDestination(1, 2, u"Anna"_s);
    // The queued Yes answers the error report's question and makes the host close.
    ui.answers = {true};
    EXPECT_TRUE(h.errors().GestisciErrore(u"formMain.Prova()"_s, 5, u"Argomento non valido"_s));
    // This path writes its own closing block, from Chiusura QuarvoHost to Chiuso QuarvoHost,
    // instead of the usual one, and ends with exit code 1.
    EXPECT_TRUE(inOrder(diskLog(), {u"ERRORE [formMain.Prova()]: 5 - Argomento non valido"_s,
                                    u"Chiusura QuarvoHost"_s,
                                    u"Stats: 0 NAK1 / 0 NAK2 / 0 NAK3 / 0 NAK6 / 0 Checksum Errors / 0 Repeated Telegrams"_s,
                                    u"Rimozione Quarvo n° 2 dalla lista delle destinazioni dei messaggi"_s,
                                    u"Chiuso QuarvoHost"_s}));
    EXPECT_FALSE(diskLog().contains(u"Avviata chiusura QuarvoHost"_s));
    EXPECT_EQ(exitCode, 1);
}

// The database going away is the likeliest cause of an error report, and it also makes a step of
// the shutdown fail: Yes still ends the process, and the shutdown main() runs after the event loop
// does nothing more.
TEST_F(ShutdownTest, ErrorReportYesEndsTheProcessEvenWhenAShutdownStepFails)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
    app::QvoHost &h = makeHost();
    h.start();
    // Without this table, the destination removal inside the closing block fails.
    admin->OpenQuery(u"DROP TABLE DESTMESSAGGI"_s);
    qvo->linkCalls.clear();
    ui.answers = {true};

    EXPECT_TRUE(h.errors().GestisciErrore(u"formMain.Prova()"_s, 3003, u"no such table: DESTMESSAGGI"_s));
    EXPECT_EQ(exitCode, 1);
    h.shutdown();
    h.quitWithoutAsking(u"Chiusura richiesta dal sistema (segnale 15)"_s);

    // The later shutdown and quitWithoutAsking add no second Disconnect.
    EXPECT_EQ(qvo->linkCalls, QStringList{u"Disconnect()"_s});
    const QStringList disk = diskLog();
    EXPECT_TRUE(inOrder(
        disk, {u"Chiusura QuarvoHost"_s,
               u"Stats: 0 NAK1 / 0 NAK2 / 0 NAK3 / 0 NAK6 / 0 Checksum Errors / 0 Repeated Telegrams"_s,
               u"Chiuso QuarvoHost"_s}));
    // One closing block, exactly one logged error for the failed step, and no error raised while
    // handling that error.
    EXPECT_EQ(disk.count(u"Chiuso QuarvoHost"_s), 1);
    EXPECT_FALSE(disk.contains(u"Avviata chiusura QuarvoHost"_s)) << "one closing block";
    EXPECT_EQ(std::count_if(disk.cbegin(), disk.cend(),
                            [](const QString &l) {
                                return l.startsWith(u"ERRORE [formMain.Form_Unload()]: 3003 - "_s);
                            }),
              1)
        << disk.join(u'\n').toStdString();
    EXPECT_FALSE(windowLog().join(u'|').contains(u"Errore durante la gestione di un errore"_s));
}

using OperatorTest = HostFixture;

TEST_F(OperatorTest, ForcedRefreshReloadsAndReconnects)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
    app::QvoHost &h = makeHost(true);
    h.start();
    // The link is reported connected and the status tick called by hand, so the host sees a live
    // connection before the refresh arrives.
    qvo->linkStatus = LinkConnected;
    h.connection().tmrStatusTick();
    qvo->linkCalls.clear();

    Q_EMIT h.hotelServer().OnForceRefresh();
    // The refresh disconnects, reloads the lists and connects again with the default port 1 and
    // baud 57600, logging each step in order.
    EXPECT_EQ(qvo->linkCalls, (QStringList{u"Disconnect()"_s, u"Disconnect()"_s, u"Connect(1, 57600)"_s}));
    EXPECT_TRUE(inOrder(diskLog(), {u"Aggiornamento forzato delle liste richiesto da Tirlo Automation"_s,
                                    u"Disconnessione forzata"_s, u"(MainLog) Aggiornamento liste completato."_s,
                                    u"(MainLog) Avviata connessione alla rete Quarvo."_s}));
}

TEST_F(OperatorTest, DiskLogBoxDeleteAndUpdateButtons)
{
    addRestaurant();
    app::QvoHost &h = makeHost();
    h.start();
    // A non-default CHKListe, so the update button's reset to -1 is visible.
    setConfig(settingkey::CHKListe, u"1234"_s);

    h.chkDiskLogClick(true);
    EXPECT_EQ(config(settingkey::DiskLog), u"si"_s);
    EXPECT_TRUE(h.log().DiskLog());
    // 3000 characters make the file non-empty; after the delete, the caption reads 0 KB.
    h.log().AddDiskLog(QString(3000, u'x'));
    h.cmdRimuoviLogClick();
    EXPECT_EQ(ui.diskLogCaption, u"Log dettagliato su disco (dimensioni: 0 KB)"_s);
    EXPECT_TRUE(h.log().DiskLog()) << "deleting keeps logging on, in a new file";

    h.cmdAggiornaPalmareClick();
    EXPECT_EQ(config(settingkey::CHKListe), u"-1"_s);
    EXPECT_EQ(config(settingkey::CHKMacro), u"-1"_s);
    EXPECT_EQ(h.dati().settings.CHKListe, -1);
    EXPECT_TRUE(diskLog().contains(u"Azzerati CHKListe/CHKMacro"_s));

    h.chkDiskLogClick(false);
    EXPECT_EQ(config(settingkey::DiskLog), u"no"_s);
    EXPECT_FALSE(ui.diskLogChecked);
}

TEST_F(OperatorTest, ADiskLogThatCannotBeOpenedKeepsTheStoredChoice)
{
    addRestaurant();
    setConfig(settingkey::DiskLog, u"si"_s);
    // A folder where the file should be: the log cannot be opened, as with a folder problem.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"QvoHost.log"_s));
    app::QvoHost &h = makeHost();
    h.start();
    // Logging is off and the box unchecked, yet the stored si is kept and the open error appears
    // once in the window log.
    EXPECT_FALSE(h.log().DiskLog());
    EXPECT_FALSE(ui.diskLogChecked);
    EXPECT_EQ(config(settingkey::DiskLog), u"si"_s);
    const QStringList window = windowLog();
    EXPECT_EQ(std::count_if(
                  window.cbegin(), window.cend(),
                  [](const QString &l) { return l.startsWith(u"Errore di apertura del log su disco "_s); }),
              1)
        << window.join(u'|').toStdString();

    h.chkDiskLogClick(true);
    EXPECT_EQ(config(settingkey::DiskLog), u"si"_s) << "a second failed try changes nothing either";
    ASSERT_TRUE(QDir(dir.path()).rmdir(u"QvoHost.log"_s));
    // With the folder removed, the same click opens the log, and unchecking then stores no.
    h.chkDiskLogClick(true);
    EXPECT_TRUE(h.log().DiskLog());
    h.chkDiskLogClick(false);
    EXPECT_EQ(config(settingkey::DiskLog), u"no"_s);
}

TEST_F(OperatorTest, ControlChannelCommands)
{
    addRestaurant();
    app::QvoHost &h = makeHost();
    h.start();
    // The status line quotes the state and the button caption, followed by disk log, sessions and
    // start-up state.
    EXPECT_EQ(h.controlStatus().text,
              u"state=\"Non connessa\" button=\"Connetti\" disk-log=off sessions=0 startup=complete"_s);
    // Refused while not connected, with no question asked: only one question is recorded by the
    // time the No answer below is given.
    EXPECT_FALSE(h.controlDisconnect(true).ok) << "not connected";

    // A searching link counts as connecting: one connect is accepted and a second is refused.
    qvo->linkStatus = LinkSearching;
    EXPECT_TRUE(h.controlConnect().ok);
    EXPECT_FALSE(h.controlConnect().ok) << "already connecting";
    EXPECT_FALSE(h.controlDisconnect(false).ok) << "the console's answer to the question is No";
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0].title, u"Procedere con la disconnessione?"_s);
    // The argument answers the confirmation question; Yes disconnects, and the button reads
    // Connetti again.
    EXPECT_TRUE(h.controlDisconnect(true).ok);
    EXPECT_EQ(h.connection().caption(), u"Connetti"_s);

    setConfig(settingkey::CHKMacro, u"77"_s);
    EXPECT_TRUE(h.controlUpdateTerminals().ok);
    EXPECT_EQ(config(settingkey::CHKMacro), u"-1"_s);

    h.controlQuit();
    EXPECT_EQ(exitCode, 0);
}

TEST_F(OperatorTest, TelegramsAreTracedUntilADispatcherIsSet)
{
    addRestaurant();
    setConfig(u"2Ext_Palm_Qv_DiskLog"_s, u"si"_s);
    app::QvoHost &h = makeHost();
    h.start();
    const QByteArray powerOn("\x05\x00\x01", 3);
    // With no handler set, the telegram is written to the disk log as a trace line followed by an
    // empty line.
    Q_EMIT h.qvo().ReceivedTelegram(powerOn);
    EXPECT_TRUE(diskLog().last().isEmpty());
    EXPECT_TRUE(diskLog().at(diskLog().size() - 2).startsWith(u"<<< [5 - "_s)) << diskLog().join(u'\n').toStdString();

    QList<QByteArray> handled;
    h.setTelegramHandler([&](app::QvoHost &, const QByteArray &t) { handled << t; });
    Q_EMIT h.qvo().ReceivedTelegram(powerOn);
    EXPECT_EQ(handled, QList<QByteArray>{powerOn});
}

TEST_F(OperatorTest, StatsCountTheDispatchersTelegramsAndStartAfreshOnReset)
{
    addRestaurant();
    app::QvoHost &h = makeHost();
    h.start();
    const QByteArray powerOn("\x05\x00\x30", 3);
    Q_EMIT h.qvo().ReceivedTelegram(powerOn);
    // Only telegrams passed to a handler are timed.
    EXPECT_EQ(h.telegramTimings().count(), 0) << "no dispatcher, nothing handled";

    h.setTelegramHandler([](app::QvoHost &, const QByteArray &t) {
        if (t == "slow")
            QThread::msleep(3);
    });
    Q_EMIT h.qvo().ReceivedTelegram(powerOn);
    Q_EMIT h.qvo().ReceivedTelegram(QByteArray("slow"));
    Q_EMIT h.qvo().ReceivedTelegram(powerOn);
    EXPECT_EQ(h.telegramTimings().count(), 3);
    // The slow telegram's 3 ms sleep shows as at least 3000 in max, which fits the microsecond
    // fields of the stats reply.
    EXPECT_GE(h.telegramTimings().max(), 3000);

    // With true, the reply gives the three timings and a memory figure, and the counters start
    // afresh, so the next reply reports zero telegrams.
    const app::ControlReply first = h.controlStats(true);
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(first.text.startsWith(u"telegrams=3 median_us="_s)) << first.text.toStdString();
    EXPECT_FALSE(first.text.contains(u"rss_kb=-1"_s)) << first.text.toStdString();
    EXPECT_TRUE(
        h.controlStats(false).text.startsWith(u"telegrams=0 median_us=0 p99_us=0 max_us=0 rss_kb="_s));
}

} // namespace
} // namespace quarvo::test
