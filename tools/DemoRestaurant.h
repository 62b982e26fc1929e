#pragma once

#include <QString>

namespace quarvo {

class Clock;

// Creates the management database (an SQLite file owner-only) or our schema in it when missing,
// fills it with the demo restaurant "Trattoria del Porto" (Italian data; dates relative to the
// clock's today) and writes the hidden-table example "NascondiTav.txt" and the touch-pad layout
// "Quarvo.bly" into `filesFolder` (created owner-only when missing). Throws QvoError when the
// database already holds waiters or cannot be written; the restaurant itself goes in in one
// transaction.
// `loadTables` plain tables more, codes kFirstLoadTable onwards named "Tavolo CODE", give each
// terminal of a load test a table of its own.
void createDemoRestaurant(const QString &url, const Clock &clock, const QString &filesFolder,
                          qint32 loadTables = 0);

inline constexpr int kFirstLoadTable = 101;
inline constexpr int kMaxLoadTables = 899;

// The touch-pad layout written by createDemoRestaurant: 600 characters as upper-case hex text.
QString demoLayoutHex();

} // namespace quarvo
