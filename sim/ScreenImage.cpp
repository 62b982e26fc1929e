/*
 * Turns a HandheldScreen into an image of exactly the display's size by writing RGB32 pixels
 * directly, with no painter and no system font, so the result depends only on the screen's content
 * and the dot font. Canvas owns the image and clips every fill to it, so rectangles partly or
 * wholly off the display are cut rather than written past the pixel buffer. drawScreen paints in
 * layers: glyphs, then buttons, then the input field, the list and the message box. A list fills
 * the whole display first, so it hides everything drawn before it. Overlay rectangles come from
 * the layout functions that touches also use.
 */
#include "ScreenImage.h"

#include "Glyphs.h"
#include "ScreenLayout.h"
#include "common/Commands.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo::sim {

namespace {

using Font = HandheldScreen::Font;

constexpr QRgb kPaper = 0xFFFFFFFF;
constexpr QRgb kInk = 0xFF000000;
constexpr QRgb kBar = 0xFF203040;
constexpr QRgb kDim = 0xFF707070;
constexpr QRgb kDigitPaper = 0xFFE0E0E0;

struct Colours
{
    QRgb ink;
    QRgb paper;
};

// Text styles: 65 plain text; 68 to 71 the four colours of a sequence digit, on a grey column;
// 72 the shorter text and the fax marker, in grey; anything else plain.
Colours coloursOf(int style)
{
    switch (style) {
    case 68:
        return {kInk, kDigitPaper};
    case 69:
        return {0xFF0030C0, kDigitPaper};
    case 70:
        return {0xFFC00000, kDigitPaper};
    case 71:
        return {0xFF007000, kDigitPaper};
    case 72:
        return {kDim, kPaper};
    default:
        return {kInk, kPaper};
    }
}

class Canvas
{
public:
    Canvas() : image(HandheldScreen::kWidth, HandheldScreen::kHeight, QImage::Format_RGB32)
    {
        image.fill(kPaper);
        // Rows are stepped by bytesPerLine converted to pixels rather than by the width, which
        // stays correct if the image pads its rows.
        bits = reinterpret_cast<QRgb *>(image.bits());
        stride = int(image.bytesPerLine() / sizeof(QRgb));
    }

    void fill(const QRect &r, QRgb colour)
    {
        // An intersection that comes out empty has its bottom above its top, so the loop draws
        // nothing.
        const QRect c = r.intersected(image.rect());
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::fill_n(bits + y * stride + c.left(), c.width(), colour);
    }

    void frame(const QRect &r, QRgb colour)
    {
        // One-pixel lines on the four edges; QRect's right() and bottom() are the last pixels
        // inside it, so the frame lies within r.
        fill(QRect(r.left(), r.top(), r.width(), 1), colour);
        fill(QRect(r.left(), r.bottom(), r.width(), 1), colour);
        fill(QRect(r.left(), r.top(), 1, r.height()), colour);
        fill(QRect(r.right(), r.top(), 1, r.height()), colour);
    }

    // One character cell: small characters dot for dot, large ones with double-height, bold dots.
    void glyph(QPoint at, Font font, char16_t ch, Colours c, const QRect &clip)
    {
        const HandheldScreen::Metrics m = HandheldScreen::metrics(font);
        const QRect cell = QRect(at, QSize(m.width, m.height)).intersected(clip);
        // The whole cell is painted in the paper colour first, so a glyph replaces whatever was
        // under it, including an earlier character's dots.
        fill(cell, c.paper);
        // The dot font is looked up by a single byte; anything wider is drawn as a question mark.
        if (ch > 0xFF)
            ch = u'?';
        const glyphs::Glyph g = glyphs::of(quint8(ch));
        const bool large = font == Font::Large;
        for (int col = 0; col < 5; ++col)
            for (int row = 0; row < 7; ++row) {
                // Each of the five columns is a bit mask with row 0 in its lowest bit.
                if (!(g[size_t(col)] & (1 << row)))
                    continue;
                // A large dot is 2 x 2 but columns advance by only one pixel, so neighbouring dots
                // overlap: column 2, row 3 covers x + 3 to x + 4 and y + 6 to y + 7.
                const QRect dot = large ? QRect(at.x() + 1 + col, at.y() + 2 * row, 2, 2)
                                        : QRect(at.x() + col, at.y() + row, 1, 1);
                fill(dot.intersected(cell), c.ink);
            }
    }

