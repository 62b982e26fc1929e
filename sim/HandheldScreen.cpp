/*
 * The screen model of the simulated handheld: glyphs placed at pixel cells inside the current
 * window, buttons and touch keys with codes, and an optional list, message box and input field.
 * The cursor commands gotoXY, setTextStyle and printText place glyphs in the window, and each
 * glyph overwrites any glyph whose cell it overlaps. clearWindow and moveRows remove or shift
 * glyphs inside the window. beginTouchKey and endTouchKey turn the text printed between them into
 * a key. touchAt maps a pixel to what answers there, while lines, shows and render read the model
 * back as text.
 */
#include "HandheldScreen.h"

#include "ScreenLayout.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

// The whole display: windows are clipped to it, and clearing exactly this window also drops the
// list, box, input field and touch areas.
const QRect kDisplay(0, 0, HandheldScreen::kWidth, HandheldScreen::kHeight);

// The code of the first touch key of a window; the next ones count up (the top bar's scroll
// keys: 50 down, 51 up).
constexpr int kFirstTouchKeyCode = 50;

} // namespace

HandheldScreen::Metrics HandheldScreen::metrics(Font f)
{
    // Small cells are 6 by 8 pixels; every other font uses 8 by 14.
    return f == Font::Small ? Metrics{6, 8} : Metrics{8, 14};
}

QRect HandheldScreen::Glyph::cell() const
{
    const Metrics m = metrics(font);
    return QRect(at, QSize(m.width, m.height));
}

HandheldScreen::HandheldScreen() : window(kDisplay) {}

void HandheldScreen::defineWindow(int id, const QRect &pixels)
{
    // A new window simply replaces the old one, whatever its id.
    Q_UNUSED(id);
    window = pixels.intersected(kDisplay);
    cursor = {};
}

int HandheldScreen::rowsOfWindow() const
{
    // Whole rows only: a 100-pixel-high window in the 14-pixel font holds 7 rows.
    return window.height() / metrics(font).height;
}

void HandheldScreen::clearWindow()
{
    // A glyph goes when its top-left point is inside the window, but a button or key only when its
    // whole area is.
    std::erase_if(placed, [&](const Glyph &g) { return window.contains(g.at); });
    const auto inside = [&](const Button &b) { return window.contains(b.area); };
    buttonList.removeIf(inside);
    keyList.removeIf(inside);
    if (window == kDisplay) {
        list.reset();
        box.reset();
        input.reset();
        areas.clear();
    }
    // An unfinished touch key is abandoned.
    keyStart.reset();
    cursor = {};
}

void HandheldScreen::gotoXY(int column, int row)
{
    cursor = {column, row};
}

void HandheldScreen::setTextStyle(int s, int f)
{
    style = s;
    font = fontOf(f);
}

void HandheldScreen::place(const Glyph &g)
{
    const QRect cell = g.cell();
    // Overlap is tested in pixels, so a glyph in one font also erases glyphs of another font that
    // it partly covers.
    std::erase_if(placed, [&](const Glyph &o) { return o.cell().intersects(cell); });
    placed.push_back(g);
}

void HandheldScreen::printText(const QString &text)
{
    const Metrics m = metrics(font);
    for (QChar ch : text) {
        // Each CR or LF moves to column 0 of the next row, so a CR LF pair advances two rows.
        if (ch == u'\r' || ch == u'\n') {
            cursor = {0, cursor.y() + 1};
            continue;
        }
        Glyph g;
        // The cursor counts cells of the current font from the window's corner: column 3, row 2 in
        // the small font with the window at (10,20) gives pixel (28,36).
        g.at = window.topLeft() + QPoint(cursor.x() * m.width, cursor.y() * m.height);
        g.font = font;
        g.style = style;
        g.ch = ch.unicode();
        g.lineTop = window.top();
        // A character outside the window is dropped, but the cursor still advances, so later text
        // keeps its column.
        if (cursor.x() >= 0 && cursor.y() >= 0 && window.contains(g.cell()))
            place(g);
        cursor.rx() += 1;
    }
}

void HandheldScreen::moveRows(int first, int count, int shift)
{
    const int h = metrics(font).height;
    const int rows = rowsOfWindow();
    // The band must lie within the window's rows; otherwise nothing moves.
    if (first < 0 || count < 1 || first + count > rows || shift == 0)
        return;
    const int top = window.top() + first * h;
    // Example: first 1, count 2, 14-pixel font, window top 0 gives the band y 14 to 41.
    const int bottom = top + count * h; // exclusive
    const auto inBand = [&](const Glyph &g) {
        return g.at.y() >= top && g.at.y() < bottom && window.contains(g.at);
    };
    std::vector<Glyph> moving;
    std::copy_if(placed.begin(), placed.end(), std::back_inserter(moving), inBand);
    std::erase_if(placed, inBand);
    // Whatever lay where the block lands is overwritten.
    const QRect target(window.left(), top + shift * h, window.width(), count * h);
    // The landing band is cleared before the moved glyphs go back, so they replace what was there.
    std::erase_if(placed, [&](const Glyph &g) { return target.intersected(window).contains(g.at); });
    for (Glyph &g : moving) {
        g.at.ry() += shift * h;
        // Moved glyphs whose cell leaves the window are lost.
        if (window.contains(g.cell()))
            placed.push_back(g);
    }
}

