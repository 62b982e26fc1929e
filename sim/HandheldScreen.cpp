#include "HandheldScreen.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

const QRect kDisplay(0, 0, HandheldScreen::kWidth, HandheldScreen::kWidth);

QRect cellsOf(const QRect &pixels)
{
    const int left = pixels.left() / HandheldScreen::kCellWidth;
    const int top = pixels.top() / HandheldScreen::kCellHeight;
    const int right =
        (pixels.left() + pixels.width() + HandheldScreen::kCellWidth - 1) / HandheldScreen::kCellWidth;
    const int bottom =
        (pixels.top() + pixels.height() + HandheldScreen::kCellHeight - 1) / HandheldScreen::kCellHeight;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
        .intersected(QRect(0, 0, HandheldScreen::kColumns, HandheldScreen::kRows));
}

} // namespace

HandheldScreen::HandheldScreen() : window(kDisplay)
{
    for (auto &r : cells)
        r.fill(u' ');
}

void HandheldScreen::defineWindow(int id, const QRect &pixels)
{
    Q_UNUSED(id);
    window = pixels.intersected(kDisplay);
    column = 0;
    row = 0;
}

void HandheldScreen::clearWindow()
{
    const QRect c = cellsOf(window);
    for (int r = c.top(); r <= c.bottom(); ++r)
        for (int col = c.left(); col <= c.right(); ++col) {
            cells[r][col] = u' ';
            styles[r][col] = 0;
        }
    buttonList.removeIf([&](const Button &b) { return window.contains(b.area); });
    if (window == kDisplay) {
        list.reset();
        box.reset();
        input.reset();
    }
    column = 0;
    row = 0;
}

void HandheldScreen::gotoXY(int col, int r)
{
    column = col;
    row = r;
}

void HandheldScreen::setTextStyle(int s, int font)
{
    Q_UNUSED(font);
    style = s;
}

void HandheldScreen::printText(const QString &text)
{
    const QRect c = cellsOf(window);
    for (QChar ch : text) {
        if (ch == u'\r' || ch == u'\n') {
            column = 0;
            ++row;
            continue;
        }
        const int x = c.left() + column;
        const int y = c.top() + row;
        if (x >= 0 && x <= c.right() && y >= 0 && y <= c.bottom()) {
            cells[y][x] = ch.unicode() < 32 ? u'~' : ch;
            styles[y][x] = style;
        }
        ++column;
    }
}

void HandheldScreen::addButton(const Button &button)
{
    buttonList.removeIf([&](const Button &b) { return b.code == button.code; });
    buttonList.append(button);
}

void HandheldScreen::showList(const ShownList &l)
{
    list = l;
}

void HandheldScreen::showMessageBox(const MessageBox &b)
{
    box = b;
}

void HandheldScreen::showInputField(const InputField &field)
{
    input = field;
}

QString HandheldScreen::line(int r) const
{
    if (r < 0 || r >= kRows)
        return {};
    QString s(cells[r].data(), kColumns);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

QStringList HandheldScreen::lines() const
{
    QStringList out;
    for (int r = 0; r < kRows; ++r)
        out.append(line(r));
    return out;
}

bool HandheldScreen::shows(const QString &text) const
{
    const auto has = [&](const QString &s) { return s.contains(text, Qt::CaseSensitive); };
    for (int r = 0; r < kRows; ++r)
        if (has(line(r)))
            return true;
    for (const Button &b : buttonList)
        if (has(b.label))
            return true;
    if (list && (has(list->title) || std::any_of(list->rows.begin(), list->rows.end(), has)))
        return true;
    if (box && (has(box->title) || has(box->text)))
        return true;
    return input && has(input->prompt);
}

int HandheldScreen::styleAt(int col, int r) const
{
    if (col < 0 || col >= kColumns || r < 0 || r >= kRows)
        return 0;
    return styles[r][col];
}

QString HandheldScreen::render() const
{
    QString out = u"+"_s + QString(kColumns, u'-') + u"+\n"_s;
    for (int r = 0; r < kRows; ++r)
        out += u"|"_s + QString(cells[r].data(), kColumns) + u"|\n"_s;
    out += u"+"_s + QString(kColumns, u'-') + u"+\n"_s;
    if (!buttonList.isEmpty()) {
        QStringList labels;
        for (const Button &b : buttonList)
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
        out += u"input \"%1\" (up to %2)\n"_s.arg(input->prompt).arg(input->maxLength);
    return out;
}

} // namespace quarvo::sim
