#pragma once

#include <QList>
#include <QStringList>

#include <functional>

class QTextStream;

namespace quarvo {

class Clock;
class HostDatabase;

// Exit codes of quarvoctl.
constexpr int kCtlOk = 0;
constexpr int kCtlFailed = 1;   // the command ran and failed (database, refusal)
constexpr int kCtlBadUsage = 2; // the arguments are wrong

// What a database command works with. `args` holds its arguments (without --db and the command
// name), options anywhere among them (see CtlArgs.h).
struct CtlCall
{
    QStringList args;
    const QString &url;
    HostDatabase &db;
    QTextStream &out;
    QTextStream &err; // problems a command reports before it fails
    const Clock &clock;
    // The data folder quarvoctl was given (--data-dir) or the default one.
    const QString &dataDir;
    // What quarvoctl exits with when the command returns; a command that fails with nothing more
    // to say than it already wrote sets kCtlFailed instead of throwing.
    int exitCode = kCtlOk;
};

// A command that works on the management database (--db URL or QUARVO_DB). `run` reports a bad
// command line by throwing Usage (CtlArgs.h) and a failure by throwing QvoError.
struct DatabaseCommand
{
    QString name;
    QString synopsis; // the command with its arguments, as the help shows it
    QString summary;  // one line
    std::function<void(CtlCall &call)> run;
};

// The database commands, in the order of the help.
const QList<DatabaseCommand> &databaseCommands();

} // namespace quarvo
