#pragma once

#include "HandheldScreen.h"

#include <QImage>

namespace quarvo::sim {

// The screen as the handheld's display shows it, one image pixel per display pixel (160 x 160):
// characters in the built-in dot font, buttons, and the list, message box and input field on top.
// The same screen always gives the same pixels, on any machine.
QImage drawScreen(const HandheldScreen &screen);

} // namespace quarvo::sim
