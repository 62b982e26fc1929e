/*
 * Carries out the operator's window actions and the control channel's commands on one shared set
 * of host parts: the logger, the connection control, the registry of handhelds and the telegram
 * timings. Window handlers act at once, and some run inside trap with a label naming the handler.
 * Control-channel methods first check the start-up state and the link, then act, then read the
 * link again to choose the ControlReply, which is a success flag plus one line of text. Quitting
 * runs shutdown() and then finish(0), and a second request returns early once shutDown is set.
 */
#include "app/QvoHost.h"

#include "app/ProcessMemory.h"

#include "content/Settings.h"
#include "content/TerminalUpdate.h"

using namespace Qt::StringLiterals;

namespace quarvo::app {

void QvoHost::storeDiskLogSetting()
{
    // The logger's actual state is stored, not the requested one, and it is written to the
    // configuration as "si" or "no".
    dati_.settings.DiskLog = logger.DiskLog();
    server->SetConfigValue(settingkey::DiskLog, dati_.settings.DiskLog ? u"si"_s : u"no"_s);
}

void QvoHost::chkDiskLogClick(bool on)
{
    logger.SetDiskLog(on);
    // The box is redrawn from the logger, so it shows the real state and size even when the
    // requested change did not take effect.
    ui.setDiskLogBox(logger.DiskLog(), logger.SizeCaption());
    // A file that cannot be opened is reported by the logger and leaves the stored choice as it
    // is: a folder problem that passes must not switch the disk log off for good.
    if (logger.DiskLog() == on)
        trap(u"formMain.chkDiskLog_Click()"_s, [this] { storeDiskLogSetting(); });
}

void QvoHost::cmdRimuoviLogClick()
{
    logger.RemoveDiskLog();
    ui.setDiskLogBox(logger.DiskLog(), logger.SizeCaption());
}

void QvoHost::cmdAggiornaPalmareClick()
{
    trap(u"formMain.cmdAggiornaPalmare_Click()"_s, [this] { cmdAggiornaPalmare(contentContext()); });
}

void QvoHost::cmdConnectClick()
{
    connectionControl.cmdConnect();
}

void QvoHost::windowClosing()
{
    shutdown();
    finish(0);
}

ControlReply QvoHost::controlStatus()
{
    qint32 sessions = 0;
    // Registry slots run from 1 to Count() inclusive, and only slots where Palmare(i) is set count
    // as sessions.
    for (qint32 i = 1; i <= registry.Count(); ++i)
        sessions += registry.Palmare(i) ? 1 : 0;
    const QString startup = !startupDone  ? u"in-progress"_s
                            : listsLoaded ? u"complete"_s
                                          : u"incomplete (the lists could not be loaded: see the log)"_s;
    // The first arg() fills four places at once, and the third place is empty while connect is
    // enabled, so " (disabled)" appears only when it is not; sessions and startup are filled by
    // the two later arg() calls.
    return {true, u"state=\"%1\" button=\"%2\"%3 disk-log=%4 sessions=%5 startup=%6"_s
                      .arg(ui.statusText, connectionControl.caption(),
                           connectionControl.connectEnabled() ? QString() : u" (disabled)"_s,
                           logger.DiskLog() ? u"on"_s : u"off"_s)
                      .arg(sessions)
                      .arg(startup)};
}

ControlReply QvoHost::controlConnect()
{
    if (!startupDone)
        return {false, u"start-up is not complete"_s};
    if (connectionControl.linkOpen())
        return {false, u"already connected or connecting"_s};
    if (!connectionControl.connectEnabled())
        return {false, u"connect is disabled: the lists could not be loaded (see the log)"_s};
    connectionControl.cmdConnect();
    // The link is read again after cmdConnect(), because that call can fail without reporting it
    // here.
    if (!connectionControl.linkOpen())
        return {false, u"connection failed (see the log)"_s};
    return {true, u"connecting: "_s + ui.statusText};
}

ControlReply QvoHost::controlDisconnect(bool confirmed)
{
    if (!connectionControl.linkOpen())
        return {false, u"not connected"_s};
    if (confirmed) {
        connectionControl.Disconnessione();
        // The status tick's handler runs directly after the disconnection, before linkOpen() is
        // read again below.
        connectionControl.tmrStatusTick();
    } else {
        // Without confirmation the ordinary connect-button path runs; if the link stays open, the
        // reply below asks for --yes.
        connectionControl.cmdConnect();
    }
    if (connectionControl.linkOpen())
        return {false, u"disconnection not confirmed (use --yes)"_s};
    return {true, u"disconnected"_s};
}

ControlReply QvoHost::controlUpdateTerminals()
{
    if (!startupDone)
        return {false, u"start-up is not complete"_s};
    // A failure is answered on the channel rather than asked about in the window.
    cmdAggiornaPalmare(contentContext());
    return {true, u"CHKListe/CHKMacro reset: every terminal is updated at its next power-on"_s};
}

ControlReply QvoHost::controlStats(bool reset)
{
    // The reply is built before any reset, so it reports the figures from before they are cleared.
    const ControlReply reply{
        true, u"telegrams=%1 median_us=%2 p99_us=%3 max_us=%4 rss_kb=%5 peak_rss_kb=%6"_s.arg(timings.count())
                  .arg(timings.quantile(0.5))
                  .arg(timings.quantile(0.99))
                  .arg(timings.max())
                  .arg(residentKilobytes())
                  .arg(peakResidentKilobytes())};
    if (reset)
        timings.reset();
    return reply;
}

void QvoHost::controlQuit()
{
    quitWithoutAsking(u"Chiusura richiesta dal canale di controllo"_s);
}

void QvoHost::quitWithoutAsking(const QString &why)
{
    // A service manager's SIGTERM and the terminal's SIGINT may both arrive.
    if (shutDown)
        return;
    logger.AddDiskLog(why);
    shutdown();
    finish(0);
}

} // namespace quarvo::app
