#include "app/gui/TrayIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace quarvo::app {

namespace {
QIcon makeIcon(int which)
{
    QIcon icon;
    for (const int size : {16, 22, 32, 48})
        icon.addPixmap(TrayIcon::draw(which, size));
    return icon;
}
} // namespace

TrayIcon::TrayIcon(QObject *parent) : QObject(parent), icons{makeIcon(1), makeIcon(2)}
{
    connect(&tray, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    setIcon(1);
}

void TrayIcon::setIcon(int which)
{
    const int normalised = which == 2 ? 2 : 1;
    if (normalised == current)
        return;
    current = normalised;
    tray.setIcon(icons[current - 1]);
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        Q_EMIT clicked();
}

// A handheld seen from the front: dark body, a screen that is grey while the network is down and
// green while it is up, and a signal mark above it that is struck through while down.
QPixmap TrayIcon::draw(int which, int size)
{
    const bool up = which == 2;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    p.scale(s, s);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 44, 52));
    p.drawRoundedRect(QRectF(8, 6, 16, 25), 3, 3);
    p.setBrush(up ? QColor(0, 170, 60) : QColor(150, 150, 150));
    p.drawRect(QRectF(10, 9, 12, 10));
    p.setBrush(QColor(210, 210, 210));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(10 + col * 4.5, 22 + row * 4, 3, 2.5));

    QPen signal(up ? QColor(0, 170, 60) : QColor(128, 0, 0), 2.2);
    signal.setCapStyle(Qt::RoundCap);
    p.setPen(signal);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(19, 0, 12, 12), 0, 90 * 16);
    p.drawArc(QRectF(23, 4, 4, 4), 0, 90 * 16);
    if (!up)
        p.drawLine(QPointF(19, 10), QPointF(31, 0));
    return pixmap;
}

} // namespace quarvo::app
