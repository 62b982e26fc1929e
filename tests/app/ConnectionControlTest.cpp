/*
 * Tests the connection control of a started host, first against a recording fake driver and a fake
 * operator window, then against the real wire driver. The fixture starts the host on a restaurant
 * and turns on the disk log. It sets port, baud, time-out and small characters, records every
 * screen restore, and forgets all logs, so each test sees only its own lines. Tests drive the
 * control through cmdConnect, Disconnessione and tmrStatusTick, or emit the driver's signals
 * directly. They then compare the window log, the disk log, the driver's recorded calls and what
 * the fake window was told. A reentrant window checks that a status tick started from inside
 * another one does nothing.
 */
#include "app/ConnectionControl.h"
#include "BaseStation.h"
#include "HostFixture.h"
#include "LinkFixtures.h"
#include "app/Version.h"
#include "common/QvoError.h"
#include "link/WireDriver.h"
#include "session/CQvo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quarvo;
using quarvo::app::ConnectionControl;
using quarvo::test::FakeOperatorUi;
using quarvo::test::HostFixture;
using quarvo::test::RecordingDriver;
using Rgb = OperatorUi::Rgb;

namespace {

// The connection control of a started host on the small restaurant, with the disk log on and the
// settings port 3, 19200 baud, time-out 5, small characters. The window log starts empty.
class ConnectionControlTest : public HostFixture
{
protected:
    // Order matters here: the host must be started and its lists loaded before the settings are
    // changed. The connect later reads those settings, giving "Connect(3, 19200)". forgetLogs runs
    // last so that the start-up lines are never counted.
    void SetUp() override
    {
        HostFixture::SetUp();
        addRestaurant();
        makeHost();
        ASSERT_EQ(host->start(), app::QvoHost::StartResult::Started);
        ASSERT_TRUE(host->listsReady());
        ASSERT_TRUE(host->log().SetDiskLog(true));
        Settings &s = host->dati().settings;
        s.Port = 3;
        s.Baud = 19200;
        s.TimeOut = 5;
        s.FontsPiccoli = true;
        // The restorer appends each list of terminals it is handed, so tests can compare exactly
        // which terminals had their screens rebuilt, and in what order.
        host->setScreenRestorer(
            [this](app::QvoHost &, const QList<qint32> &terminals) { restored << terminals; });
        control = &host->connection();
        // qvo is the fixture's recording driver; tests program its results and status through this
        // pointer.
        driver = qvo;
        forgetLogs();
    }

    // Window-log texts, oldest first, without the time.
    QStringList window() const { return windowLog(); }
    // Disk-log lines written since SetUp, without date and time, window-log copies left out.
    QStringList disk() const
    {
        QStringList out;
        // diskStart is the index of the first line written after forgetLogs. Empty lines and lines
        // carrying the "(MainLog) " prefix are skipped.
        for (const QString &line : diskLog().mid(diskStart)) {
            if (!line.isEmpty() && !line.startsWith(u"(MainLog) "_s))
                out << line;
        }
        return out;
    }
    // The session of `terminal`, created when it has none.
    CQvo &session(qint32 terminal)
    {
        SessionRegistry &r = host->palmari();
        // Passing true lets the lookup create the entry. hasSession below passes false, so
        // checking for a session never creates one.
        return *r.Palmare(r.GetQvoIndex(terminal, true));
    }
    bool hasSession(qint32 terminal)
    {
        SessionRegistry &r = host->palmari();
        return r.Palmare(r.GetQvoIndex(terminal, false)) != nullptr;
    }
    // Forgets the window and disk log written so far.
    void forgetLogs()
    {
        ui.logEntries.clear();
        const QStringList lines = diskLog();
        // The file ends with a line break: its last "line" is the one to come.
        diskStart = lines.isEmpty() ? 0 : lines.size() - 1;
    }
    bool largeCharacters() const
    {
        // The connect test with FontsPiccoli false expects this to be true, so the metrics from
        // ScreenMetrics::For(false) are the large ones.
        return host->schermo().FontSchermo == ScreenMetrics::For(false).FontSchermo;
    }
    // Makes the next reload of the lists fail (the waiters are gone), or mends it.
    void breakLists(bool broken)
    {
        // With every ANAGRAF row deleted, the next reload fails. The insert puts back a single
        // waiter row with ID 1, which is enough for the reload to succeed again.
        if (broken)
            admin->OpenQuery(u"DELETE FROM ANAGRAF"_s);
        else
            admin->OpenQuery(
                u"INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, MODQUANTITA, STAMP_REC_CONTI, LIBERATAVOLO, "
                "TIPOCONTO, CAMERIERE) VALUES (1, 'Mario Rossi', NULL, 'S', 'N', 'S', 'D', 'S')"_s);
    }

