#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace quarvo {

class Logger;
class OperatorUi;
class QvoDriver;

// The settings a connection is started with (read afresh at every connect).
struct ConnectionSettings
{
    long port = 1;
    long baud = 57600;
    long timeOut = 0;
    bool fontsPiccoli = false;
};

// What connecting and disconnecting needs from the layers above the link. Every hook but
// reportError must be set; without reportError an error is written to the disk log only.
struct ConnectionHooks
{
    // Port, Baud, TimeOut and FontsPiccoli of the settings record.
    std::function<ConnectionSettings()> settings;
    // Sets UltimaColonna, RigheOrdini and FontSchermo for small (true) or large characters.
    std::function<void(bool fontsPiccoli)> setScreenMetrics;
    // Releases every session and empties the session registry.
    std::function<void()> dropSessions;
    // Clears ScanCodes and SpecialScanCodes.
    std::function<void()> clearScanCodes;
    // Reloads every list from the database (CaricaListe); false when it failed.
    std::function<bool()> reloadLists;
    // When `terminal` has a session: sets its nakPending and returns true; otherwise false.
    std::function<bool(long terminal)> markNakPending;
    // The error trap's report (GestisciErrore) for an unexpected error inside these routines.
    std::function<void(const QString &where, long number, const QString &text)> reportError;
    // Gives each of `terminals` the screen of its session again (its reply went with the link).
    // Optional: without it the terminals are only counted in the window log.
    std::function<void(const QList<long> &terminals)> restoreScreens;
};

// The connect button, the link status shown in the window and the tray, and the driver's error
// and NAK events. Owns the status timer (tmrStatus, 1000 ms), which start-up enables.
class ConnectionControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStatusIntervalMs = 1000;

    // Listens to the driver's NakTimeout and DriverError. `trayTooltip` is the window caption.
    ConnectionControl(QvoDriver &driver, Logger &log, OperatorUi &ui, ConnectionHooks hooks,
                      QString trayTooltip, QObject *parent = nullptr);

    // The click on cmdConnect: connects when the caption is "Connetti", otherwise asks whether to
    // disconnect and, on Yes, disconnects. Never throws.
    void cmdConnect();
    // Closes the link (when the button says "Disconnetti", with the statistics line), drops the
    // sessions and scan codes and reloads the lists; a failed reload disables the button, a
    // successful one enables it.
    void Disconnessione();
    // The status tick (tmrStatus): label, colour, button caption and tray icon from GetLinkStatus.
    void tmrStatusTick();
    // Driver event 14 and event 12.
    void onDriverError(long code);
    void onNakTimeout(long terminal);
    // The driver lost the base station and searches again; and found it again.
    void onLinkLost();
    void onLinkFound(const QList<long> &unanswered, long droppedReplies);

    // "Stats: ... Repeated Telegrams", the statistics line also written at shutdown.
    QString statsLine() const;
    QString caption() const { return buttonCaption; }
    bool connectEnabled() const { return buttonEnabled; }
    // Enables or disables cmdConnect (start-up disables it when the lists cannot be loaded).
    void setConnectEnabled(bool enabled);

    QTimer tmrStatus;

private:
    void connectNetwork();
    void setButton(const QString &caption, bool enabled);
    void trap(const QString &where, const std::function<void()> &body);

    QvoDriver &driver;
    Logger &log;
    OperatorUi &ui;
    ConnectionHooks hooks;
    QString trayTooltip;
    QString buttonCaption;
    bool buttonEnabled = true;
    bool inTick = false;
    bool statoConnesso = false;
};

} // namespace quarvo
