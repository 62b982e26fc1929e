#pragma once

#include <QString>

namespace quarvo {

// Rewrites the date literals that the program's statements write in the US form, '12/31/2026' or
// #12/31/2026#, into ISO text '2026-12-31', which both engines compare correctly with the stored
// dates (ISO text in SQLite, DATE in PostgreSQL). A quoted text is rewritten only when it is all a
// valid month/day/year date; anything else inside quotes, and a '#' inside quotes, stays as it is.
QString rewriteDateLiterals(const QString &sql);

} // namespace quarvo
