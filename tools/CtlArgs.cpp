/*
 * Option helpers for quarvoctl commands. Each helper removes what it reads from the argument list,
 * so a command may call them in any order and then let expectNoMore reject whatever is left.
 * Command-line problems are thrown as Usage. opened turns a failed database open into a QvoError.
 */
#include "CtlArgs.h"

#include "common/QvoError.h"
#include "host/HostDatabase.h"

using namespace Qt::StringLiterals;

namespace quarvo {

QString takeOption(QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return {};
    // A next word starting with "--" counts as a missing value, so "--from --host X" is refused.
    // Only the first occurrence is taken; a repeat stays behind for expectNoMore.
    if (i + 1 >= args.size() || args[i + 1].startsWith(u"--"_s))
        throw Usage{u"%1 needs a value"_s.arg(name)};
    const QString value = args[i + 1];
    args.remove(i, 2);
    return value;
}

qint64 takeNumber(QStringList &args, const QString &name)
{
    const QString text = takeOption(args, name);
    // takeOption returns "" both when the option is absent and when its value is empty, so both
    // read as missing.
    if (text.isEmpty())
        throw Usage{u"%1 is missing"_s.arg(name)};
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw Usage{u"%1 wants a whole number, not \"%2\""_s.arg(name, text)};
    return value;
}

bool takeFlag(QStringList &args, const QString &name)
{
    // Every occurrence is removed, so "--yes --yes" is simply true.
    return args.removeAll(name) > 0;
}

void expectNoMore(const QStringList &args)
{
    if (args.isEmpty())
        return;
    if (args.first().startsWith(u'-'))
        throw Usage{u"unknown option %1"_s.arg(args.first())};
    throw Usage{u"unexpected argument %1"_s.arg(args.first())};
}

HostDatabase &opened(HostDatabase &db)
{
    if (!db.open())
        throw QvoError(0, db.lastError());
    return db;
}

} // namespace quarvo
