#pragma once

#include "link/QvoDriver.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace quarvo {
class Logger;
class OperatorUi;
} // namespace quarvo

namespace quarvo::app {

class QvoHost;

// The connect button, the link status shown in the window and the tray, and the driver's error
// and NAK events of the host that owns it. Owns the status timer (tmrStatus, 1000 ms), which
// start-up enables.
class ConnectionControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStatusIntervalMs = 1000;

    // Listens to the driver's NakTimeout, DriverError, LinkLost, LinkFound and linkNotice (a
    // window-log line). `host` owns this object and outlives it; `ui` is the host's window;
    // `trayTooltip` is the window caption.
    ConnectionControl(QvoHost &host, OperatorUi &ui, QString trayTooltip, QObject *parent = nullptr);

    // The click on cmdConnect: connects while the link is not open, otherwise asks whether to
    // disconnect and, on Yes, disconnects. Never throws.
    void cmdConnect();
    // Closes an open link (with the statistics line), drops the sessions and scan codes and
    // reloads the lists; a failed reload disables the button, a successful one enables it.
    void Disconnessione();
    // The status tick (tmrStatus): label, colour, button caption and tray icon from the link state.
    void tmrStatusTick();
    // Driver event 14 and event 12.
    void onDriverError(qint32 code);
    void onNakTimeout(qint32 terminal);
    // The driver lost the base station and searches again; and found it again.
    void onLinkLost();
    void onLinkFound(const QList<qint32> &unanswered, qint32 droppedReplies);

    // "Stats: ... Repeated Telegrams", the statistics line also written at shutdown.
    QString statsLine() const;
    // True while the link is open as far as the operator is concerned: the button offers to
    // disconnect. It opens with a connect, or when a status tick finds the driver's link open; it
    // closes with Disconnessione, a failed connect, or a tick that finds it down.
    bool linkOpen() const { return shown != LinkState::Down; }
    // The button's caption, drawn from linkOpen(): "Connetti" or "Disconnetti".
    QString caption() const;
    bool connectEnabled() const { return buttonEnabled; }
    // Enables or disables cmdConnect (start-up disables it when the lists cannot be loaded).
    void setConnectEnabled(bool enabled);

    QTimer tmrStatus;

private:
    void connectNetwork();
    void showButton(LinkState state, bool enabled);
    void trap(const QString &where, const std::function<void()> &body);

    QvoHost &host;
    QvoDriver &driver;
    Logger &log;
    OperatorUi &ui;
    QString trayTooltip;
    // The link's state when the button last changed: Down, or the open state a tick found.
    LinkState shown = LinkState::Down;
    bool buttonEnabled = true;
    bool inTick = false;
    // The last status tick found the link open.
    bool statoConnesso = false;
};

} // namespace quarvo::app
