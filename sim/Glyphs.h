#pragma once

#include <QtGlobal>

#include <array>

namespace quarvo::sim {

// The handheld's own character set: a 5 x 7 dot glyph for every Latin-1 character the host can
// send, drawn from a table in the code so that pictures of the screen never depend on the fonts
// of the machine that draws them.
namespace glyphs {

// Five columns of seven dots each; bit 0 of a column is its top dot.
using Glyph = std::array<quint8, 5>;

// The glyph of Latin-1 code `code`: accented letters carry their accent above the base letter,
// codes 30 and 31 are the up and down arrows, 17 the left arrow of the keyboard's end key; any
// other code without a glyph of its own shows as an open box, and blanks and control codes as
// nothing.
Glyph of(quint8 code);

} // namespace glyphs
} // namespace quarvo::sim
