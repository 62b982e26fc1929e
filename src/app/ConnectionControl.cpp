/*
 * Ties the operator's connect button and status display to the driver's link to the base.
 * cmdConnect either connects through connectNetwork or, after a confirmation, runs Disconnessione,
 * which also clears the sessions and reloads the lists. tmrStatusTick polls the driver's link
 * state, uses statoConnesso to spot transitions, and refreshes the button, status label and tray
 * icon. The driver's signals for errors, NAK timeouts and lost or found links are logged here.
 * Every handler body runs inside trap, so exceptions become error reports instead of leaving the
 * slot.
 */
#include "app/ConnectionControl.h"

#include "app/QvoHost.h"
#include "common/QvoError.h"
#include "log/Logger.h"
#include "log/OperatorUi.h"
#include "session/CQvo.h"

using namespace Qt::StringLiterals;

namespace quarvo::app {

namespace {
const QString kConnect = u"Connetti"_s;
const QString kDisconnect = u"Disconnetti"_s;
constexpr OperatorUi::Rgb kBrown{128, 64, 0};
constexpr OperatorUi::Rgb kGreen{0, 128, 0};
constexpr OperatorUi::Rgb kRed{128, 0, 0};
} // namespace

ConnectionControl::ConnectionControl(QvoHost &h, OperatorUi &u, QString tooltip, QObject *parent)
    : QObject(parent), host(h), driver(h.qvo()), log(h.log()), ui(u), trayTooltip(std::move(tooltip))
{
    // The status timer is given its interval and slot here but is not started here.
    tmrStatus.setInterval(kStatusIntervalMs);
    connect(&tmrStatus, &QTimer::timeout, this, &ConnectionControl::tmrStatusTick);
    connect(&driver, &QvoDriver::DriverError, this, &ConnectionControl::onDriverError);
    connect(&driver, &QvoDriver::NakTimeout, this, &ConnectionControl::onNakTimeout);
    connect(&driver, &QvoDriver::LinkLost, this, &ConnectionControl::onLinkLost);
    connect(&driver, &QvoDriver::LinkFound, this, &ConnectionControl::onLinkFound);
    connect(&driver, &QvoDriver::linkNotice, this, [this](const QString &text) { log.AddLog(text); });
}

// Runs body; a QvoError keeps its number and text, a std::exception gives number 0 with what(),
// anything else a fixed text. Every case ends in GestisciErrore with `where`, and nothing is
// rethrown.
void ConnectionControl::trap(const QString &where, const std::function<void()> &body)
{
    qint32 number = 0;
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
    host.errors().GestisciErrore(where, number, text);
}

QString ConnectionControl::caption() const
{
    // The caption follows whether the driver's link is open, not the recorded `shown` state.
    return linkOpen() ? kDisconnect : kConnect;
}

void ConnectionControl::showButton(LinkState state, bool enabled)
{
    shown = state;
    buttonEnabled = enabled;
    ui.setConnectButton(caption(), buttonEnabled);
}

void ConnectionControl::setConnectEnabled(bool enabled)
{
    // Keeps the recorded link state and changes only whether the button can be pressed.
    showButton(shown, enabled);
}

void ConnectionControl::cmdConnect()
{
    // With no link open, connecting needs no confirmation.
    if (!linkOpen()) {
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
        // The tick right after disconnecting moves the status label and tray icon to the down
        // state at once.
        tmrStatusTick();
    });
}

void ConnectionControl::connectNetwork()
{
    const Settings &s = host.dati().settings;
    host.setScreenMetrics(s.FontsPiccoli);
    log.AddDiskLog(u"Avviata connessione - COM%1 @ %2 bps / Timeout: %3 / Caratteri: %4"_s.arg(s.Port)
                       .arg(s.Baud)
                       .arg(s.TimeOut)
                       .arg(s.FontsPiccoli ? u"piccoli"_s : u"grandi"_s));
    // Any earlier link is closed before Connect opens a new one.
    driver.Disconnect();
    const qint32 code = driver.Connect(s.Port, s.Baud);
    // Connect returns 1 on success; the known negative codes get their own messages and any other
    // value the generic one.
    switch (code) {
    case 1:
        log.AddLog(u"Avviata connessione alla rete Quarvo."_s);
        // Disconnessione closes the button without a tick; a reconnect right after it (forced
        // refresh) must not find the old state and leave the button closed on a live link.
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
    // The driver's own reason, when it has one, is logged after the message for the code.
    if (const QString why = driver.ConnectFailure(); !why.isEmpty())
        log.AddLog(why);
    // On failure the button shows down and keeps its enabled flag, the driver is closed again, and
    // a tick refreshes the label.
    showButton(LinkState::Down, buttonEnabled);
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
        // Only an open link is closed and logged with its statistics; sessions, scan codes and
        // lists are reset in every case.
        if (linkOpen()) {
            log.AddDiskLog(u"Disconnessione forzata"_s);
            log.AddDiskLog(statsLine());
            driver.Disconnect();
        }
        host.palmari().Clear();
        host.dati().ScanCodes.Clear();
        host.dati().SpecialScanCodes.Clear();
        log.AddLog(u"Aggiornamento liste..."_s);
        // The lists decide alone: mended data enables connecting again without a restart.
        buttonEnabled = host.reloadLists();
        if (buttonEnabled)
            log.AddLog(u"Aggiornamento liste completato."_s);
        showButton(LinkState::Down, buttonEnabled);
    });
}

