#pragma once

#include "common/Currency.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace quarvo {

class Clock;
class CQvo;
class ErrorReport;
class HostServer;
class Logger;
class QvoDriver;
class SessionRegistry;
struct Dati;
struct ScreenMetrics;
struct Turn;

// Routines of the dialogue that other areas provide (cards, bills, room charges, separate bills,
// messages and faxes). An empty one is logged as not available and its step is skipped, so a
// terminal always gets its reply.
struct DialogueHooks
{
    // Fax data telegram of a session.
    std::function<void(Turn &)> faxReception;
    // The message and fax-destination interrupts run before the state dispatch. False ends the
    // telegram; the hook may replace Turn::tele with a telegram set aside earlier.
    std::function<bool(Turn &)> keyboardInterrupts;
    // The card number of ten transponder characters; -1 when they are not ten.
    std::function<long(const QByteArray &)> decodeCardCode;
    // Checks `card` for `importo` and hands it on by the session's state; true when valid.
    std::function<bool(Turn &, long card, Currency importo)> gotCardCode;
    // Prints a bill of `kind` for table `tavolo` after the table was closed; true when it printed one.
    std::function<bool(Turn &, const QString &kind, long tavolo, bool flag, const QString &sottoconto)>
        stampaConto;
    // Rebuilds the reservation list of room `camera`; true when the room has reservations.
    std::function<bool(Turn &, long camera)> aggiornaListaPrenotazioni;
    // Charges table `tavolo`, just closed, to room `camera` (-1 none) or, when `camera` is below 1,
    // to the reservation of row `prenotazione` of the room's reservation list (-1 none).
    std::function<void(Turn &, long tavolo, long camera, long prenotazione)> trasferisciACamera;
    // Starts the separate bill of table `tavolo` (index in Tavoli), just closed.
    std::function<void(Turn &, long tavolo)> contoSeparato;
};

// What the dialogue works with; every member is owned by the host for the whole run.
struct DialogueContext
{
    Dati &dati;
    SessionRegistry &palmari;
    Logger &log;
    ErrorReport &errors;
    QvoDriver &qvo;
    HostServer &hotelServer;
    const Clock &clock;
    const ScreenMetrics &schermo;
    DialogueHooks hooks;
};

// One telegram being handled for a session.
struct Turn
{
    const DialogueContext &ctx;
    CQvo &s;
    long terminal;
    long indice;
    QString prefisso; // "[terminal/index]"
    QByteArray tele;

    // Detail-log line: the prefix followed by `testo` (which starts with a blank).
    void log(const QString &testo) const;
    // Logs " Incongruenza nei dati in ingresso (" + `attesa` + ")"; the session is left as it is.
    void incongruenza(const QString &attesa) const;
    // Logs that routine `nome` is not available here.
    void nonDisponibile(const QString &nome) const;
};

} // namespace quarvo