void HandheldScreen::beginTouchKey()
{
    // Glyphs placed from this index on form the key.
    keyStart = int(placed.size());
}

void HandheldScreen::endTouchKey()
{
    if (!keyStart)
        return;
    // place() can erase earlier glyphs and shrink the vector, so the recorded index is clamped to
    // its size.
    const auto from = placed.begin() + std::min<qsizetype>(*keyStart, qsizetype(placed.size()));
    keyStart.reset();
    if (from == placed.end())
        return;
    QRect area;
    for (auto it = from; it != placed.end(); ++it)
        area |= it->cell();
    // Keys line up leftwards from the window's right edge, the last column left to the text.
    int right = window.right() + 1 - metrics(from->font).width;
    int index = 0;
    // Each key already in the window pushes the new key left of it and raises its code by one: the
    // second key gets 51.
    for (const Button &k : keyList)
        if (window.contains(k.area)) {
            right = std::min(right, k.area.left());
            ++index;
        }
    // Example: key text spanning x 0 to 15 with right at 232 shifts every glyph by 216.
    const int dx = right - (area.right() + 1);
    for (auto it = from; it != placed.end(); ++it)
        it->at.rx() += dx;
    area.translate(dx, 0);
    // Moved keys may now cover earlier text: the key wins.
    std::vector<Glyph> key(from, placed.end());
    placed.erase(from, placed.end());
    for (const Glyph &g : key)
        place(g);
    QString label;
    for (const Glyph &g : key)
        label += QChar(g.ch);
    keyList.append({area, kFirstTouchKeyCode + index, label, {}});
}

void HandheldScreen::addTouchArea(const QRect &area)
{
    areas.append(area.intersected(kDisplay));
}

void HandheldScreen::addButton(int x, int y, int width, int code, const QString &label, const QString &listId)
{
    buttonList.removeIf([&](const Button &b) { return b.code == code; });
    // The height is one row of the current font.
    buttonList.append({QRect(x, y, width, metrics(font).height), code, label, listId});
}

void HandheldScreen::showList(const ShownList &l)
{
    list = l;
    // A newly shown list always starts at its first row.
    list->firstVisible = 0;
}

void HandheldScreen::showMessageBox(const MessageBox &b)
{
    box = b;
}

void HandheldScreen::showInputField(const InputField &field)
{
    input = field;
}

bool HandheldScreen::typeIntoField(QChar c)
{
    // A maxLength of 0 or less means no limit; with maxLength 4 and four characters typed, a fifth
    // is refused.
    if (!input || (input->maxLength > 0 && input->typed.size() >= input->maxLength))
        return false;
    input->typed += c;
    return true;
}

void HandheldScreen::clearField()
{
    if (input)
        input->typed.clear();
}

int HandheldScreen::listRowsVisible() const
{
    return list ? layout::listRowsVisible(list->font) : 0;
}

void HandheldScreen::scrollList(int rows)
{
    if (!list)
        return;
    // The last page stays full: with 12 rows and 5 visible, firstVisible ranges from 0 to 7.
    const int last = std::max(0, int(list->rows.size()) - listRowsVisible());
    list->firstVisible = std::clamp(list->firstVisible + rows, 0, last);
}

void HandheldScreen::defineString(int index, const QString &text)
{
    strings.insert(index, text);
}

QString HandheldScreen::string(int index) const
{
    // Undefined indices 0 to 3 fall back to these defaults; any other undefined index gives an
    // empty string.
    static const QStringList defaults{u"SI"_s, u"NO"_s, u"OK"_s, u"ANNULLA"_s};
    return strings.value(index, defaults.value(index));
}

