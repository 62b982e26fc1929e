#pragma once

#include <QString>

#include <functional>

namespace quarvo {

struct Dati;
class HostServer;
class Logger;
class QvoDriver;

// The central report of an unexpected error (GestisciErrore): place "formMain.Routine(args)",
// error number and text.
using ErrorReportFn = std::function<void(const QString &dove, qint32 numero, const QString &descrizione)>;

// What the content routines work on; every member is owned by the host for the whole run.
struct ContentContext
{
    Dati &dati;
    HostServer &host;
    Logger &log;
    QvoDriver &qvo;
    ErrorReportFn reportError;
};

} // namespace quarvo
