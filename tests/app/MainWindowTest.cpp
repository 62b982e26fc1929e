/*
 * Exercises the main window on its own and inside a started host. It covers hiding to the tray and
 * returning, minimising instead when no tray is used, and the newest-first capped log view. It
 * also covers the buttons and check box reaching their OperatorControls actions, plus placement,
 * title and tray icon. The second constructor argument is true wherever the tray is used and false
 * in the test without one.
 */
#include "HostFixture.h"
#include "app/gui/MainWindow.h"
#include "log/Logger.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::app::MainWindow;
using quarvo::app::OperatorControls;

namespace {

// Runs the event loop until `done` holds or a second passes.
template <typename F>
bool waitFor(F done)
{
    // Each pass handles events for up to 10 ms. done() is checked once more after the deadline, so
    // a condition met on the last pass still counts.
    QDeadlineTimer deadline(1000);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(MainWindowTest, MinimisingHidesToTheTrayAndATrayClickBringsItBack)
{
    MainWindow window({}, true);
    window.showWindow();
    ASSERT_TRUE(window.isVisible());

    // The hide that follows minimising arrives in a later event, hence the wait.
    window.showMinimized();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); })) << "a minimised window goes to the tray";

    // A Trigger activation restores the window at once, neither hidden nor minimised.
    window.tray().onActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    // Not hidden again by the restore's own state change.
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());

    window.tray().onActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); })) << "a click on a shown window sends it to the tray";

    // A Context activation must not toggle the window.
    window.tray().onActivated(QSystemTrayIcon::Context);
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "the context menu is not a click";
}

TEST(MainWindowTest, WithoutATrayTheWindowIsMinimisedNeverHidden)
{
    // With the second argument false, hideWindow minimises instead of hiding, so the window stays
    // visible.
    MainWindow window({}, false);
    window.showWindow();
    window.hideWindow();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
}

TEST(MainWindowTest, LogIsNewestFirstAndCapped)
{
    MainWindow window({}, true);
    // Entries arrive with CRLF endings and are shown with LF, newest on top.
    window.logEntryAdded(u"10:00.01 - primo\r\n\r\n"_s);
    window.logEntryAdded(u"10:00.02 - secondo\r\n\r\n"_s);
    EXPECT_EQ(window.logText(), u"10:00.02 - secondo\n\n10:00.01 - primo\n\n"_s);

    // With a cap of N, these N+5 entries plus the two above make N+7. The view keeps the N newest,
    // riga N+4 on top down to riga 5, and drops primo, secondo and riga 0 to riga 4.
    for (int i = 0; i < quarvo::Logger::kWindowLogCap + 5; ++i)
        window.logEntryAdded(u"riga %1\r\n\r\n"_s.arg(i));
    const QString text = window.logText();
    EXPECT_TRUE(text.startsWith(u"riga %1\n"_s.arg(quarvo::Logger::kWindowLogCap + 4)));
    EXPECT_TRUE(text.endsWith(u"riga 5\n\n"_s)) << text.right(40).toStdString();
    EXPECT_FALSE(text.contains(u"primo"_s));
}

TEST(MainWindowTest, ControlsCallTheirActions)
{
    struct Recorder final : OperatorControls
    {
        QStringList calls;
        void cmdConnectClick() override { calls << u"connect"_s; }
        void chkDiskLogClick(bool on) override { calls << (on ? u"disklog on"_s : u"disklog off"_s); }
        void cmdRimuoviLogClick() override { calls << u"remove"_s; }
        void cmdAggiornaPalmareClick() override { calls << u"update"_s; }
        void windowClosing() override { calls << u"closing"_s; }
    } actions;
    const QStringList &calls = actions.calls;
    MainWindow window(&actions, true);
    window.showWindow();

    // Setting the box's stored state to checked must not reach chkDiskLogClick.
    window.setDiskLogBox(true, u"Log dettagliato su disco (dimensioni: 3 KB)"_s);
    EXPECT_TRUE(calls.isEmpty()) << "showing the stored state is not a click";

    window.findChild<QPushButton *>(u"cmdConnect"_s)->click();
    // The box was checked above, so this click unchecks it and reports off.
    window.findChild<QCheckBox *>(u"chkDiskLog"_s)->click();
    window.findChild<QPushButton *>(u"cmdRimuoviLog"_s)->click();
    window.findChild<QPushButton *>(u"cmdAggiornaPalmare"_s)->click();
    window.close();
    EXPECT_EQ(calls, (QStringList{u"connect"_s, u"disklog off"_s, u"remove"_s, u"update"_s, u"closing"_s}));

    // The caption and the enabled state of the connect button are set together.
    window.setConnectButton(u"Disconnetti"_s, false);
    EXPECT_EQ(window.connectCaption(), u"Disconnetti"_s);
    EXPECT_FALSE(window.findChild<QPushButton *>(u"cmdConnect"_s)->isEnabled());
}

