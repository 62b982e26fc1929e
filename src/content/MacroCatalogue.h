#pragma once

#include "content/ContentContext.h"

namespace quarvo {

// The touch-pad layout file, hexadecimal text read through the host server.
inline const QString kLayoutFile = QStringLiteral("Quarvo.bly");
// Shortest decoded layout: the terminal gets its characters 201..400 and 401..600.
inline constexpr qint32 kMinLayoutLength = 600;

// Sends the whole macro catalogue to `terminal` (InviaMacro): one telegram dropping the stored
// macros, then one telegram per macro (BeginTelegram(terminal, 44), SetName(number), body,
// SendTelegram). The layout macros 1 and 2 are sent only with a valid layout file; the touch-pad
// function keys are paged when more than 26 categories have a scancode. Each macro is written to
// the disk log first. An error ends it and goes to the central error report as
// "formMain.InviaMacro(terminal)"; the macros sent before stay defined. Never throws.
//
// Argument orders of the commands this catalogue adds: Button(x, y, width, code, label, list id),
// TouchpadKey(scancode, action, parameter, list id).
void InviaMacro(const ContentContext &ctx, qint32 terminal);

} // namespace quarvo
