// The handheld's screen model: command sequences against the screens they must leave, in both
// character sizes, and what a touch at a point means.
#include "Handheld.h"
#include "HandheldScreen.h"

#include "link/QvoDriver.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo;
using namespace quarvo::sim;

namespace {

using Font = HandheldScreen::Font;

// The order area filled as the host draws it: row r holds its letter in the first and the last
// column (the dish text and the sequence digit), in the given size.
HandheldScreen filledOrderArea(Font font, int rows)
{
    // Window 0 is the order area; text style 65 is paired with size 0 for small and 1 for large,
    // as the screen tests use it throughout.
    HandheldScreen s;
    s.defineWindow(0, HandheldScreen::kOrderArea);
    s.setTextStyle(65, font == Font::Small ? 0 : 1);
    // The last column is the area width divided by the character width, minus one: with the 20
    // large columns the alphabet test shows, last is 19, and with 26 small ones it is 25.
    const int last = HandheldScreen::kOrderArea.width() / HandheldScreen::metrics(font).width - 1;
    for (int r = 0; r < rows; ++r) {
        // Letters run from A, one per row, at both ends, so a row moved whole keeps equal ends
        // while a row only partly moved shows as "?".
        const QString letter(QChar(u'A' + r));
        s.gotoXY(0, r);
        s.printText(letter);
        s.gotoXY(last, r);
        s.printText(letter);
    }
    return s;
}

// The order area as one letter per row ("." for a blank row); a row whose two ends differ is
// shown as "?", a torn row.
QString orderLetters(const HandheldScreen &s, Font font, int rows)
{
    QString out;
    for (int r = 0; r < rows; ++r) {
        const QString row = s.orderRow(r, font);
        // A row of only spaces counts as blank, which also means any row that reaches front() and
        // back() is not empty.
        if (row.trimmed().isEmpty())
            out += u'.';
        else if (row.front() != row.back())
            out += u'?';
        else
            out += row.front();
    }
    return out;
}

// One row move and the letters it must leave; count 0 and -1 select the plain scroll calls instead
// of moveRows.
struct MoveCase
{
    const char *what;
    Font font;
    // moveRows(first, count, shift); count 0: scrollDown(), count -1: scrollUp()
    int first, count, shift;
    const char *expected;
};

TEST(ScreenModel, ScrollsAndRowMovesAtTopMiddleAndBottomInBothSizes)
{
    // Each case starts from a full area: A to H in 8 large rows, A to N in 14 small ones. "S 3"
    // moves rows 0 to 4 down by 3 and blanks rows 0 to 2, giving "...ABCDE". A block of 1 at row 7
    // shifted by 1 loses H below the area and leaves row 7 blank. Rows 6 to 8 reach past row 7, so
    // that move is ignored. "small: S 12" carries A and B over M and N and keeps the rows between.
    const MoveCase cases[] = {
        // large characters: 8 rows
        {"scroll down one (S 1)", Font::Large, 0, 0, 0, ".ABCDEFG"},
        {"scroll up one (S -1)", Font::Large, 0, -1, 0, "BCDEFGH."},
        {"S 3", Font::Large, 0, 5, 3, "...ABCDE"},
        {"S -3", Font::Large, 3, 5, -3, "DEFGH..."},
        {"insertion at the top", Font::Large, 0, 7, 1, ".ABCDEFG"},
        {"insertion in the middle", Font::Large, 3, 4, 1, "ABC.DEFG"},
        {"insertion above the last row", Font::Large, 6, 1, 1, "ABCDEF.G"},
        {"removal at the top", Font::Large, 1, 7, -1, "BCDEFGH."},
        {"removal of two in the middle", Font::Large, 5, 3, -2, "ABCFGH.."},
        {"removal of the row above the last", Font::Large, 7, 1, -1, "ABCDEFH."},
        {"a block that would leave the area", Font::Large, 7, 1, 1, "ABCDEFG."},
        {"a block beyond the area does nothing", Font::Large, 6, 3, 1, "ABCDEFGH"},
        // small characters: 14 rows
        {"small: scroll down one", Font::Small, 0, 0, 0, ".ABCDEFGHIJKLM"},
        {"small: scroll up one", Font::Small, 0, -1, 0, "BCDEFGHIJKLMN."},
        {"small: S 12 moves only its block", Font::Small, 0, 2, 12, "..CDEFGHIJKLAB"},
        {"small: S -5", Font::Small, 5, 9, -5, "FGHIJKLMN....."},
        {"small: insertion at the top", Font::Small, 0, 13, 1, ".ABCDEFGHIJKLM"},
        {"small: insertion in the middle", Font::Small, 6, 7, 1, "ABCDEF.GHIJKLM"},
        {"small: insertion above the last row", Font::Small, 12, 1, 1, "ABCDEFGHIJKL.M"},
        {"small: removal at the top", Font::Small, 1, 13, -1, "BCDEFGHIJKLMN."},
        {"small: removal in the middle", Font::Small, 8, 6, -1, "ABCDEFGIJKLMN."},
        {"small: removal of the row above the last", Font::Small, 13, 1, -1, "ABCDEFGHIJKLN."},
    };
    for (const MoveCase &c : cases) {
        // The row count follows the size: 8 large rows or 14 small ones fill the same order area.
        const int rows = c.font == Font::Small ? 14 : 8;
        HandheldScreen s = filledOrderArea(c.font, rows);
        if (c.count == 0)
            s.scrollDown();
        else if (c.count == -1)
            s.scrollUp();
        else
            s.moveRows(c.first, c.count, c.shift);
        EXPECT_EQ(orderLetters(s, c.font, rows), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(ScreenModel, MovesStayInsideTheCurrentWindow)
{
    // Windows 1 and 2 hold their own text above and below the order area, so rows moved out of
    // window 0 must not reach them.
    HandheldScreen s = filledOrderArea(Font::Large, 8);
    // The top bar above the order area and the button bar below it are other windows.
    s.defineWindow(1, QRect(0, 0, 160, 14));
    s.printText(u"Tavolo 5"_s);
    s.defineWindow(2, QRect(0, 132, 160, 28));
    s.printText(u"BARRA"_s);
    s.defineWindow(0, HandheldScreen::kOrderArea);
    s.setTextStyle(65, 1);
    // Moving down by one pushes H out and gives ".ABCDEFG"; moving up by two then drops the blank
    // row and A above the window and leaves "BCDEFG..".
    s.moveRows(0, 8, 1);
    s.moveRows(0, 8, -2);
    EXPECT_EQ(s.line(0), u"Tavolo 5");
    EXPECT_EQ(s.line(13), u"BARRA");
    EXPECT_EQ(orderLetters(s, Font::Large, 8), u"BCDEFG.."_s);
}

TEST(ScreenModel, CharacterSizesColumnsClippingAndClear)
{
    HandheldScreen s;
    s.defineWindow(0, HandheldScreen::kOrderArea);
    const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"_s;
    s.setTextStyle(65, 0);
    s.printText(alphabet);
    s.setTextStyle(72, 1);
    s.gotoXY(0, 5);
    s.printText(alphabet);
    // The 30 characters are cut to the window width: 26 small ones or 20 large ones.
    EXPECT_EQ(s.line(1), alphabet.left(26)) << "26 small characters, cut at the window's edge";
    EXPECT_EQ(s.orderRow(5, Font::Large), alphabet.left(20)) << "20 large ones";
    EXPECT_EQ(s.styleAt(3, 1), 65);
    EXPECT_EQ(s.styleAt(3, 1 + 5), 72) << "large row 5 of the order area is line 6";
    // A row below the window's last one is not drawn at all.
    s.gotoXY(0, 8);
    s.printText(u"FUORI"_s);
    EXPECT_FALSE(s.shows(u"FUORI"_s));
    // Clearing a window leaves the rest of the display.
    s.defineWindow(1, QRect(0, 0, 160, 14));
    s.printText(u"TESTA"_s);
    s.defineWindow(0, HandheldScreen::kOrderArea);
    s.clearWindow();
    EXPECT_EQ(s.line(1), u"");
    EXPECT_EQ(s.line(0), u"TESTA");
    // A character printed over another replaces it, whatever the sizes.
    s.defineWindow(1, QRect(0, 0, 160, 14));
    s.setTextStyle(65, 0);
    s.printText(u"ab"_s);
    EXPECT_EQ(s.line(0), u"abSTA") << "small characters replace only the large ones they cover";
}

TEST(ScreenModel, TouchesLandOnWhatTheScreenShows)
{
    using Kind = HandheldScreen::Touch::Kind;
    HandheldScreen s;
    // The top bar's two scroll keys line up from the right, leaving the last column.
    s.defineWindow(1, QRect(0, 0, 160, 14));
    for (QChar arrow : {QChar(31), QChar(30)}) {
        s.beginTouchKey();
        s.printText(QString(arrow) + u' ');
        s.endTouchKey();
    }
    // A touch area covers the whole top bar, yet a touch in it on plain text, such as (20, 5) on
    // the table name, gives no touch.
    s.addTouchArea(QRect(QPoint(0, 0), QPoint(159, 13)));
    s.gotoXY(0, 0);
    s.printText(u"Tavolo 5"_s);
    s.defineWindow(2, QRect(0, 132, 160, 28));
    s.addButton(80, 134, 40, 54, u"OK"_s, {});
    s.defineWindow(0, HandheldScreen::kOrderArea);
    s.setTextStyle(65, 1);
    EXPECT_EQ(s.line(0), u"Tavolo 5       ~ ~"_s);
    // Order rows start at y 17 and are 14 pixels high, so y = 17 + 14 * 3 + 2 is row 3. x 155 at
    // the right edge of row 7 is its sequence field, and (100, 140) lies in the OK button, which
    // reports 54.
    const struct
    {
        QPoint at;
        Kind kind;
        int value;
    } cases[] = {
        {{17 * 8 + 2, 5}, Kind::Code, 50}, // down arrow
        {{15 * 8 + 2, 5}, Kind::Code, 51}, // up arrow
        {{100, 140}, Kind::Code, 54},
        {{20, 17 + 14 * 3 + 2}, Kind::OrderRow, 3},
        {{155, 17 + 14 * 7}, Kind::SequenceField, 7},
        {{20, 5}, Kind::None, 0},
    };
    for (const auto &c : cases) {
        const HandheldScreen::Touch t = s.touchAt(c.at);
        EXPECT_EQ(t.kind, c.kind) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(t.value, c.value) << c.at.x() << "," << c.at.y();
    }

    // A list of 25 rows in large characters, more than fit on one page.
    HandheldScreen::ShownList list{u"CAME"_s, u"CAMERIERI"_s, {}, {}, Font::Large, 0};
    for (int i = 1; i <= 25; ++i)
        list.rows.append(u"Cameriere %1"_s.arg(i));
    s.showList(list);
    // List rows are 14 pixels high below a 14-pixel title, so y = 14 + 14 * 2 + 3 is the third
    // row, value 3.
    EXPECT_EQ(s.touchAt({20, 14 + 14 * 2 + 3}).value, 3) << "third row under the title";
    EXPECT_EQ(s.touchAt({155, 3}).kind, Kind::ListScroll);
    // Scrolling by the value that the title's scroll touch reports moves one page: the top row,
    // which reported 1 before, now reports 11.
    s.scrollList(s.touchAt({155, 3}).value);
    EXPECT_EQ(s.touchAt({20, 14 + 3}).value, 11) << "a page further on";
    s.scrollList(100);
    // Scrolling far past the end is clamped, so the last page ends on row 25.
    EXPECT_EQ(s.shownList()->firstVisible, 25 - s.listRowsVisible()) << "never beyond the last row";

    s.showMessageBox({67, u"CONFERMA"_s, u"Chiudere?"_s});
    // While the message box is open, its answer areas give 1 on the left and 0 on the right, and
    // any touch elsewhere gives none.
    EXPECT_EQ(s.touchAt({40, 120}).kind, Kind::BoxAnswer);
    EXPECT_EQ(s.touchAt({40, 120}).value, 1);
    EXPECT_EQ(s.touchAt({120, 120}).value, 0);
    EXPECT_EQ(s.touchAt({20, 40}).kind, Kind::None) << "the box takes every touch";
}

// Narrows a plain int id to the byte a wire command carries.
wire::Command command(int id, QVariantList args = {})
{
    return wire::Command{quint8(id), std::move(args)};
}

// Wraps the commands in one screen telegram from the host to terminal 1.
wire::Frame screen(QList<wire::Command> commands)
{
    return wire::Frame::telegramOut(1, InstrScreen, std::move(commands));
}

// Records and accepts every telegram a handheld sends; the lambda keeps a pointer to this, so a
// Sent must outlive the Handheld that uses its sender.
struct Sent
{
    QList<QByteArray> telegrams;
    Handheld::Sender sender()
    {
        return [this](const QByteArray &t) {
            telegrams.append(t);
            return true;
        };
    }
};

// Each case feeds a list as PrintText pieces. A CR may close a row or open one, an empty piece
// between CRs is an empty row that keeps its place, and one text may carry several rows; the first
// row is the title.
TEST(ScreenModel, ListRowsComeAsAStreamAndEmptyRowsKeepTheirPlace)
{
    const struct
    {
        const char *what;
        QStringList texts;
        QString title;
        QStringList rows;
    } cases[] = {
        {"a waiter without a name",
         {u"CAMERIERI\r"_s, u"Mario\r"_s, u"\r"_s, u"Luca\r"_s},
         u"CAMERIERI"_s,
         {u"Mario"_s, u""_s, u"Luca"_s}},
        {"rows opened by CR",
         {u"\rCONTO SEPARATO"_s, u"\rLista piatti"_s, u"\rLista sottoconti"_s},
         u"CONTO SEPARATO"_s,
         {u"Lista piatti"_s, u"Lista sottoconti"_s}},
        {"a title without CR",
         {u"PRENOTAZIONE"_s, u"\rRossi"_s, u"\rBianchi"_s},
         u"PRENOTAZIONE"_s,
         {u"Rossi"_s, u"Bianchi"_s}},
        {"several rows in one text", {u"T\rA\r\rB\r"_s}, u"T"_s, {u"A"_s, u""_s, u"B"_s}},
    };
    for (const auto &c : cases) {
        Sent sent;
        Handheld t(1, sent.sender());
        // Between BeginList and EndList the texts build the list LIST, and ShowList then puts it
        // on screen.
        QList<wire::Command> commands{command(cmd::BeginList, {u"LIST"_s})};
        for (const QString &text : c.texts)
            commands.append(command(cmd::PrintText, {text}));
        commands += {command(cmd::EndList), command(cmd::ShowList, {u"LIST"_s, 1, 0, u""_s})};
        t.hostTelegram(screen(commands));
        ASSERT_TRUE(t.screen().shownList()) << c.what;
        EXPECT_EQ(t.screen().shownList()->title, c.title) << c.what;
        EXPECT_EQ(t.screen().shownList()->rows, c.rows) << c.what;
    }
}

// Lists the terminal opens by itself report their rows after what opened them: a button of the
// table menu as a choice (F7), keys and buttons of the order screen as order-screen rows (FE).
TEST(ScreenModel, ListsOpenedByTheTerminalReportTheirRowsAfterWhatOpenedThem)
{
    Sent sent;
    Handheld t(1, sent.sender());
    // TAVO and P1 are plain lists; MENU gets its row through SetName, which refers to P1, and that
    // row is the category row opened later.
    t.hostTelegram(screen({command(cmd::BeginList, {u"TAVO"_s}), command(cmd::PrintText, {u"TAVOLI\r"_s}),
                           command(cmd::PrintText, {u"Tavolo 1\rTavolo 2\r"_s}), command(cmd::EndList),
                           command(cmd::BeginList, {u"P1  "_s}),
                           command(cmd::PrintText, {u"PRIMI\rLasagne\r"_s}), command(cmd::EndList),
                           command(cmd::BeginList, {u"MENU"_s}), command(cmd::PrintText, {u"MENU\r"_s}),
                           command(cmd::SetName, {u"Primi\x03\x04P1  \r"_s}), command(cmd::EndList)}));
    // The table menu: a button outside any touch area.
    t.hostTelegram(screen({command(cmd::DefineWindow, {0, 0, 0, 160, 160}), command(cmd::ClearWindow),
                           command(cmd::Button, {10, 30, 140, 50, u"LISTA TAVOLI\0"_s, u"TAVO"_s})}));
    // Pressing the button opens TAVO on the handheld alone; only picking a row sends a telegram,
    // and the list then closes.
    ASSERT_TRUE(t.press(u"LISTA TAVOLI"_s));
    EXPECT_TRUE(sent.telegrams.isEmpty()) << "the list opens without a telegram";
    ASSERT_TRUE(t.pick(2));
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100fd32f702f700"));
    EXPECT_FALSE(t.screen().shownList());

    // The order screen: a bar of buttons in a touch area, and a key defined by the macros.
    t.hostTelegram(screen({command(cmd::DefineWindow, {2, 0, 132, 160, 28}),
                           command(cmd::Button, {0, 134, 40, 53, u"MENU\0"_s, u"MENU"_s}),
                           command(139, {0, 132, 159, 159}), command(cmd::TouchpadKey, {2, 6, 5, u"P1  "_s}),
                           command(cmd::TouchpadKey, {3, 6, 5, u"P1  "_s}),
                           command(cmd::TouchpadKey, {3, 0, 0, u""_s})}));
    // The bar's MENU button reports 53 and opens MENU; keys 2 and 3 were bound to P1, and key 3
    // was then bound to nothing.
    ASSERT_TRUE(t.press(53));
    ASSERT_TRUE(t.pick(1)) << "the category row opens its dish list";
    EXPECT_EQ(t.screen().shownList()->id, u"P1  ");
    ASSERT_TRUE(t.pick(1));
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100fd35fe01fe01"));
    // The digit typed before key 2 is held and sent in the same telegram as the key and the
    // closed-list row.
    ASSERT_TRUE(t.keypad('2'));
    ASSERT_TRUE(t.pressKey(2));
    ASSERT_TRUE(t.pick(telegram::kRowClosed));
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100fa32f802feff"))
        << "digits typed before a key go with it, ahead of the list's row";
    ASSERT_TRUE(t.pressKey(3)) << "a key whose function was removed";
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100f803"));

    // A list the host shows is a choice of its own, unless the order screen takes it into its
    // key string (command 127 after it).
    t.hostTelegram(screen({command(cmd::ShowList, {u"P1  "_s, 1, 0, u""_s})}));
    // A list the host shows, picked alone, sends a choice; with command 127 after it, the row
    // joins the order screen's key string instead. After a pick no list remains, so picking again
    // fails.
    ASSERT_TRUE(t.pick(1));
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100f701f700"));
    t.hostTelegram(screen({command(cmd::ShowList, {u"P1  "_s, 1, 0, u""_s}), command(127)}));
    ASSERT_TRUE(t.pick(1));
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100fe01"));
    EXPECT_FALSE(t.pick(1)) << "no list on screen";
}

TEST(ScreenModel, TheOnScreenKeyboardCollectsTheTextUntilItsEndKey)
{
    Sent sent;
    Handheld t(1, sent.sender());
    // One telegram opens an input field with the on-screen keyboard in window 3, then adds four
    // buttons 22 pixels apart from x 3: A, B, an end key with code 17, and CL with code 8.
    QList<wire::Command> keyboard{command(151, {14}), command(cmd::DefineWindow, {3, 0, 20, 160, 140}),
                                  command(153, {u"DESCRIZIONE:"_s})};
    const QList<std::pair<int, QString>> keys{
        {'A', u"A"_s}, {'B', u"B"_s}, {17, QString(QChar(17))}, {8, u"CL"_s}};
    int slot = 0;
    for (const auto &[code, label] : keys)
        keyboard.append(command(cmd::Button, {3 + slot++ * 22, 40, 22, code, label}));
    t.hostTelegram(screen(keyboard));
    ASSERT_TRUE(t.screen().inputField());
    EXPECT_TRUE(t.screen().inputField()->keyboard);
    ASSERT_TRUE(t.press(u"A"_s));
    ASSERT_TRUE(t.press(u"CL"_s));
    ASSERT_TRUE(t.press(u"B"_s));
    // Slot 1 is B, so x = 3 + 22 + 5 lands inside it, and a touch there types just as a press
    // does.
    ASSERT_TRUE(t.touch(QPoint(3 + 1 * 22 + 5, 45))) << "the B key, touched";
    // CL removed the A, leaving the two Bs; none of the keys pressed so far has sent anything.
    EXPECT_EQ(t.screen().inputField()->typed, u"BB");
    EXPECT_TRUE(sent.telegrams.isEmpty());
    // The end key sends the typed text, followed by its own code, in one telegram and closes the
    // field.
    ASSERT_TRUE(t.press(17));
    EXPECT_EQ(sent.telegrams.takeLast(), QByteArray::fromHex("01002100fd42fd42fd11"));
    EXPECT_FALSE(t.screen().inputField());
}

} // namespace
