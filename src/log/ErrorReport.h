#pragma once

#include <QString>

#include <functional>

namespace quarvo {

class Logger;
class OperatorUi;

// The central report of an unexpected run-time error, called from the error trap of a routine:
// a disk-log line, then a question to the operator whether to close the program.
class ErrorReport
{
public:
    // `shutdown` runs the shutdown sequence from the statistics line on and arranges for the
    // process to end, whatever a step of it meets (it must return and never throw: the closing
    // line is written after it).
    ErrorReport(Logger &log, OperatorUi &ui, std::function<void()> shutdown);

    // Logs "ERRORE [dove]: numero - descrizione" and writes the disk log out, shows the window and
    // asks whether to close (safe default No). On Yes: "Chiusura QuarvoHost", the shutdown,
    // "Chiuso QuarvoHost", written out at once. Never throws; returns true when the operator
    // chose to close.
    bool GestisciErrore(const QString &dove, qint32 numero, const QString &descrizione);
    // GestisciErrore for the exception being handled; call it only inside a catch block. A QvoError
    // gives its number and text, std::bad_alloc 7 "Memoria esaurita", anything else 51 "Errore
    // interno" with the exception's text when it has one.
    bool reportCurrentException(const QString &dove);

private:
    Logger &log;
    OperatorUi &ui;
    std::function<void()> shutdown;
};

} // namespace quarvo
