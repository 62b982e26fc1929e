/*
 * Runs one command against a running host over its control socket: it checks the options, finds
 * the socket, sends a one-line request and prints the reply. Exit codes are 2 for bad usage, 1
 * when no host answers or the host reports a failure, and 0 on success.
 */
#include "ControlCommands.h"

#include "app/ControlClient.h"
#include "app/LocalSettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quarvo::app {

// Prefers the socket in the data folder when it exists or when the service socket does not exist;
// so with neither present the data folder's path is returned, and the error then names that
// folder.
QString defaultControlSocket(const QString &dataDir, const QString &serviceSocket)
{
    const QString own = QDir(dataDir).filePath(kControlSocketName);
    return QFileInfo::exists(own) || !QFileInfo::exists(serviceSocket) ? own : serviceSocket;
}

int runControlCommand(const QStringList &arguments, const QString &defaultDataDir, QTextStream &out,
                      QTextStream &err)
{
    // A guard for direct callers; runQuarvoctl has already checked the command.
    if (arguments.isEmpty() || !kControlCommands.contains(arguments.first())) {
        err << "quarvoctl: expected one of: " << kControlCommands.join(u", "_s) << '\n';
        return 2;
    }
    const QString command = arguments.first();
    QCommandLineParser p;
    const QCommandLineOption socketOption(u"control-socket"_s, u"Control socket of the host."_s, u"PATH"_s);
    const QCommandLineOption dataDirOption(u"data-dir"_s, u"Data folder of the host."_s, u"DIR"_s);
    const QCommandLineOption timeoutOption(u"timeout"_s, u"Milliseconds to wait for the answer."_s, u"MS"_s,
                                           u"10000"_s);
    const QCommandLineOption yesOption(u"yes"_s, u"Disconnect without asking the operator."_s);
    const QCommandLineOption resetOption(u"reset"_s, u"Start the telegram figures afresh."_s);
    p.addOptions({socketOption, dataDirOption, timeoutOption});
    // --yes and --reset are known only to their own command, so "status --yes" fails to parse and
    // exits 2.
    if (command == u"disconnect"_s)
        p.addOption(yesOption);
    if (command == u"stats"_s)
        p.addOption(resetOption);
    // The parser takes the first element as the program name, hence the leading word.
    if (!p.parse(QStringList{u"quarvoctl"_s} + arguments.mid(1))) {
        err << "quarvoctl: " << command << ": " << p.errorText() << '\n';
        return 2;
    }
    if (!p.positionalArguments().isEmpty()) {
        err << "quarvoctl: " << command << ": unexpected argument " << p.positionalArguments().first() << '\n';
        return 2;
    }
    bool ok = false;
    const int timeout = p.value(timeoutOption).toInt(&ok);
    // Catches non-numbers such as "abc" as well as 0 and negative values.
    if (!ok || timeout <= 0) {
        err << "quarvoctl: " << command << ": --timeout wants a positive number of milliseconds\n";
        return 2;
    }
    // Absolute, as the host makes them: a relative name is no file path to the local-socket layer.
    const QString dataDir =
        QFileInfo(p.isSet(dataDirOption) ? p.value(dataDirOption) : defaultDataDir).absoluteFilePath();
    // An explicit --data-dir names only that folder's socket, with no fallback to the service
    // socket.
    const QString socket = p.isSet(socketOption)    ? QFileInfo(p.value(socketOption)).absoluteFilePath()
                           : p.isSet(dataDirOption) ? QDir(dataDir).filePath(kControlSocketName)
                                                    : defaultControlSocket(dataDir, kServiceControlSocket);
    if (!QFileInfo::exists(socket)) {
        err << "quarvoctl: " << command << ": no host is running with "
            << (p.isSet(socketOption) ? u"control socket "_s : u"data folder "_s)
            << QDir::toNativeSeparators(p.isSet(socketOption) ? socket : dataDir) << '\n';
        return 1;
    }
    // The options are forwarded inside the request text, and only --yes or --reset, and only for
    // their own commands.
    const QString request = command == u"disconnect"_s && p.isSet(yesOption) ? u"disconnect --yes"_s
                            : command == u"stats"_s && p.isSet(resetOption)  ? u"stats --reset"_s
                                                                             : command;

    const ControlReply reply = sendControlRequest(socket, request, timeout);
    if (!reply.ok) {
        err << "quarvoctl: " << command << ": " << reply.text << '\n';
        return 1;
    }
    out << reply.text << '\n';
    return 0;
}

} // namespace quarvo::app
