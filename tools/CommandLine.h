#pragma once

#include <QStringList>

class QTextStream;

namespace quarvo {

class Clock;

// quarvoctl's whole command line (without the program name). The command is the first argument
// that names one; options may stand before or after it. -h/--help/help and --version need nothing
// else. A word that names no command is reported as unknown before anything else is checked.
// Database commands take --db URL (or QUARVO_DB) and --data-dir DIR; the commands for a running
// host and `pending` take the host's data folder. Returns the exit code (CtlCommands.h); a failure
// is one line "quarvoctl: REASON" on `err`.
int runQuarvoctl(const QStringList &args, const QString &defaultDataDir, QTextStream &out, QTextStream &err,
                 const Clock &clock);

} // namespace quarvo
