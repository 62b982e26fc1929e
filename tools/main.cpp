#include "ControlCommands.h"
#include "CtlCommands.h"
#include "PendingCommand.h"

#include "app/LocalSettings.h"
#include "common/Clock.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const quarvo::SystemClock clock;
    const QStringList args = app.arguments().mid(1);
    const bool control = !args.isEmpty() && quarvo::app::kControlCommands.contains(args.first());
    const bool pending = !args.isEmpty() && args.first() == QStringLiteral("pending");
    const int code = pending   ? quarvo::runPending(args, quarvo::app::defaultDataDir(), out, err)
                     : control ? quarvo::app::runControlCommand(args, quarvo::app::defaultDataDir(), out, err)
                               : quarvo::runCtl(args, out, err, clock);
    out.flush();
    err.flush();
    return code;
}
