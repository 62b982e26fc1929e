#pragma once

#include "TerminalTelegrams.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quarvo::sim {

// What the handheld's 160 x 160 pixel display shows (docs/scenarios.md, "Screen"): characters
// placed at pixel positions in one of two sizes, the windows the host defines, buttons, touch
// keys and touch areas, and the overlays that wait for the waiter: a list, a message box, an
// input field (at most one of each). It knows nothing of telegrams: Handheld runs the host's
// commands on it, and `touchAt` says what a touch at a point means.
class HandheldScreen
{
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 160;
    // Text lines are numbered from a window's top in steps of this many pixels (see line()).
    static constexpr int kLineStep = 10;

    enum class Font { Small, Large };
    struct Metrics
    {
        int width;
        int height;
    };
    // Small characters: 6 x 8 pixels (26 columns, 14 rows of the order area); large: 8 x 14
    // (20 columns, 8 rows).
    static Metrics metrics(Font font);
    // The font argument of SetTextStyle and ShowList: 0 small, anything else large.
    static Font fontOf(int argument) { return argument == 0 ? Font::Small : Font::Large; }

    struct Glyph
    {
        QPoint at; // top left, in pixels
        Font font = Font::Large;
        int style = 0;
        char16_t ch = u' ';
        int lineTop = 0; // top of the window it was written in: the base of its line number
        QRect cell() const;
    };
    struct Button
    {
        QRect area;
        int code = 0;
        QString label;
        QString listId;
    };
    struct Row
    {
        QString text;
        int style = 0; // the ListRowStyle in force when the row was defined
    };
    struct ShownList
    {
        QString id;
        QString title;
        QStringList rows; // data rows, row 1 first
        QList<int> rowStyles;
        Font font = Font::Large;
        int firstVisible = 0; // 0-based index of the first row on screen
    };
    struct MessageBox
    {
        int style = 0; // 67: yes and no; any other: one button
        QString title;
        QString text;
    };
    struct InputField
    {
        int maxLength = 0;
        QString prompt;
        QString typed;         // what the waiter has typed so far
        bool keyboard = false; // the on-screen keyboard's field
    };

    // What a touch at a point of the display means.
    struct Touch
    {
        enum class Kind {
            None,
            Code,          // a button or touch key: its code
            ListRow,       // row `value` (1-based) of the list on screen
            ListScroll,    // the list scrolled by `value` rows
            BoxAnswer,     // the message box answered: value 1 yes / OK, 0 no
            OrderRow,      // a dish row of the order area: value its 0-based row
            SequenceField, // the sequence column of dish row `value`
        };
        Kind kind = Kind::None;
        int value = 0;
        const Button *button = nullptr; // the button touched, when a button
    };

    HandheldScreen();

    // --- the host's commands ---
    // Window `id` becomes the current one with its pixel rectangle (clipped to the display);
    // cursor to its origin.
    void defineWindow(int id, const QRect &pixels);
    // Blanks the current window and removes its buttons and touch keys; on the whole display
    // also closes the list, message box and input field and forgets the touch areas.
    void clearWindow();
    // Cursor to `column`, `row` of the current window, in cells of the current font.
    void gotoXY(int column, int row);
    void setTextStyle(int style, int font);
    // Text at the cursor; a character whose cell does not lie wholly inside the current window
    // is not drawn (clipping); CR starts the next row at column 0.
    void printText(const QString &text);
    // Rows of the current window (in the current font's row height) `first` (0-based) to
    // first + count - 1 move by `shift` rows (positive down); what leaves the window is lost and
    // the rows left behind are blank.
    void moveRows(int first, int count, int shift);
    // The whole current window by one row: down (earlier lines come into view) or up.
    void scrollDown() { moveRows(0, rowsOfWindow() - 1, 1); }
    void scrollUp() { moveRows(1, rowsOfWindow() - 1, -1); }
    // Text printed between these two is a touch key of the current window (see docs).
    void beginTouchKey();
    void endTouchKey();
    void addTouchArea(const QRect &area);
    // A button on the current font's row height at `x`, `y`, `width`; replaces one of the same code.
    void addButton(int x, int y, int width, int code, const QString &label, const QString &listId);
    void showList(const ShownList &list);
    void showMessageBox(const MessageBox &box);
    void showInputField(const InputField &field);

    // --- the waiter ---
    void closeList() { list.reset(); }
    void closeMessageBox() { box.reset(); }
    void closeInputField() { input.reset(); }
    // A character typed into the input field (shown until it is confirmed); false without one.
    bool typeIntoField(QChar c);
    void clearField();
    // Scrolls the list on screen by `rows` (negative: up), kept within its rows.
    void scrollList(int rows);
    Touch touchAt(const QPoint &point) const;

    // --- what it shows ---
    // Text line `n`: the characters whose line number is n, each at column x / its width;
    // trailing blanks removed. A character's line number is its window's top / kLineStep plus
    // its row in that window, so line 0 is the order screen's top bar and lines 1 to 8 (14 with
    // small characters) the rows of its order area.
    QString line(int n) const;
    QStringList lines() const;
    // Whether `text` appears in a line, a button, the list on screen (title or rows), the
    // message box or the input prompt.
    bool shows(const QString &text) const;
    // Style of the character at `column` of line `n`; 0 when there is none.
    int styleAt(int column, int n) const;
    // Row `row` (0-based) of the order area in `font`, the dish row the host drew there.
    QString orderRow(int row, Font font) const;
    const std::vector<Glyph> &glyphs() const { return placed; }
    const std::optional<ShownList> &shownList() const { return list; }
    const std::optional<MessageBox> &messageBox() const { return box; }
    const std::optional<InputField> &inputField() const { return input; }
    const QList<Button> &buttons() const { return buttonList; }
    const QList<Button> &touchKeys() const { return keyList; }
    const QList<QRect> &touchAreas() const { return areas; }
    // Labels of the message box's buttons, set by the host with DefineString 0 to 3.
    void defineString(int index, const QString &text);
    QString string(int index) const;
    // Rows of the list on screen that fit below its title.
    int listRowsVisible() const;

    // The whole screen as plain text, for failure reports and `show`.
    QString render() const;

    // The order area the host draws dish rows in.
    static constexpr QRect kOrderArea{0, 17, 160, 112};

private:
    int rowsOfWindow() const;
    void place(const Glyph &g);
    int lineOf(const Glyph &g) const;

    QRect window;
    QPoint cursor; // column, row
    int style = 0;
    Font font = Font::Large;
    std::vector<Glyph> placed;
    QList<Button> buttonList;
    QList<Button> keyList;
    QList<QRect> areas;
    std::optional<int> keyStart; // glyph count when a touch key began
    QMap<int, QString> strings;
    std::optional<ShownList> list;
    std::optional<MessageBox> box;
    std::optional<InputField> input;
};

} // namespace quarvo::sim
