#pragma once

#include "Handheld.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace quarvo::sim {

// A window on one virtual handheld, for taking orders by hand: its screen at a readable size, the
// list, message box and input field it shows, its buttons and keys.
class SimWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SimWindow(Handheld &terminal, QWidget *parent = nullptr);

    // Shows the terminal's current screen; called whenever the host changed it.
    void refresh();

private:
    void chooseListRow(int index);
    void openButtonList(const HandheldScreen::Button &button);
    void sendKeyItems();
    void report(bool sent);

    Handheld &t;
    QPlainTextEdit *screenView;
    QListWidget *listView;
    QLabel *listTitle;
    QLabel *boxText;
    QPushButton *yes;
    QPushButton *no;
    QLabel *prompt;
    QLineEdit *input;
    QCheckBox *cardReader;
    QSpinBox *scancode;
    QLineEdit *keyItems;
    QHBoxLayout *touchRow;
    QLabel *status;
    // A list opened by a screen button: its rows are reported after the button's touch code.
    std::optional<HandheldScreen::Button> buttonList;
};

} // namespace quarvo::sim
