/*
 * Picks the command word out of quarvoctl's arguments and sends the rest to the database commands,
 * the order-journal reader or the control client for a running host. Options may stand on either
 * side of the command word, so it is found by skipping options and the values they take. Help and
 * version are answered before the command is checked. Usage and QvoError exceptions thrown
 * anywhere below runQuarvoctl become one "quarvoctl: REASON" line on err and an exit code.
 */
#include "CommandLine.h"

#include "ControlCommands.h"
#include "CtlArgs.h"
#include "CtlCommands.h"
#include "PendingCommand.h"

#include "app/Version.h"
#include "common/QvoError.h"
#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"

#include <QFileInfo>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The one command that is neither a database command nor a control command.
const QString kPending = u"pending"_s;

// Options of every command that take a value: what follows them is never the command.
const QStringList kValueOptions{u"--db"_s, u"--data-dir"_s, u"--control-socket"_s, u"--timeout"_s};

// Returns a pointer into the table databaseCommands() gives, or nullptr when no entry has this
// name.
const DatabaseCommand *findDatabaseCommand(const QString &name)
{
    for (const DatabaseCommand &c : databaseCommands())
        if (c.name == name)
            return &c;
    return nullptr;
}

bool isCommand(const QString &word)
{
    return findDatabaseCommand(word) || app::kControlCommands.contains(word) || word == kPending;
}

// The index of the command in `args`: the first word naming one, else the first word that is no
// option nor an option's value (an unknown command); -1 when there is none.
qsizetype commandIndex(const QStringList &args)
{
    // The first word that names no command; returned only when no later word names one.
    qsizetype firstWord = -1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Skips the option's value too, so in {"--db", "sqlite:a", "foo"} the URL is never taken
        // for a command, and "foo" (index 2) is returned as the unknown command.
        if (kValueOptions.contains(args[i])) {
            ++i;
            continue;
        }
        if (args[i].startsWith(u'-'))
            continue;
        if (isCommand(args[i]))
            return i;
        if (firstWord < 0)
            firstWord = i;
    }
    return firstWord;
}

QString helpText(const QString &defaultDataDir)
{
    QString text;
    QTextStream t(&text);
    t << "Usage: quarvoctl COMMAND [OPTIONS] [ARGUMENTS]   (options may come before or after the command)\n"
         "  -h, --help     this help\n"
         "  --version      the version\n\n"
         "On the management database (--db URL, or the QUARVO_DB variable; URL: sqlite:PATH or\n"
         "postgresql://USER@HOST:PORT/DATABASE; --data-dir DIR: the data folder, default "
      << defaultDataDir << "):\n";
    for (const DatabaseCommand &c : databaseCommands())
        t << "  " << c.synopsis << "\n      " << c.summary << '\n';
    t << "\nTo a running host (--data-dir DIR or --control-socket PATH; --timeout MS):\n"
         "  status | connect | disconnect [--yes] | update-terminals | stats [--reset] | quit\n"
         "\nFrom the host's order journal (read-only; --data-dir DIR):\n"
         "  pending\n      the orders waiting to be stored, one line per table\n";
    return text;
}

int runDatabaseCommand(const DatabaseCommand &command, QStringList args, const QString &defaultDataDir,
                       QTextStream &out, QTextStream &err, const Clock &clock)
{
    QString url = takeOption(args, u"--db"_s);
    // An explicit --db wins over the environment variable.
    if (url.isEmpty())
        url = qEnvironmentVariable("QUARVO_DB");
    QString dataDir = takeOption(args, u"--data-dir"_s);
    if (dataDir.isEmpty())
        dataDir = defaultDataDir;
    // Checked only after both --db and --data-dir have been taken out of args, so a missing URL is
    // reported as bad usage.
    if (url.isEmpty())
        throw Usage{u"%1: no database given: --db URL or QUARVO_DB"_s.arg(command.name)};
    // Only a warning: the command still runs with that URL.
    if (DatabaseUrl::hasPassword(url))
        err << u"quarvoctl: warning: the database URL carries a password; give it in PGPASSWORD or a "
               u"password file (~/.pgpass), which other users cannot read in the process list\n"_s;
    HostDatabase db(url);
    CtlCall call{args, url, db, out, err, clock, dataDir};
    // The command reports its outcome by setting call.exitCode rather than by returning it.
    command.run(call);
    return call.exitCode;
}

} // namespace

int runQuarvoctl(const QStringList &args, const QString &defaultDataDir, QTextStream &out, QTextStream &err,
                 const Clock &clock)
{
    try {
        const qsizetype at = commandIndex(args);
        const QString command = at < 0 ? QString() : args[at];
        // Help wins over everything else, even an unknown command or one given only as an option's
        // value.
        if (args.contains(u"-h"_s) || args.contains(u"--help"_s) || command == u"help"_s) {
            out << helpText(defaultDataDir);
            return kCtlOk;
        }
        if (args.contains(u"--version"_s)) {
            out << "quarvoctl " << app::kVersion << '\n';
            return kCtlOk;
        }
        // A bare "quarvoctl" prints the help, but on err and with the bad-usage code.
        if (args.isEmpty()) {
            err << helpText(defaultDataDir);
            return kCtlBadUsage;
        }
        // Only options were given, so commandIndex found no bare word.
        if (command.isEmpty())
            throw Usage{u"no command given (quarvoctl --help)"_s};
        if (!isCommand(command))
            throw Usage{u"unknown command: %1 (quarvoctl --help)"_s.arg(command)};
        QStringList rest = args;
        rest.removeAt(at);
        // The control commands' parser knows no --db and would reject it as an unknown option.
        if (!findDatabaseCommand(command))
            takeOption(rest, u"--db"_s); // one command line may serve all commands: the host's need none
        if (const DatabaseCommand *c = findDatabaseCommand(command))
            return runDatabaseCommand(*c, rest, defaultDataDir, out, err, clock);
        if (command == kPending)
            return runPending(QStringList{command} + rest, defaultDataDir, out, err);
        return app::runControlCommand(QStringList{command} + rest, defaultDataDir, out, err);
    } catch (const Usage &u) {
        err << u"quarvoctl: "_s << u.text << '\n';
        return kCtlBadUsage;
    } catch (const QvoError &e) {
        err << u"quarvoctl: "_s << e.text << '\n';
        return kCtlFailed;
    }
}

} // namespace quarvo