    // `text` from `at` in `font`, cut at `clip`.
    void text(QPoint at, const QString &s, Font font, Colours c, const QRect &clip)
    {
        const int w = HandheldScreen::metrics(font).width;
        for (QChar ch : s) {
            // Only whole characters are drawn: the first one whose cell would end past the clip's
            // last column stops the text, with everything after it.
            if (at.x() + w > clip.right() + 1)
                break;
            glyph(at, font, ch.unicode(), c, clip);
            at.rx() += w;
        }
    }

    // `text` centred in `r`, large when it fits, else small.
    void centred(const QRect &r, const QString &s, Colours c)
    {
        Font f = Font::Large;
        // The large font is kept only if the whole text fits with a pixel to spare on each side
        // and the row is tall enough.
        if (s.size() * HandheldScreen::metrics(f).width > r.width() - 2 ||
            HandheldScreen::metrics(f).height > r.height())
            f = Font::Small;
        const HandheldScreen::Metrics m = HandheldScreen::metrics(f);
        // Text wider than r starts at its left edge and is cut by text().
        const int width = std::min(int(s.size()) * m.width, r.width());
        text(QPoint(r.left() + (r.width() - width) / 2, r.top() + (r.height() - m.height) / 2), s, f, c, r);
    }

    QImage image;

private:
    QRgb *bits;
    int stride;
};

// Words of `s` in lines of at most `width` characters.
QStringList wrap(const QString &s, int width)
{
    QStringList out;
    QString line;
    // Greedy wrapping: a word joins the current line when the line, a space and the word fit; a
    // longer word is split into pieces of `width`, and its last piece can share a line with what
    // follows. With width 5, "ab cdefghij k" gives "ab", "cdefg", "hij k".
    for (const QString &word : s.split(u' ', Qt::SkipEmptyParts)) {
        QString w = word;
        while (w.size() > width) {
            if (!line.isEmpty())
                out.append(std::exchange(line, {}));
            out.append(w.left(width));
            w = w.mid(width);
        }
        if (!line.isEmpty() && line.size() + 1 + w.size() > width)
            out.append(std::exchange(line, {}));
        line += (line.isEmpty() ? u""_s : u" "_s) + w;
    }
    if (!line.isEmpty())
        out.append(line);
    return out;
}

void drawList(Canvas &c, const HandheldScreen::ShownList &l)
{
    const layout::ListGeometry g = layout::listGeometry(l.font);
    const QRect all(0, 0, HandheldScreen::kWidth, HandheldScreen::kHeight);
    c.fill(all, kPaper);
    c.fill(QRect(0, 0, HandheldScreen::kWidth, g.rowHeight), kBar);
    const Colours onBar{kPaper, kBar};
    // The title is clipped at the up key so the two never overlap.
    c.text(QPoint(1, 0), l.title, l.font, onBar, QRect(0, 0, g.up.left(), g.rowHeight));
    // The scroll keys appear only when there are more rows than fit.
    if (l.rows.size() > g.rows) {
        c.text(g.up.topLeft(), QString(QChar(30)), l.font, onBar, g.up);
        c.text(g.down.topLeft(), QString(QChar(31)), l.font, onBar, g.down);
    }
    for (int i = 0; i < g.rows && l.firstVisible + i < l.rows.size(); ++i) {
        const int row = l.firstVisible + i;
        const int y = g.firstRowY + i * g.rowHeight;
        // A row with no style reads 0; styles above 1 are drawn in grey.
        const int style = l.rowStyles.value(row);
        const Colours colours{style > 1 ? kDim : kInk, kPaper};
        c.text(QPoint(1, y), l.rows[row], l.font, colours, all);
        // A one-pixel separator on the bottom line of each row.
        c.fill(QRect(0, y + g.rowHeight - 1, HandheldScreen::kWidth, 1), 0xFFD0D0D0);
    }
}

void drawBox(Canvas &c, const HandheldScreen &s, const HandheldScreen::MessageBox &b)
{
    const QRect f = layout::boxFrame();
    // The grey fill offset by 2 pixels and then mostly covered by the box leaves a shadow strip
    // along its right and bottom.
    c.fill(f.adjusted(2, 2, 2, 2), kDim);
    c.fill(f, kPaper);
    c.frame(f, kInk);
    const QRect bar(f.left(), f.top(), f.width(), 14);
    c.fill(bar, kBar);
    c.text(bar.topLeft() + QPoint(2, 0), b.title, Font::Large, {kPaper, kBar}, bar);
    const int perLine = (f.width() - 6) / HandheldScreen::metrics(Font::Small).width;
    const QList<QRect> buttons = layout::boxButtons(b.style);
    // The text area runs from just below the title bar to just above the buttons, with a 3-pixel
    // margin on each side.
    const QRect textArea(f.left() + 3, bar.bottom() + 3, f.width() - 6, buttons[0].top() - bar.bottom() - 4);
    int y = textArea.top();
    for (const QString &l : wrap(b.text, perLine)) {
        // Lines are 8 pixels tall on a 9-pixel pitch; the first line that would not fit completely
        // is dropped along with the rest of the text.
        if (y + 8 > textArea.bottom() + 1)
            break;
        c.text(QPoint(textArea.left(), y), l, Font::Small, {kInk, kPaper}, textArea);
        y += 9;
    }
    // Two labels for the yes/no style and one otherwise, matching the number of buttons boxButtons
    // gives for the same style, so labels[i] stays in range.
    const QStringList labels =
        b.style == kMsgBoxYesNo ? QStringList{s.string(0), s.string(1)} : QStringList{s.string(2)};
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        c.frame(buttons[i], kInk);
        c.centred(buttons[i].adjusted(1, 1, -1, -1), labels[i], {kInk, kPaper});
    }
}

