/*
 * Implements the quarvoctl "import" and "export" commands on top of importRestaurant and
 * exportRestaurant. Each command takes its flag and --files option, then requires exactly one
 * folder argument. Import sets kCtlFailed when the files are refused. Export prints which files it
 * wrote and removed, and warns when passwords are included.
 */
#include "RestaurantFiles.h"

#include "CtlArgs.h"
#include "CtlCommands.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The one FOLDER argument left after the options.
QString folderArgument(const QStringList &args, const QString &usage)
{
    // Exactly one argument must be left, and one starting with "--" (an unrecognised option) is a
    // usage error instead of a folder.
    if (args.size() != 1 || args.first().startsWith(u"--"_s))
        throw Usage{usage};
    return args.first();
}

} // namespace

void importCommand(CtlCall &c)
{
    ImportOptions options;
    // The options are taken before folderArgument so that only the folder should remain in c.args.
    options.dryRun = takeFlag(c.args, u"--dry-run"_s);
    options.filesFolder = takeOption(c.args, u"--files"_s);
    const QString folder = folderArgument(c.args, u"usage: import FOLDER [--dry-run] [--files TEXT_FOLDER]"_s);
    if (!importRestaurant(c.db, folder, options, c.out, c.err))
        c.exitCode = kCtlFailed;
}

void exportCommand(CtlCall &c)
{
    ExportOptions options;
    options.passwords = takeFlag(c.args, u"--passwords"_s);
    options.filesFolder = takeOption(c.args, u"--files"_s);
    const QString folder = folderArgument(c.args, u"usage: export FOLDER [--passwords] [--files TEXT_FOLDER]"_s);
    const ExportResult result = exportRestaurant(c.db, folder, options);
    // Example output: "Wrote 11 files into out: waiters.csv, …". The removed list appears only
    // when an earlier export left files behind.
    c.out << u"Wrote %1 files into %2: %3\n"_s.arg(result.written.size()).arg(folder, result.written.join(u", "_s));
    if (!result.removed.isEmpty())
        c.out << u"Removed what an earlier export left there: %1\n"_s.arg(result.removed.join(u", "_s));
    if (options.passwords)
        c.out << u"waiters.csv holds the waiters' passwords in clear: keep it private\n"_s;
}

} // namespace quarvo