HandheldScreen::Touch HandheldScreen::touchAt(const QPoint &p) const
{
    using Kind = Touch::Kind;
    if (!kDisplay.contains(p))
        return {};
    // An open message box takes every touch: its first answer button reports 1, the others 0, and
    // anything else nothing.
    if (box) {
        const QList<QRect> answers = layout::boxButtons(box->style);
        for (qsizetype i = 0; i < answers.size(); ++i)
            if (answers[i].contains(p))
                return {Kind::BoxAnswer, i == 0 ? 1 : 0};
        return {};
    }
    if (list) {
        const layout::ListGeometry g = layout::listGeometry(list->font);
        // The scroll arrows move by one page of rows.
        if (g.up.contains(p))
            return {Kind::ListScroll, -g.rows};
        if (g.down.contains(p))
            return {Kind::ListScroll, g.rows};
        if (p.y() >= g.firstRowY) {
            // Rows are reported from 1: with firstVisible 5, a touch in the second visible row
            // gives 7.
            const int row = list->firstVisible + (p.y() - g.firstRowY) / g.rowHeight;
            if (row < list->rows.size())
                return {Kind::ListRow, row + 1};
        }
        return {};
    }
    for (const Button &b : buttonList)
        if (b.area.contains(p))
            return {Kind::Code, b.code, &b};
    for (const Button &k : keyList)
        if (k.area.contains(p))
            return {Kind::Code, k.code, &k};
    // The order area takes strokes while the order screen (with its touch areas) is up.
    if (!areas.isEmpty() && kOrderArea.contains(p)) {
        // The order rows are read in the font of the first glyph found in the order area, else in
        // the current font.
        Font f = font;
        for (const Glyph &g : placed)
            if (kOrderArea.contains(g.at)) {
                f = g.font;
                break;
            }
        const Metrics m = metrics(f);
        const int row = (p.y() - kOrderArea.top()) / m.height;
        const int lastColumn = kOrderArea.width() / m.width - 1;
        const int column = (p.x() - kOrderArea.left()) / m.width;
        if (row >= kOrderArea.height() / m.height)
            return {};
        // The last column is the sequence field; both kinds report the row counted from 0.
        return {column >= lastColumn ? Kind::SequenceField : Kind::OrderRow, row};
    }
    return {};
}

int HandheldScreen::lineOf(const Glyph &g) const
{
    // A line number is the window top's line in kLineStep units plus the glyph's rows into that
    // window in its own font.
    return g.lineTop / kLineStep + (g.at.y() - g.lineTop) / metrics(g.font).height;
}

QString HandheldScreen::line(int n) const
{
    QString s;
    for (const Glyph &g : placed) {
        if (lineOf(g) != n)
            continue;
        const qsizetype column = g.at.x() / metrics(g.font).width;
        if (s.size() <= column)
            s.resize(column + 1, u' ');
        // Control characters show as ~.
        s[column] = g.ch < 32 ? QChar(u'~') : QChar(g.ch);
    }
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

QStringList HandheldScreen::lines() const
{
    int last = -1;
    for (const Glyph &g : placed)
        last = std::max(last, lineOf(g));
    QStringList out;
    // At least as many lines as the display height holds in kLineStep units, even when they are
    // empty.
    for (int n = 0; n <= std::max(last, kHeight / kLineStep - 1); ++n)
        out.append(line(n));
    return out;
}

int HandheldScreen::styleAt(int column, int n) const
{
    for (const Glyph &g : placed)
        if (lineOf(g) == n && g.at.x() / metrics(g.font).width == column)
            return g.style;
    return 0;
}

QString HandheldScreen::orderRow(int row, Font f) const
{
    const Metrics m = metrics(f);
    // The row is padded with blanks to the full width of the area.
    QString s(kOrderArea.width() / m.width, u' ');
    const int y = kOrderArea.top() + row * m.height;
    for (const Glyph &g : placed)
        if (g.at.y() == y && g.font == f && kOrderArea.contains(g.at))
            s[(g.at.x() - kOrderArea.left()) / m.width] = QChar(g.ch);
    return s;
}

bool HandheldScreen::shows(const QString &text) const
{
    const auto has = [&](const QString &s) { return s.contains(text, Qt::CaseSensitive); };
    const QStringList all = lines();
    if (std::any_of(all.begin(), all.end(), has))
        return true;
    for (const QList<Button> *buttons : {&buttonList, &keyList})
        for (const Button &b : *buttons)
            if (has(b.label))
                return true;
    if (list && (has(list->title) || std::any_of(list->rows.begin(), list->rows.end(), has)))
        return true;
    if (box && (has(box->title) || has(box->text)))
        return true;
    return input && has(input->prompt);
}

QString HandheldScreen::render() const
{
    const QStringList text = lines();
    // The frame is at least 20 characters wide.
    qsizetype width = 20;
    for (const QString &l : text)
        width = std::max(width, l.size());
    QString out = u"+"_s + QString(width, u'-') + u"+\n"_s;
    for (const QString &l : text)
        out += u"|"_s + l.leftJustified(width, u' ') + u"|\n"_s;
    out += u"+"_s + QString(width, u'-') + u"+\n"_s;
    if (!buttonList.isEmpty() || !keyList.isEmpty()) {
        QStringList labels;
        // Touch keys are listed before buttons.
        for (const QList<Button> *buttons : {&keyList, &buttonList})
            for (const Button &b : *buttons)
                labels.append(u"[%1 %2]"_s.arg(b.label.trimmed()).arg(b.code));
        out += u"buttons: "_s + labels.join(u' ') + u'\n';
    }
    if (list) {
        out += u"list %1 \"%2\"\n"_s.arg(list->id, list->title);
        for (qsizetype i = 0; i < list->rows.size(); ++i)
            out += u"  %1. %2\n"_s.arg(i + 1).arg(list->rows[i]);
    }
    if (box)
        out += u"message box \"%1\": %2\n"_s.arg(box->title, box->text);
    if (input)
        out += u"input \"%1\" (up to %2): %3\n"_s.arg(input->prompt).arg(input->maxLength).arg(input->typed);
    return out;
}

} // namespace quarvo::sim
