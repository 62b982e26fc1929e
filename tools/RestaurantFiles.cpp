#include "RestaurantFiles.h"

#include "CtlCommands.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Takes "--name VALUE" out of `args`; false when the value is missing.
bool takeValue(QStringList &args, const QString &name, QString &value)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return true;
    if (i + 1 >= args.size() || args[i + 1].startsWith(u"--"_s))
        return false;
    value = args[i + 1];
    args.remove(i, 2);
    return true;
}

bool takeSwitch(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

int usage(QTextStream &err, const QString &text)
{
    err << u"quarvoctl: "_s << text << '\n';
    return kCtlBadUsage;
}

} // namespace

int runImportCommand(QStringList args, HostDatabase &db, QTextStream &out, QTextStream &err)
{
    ImportOptions options;
    options.dryRun = takeSwitch(args, u"--dry-run"_s);
    if (!takeValue(args, u"--files"_s, options.filesFolder) || args.size() != 1 ||
        args.first().startsWith(u"--"_s))
        return usage(err, u"usage: import FOLDER [--dry-run] [--files TEXT_FOLDER]"_s);
    return importRestaurant(db, args.first(), options, out, err) ? kCtlOk : kCtlFailed;
}

int runExportCommand(QStringList args, HostDatabase &db, QTextStream &out, QTextStream &err)
{
    ExportOptions options;
    options.passwords = takeSwitch(args, u"--passwords"_s);
    if (!takeValue(args, u"--files"_s, options.filesFolder) || args.size() != 1 ||
        args.first().startsWith(u"--"_s))
        return usage(err, u"usage: export FOLDER [--passwords] [--files TEXT_FOLDER]"_s);
    const ExportResult result = exportRestaurant(db, args.first(), options);
    out << u"Wrote %1 files into %2: %3\n"_s.arg(result.written.size())
               .arg(args.first(), result.written.join(u", "_s));
    if (!result.removed.isEmpty())
        out << u"Removed what an earlier export left there: %1\n"_s.arg(result.removed.join(u", "_s));
    if (options.passwords)
        out << u"waiters.csv holds the waiters' passwords in clear: keep it private\n"_s;
    return kCtlOk;
}

} // namespace quarvo
