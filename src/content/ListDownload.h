#pragma once

#include "content/ContentContext.h"

namespace quarvo {

// Writes every stored list into the telegram open for `terminal` (InviaListe), without sending it:
// drop of the stored lists, LIST, FUNZ, STPR, CAME, DSCO, TAVO, MENU, each category's dish and
// variation list, each menu pool's list. Each step is written to the disk log first. An error ends
// it and goes to the central error report as "formMain.InviaListe(terminal)"; what was written
// stays in the telegram. Never throws.
void InviaListe(const ContentContext &ctx, qint32 terminal);

} // namespace quarvo