TEST(MainWindowTest, PlacedAtTheBottomRight)
{
    MainWindow window({}, true);
    window.showWindow();
    window.placeBottomRight();
    const QRect screen = window.screen()->geometry();
    const QRect frame = window.frameGeometry();
    // The frame sits 2 pixels from the right edge and 32 from the bottom of the whole screen
    // geometry.
    EXPECT_EQ(screen.right() - frame.right(), 2);
    EXPECT_EQ(screen.bottom() - frame.bottom(), 32);
    EXPECT_EQ(window.windowTitle(), u"Quarvo Host v1.22.2"_s);
}

TEST(MainWindowTest, TrayIconsDifferAndFollowTheLink)
{
    // Drawn at 32 pixels, icons 1 and 2 must differ from each other and from a plain image of the
    // same size and format.
    const QImage down = quarvo::app::TrayIcon::draw(1, 32).toImage();
    const QImage up = quarvo::app::TrayIcon::draw(2, 32).toImage();
    EXPECT_NE(down, up);
    EXPECT_NE(down, QImage(32, 32, down.format()));

    MainWindow window({}, true);
    // The number and tooltip given to setTrayIcon are what the tray then reports.
    window.setTrayIcon(2, u"Quarvo Host v1.22.2"_s);
    EXPECT_EQ(window.tray().icon(), 2);
    EXPECT_EQ(window.tray().toolTip(), u"Quarvo Host v1.22.2"_s);
    window.setTrayIcon(1, u"Quarvo Host v1.22.2"_s);
    EXPECT_EQ(window.tray().icon(), 1);
}

} // namespace

namespace quarvo::test {
namespace {

using WindowAfterStartupTest = HostFixture;

TEST_F(WindowAfterStartupTest, ShowsTheLogAndStatusAndComesBackFromTheTray)
{
    addRestaurant();
    MainWindow window({}, true);
    app::QvoHost &h = makeHost(false, false, &window);
    // The host becomes the window's controls, so the window's buttons act on the host.
    window.setControls(&h);
    ASSERT_EQ(h.start(), app::QvoHost::StartResult::Started);
    EXPECT_FALSE(window.isVisible()) << "a good start goes to the tray";
    EXPECT_EQ(window.tray().icon(), 1);

    window.tray().onActivated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(window.isVisible());
    QApplication::processEvents();
    // Each shown entry is a time, " - " and the text, ending in a single LF.
    EXPECT_TRUE(window.logText().contains(u" - Creazione liste completata.\n"_s)) << window.logText().toStdString();
    EXPECT_TRUE(window.logText().indexOf(u"Creazione liste completata."_s) <
                window.logText().indexOf(u"Collegamento con Tirlo Automation stabilito."_s))
        << "newest entry on top";
    EXPECT_EQ(window.statusText(), u"Non connessa"_s);
    EXPECT_EQ(window.connectCaption(), u"Connetti"_s);

    // The screenshot goes to QUARVO_BINARY_DIR when it is set, otherwise to the current folder.
    const QString png = QDir(qEnvironmentVariable("QUARVO_BINARY_DIR", QDir::currentPath()))
                            .filePath(u"quarvohost-window.png"_s);
    EXPECT_TRUE(window.grab().save(png)) << png.toStdString();

    window.showMinimized();
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
    window.close();
    EXPECT_EQ(exitCode, 0) << "closing the window runs the shutdown";
}

} // namespace
} // namespace quarvo::test
