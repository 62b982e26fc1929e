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
// (where the host's socket is; defaultControlSocket otherwise), --yes for disconnect,
// --reset for stats,
// --timeout MS. Relative paths are taken from the current folder. Prints the answer's text on
// `out`, or the error on `err` ("no host is running with data folder X" when there is no socket).
// Returns 0 for an "ok" answer, 1 for an error answer or no host, 2 for a bad command line.
int runControlCommand(const QStringList &arguments, const QString &defaultDataDir, QTextStream &out,
                      QTextStream &err);

// The socket of the user's own host (in `dataDir`) when it is there; otherwise the system
// service's `serviceSocket` when this user can see it (the service's user and root can),
// otherwise the own one again, for the "no host is running" message.
QString defaultControlSocket(const QString &dataDir, const QString &serviceSocket);

} // namespace quarvo::app
