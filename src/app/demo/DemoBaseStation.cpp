// A virtual base station for running the host without hardware: listens on 127.0.0.1 and answers
// the host as a base station with its radio on the air. Used by scripts/start-demo when the full
// simulator is not built.
#include "BaseStation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quarvo-demo-base"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Virtual base station on 127.0.0.1 for the demo host."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"TCP port to listen on."_s, u"PORT"_s, u"4600"_s);
    parser.addOption(port);
    parser.process(app);

    QTextStream out(stdout);
    bool ok = false;
    const uint number = parser.value(port).toUInt(&ok);
    if (!ok || number == 0 || number > 65535) {
        QTextStream(stderr) << "quarvo-demo-base: bad port " << parser.value(port) << '\n';
        return 2;
    }
    quarvo::sim::BaseStation station;
    station.setRadio(true);
    if (!station.listenTcp(quint16(number))) {
        QTextStream(stderr) << "quarvo-demo-base: cannot listen on 127.0.0.1:" << number << '\n';
        return 1;
    }
    QObject::connect(&station, &quarvo::sim::BaseStation::hostHello, [&out] {
        out << "base station: host linked" << Qt::endl;
    });
    QObject::connect(&station, &quarvo::sim::BaseStation::hostBye, [&out] {
        out << "base station: host left" << Qt::endl;
    });
    out << "base station: listening on 127.0.0.1:" << station.tcpPort() << Qt::endl;
    return QCoreApplication::exec();
}
