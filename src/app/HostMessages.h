#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

namespace quarvo {
class ErrorReport;
class HostServer;
class Logger;
class QvoDriver;
class SessionRegistry;
struct Dati;
} // namespace quarvo

namespace quarvo::app {

// The management system's messages to the terminals: each offered message is taken into the
// session of its terminal or declined for a later offer, and while any session holds a message
// not yet shown the terminals are reminded of it every tmrMex interval.
class HostMessages : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReminderMs = 5070;

    // Every argument must outlive this object.
    HostMessages(Dati &dati, SessionRegistry &palmari, HostServer &hotelServer, QvoDriver &qvo, Logger &log,
                 ErrorReport &errors, QObject *parent = nullptr);

    // Handler of the host server's message event: answers SetMessageHandled(true) when the message
    // is queued in the terminal's session or dropped (messages disabled, empty text: marked read at
    // once and told in the window log), false when the terminal cannot take it now. Throws on a host-server fault (the caller's trap reports it).
    void OnMessage(const QDateTime &dataMessaggio, qint32 terminal, const QString &from,
                   const QString &messaggio);
    // Handler of tmrMex: one reminder telegram to each terminal with a message not yet shown; stops
    // the timer when there is none. Returns at once when re-entered. Never throws.
    void tmrMexTick();

    QTimer tmrMex;

private:
    Dati &dati;
    SessionRegistry &palmari;
    HostServer &hotelServer;
    QvoDriver &qvo;
    Logger &log;
    ErrorReport &errors;
    bool inTickMex = false;
};

} // namespace quarvo::app
