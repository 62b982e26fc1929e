#pragma once

#include <QStringList>

class QTextStream;

namespace quarvo {

class Clock;

// Exit codes of quarvoctl.
constexpr int kCtlOk = 0;
constexpr int kCtlFailed = 1;   // the command ran and failed (database, refusal)
constexpr int kCtlBadUsage = 2; // the arguments are wrong

// Runs one quarvoctl command line (without the program name): "--db URL" (or QUARVO_DB) followed by
// a command. Output goes to `out`; a failure is one line "quarvoctl: <reason>" on `err`.
int runCtl(const QStringList &args, QTextStream &out, QTextStream &err, const Clock &clock);

} // namespace quarvo
