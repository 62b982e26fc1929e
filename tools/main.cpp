/*
 * Runs the quarvoctl command line: it passes the arguments after the program name, the data
 * folder, both streams and the clock, and flushes both streams before exiting with the returned
 * code.
 */
#include "CommandLine.h"

#include "app/LocalSettings.h"
#include "common/Clock.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarvoctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const quarvo::SystemClock clock;
    const int code =
        quarvo::runQuarvoctl(app.arguments().mid(1), quarvo::app::defaultDataDir(), out, err, clock);
    out.flush();
    err.flush();
    return code;
}
