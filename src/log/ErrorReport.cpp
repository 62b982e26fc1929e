/*
 * Handles a fault caught elsewhere: logs it to disk, writes the log out at once, then asks the
 * operator whether to close. On Yes it runs the shutdown callback between two logged lines. A
 * second failure while asking is only logged. reportCurrentException() rethrows the exception
 * being handled and maps its type to a number and text before calling GestisciErrore().
 */
#include "log/ErrorReport.h"

#include "common/QvoError.h"
#include "log/Logger.h"
#include "log/OperatorUi.h"

#include <new>

using namespace Qt::StringLiterals;

namespace quarvo {

ErrorReport::ErrorReport(Logger &logger, OperatorUi &operatorUi, std::function<void()> onShutdown)
    : log(logger), ui(operatorUi), shutdown(std::move(onShutdown))
{
}

bool ErrorReport::GestisciErrore(const QString &dove, qint32 numero, const QString &descrizione)
{
    const QString n = QString::number(numero);
    log.AddDiskLog(u"ERRORE ["_s + dove + u"]: "_s + n + u" - "_s + descrizione, true, false);
    // On the disk before the question: the process may not outlive the fault.
    log.flush();
    try {
        ui.showWindow();
        const bool close = ui.askYesNo(
            u"ERRORE!"_s,
            u"Si è verificato un errore ("_s + n + u" - "_s + descrizione +
                u"): si consiglia di chiudere e riavviare il programma, in caso contrario potrebbero "
                u"verificarsi comportamenti anomali. Si desidera chiuderlo ora?"_s,
            OperatorUi::Icon::Critical, false);
        // No, or the default in a front end without a person, leaves the program running with
        // nothing more done.
        if (!close)
            return false;
        log.AddDiskLog(u"Chiusura QuarvoHost"_s, true, false);
        // An empty callback is skipped; the closing lines are still logged.
        if (shutdown)
            shutdown();
        log.AddDiskLog(u"Chiuso QuarvoHost"_s, true, false);
        log.flush();
        return true;
    } catch (const QvoError &e) {
        log.AddLog(u"Errore durante la gestione di un errore: "_s + QString::number(e.number) + u" - "_s +
                   e.text);
        return false;
    } catch (const std::exception &e) {
        // The report is itself called from an error trap: a second failure is only logged.
        log.AddLog(u"Errore durante la gestione di un errore: "_s + QString::fromUtf8(e.what()));
        return false;
    }
}

bool ErrorReport::reportCurrentException(const QString &dove)
{
    try {
        // Rethrows the exception in flight so the catch clauses below can tell its type; this
        // needs a handled exception, since a bare throw with none calls std::terminate.
        throw;
    } catch (const QvoError &e) {
        return GestisciErrore(dove, e.number, e.text);
    } catch (const std::bad_alloc &) {
        // Comes before std::exception, which bad_alloc derives from; in the other order it would
        // be reported as 51.
        return GestisciErrore(dove, 7, u"Memoria esaurita"_s);
    } catch (const std::exception &e) {
        return GestisciErrore(dove, 51, u"Errore interno: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions not derived from std::exception carry no text, so only the fixed one is
        // given.
        return GestisciErrore(dove, 51, u"Errore interno"_s);
    }
}

} // namespace quarvo
