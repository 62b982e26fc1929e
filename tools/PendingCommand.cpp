/*
 * Implements the read-only "pending" command. It parses its own command line, opens the order
 * journal in the data folder and prints one line per pending order. Exit code 2 means the command
 * line is bad, and 1 means the journal cannot be opened or read.
 */
#include "PendingCommand.h"

#include "common/QvoError.h"
#include "host/OrderJournal.h"

#include <QCommandLineParser>

using namespace Qt::StringLiterals;

namespace quarvo {

int runPending(const QStringList &arguments, const QString &defaultDataDir, QTextStream &out,
               QTextStream &err)
{
    QCommandLineParser p;
    const QCommandLineOption dataDirOption(u"data-dir"_s, u"Data folder of the host."_s, u"DIR"_s,
                                           defaultDataDir);
    p.addOption(dataDirOption);
    // QCommandLineParser treats the first argument as the program name, hence the prepended name.
    // The one positional argument must be exactly "pending".
    if (!p.parse(QStringList{u"quarvoctl"_s} + arguments) ||
        p.positionalArguments() != QStringList{u"pending"_s}) {
        err << "quarvoctl: usage: pending [--data-dir DIR]"
            << (p.errorText().isEmpty() ? u""_s : u" ("_s + p.errorText() + u")"_s) << '\n';
        return 2;
    }
    OrderJournal journal(OrderJournal::fileIn(p.value(dataDirOption)), true);
    if (!journal.open()) {
        err << "quarvoctl: " << journal.lastError() << '\n';
        return 1;
    }
    try {
        // Reading the journal can throw QvoError, which becomes exit code 1 instead of escaping
        // the command.
        const QList<PendingOrder> rows = journal.all();
        if (rows.isEmpty()) {
            out << "No pending orders.\n";
            return 0;
        }
        for (const PendingOrder &o : rows) {
            out << "table " << o.table << "  terminal " << o.terminal << "  waiter " << o.waiter << "  since "
                << o.since.toString(u"yyyy-MM-dd HH:mm:ss"_s) << "  attempts " << o.attempts << "  lines "
                << o.lines.size() << "  held by " << (o.heldByHost ? "host" : "session")
                << "  last error: " << (o.lastError.isEmpty() ? u"-"_s : o.lastError) << '\n';
        }
        return 0;
    } catch (const QvoError &e) {
        err << "quarvoctl: " << e.text << '\n';
        return 1;
    }
}

} // namespace quarvo
