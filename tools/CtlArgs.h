#pragma once

#include <QStringList>

namespace quarvo {

class HostDatabase;

// A command line that cannot be run as given: quarvoctl prints "quarvoctl: TEXT" and exits 2.
struct Usage
{
    QString text;
};

// Helpers of the commands' own options, which may stand anywhere among their arguments. Each takes
// what it reads out of `args`, so that whatever is left is the command's positional arguments.

// "--name VALUE": the value, "" when the option is absent; Usage when it has no value.
QString takeOption(QStringList &args, const QString &name);
// "--name N", a required whole number; Usage when absent or not a number.
qint64 takeNumber(QStringList &args, const QString &name);
// "--name" alone: true when it was there.
bool takeFlag(QStringList &args, const QString &name);
// Usage naming the first argument left over, if any.
void expectNoMore(const QStringList &args);

// `db`, opened; QvoError with the reason when it cannot be.
HostDatabase &opened(HostDatabase &db);

} // namespace quarvo
