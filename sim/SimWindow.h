#pragma once

#include "Handheld.h"

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quarvo::sim {

// The handheld's display drawn at a readable scale; a click is a touch at that point of the
// display (buttons, touch keys, list rows, the message box, dish rows).
class ScreenView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kScale = 3;
    explicit ScreenView(Handheld &terminal, QWidget *parent = nullptr);
    QSize sizeHint() const override;

Q_SIGNALS:
    // A click landed on nothing that takes a touch, or its telegram could not be sent.
    void touchRefused();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Handheld &t;
};

// A window on one virtual handheld, to take orders by hand: its screen, the keypad, the scancode
// keys the stored macros define and any other scancode, a line of `keys` items, power on and off.
class SimWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SimWindow(Handheld &terminal, QWidget *parent = nullptr);

    ScreenView *screenView() const { return view; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshKeys();
    void sendKeyItems();
    void report(bool sent);

    Handheld &t;
    ScreenView *view;
    QGridLayout *scancodeKeys;
    QCheckBox *cardReader;
    QSpinBox *scancode;
    QLineEdit *keyItems;
    QLabel *status;
    QList<int> shownKeys;
};

} // namespace quarvo::sim