void ConnectionControl::tmrStatusTick()
{
    // A tick called while another is still running returns at once. trap never throws, so inTick
    // is always cleared again.
    if (inTick)
        return;
    inTick = true;
    trap(u"formMain.tmrStatus_Timer()"_s, [this] {
        const LinkState s = driver.linkState();
        // statoConnesso makes the button update and the disconnect log happen only on a change of
        // state, not on every tick.
        if (s != LinkState::Down && !statoConnesso) {
            statoConnesso = true;
            showButton(s, buttonEnabled);
        } else if (s == LinkState::Down && statoConnesso) {
            statoConnesso = false;
            showButton(s, buttonEnabled);
            log.AddLog(u"Rete Quarvo disconnessa."_s);
        }
        switch (s) {
        case LinkState::Searching:
            ui.setStatus(u"Ricerca della Base in corso..."_s, kBrown);
            break;
        case LinkState::Connecting:
            ui.setStatus(u"Connessione in corso..."_s, kBrown);
            break;
        case LinkState::Connected:
            ui.setStatus(u"Connessa"_s, kGreen);
            break;
        case LinkState::Down:
            ui.setStatus(u"Non connessa"_s, kRed);
            break;
        }
        // The tray shows icon 2 only on a fully connected link, icon 1 while searching, connecting
        // or down.
        ui.setTrayIcon(s == LinkState::Connected ? 2 : 1, trayTooltip);
    });
    inTick = false;
}

void ConnectionControl::onDriverError(qint32 code)
{
    trap(u"formMain.qvo_DriverError(%1)"_s.arg(code), [this, code] {
        // Only these three codes are logged; other codes pass without a message.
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

void ConnectionControl::onLinkFound(const QList<qint32> &unanswered, qint32 droppedReplies)
{
    trap(u"formMain.qvo_LinkFound()"_s, [&] {
        // With no replies lost, no screens need restoring.
        if (droppedReplies == 0) {
            log.AddLog(u"Rete Quarvo riconnessa."_s);
            return;
        }
        log.AddLog(u"Rete Quarvo riconnessa. Risposte ai terminali perse con il collegamento: %1; schermate "
                   "ripristinate: %2."_s.arg(droppedReplies)
                       .arg(unanswered.size()));
        // The terminals whose replies were lost get their screens shown again.
        host.restoreScreens(unanswered);
    });
}

void ConnectionControl::onNakTimeout(qint32 terminal)
{
    trap(u"formMain.qvo_NakTimeout(%1)"_s.arg(terminal), [this, terminal] {
        SessionRegistry &registry = host.palmari();
        // Palmare returns a session only for a registered terminal; otherwise the timeout is
        // written to the disk log alone.
        if (CQvo *session = registry.Palmare(registry.GetQvoIndex(terminal, false))) {
            session->dialogue().noteNakTimeout();
            log.AddLog(
                u"ATTENZIONE: comunicazioni momentaneamente interrotte col terminale n° %1 (NAK Timeout)!"_s
                    .arg(terminal));
        } else {
            log.AddDiskLog(u"[%1/?] NAK Timeout da terminale non registrato!"_s.arg(terminal));
        }
        // The NAK counters go to the disk log on every timeout, registered terminal or not.
        log.AddDiskLog(u"NAK status: %1 NAK1 / %2 NAK2 / %3 NAK3 / %4 NAK6"_s.arg(driver.StatNak1())
                           .arg(driver.StatNak2())
                           .arg(driver.StatNak3())
                           .arg(driver.StatNak6()));
    });
}

} // namespace quarvo::app