void drawInput(Canvas &c, const HandheldScreen::InputField &in)
{
    const QRect p = layout::inputPanel(in.keyboard);
    c.fill(p, kPaper);
    c.frame(p, kInk);
    const Colours plain{kInk, kPaper};
    if (in.keyboard) {
        c.text(p.topLeft() + QPoint(2, 2), in.prompt, Font::Small, plain, p.adjusted(1, 1, -1, -1));
        c.text(p.topLeft() + QPoint(2, 11), in.typed + u'_', Font::Small, plain, p.adjusted(1, 1, -1, -1));
        return;
    }
    c.text(p.topLeft() + QPoint(3, 3), in.prompt, Font::Large, plain, p.adjusted(1, 1, -1, -1));
    const QRect field(p.left() + 3, p.top() + 21, p.width() - 6, 18);
    c.frame(field, kInk);
    c.text(field.topLeft() + QPoint(2, 2), in.typed + u'_', Font::Large, plain, field.adjusted(1, 1, -1, -1));
}

} // namespace

QImage drawScreen(const HandheldScreen &s)
{
    Canvas c;
    const QRect all(0, 0, HandheldScreen::kWidth, HandheldScreen::kHeight);
    for (const HandheldScreen::Glyph &g : s.glyphs())
        c.glyph(g.at, g.font, g.ch, coloursOf(g.style), all);
    for (const HandheldScreen::Button &b : s.buttons()) {
        c.fill(b.area, kPaper);
        c.frame(b.area, kInk);
        // Surrounding spaces and NUL characters are removed before centring, so padding neither
        // shifts the label nor forces the small font.
        c.centred(b.area.adjusted(1, 1, -1, -1), b.label.trimmed().remove(QChar(0)), {kInk, kPaper});
    }
    if (s.inputField())
        drawInput(c, *s.inputField());
    if (s.shownList())
        drawList(c, *s.shownList());
    if (s.messageBox())
        drawBox(c, s, *s.messageBox());
    return c.image;
}

} // namespace quarvo::sim
