#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

namespace quarvo::app {

// The icon in the system tray: icon 1 (network not connected) or icon 2 (connected), both drawn
// here, and a tooltip. A click (not the context menu) is reported as `clicked`.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);

    // Icon 1 or 2; any other value shows icon 1.
    void setIcon(int which);
    int icon() const { return current; }
    void setToolTip(const QString &text) { tray.setToolTip(text); }
    QString toolTip() const { return tray.toolTip(); }
    void setVisible(bool visible) { tray.setVisible(visible); }

    // Handler of the tray's activation; a plain click or a double click counts as a click.
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    // The picture of icon 1 or 2 at `size` pixels.
    static QPixmap draw(int which, int size);

Q_SIGNALS:
    void clicked();

private:
    QSystemTrayIcon tray;
    QIcon icons[2];
    int current = 0;
};

} // namespace quarvo::app
