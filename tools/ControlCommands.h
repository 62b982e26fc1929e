#pragma once

#include <QStringList>
#include <QTextStream>

namespace quarvo::app {

// The control commands of the admin tool: status, connect, disconnect [--yes], update-terminals,
// stats [--reset], quit. Each sends its request to a running host and prints the answer.
inline const QStringList kControlCommands{QStringLiteral("status"),     QStringLiteral("connect"),
                                          QStringLiteral("disconnect"), QStringLiteral("update-terminals"),
                                          QStringLiteral("stats"),      QStringLiteral("quit")};

// Runs `arguments` = command name, then its options: --control-socket PATH or --data-dir DIR
// (where the host's socket is; the host's own default otherwise), --yes for disconnect,
// --reset for stats,
// --timeout MS. Relative paths are taken from the current folder. Prints the answer's text on
// `out`, or the error on `err` ("no host is running with data folder X" when there is no socket).
// Returns 0 for an "ok" answer, 1 for an error answer or no host, 2 for a bad command line.
int runControlCommand(const QStringList &arguments, const QString &defaultDataDir, QTextStream &out,
                      QTextStream &err);

} // namespace quarvo::app
