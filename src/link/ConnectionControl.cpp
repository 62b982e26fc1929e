/*
 * Runs the connect button, the link status shown to the operator and the driver's events.
 * cmdConnect either calls connectNetwork or, after a Yes, calls Disconnessione. The status tick
 * polls GetLinkStatus and uses statoConnesso to switch the caption between "Connetti" and
 * "Disconnetti" only when the state changes. buttonCaption and buttonEnabled mirror what the
 * window shows, and the caption decides whether the link counts as open for cmdConnect and
 * Disconnessione. Each entry point except onLinkLost runs its body inside trap, so an exception
 * becomes a report and never reaches the caller.
 */
#include "link/ConnectionControl.h"

#include "common/QvoError.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"
#include "log/OperatorUi.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {
const QString kConnect = u"Connetti"_s;
const QString kDisconnect = u"Disconnetti"_s;
constexpr OperatorUi::Rgb kBrown{128, 64, 0};
constexpr OperatorUi::Rgb kGreen{0, 128, 0};
constexpr OperatorUi::Rgb kRed{128, 0, 0};
} // namespace

ConnectionControl::ConnectionControl(QvoDriver &d, Logger &l, OperatorUi &u, ConnectionHooks h,
                                     QString tooltip, QObject *parent)
    : QObject(parent), driver(d), log(l), ui(u), hooks(std::move(h)), trayTooltip(std::move(tooltip)),
      buttonCaption(kConnect)
{
    tmrStatus.setInterval(kStatusIntervalMs);
    connect(&tmrStatus, &QTimer::timeout, this, &ConnectionControl::tmrStatusTick);
    connect(&driver, &QvoDriver::DriverError, this, &ConnectionControl::onDriverError);
    connect(&driver, &QvoDriver::NakTimeout, this, &ConnectionControl::onNakTimeout);
    connect(&driver, &QvoDriver::LinkLost, this, &ConnectionControl::onLinkLost);
    connect(&driver, &QvoDriver::LinkFound, this, &ConnectionControl::onLinkFound);
}

// Runs `body` and catches everything it throws. The number stays 0 except for a QvoError, so a
// std::exception or an unknown error is reported as 0 with its text. The report goes to
// reportError when that hook is set, otherwise to the disk log.
void ConnectionControl::trap(const QString &where, const std::function<void()> &body)
{
    long number = 0;
    QString text;
    try {
        body();
        return;
    } catch (const QvoError &e) {
        number = e.number;
        text = e.text;
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = u"errore sconosciuto"_s;
    }
    if (hooks.reportError)
        hooks.reportError(where, number, text);
    else
        log.AddDiskLog(u"ERRORE [%1]: %2 - %3"_s.arg(where).arg(number).arg(text));
}

// Caches caption and enabled state, so that setConnectEnabled and the tick can change one and
// reapply the other as it stands.
void ConnectionControl::setButton(const QString &caption, bool enabled)
{
    buttonCaption = caption;
    buttonEnabled = enabled;
    ui.setConnectButton(buttonCaption, buttonEnabled);
}

void ConnectionControl::setConnectEnabled(bool enabled)
{
    setButton(buttonCaption, enabled);
}

void ConnectionControl::cmdConnect()
{
    // The cached caption decides, not the driver: any caption but "Disconnetti" starts a
    // connection.
    if (buttonCaption != kDisconnect) {
        trap(u"formMain.cmdConnect_Click()"_s, [this] { connectNetwork(); });
        return;
    }
    trap(u"formMain.cmdConnect_Click()"_s, [this] {
        const bool yes = ui.askYesNo(u"Procedere con la disconnessione?"_s,
                                     u"ATTENZIONE: la disconnessione della rete comporta la perdita\r\n"
                                     "di tutte le ordinazioni in corso non ancora inviate!\r\n"
                                     "Si è sicuri di voler procedere?"_s,
                                     OperatorUi::Icon::Warning, false);
        if (!yes)
            return;
        Disconnessione();
        // Updates the label and the tray icon straight after disconnecting instead of on the next
        // tick. It also logs the disconnection if the link was still shown as connected.
        tmrStatusTick();
    });
}

void ConnectionControl::connectNetwork()
{
    const ConnectionSettings s = hooks.settings();
    hooks.setScreenMetrics(s.fontsPiccoli);
    log.AddDiskLog(u"Avviata connessione - COM%1 @ %2 bps / Timeout: %3 / Caratteri: %4"_s.arg(s.port)
                       .arg(s.baud)
                       .arg(s.timeOut)
                       .arg(s.fontsPiccoli ? u"piccoli"_s : u"grandi"_s));
    // Closes any link still open, so Connect always starts from a closed driver.
    driver.Disconnect();
    const long code = driver.Connect(s.port, s.baud);
    // 1 means started. The named negative codes are the driver's listed failures, and any other
    // value falls to the generic message.
    switch (code) {
    case 1:
        log.AddLog(u"Avviata connessione alla rete Quarvo."_s);
        // Disconnessione shows "Connetti" without a tick; a reconnect right after it (forced
        // refresh) must not find the old state and leave that caption on a live link.
        statoConnesso = false;
        tmrStatusTick();
        return;
    case -8:
        log.AddLog(
            u"ERRORE: risorse di sistema insufficienti (Thread). Si consiglia di riavviare Windows."_s);
        break;
    case -6:
        log.AddLog(u"ERRORE: risorse di sistema insufficienti (Timer). Si consiglia di riavviare Windows."_s);
        break;
    case -4:
        log.AddLog(u"ERRORE: impossibile accedere alla porta COM selezionata."_s);
        break;
    case -2:
        log.AddLog(u"ERRORE: porta COM non valida."_s);
        break;
    default:
        log.AddLog(u"ERRORE: la porta COM selezionata non può essere inizializzata o non è configurata "
                   "correttamente."_s);
        break;
    }
    if (const QString why = driver.ConnectFailure(); !why.isEmpty())
        log.AddLog(why);
    // On failure the caption returns to "Connetti" with the enabled state unchanged. The driver is
    // closed again, and the tick then shows the link as not connected.
    setButton(kConnect, buttonEnabled);
    driver.Disconnect();
    tmrStatusTick();
}