    // Connected and showing "Disconnetti".
    void connected()
    {
        // The status must already read connected before cmdConnect, so the caption ends on
        // "Disconnetti". The window log, the driver calls and the restore list are then cleared,
        // so the test sees only what it does itself.
        driver->linkStatus = LinkConnected;
        control->cmdConnect();
        ASSERT_EQ(control->caption(), u"Disconnetti"_s);
        ui.logEntries.clear();
        driver->linkCalls.clear();
        restored.clear();
    }

    ConnectionControl *control = nullptr;
    RecordingDriver *driver = nullptr;
    qsizetype diskStart = 0;
    QList<qint32> restored;
};

TEST_F(ConnectionControlTest, ConnectReportsEveryResultOfTheDriver)
{
    const QString generic =
        u"ERRORE: la porta COM selezionata non può essere inizializzata o non è configurata correttamente."_s;
    struct Case
    {
        qint32 code;
        QString text;
    };
    // Codes -8, -6, -4 and -2 each have their own text. Any other failing code, here 0, -3 and -5,
    // falls back to the generic text.
    const std::vector<Case> cases = {
        {-8, u"ERRORE: risorse di sistema insufficienti (Thread). Si consiglia di riavviare Windows."_s},
        {-6, u"ERRORE: risorse di sistema insufficienti (Timer). Si consiglia di riavviare Windows."_s},
        {-4, u"ERRORE: impossibile accedere alla porta COM selezionata."_s},
        {-2, u"ERRORE: porta COM non valida."_s},
        {0, generic},
        {-3, generic},
        {-5, generic},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ui.logEntries.clear();
        driver->linkCalls.clear();
        driver->connectResult = c.code;
        control->cmdConnect();
        EXPECT_EQ(window(), QStringList{c.text});
        // Every attempt opens with Disconnect() before Connect(port, baud), and a failed attempt
        // ends with a second Disconnect(), leaving the caption on "Connetti".
        EXPECT_EQ(driver->linkCalls,
                  (QStringList{u"Disconnect()"_s, u"Connect(3, 19200)"_s, u"Disconnect()"_s}));
        EXPECT_EQ(control->caption(), u"Connetti"_s);
        EXPECT_EQ(ui.connectCaption, u"Connetti"_s);
        EXPECT_EQ(ui.statusText, u"Non connessa"_s);
    }
    // Only the first disk line is checked, since the loop runs several attempts. Port 3 is written
    // as COM3, and FontsPiccoli true is written as "piccoli".
    EXPECT_EQ(disk().first(), u"Avviata connessione - COM3 @ 19200 bps / Timeout: 5 / Caratteri: piccoli"_s);
    EXPECT_FALSE(largeCharacters());
}

TEST_F(ConnectionControlTest, ASuccessfulConnectSetsTheMetricsAndShowsTheSearch)
{
    // The screen starts from setScreenMetrics(true) while the settings ask for large characters. A
    // successful connect must switch the metrics, which largeCharacters() then confirms.
    host->dati().settings.FontsPiccoli = false;
    host->setScreenMetrics(true);
    // A result of 1 counts as success. The status is set to searching, so the label and colour
    // match the -1 row of the status-tick table.
    driver->connectResult = 1;
    driver->linkStatus = LinkSearching;
    control->cmdConnect();

    EXPECT_TRUE(largeCharacters());
    EXPECT_EQ(disk(),
              QStringList{u"Avviata connessione - COM3 @ 19200 bps / Timeout: 5 / Caratteri: grandi"_s});
    EXPECT_EQ(window(), QStringList{u"Avviata connessione alla rete Quarvo."_s});
    EXPECT_EQ(driver->linkCalls, (QStringList{u"Disconnect()"_s, u"Connect(3, 19200)"_s}));
    EXPECT_EQ(ui.connectCaption, u"Disconnetti"_s);
    EXPECT_EQ(ui.statusText, u"Ricerca della Base in corso..."_s);
    EXPECT_EQ(ui.statusColour, (Rgb{128, 64, 0}));
    EXPECT_EQ(ui.trayIcon, 1);
    EXPECT_EQ(ui.trayTooltip, app::kWindowCaption);
}

TEST_F(ConnectionControlTest, StatusTickMirrorsTheLinkState)
{
    struct Case
    {
        qint32 status;
        QString label;
        Rgb colour;
        QString caption;
        int tray;
    };
    // Statuses -1 and 0 are still in progress: brown, tray icon 1, and the caption stays
    // "Disconnetti". Statuses 1 and 4 both count as connected: green, tray icon 2. Statuses -2 and
    // -7 count as down: red, caption "Connetti".
    const std::vector<Case> cases = {
        {-1, u"Ricerca della Base in corso..."_s, {128, 64, 0}, u"Disconnetti"_s, 1},
        {0, u"Connessione in corso..."_s, {128, 64, 0}, u"Disconnetti"_s, 1},
        {1, u"Connessa"_s, {0, 128, 0}, u"Disconnetti"_s, 2},
        {4, u"Connessa"_s, {0, 128, 0}, u"Disconnetti"_s, 2},
        {-2, u"Non connessa"_s, {128, 0, 0}, u"Connetti"_s, 1},
        {-7, u"Non connessa"_s, {128, 0, 0}, u"Connetti"_s, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        driver->linkStatus = c.status;
        control->tmrStatusTick();
        EXPECT_EQ(ui.statusText, c.label);
        EXPECT_EQ(ui.statusColour, c.colour);
        EXPECT_EQ(ui.connectCaption, c.caption);
        EXPECT_EQ(ui.trayIcon, c.tray);
    }
    // Only the change from connected to not connected is logged, once.
    EXPECT_EQ(window(), QStringList{u"Rete Quarvo disconnessa."_s});
}

TEST_F(ConnectionControlTest, TheCaptionIsWrittenOnlyWhenTheStateChanges)
{
    driver->linkStatus = LinkConnected;
    control->tmrStatusTick();
    ASSERT_EQ(ui.connectCaption, u"Disconnetti"_s);
    // "untouched" is a sentinel value. If a second tick in the same state wrote the caption again,
    // the sentinel would be overwritten.
    ui.connectCaption = u"untouched"_s;
    control->tmrStatusTick();
    EXPECT_EQ(ui.connectCaption, u"untouched"_s);
    EXPECT_TRUE(window().isEmpty());

    driver->linkStatus = LinkDown;
    control->tmrStatusTick();
    ui.connectCaption = u"untouched"_s;
    control->tmrStatusTick();
    EXPECT_EQ(ui.connectCaption, u"untouched"_s);
    EXPECT_EQ(window(), QStringList{u"Rete Quarvo disconnessa."_s});
}

TEST_F(ConnectionControlTest, AnsweringNoKeepsTheNetworkAndTheSessions)
{
    session(5);
    connected();
    // The only queued answer is No, and the question's safe default is also No. So either way the
    // control must neither call the driver nor drop session 5.
    ui.answers = {false};
    control->cmdConnect();

    ASSERT_EQ(ui.questions.size(), 1u);
    const FakeOperatorUi::Question &q = ui.questions[0];
    EXPECT_EQ(q.title, u"Procedere con la disconnessione?"_s);
    EXPECT_EQ(q.text,
              u"ATTENZIONE: la disconnessione della rete comporta la perdita\r\n"
              "di tutte le ordinazioni in corso non ancora inviate!\r\nSi è sicuri di voler procedere?"_s);
    EXPECT_EQ(q.icon, OperatorUi::Icon::Warning);
    EXPECT_FALSE(q.safeDefault);
    EXPECT_TRUE(driver->linkCalls.isEmpty());
    EXPECT_TRUE(hasSession(5));
    EXPECT_EQ(control->caption(), u"Disconnetti"_s);
}

TEST_F(ConnectionControlTest, AnsweringYesDisconnectsDropsSessionsAndReloadsLists)
{
    session(5);
    connected();
    // The six counters come out as 7 NAK1, 6 NAK2, 5 NAK3 and 4 NAK6. The fifth value, 3, is
    // printed as Repeated Telegrams and the sixth, 2, as Checksum Errors, so those two appear in
    // swapped order.
    driver->stats = {7, 6, 5, 4, 3, 2};
    ui.answers = {true};
    driver->linkStatus = LinkDown;
    control->cmdConnect();

    // A confirmed disconnect calls Disconnect() once and does not reconnect. The window shows the
    // list reload before the disconnect line.
    EXPECT_EQ(driver->linkCalls, QStringList{u"Disconnect()"_s});
    EXPECT_FALSE(hasSession(5));
    const QStringList lines = disk();
    const qsizetype forced = lines.indexOf(u"Disconnessione forzata"_s);
    ASSERT_GE(forced, 0) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.mid(forced, 2),
              (QStringList{
                  u"Disconnessione forzata"_s,
                  u"Stats: 7 NAK1 / 6 NAK2 / 5 NAK3 / 4 NAK6 / 2 Checksum Errors / 3 Repeated Telegrams"_s}));
    EXPECT_EQ(window(), (QStringList{u"Aggiornamento liste..."_s, u"Aggiornamento liste completato."_s,
                                     u"Rete Quarvo disconnessa."_s}));
    EXPECT_EQ(ui.connectCaption, u"Connetti"_s);
    EXPECT_EQ(ui.statusText, u"Non connessa"_s);
    EXPECT_TRUE(control->connectEnabled());
}

TEST_F(ConnectionControlTest, AReconnectRightAfterDisconnessioneShowsDisconnetti)
{
    // A forced refresh: Disconnessione then connect, with no status tick between them.
    connected();
    // The caption is set to "Connetti" directly, with no tick in between, so the following
    // cmdConnect must still treat the link as not connected and show "Disconnetti" again.
    control->Disconnessione();
    ASSERT_EQ(ui.connectCaption, u"Connetti"_s);
    driver->linkStatus = LinkSearching;
    control->cmdConnect();
    EXPECT_EQ(ui.connectCaption, u"Disconnetti"_s);
    EXPECT_EQ(control->caption(), u"Disconnetti"_s);
    EXPECT_EQ(ui.statusText, u"Ricerca della Base in corso..."_s);
}

TEST_F(ConnectionControlTest, DisconnessioneWhileDisconnectedOnlyReloads)
{
    session(5);
    // While not connected, nothing is sent to the driver and no forced-disconnect line is written.
    // The session is still dropped and the lists are still reloaded.
    control->Disconnessione();
    EXPECT_TRUE(driver->linkCalls.isEmpty());
    EXPECT_TRUE(disk().filter(u"Disconnessione forzata"_s).isEmpty());
    EXPECT_FALSE(hasSession(5));
    EXPECT_TRUE(window().contains(u"Aggiornamento liste completato."_s));
}

TEST_F(ConnectionControlTest, AFailedReloadDisablesTheConnectButton)
{
    connected();
    breakLists(true);
    // The reload starts ("Aggiornamento liste...") but never reports completion. It leaves the
    // scan codes at 0 and disables the connect button both in the control and in the window.
    control->Disconnessione();
    EXPECT_EQ(window().first(), u"Aggiornamento liste..."_s);
    EXPECT_FALSE(window().contains(u"Aggiornamento liste completato."_s));
    EXPECT_EQ(host->dati().ScanCodes(5), 0) << "the scan codes are cleared";
    EXPECT_FALSE(control->connectEnabled());
    EXPECT_FALSE(ui.connectEnabled);
    EXPECT_EQ(ui.connectCaption, u"Connetti"_s);
}

// The data was mended after the failure: the refresh that loads the lists lets the network connect
// again without a restart.
TEST_F(ConnectionControlTest, AReloadThatSucceedsEnablesTheConnectButtonAgain)
{
    breakLists(true);
    control->Disconnessione();
    ASSERT_FALSE(control->connectEnabled());
    breakLists(false);
    // The second refresh loads the lists again, which turns the connect button back on while the
    // caption stays "Connetti".
    control->Disconnessione();
    EXPECT_TRUE(control->connectEnabled());
    EXPECT_TRUE(ui.connectEnabled);
    EXPECT_EQ(ui.connectCaption, u"Connetti"_s);
}

TEST_F(ConnectionControlTest, AnErrorInsideIsReportedAndDoesNotEscape)
{
    connected();
    // The fault is thrown from inside the driver's Disconnect. The control must catch it and write
    // the code and text, prefixed with formMain.Disconnessione(), to the disk log.
    driver->disconnectFault = [] { throw QvoError(3021, u"Nessun record corrente."_s); };
    EXPECT_NO_THROW(control->Disconnessione());
    EXPECT_TRUE(disk().contains(u"ERRORE [formMain.Disconnessione()]: 3021 - Nessun record corrente."_s))
        << disk().join(u'\n').toStdString();
}

TEST_F(ConnectionControlTest, ALostLinkIsLoggedAndTheTerminalsWithoutReplyGetTheirScreensWhenItIsBack)
{
    connected();
    driver->linkStatus = LinkSearching;
    // The driver keeps searching after the loss. So the tick logs the disconnection once but
    // leaves the caption on "Disconnetti".
    Q_EMIT driver->LinkLost();
    control->tmrStatusTick();
    EXPECT_EQ(window(), QStringList{u"Rete Quarvo disconnessa."_s});
    EXPECT_EQ(control->caption(), u"Disconnetti"_s) << "the driver goes on searching";

    struct Case
    {
        QList<qint32> terminals;
        qint32 replies;
        QString line;
        QList<qint32> restored;
    };
    // With no terminals and no lost replies, only the plain line is written. With terminals {3, 5}
    // and 3 lost replies, the line reports 3 replies and 2 restored screens, the size of the list,
    // and the restorer receives {3, 5}.
    const std::vector<Case> cases = {
        {{}, 0, u"Rete Quarvo riconnessa."_s, {}},
        {{3, 5},
         3,
         u"Rete Quarvo riconnessa. Risposte ai terminali perse con il collegamento: 3; schermate ripristinate: 2."_s,
         {3, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        ui.logEntries.clear();
        restored.clear();
        Q_EMIT driver->LinkFound(c.terminals, c.replies);
        EXPECT_EQ(window(), QStringList{c.line});
        EXPECT_EQ(restored, c.restored);
    }
}

TEST_F(ConnectionControlTest, DriverErrorsAreLoggedByCode)
{
    // Only -1005, -1010 and -1012 produce window lines. Codes -1 and -1006 are emitted but must
    // write nothing.
    for (qint32 code : {-1005, -1010, -1012, -1, -1006})
        Q_EMIT driver->DriverError(code);
    EXPECT_EQ(window(), (QStringList{u"QVOERROR (-1005): buffer di ricezione pieno."_s,
                                     u"QVOERROR (-1010): due terminali aperti contemporaneamente."_s,
                                     u"QVOERROR (-1012): terminale sconosciuto."_s}));
}

TEST_F(ConnectionControlTest, NakTimeoutMarksTheSessionOrLogsAnUnknownTerminal)
{
    CQvo &known = session(12);
    // Forgets the lines written while session 12 was created, so only the NAK events are compared.
    forgetLogs();
    driver->stats = {1, 2, 3, 4, 0, 0};
    Q_EMIT driver->NakTimeout(12);
    // Terminal 12 has a session: its dialogue is marked NAK-pending and the window gets a warning,
    // which disk() leaves out as a window copy. Terminal 40 has none: it gets a disk line before
    // its NAK status line, and no session is created for it. Each event writes a status line with
    // the first four counters.
    Q_EMIT driver->NakTimeout(40);

    EXPECT_TRUE(known.dialogue().nakPending());
    EXPECT_FALSE(hasSession(40));
    EXPECT_EQ(
        window(),
        QStringList{
            u"ATTENZIONE: comunicazioni momentaneamente interrotte col terminale n° 12 (NAK Timeout)!"_s});
    EXPECT_EQ(disk(), (QStringList{u"NAK status: 1 NAK1 / 2 NAK2 / 3 NAK3 / 4 NAK6"_s,
                                   u"[40/?] NAK Timeout da terminale non registrato!"_s,
                                   u"NAK status: 1 NAK1 / 2 NAK2 / 3 NAK3 / 4 NAK6"_s}));
}

// An operator window whose label update runs the status tick again, as a nested event loop would.
class ReentrantUi final : public OperatorUi
{
public:
    void logEntryAdded(const QString &) override {}
    // Calls the status tick while the outer tick is still inside setStatus. Counting the calls
    // shows whether the nested tick ran.
    void setStatus(const QString &, Rgb) override
    {
        ++statusCalls;
        if (control)
            control->tmrStatusTick();
    }
    void setConnectButton(const QString &, bool) override {}
    void setDiskLogBox(bool, const QString &) override {}
    // No operator answers here, so the safe default is returned.
    bool askYesNo(const QString &, const QString &, Icon, bool safeDefault) override { return safeDefault; }
    void inform(const QString &, const QString &, Icon) override {}
    void setTrayIcon(int, const QString &) override { ++trayCalls; }
    void showWindow() override {}
    void hideWindow() override {}

    ConnectionControl *control = nullptr;
    int statusCalls = 0;
    int trayCalls = 0;
};

using ConnectionControlTick = HostFixture;

TEST_F(ConnectionControlTick, ATickThatFindsOneRunningDoesNothing)
{
    ReentrantUi view;
    // The host uses view as its operator window, and qvo is its recording driver.
    ConnectionControl &control = makeHost(false, false, &view).connection();
    qvo->linkStatus = LinkConnected;
    view.control = &control;
    control.tmrStatusTick();
    control.tmrStatusTick();
    // Each top-level tick reports status and tray once. If the nested tick ran, every setStatus
    // would start another tick and both counts would exceed 2.
    EXPECT_EQ(view.statusCalls, 2);
    EXPECT_EQ(view.trayCalls, 2);
}

// The control over the real driver and a virtual base station on 127.0.0.1.
using ConnectionControlOverTheWire = HostFixture;

TEST_F(ConnectionControlOverTheWire, ShowsTheLinkAndItsEventsAsTheBaseStationReportsThem)
{
    sim::BaseStation base;
    // The base station listens on a loopback TCP port, and the wire settings point the driver at
    // that port.
    ASSERT_TRUE(base.listenTcp());
    WireDriverSettings wire;
    wire.tcpHost = u"127.0.0.1"_s;
    wire.tcpPort = base.tcpPort();
    wire.tickMs = 40;
    wire.silentTicks = 25;
    addRestaurant();
    app::QvoHost &h = makeHost(false, false, nullptr, std::make_unique<WireDriver>(wire));
    ASSERT_EQ(h.start(), app::QvoHost::StartResult::Started);
    SessionRegistry &registry = h.palmari();
    // Creating terminal 9's session makes the base station's NAK timeout hit a known terminal, so
    // it yields a window warning.
    ASSERT_NE(registry.Palmare(registry.GetQvoIndex(9, true)), nullptr);
    ui.logEntries.clear();
    ConnectionControl &control = h.connection();

    control.cmdConnect();
    // The tick is repeated until the driver's real link reports connected; waitUntil bounds the
    // wait.
    ASSERT_TRUE(quarvo::test::waitUntil([&] {
        control.tmrStatusTick();
        return ui.statusText == u"Connessa"_s;
    }));
    EXPECT_EQ(ui.trayIcon, 2);
    EXPECT_EQ(ui.connectCaption, u"Disconnetti"_s);

    ASSERT_TRUE(base.sendNakTimeout(9));
    ASSERT_TRUE(base.sendDriverError(-1010));
    // Entry 0 is the connect line. The NAK warning and the driver error follow, in the order the
    // base station sent them.
    ASSERT_TRUE(quarvo::test::waitUntil([&] { return ui.logEntries.size() == 3; }));
    EXPECT_TRUE(ui.logEntries[1].contains(u"col terminale n° 9 (NAK Timeout)!"_s));
    EXPECT_TRUE(ui.logEntries[2].contains(u"QVOERROR (-1010): due terminali aperti contemporaneamente."_s));

    ui.answers = {true};
    // The queued Yes confirms the disconnect. The status changes at once, while the base station
    // only notices the dropped link later, hence the wait.
    control.cmdConnect();
    EXPECT_EQ(ui.statusText, u"Non connessa"_s);
    EXPECT_EQ(ui.trayIcon, 1);
    EXPECT_TRUE(quarvo::test::waitUntil([&] { return !base.hostLinked(); }));
}

// A serial device that cannot be opened is named with the system's reason, after the line of the
// result code.
TEST_F(ConnectionControlOverTheWire, ASerialDeviceThatCannotBeOpenedIsNamedWithTheReason)
{
    // The device path lies in the test's temporary directory, where no such device exists, so
    // opening it fails.
    const QString device = dir.filePath(u"ttyQUARVO"_s);
    WireDriverSettings wire;
    wire.serialDevice = device;
    addRestaurant();
    app::QvoHost &h = makeHost(false, false, nullptr, std::make_unique<WireDriver>(wire));
    ASSERT_EQ(h.start(), app::QvoHost::StartResult::Started);
    ConnectionControl &control = h.connection();

    control.cmdConnect();
    ASSERT_FALSE(ui.logEntries.isEmpty());
    const QString last = ui.logEntries.last();
    EXPECT_TRUE(last.contains(u"Serial device %1 cannot be opened: "_s.arg(device))) << last.toStdString();
    EXPECT_FALSE(last.endsWith(u": "_s)) << "the reason is given";
    EXPECT_EQ(control.caption(), u"Connetti"_s);
}

} // namespace
