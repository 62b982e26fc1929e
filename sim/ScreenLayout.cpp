/*
 * Fixed pixel rectangles of the overlays; only the list's depend on the font's metrics.
 */
#include "ScreenLayout.h"

#include "common/Commands.h"

namespace quarvo::sim::layout {

ListGeometry listGeometry(HandheldScreen::Font font)
{
    const HandheldScreen::Metrics m = HandheldScreen::metrics(font);
    const int rowHeight = m.height;
    // One row goes to the title bar; on a display 160 high, a row height of 8 leaves (160 - 8) / 8
    // = 19 rows.
    const int rows = (HandheldScreen::kHeight - rowHeight) / rowHeight;
    const QRect down(HandheldScreen::kWidth - 2 * m.width, 0, 2 * m.width, rowHeight);
    // Each scroll key is two characters wide: down at the right edge, up just left of it.
    const QRect up = down.translated(-2 * m.width, 0);
    return {rowHeight, rowHeight, rows, up, down};
}

QRect boxFrame()
{
    return {6, 28, 148, 104};
}

QList<QRect> boxButtons(int style)
{
    const QRect f = boxFrame();
    const int y = f.bottom() - 19;
    if (style == kMsgBoxYesNo)
        return {QRect(f.left() + 10, y, 56, 16), QRect(f.right() - 65, y, 56, 16)};
    return {QRect(f.center().x() - 28, y, 56, 16)};
}

QRect inputPanel(bool keyboard)
{
    return keyboard ? QRect(0, 20, 160, 20) : QRect(0, 116, 160, 44);
}

} // namespace quarvo::sim::layout