QString ConnectionControl::statsLine() const
{
    return u"Stats: %1 NAK1 / %2 NAK2 / %3 NAK3 / %4 NAK6 / %5 Checksum Errors / %6 Repeated Telegrams"_s
        .arg(driver.StatNak1())
        .arg(driver.StatNak2())
        .arg(driver.StatNak3())
        .arg(driver.StatNak6())
        .arg(driver.StatChecksumErrors())
        .arg(driver.StatRepeatedTelegrams());
}

void ConnectionControl::Disconnessione()
{
    trap(u"formMain.Disconnessione()"_s, [this] {
        // The link is closed and its statistics logged only while the caption shows it open.
        // Sessions, scan codes and lists are reset either way.
        if (buttonCaption == kDisconnect) {
            log.AddDiskLog(u"Disconnessione forzata"_s);
            log.AddDiskLog(statsLine());
            driver.Disconnect();
        }
        hooks.dropSessions();
        hooks.clearScanCodes();
        log.AddLog(u"Aggiornamento liste..."_s);
        // The lists decide alone: mended data enables connecting again without a restart.
        buttonEnabled = hooks.reloadLists();
        if (buttonEnabled)
            log.AddLog(u"Aggiornamento liste completato."_s);
        setButton(kConnect, buttonEnabled);
    });
}

void ConnectionControl::tmrStatusTick()
{
    // A tick entered while another is still running returns at once. inTick is cleared after trap,
    // which catches every exception from the body.
    if (inTick)
        return;
    inTick = true;
    trap(u"formMain.tmrStatus_Timer()"_s, [this] {
        const long s = driver.GetLinkStatus();
        // Searching (-1) and connecting (0) count as an open link just like connected (1 or more),
        // so the caption shows "Disconnetti" in all three states.
        if (s >= LinkSearching) {
            // statoConnesso is the last shown state: the caption and the log line change only on a
            // transition, not every second.
            if (!statoConnesso) {
                statoConnesso = true;
                setButton(kDisconnect, buttonEnabled);
            }
            if (s == LinkSearching)
                ui.setStatus(u"Ricerca della Base in corso..."_s, kBrown);
            else if (s == LinkConnecting)
                ui.setStatus(u"Connessione in corso..."_s, kBrown);
            else
                ui.setStatus(u"Connessa"_s, kGreen);
        } else {
            if (statoConnesso) {
                statoConnesso = false;
                setButton(kConnect, buttonEnabled);
                log.AddLog(u"Rete Quarvo disconnessa."_s);
            }
            ui.setStatus(u"Non connessa"_s, kRed);
        }
        // Icon 2 only while connected (status above 0). Searching and connecting show icon 1, the
        // same as a link that is down.
        ui.setTrayIcon(s > 0 ? 2 : 1, trayTooltip);
    });
    inTick = false;
}

void ConnectionControl::onDriverError(long code)
{
    trap(u"formMain.qvo_DriverError(%1)"_s.arg(code), [this, code] {
        // Only these three codes reach the window log; any other code is ignored here.
        switch (code) {
        case -1005:
            log.AddLog(u"QVOERROR (-1005): buffer di ricezione pieno."_s);
            break;
        case -1010:
            log.AddLog(u"QVOERROR (-1010): due terminali aperti contemporaneamente."_s);
            break;
        case -1012:
            log.AddLog(u"QVOERROR (-1012): terminale sconosciuto."_s);
            break;
        default:
            break;
        }
    });
}

void ConnectionControl::onLinkLost()
{
    // The status label only says "searching": the operator needs to know the link went down.
    log.AddLog(u"Rete Quarvo disconnessa."_s);
}

void ConnectionControl::onLinkFound(const QList<long> &unanswered, long droppedReplies)
{
    trap(u"formMain.qvo_LinkFound()"_s, [&] {
        // Nothing was lost with the link, so there are no screens to restore.
        if (droppedReplies == 0) {
            log.AddLog(u"Rete Quarvo riconnessa."_s);
            return;
        }
        log.AddLog(u"Rete Quarvo riconnessa. Risposte ai terminali perse con il collegamento: %1; schermate "
                   "ripristinate: %2."_s.arg(droppedReplies)
                       .arg(unanswered.size()));
        if (hooks.restoreScreens)
            hooks.restoreScreens(unanswered);
    });
}

void ConnectionControl::onNakTimeout(long terminal)
{
    trap(u"formMain.qvo_NakTimeout(%1)"_s.arg(terminal), [this, terminal] {
        // A NAK timeout from a terminal without a session is only written to disk. The NAK
        // counters below are written in both cases.
        if (hooks.markNakPending(terminal))
            log.AddLog(
                u"ATTENZIONE: comunicazioni momentaneamente interrotte col terminale n° %1 (NAK Timeout)!"_s
                    .arg(terminal));
        else
            log.AddDiskLog(u"[%1/?] NAK Timeout da terminale non registrato!"_s.arg(terminal));
        log.AddDiskLog(u"NAK status: %1 NAK1 / %2 NAK2 / %3 NAK3 / %4 NAK6"_s.arg(driver.StatNak1())
                           .arg(driver.StatNak2())
                           .arg(driver.StatNak3())
                           .arg(driver.StatNak6()));
    });
}

} // namespace quarvo
