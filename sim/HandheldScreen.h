#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace quarvo::sim {

// What the handheld's 160 x 160 display shows: a grid of 20 x 16 character cells (8 x 10 pixels)
// with a style per cell, the windows the host defined, buttons, and the overlays that wait for
// the waiter: a list, a message box or an input field (at most one of each).
class HandheldScreen
{
public:
    static constexpr int kWidth = 160;
    static constexpr int kColumns = 20;
    static constexpr int kRows = 16;
    static constexpr int kCellWidth = kWidth / kColumns;
    static constexpr int kCellHeight = kWidth / kRows;

    struct Button
    {
        QRect area;
        int code = 0;
        QString label;
        QString listId;
    };
    struct ShownList
    {
        QString id;
        QString title;
        QStringList rows; // data rows, row 1 first
    };
    struct MessageBox
    {
        int style = 0;
        QString title;
        QString text;
    };
    struct InputField
    {
        int maxLength = 0;
        QString prompt;
    };

    HandheldScreen();

    // Selects window `id` with its pixel rectangle (clipped to the display); cursor to its origin.
    void defineWindow(int id, const QRect &pixels);
    // Blanks the current window; on the whole display also removes buttons and overlays.
    void clearWindow();
    // Cursor to `column`, `row` of the current window.
    void gotoXY(int column, int row);
    void setTextStyle(int style, int font);
    // Text at the cursor, clipped at the window's right edge; CR starts the next row.
    void printText(const QString &text);
    void addButton(const Button &button);
    void showList(const ShownList &list);
    void showMessageBox(const MessageBox &box);
    void showInputField(const InputField &field);
    // The waiter answered: the overlay goes away.
    void closeList() { list.reset(); }
    void closeMessageBox() { box.reset(); }
    void closeInputField() { input.reset(); }

    // Row `row` of the grid, trailing blanks removed.
    QString line(int row) const;
    QStringList lines() const;
    // Whether `text` appears anywhere on the grid, in the shown list, message box or input field.
    bool shows(const QString &text) const;
    int styleAt(int column, int row) const;
    const std::optional<ShownList> &shownList() const { return list; }
    const std::optional<MessageBox> &messageBox() const { return box; }
    const std::optional<InputField> &inputField() const { return input; }
    const QList<Button> &buttons() const { return buttonList; }
    // The whole screen as plain text, for failure reports, the demo and the window.
    QString render() const;

private:
    QRect window;
    int column = 0;
    int row = 0;
    int style = 0;
    std::array<std::array<QChar, kColumns>, kRows> cells;
    std::array<std::array<int, kColumns>, kRows> styles{};
    QList<Button> buttonList;
    std::optional<ShownList> list;
    std::optional<MessageBox> box;
    std::optional<InputField> input;
};

} // namespace quarvo::sim
