#pragma once

#include <QByteArray>
#include <QString>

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
};

// One telegram being handled for a session.
struct Turn
{
    const DialogueContext &ctx;
    CQvo &s;
    qint32 terminal;
    qint32 indice;
    QString prefisso; // "[terminal/index]"
    QByteArray tele;

    // Detail-log line: the prefix followed by `testo` (which starts with a blank).
    void log(const QString &testo) const;
    // Logs " Incongruenza nei dati in ingresso (" + `attesa` + ")"; the session is left as it is.
    void incongruenza(const QString &attesa) const;
};

} // namespace quarvo
