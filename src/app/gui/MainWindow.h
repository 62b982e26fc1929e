#pragma once

#include "app/OperatorControls.h"
#include "app/gui/TrayIcon.h"
#include "log/OperatorUi.h"

#include <QWidget>

#include <deque>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarvo::app {

// The operator's window: the window log (newest entry on top), the link status, the connect
// button, the disk-log box with its size, the delete-log and update-terminals buttons, and the
// tray icon. Minimising hides the window to the tray when there is one; a tray click brings it
// back. Closing it from its close box asks first.
class MainWindow final : public QWidget, public OperatorUi
{
    Q_OBJECT
public:
    // `trayAvailable`: the desktop has a system tray. Without one the window is minimised instead
    // of hidden, so it can always be found again.
    // `controls` may be null: the controls then do nothing.
    MainWindow(OperatorControls *controls, bool trayAvailable, QWidget *parent = nullptr);
    // Sets what the controls act on (the host is made after its window); null = nothing.
    void setControls(OperatorControls *c) { controls = c; }

    // --- OperatorUi ---
    void logEntryAdded(const QString &entry) override;
    void setStatus(const QString &text, Rgb colour) override;
    void setConnectButton(const QString &caption, bool enabled) override;
    void setDiskLogBox(bool checked, const QString &caption) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon, bool safeDefault) override;
    void inform(const QString &title, const QString &text, Icon icon) override;
    void setTrayIcon(int which, const QString &tooltip) override;
    void showWindow() override;
    void hideWindow() override;

    // Bottom right of the screen: 2 pixels from its right edge and 32 from its bottom edge.
    void placeBottomRight();
    // Handler of the tray click: minimises a visible window (which then goes to the tray),
    // otherwise shows it in normal size.
    void trayClicked();

    TrayIcon &tray() { return trayIcon; }
    QString logText() const;
    QString statusText() const;
    QString connectCaption() const;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    OperatorControls *controls;
    const bool trayAvailable;
    TrayIcon trayIcon;
    QPlainTextEdit *txtLog;
    QLabel *lblStatus;
    QPushButton *cmdConnect;
    QCheckBox *chkDiskLog;
    QPushButton *cmdRimuoviLog;
    QPushButton *cmdAggiornaPalmare;
    std::deque<int> entryLengths;
    // True while the tray click brings the window back, so the minimise rule leaves it alone.
    bool mostraInCorso = false;
    bool placed = false;
};

} // namespace quarvo::app
