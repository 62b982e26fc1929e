#pragma once

#include "HandheldScreen.h"

#include <QList>
#include <QRect>

// Where the handheld draws its overlays: shared by the drawing and by the reading of touches, so
// that a touch lands on what the picture shows.
namespace quarvo::sim::layout {

// A list covers the display: a title bar of one row with the scroll keys at its right, then the
// rows.
struct ListGeometry
{
    int rowHeight;
    int firstRowY;
    int rows; // rows that fit
    QRect up;
    QRect down;
};
ListGeometry listGeometry(HandheldScreen::Font font);
inline int listRowsVisible(HandheldScreen::Font font)
{
    return listGeometry(font).rows;
}

// The message box: a framed box over the middle of the display, its title in a bar, its text in
// small characters, its buttons at the bottom (style 67: yes, no; any other: OK).
QRect boxFrame();
QList<QRect> boxButtons(int style);

// The input field: a panel at the bottom of the display with the prompt and what was typed; the
// on-screen keyboard's field sits above its keys instead.
QRect inputPanel(bool keyboard);

} // namespace quarvo::sim::layout
