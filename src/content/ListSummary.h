#pragma once

#include "content/Dati.h"

#include <QStringList>

namespace quarvo {

// The dump of the loaded lists for the disk log, in pieces of CR LF separated lines: waiters,
// printers, tables and categories; then the dishes, 50 to a piece; then the scancode tables.
QStringList ListSummary(const Dati &d);

} // namespace quarvo
