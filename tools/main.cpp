#include "CtlCommands.h"

#include "common/Clock.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const quarvo::SystemClock clock;
    const int code = quarvo::runCtl(app.arguments().mid(1), out, err, clock);
    out.flush();
    err.flush();
    return code;
}
