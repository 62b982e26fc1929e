#pragma once

#include <QStringList>
#include <QTextStream>

namespace quarvo {

// "pending [--data-dir DIR]": the orders the host keeps pending in the order journal of its data
// folder (`defaultDataDir` unless told), read-only, one line per table. 0 when read (nothing pending
// included), 1 when the journal cannot be read, 2 for a bad command line.
int runPending(const QStringList &arguments, const QString &defaultDataDir, QTextStream &out,
               QTextStream &err);

} // namespace quarvo
