#pragma once

#include "Actions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>

class QWebSocket;

namespace quarvo::sim {
class BaseStation;
}

namespace quarvo::web {

class DeviceRegistry;
class TerminalHub;

// The browsers' side of quarvoweb (docs/browser-handheld.md): each WebSocket first pairs with a
// code or logs in with a device token, and only then plays its terminal: it receives the
// terminal's screen whenever it changes and sends the waiter's actions, each with a sequence
// number that is run at most once and acknowledged with what became of it, so that a page that
// sends again after a reconnect never runs an action twice. Bad frames, unknown actions and
// floods are refused and answered, never passed on.
class BrowserGateway : public QObject
{
    Q_OBJECT
public:
    // Incoming frames and messages larger than this close the WebSocket.
    static constexpr int kMaxMessage = 8192;
    // Messages a WebSocket may send at once, and per second after that.
    static constexpr int kBurst = 40;
    static constexpr int kPerSecond = 20;
    // Outcomes kept per terminal for actions sent again.
    static constexpr int kKeptOutcomes = 256;
    // A WebSocket that neither pairs nor logs in within this time is closed.
    static constexpr int kLoginMs = 60000;

    // `mexKey`: the scancode of the MEX key (the host's setting), offered on the page; 0 none.
    // `keypad`: the keys of the handheld's own keypad that the page offers beside those the stored
    // macros define, by scancode (the host's keys for variations, descriptions, the sequence...).
    BrowserGateway(TerminalHub &hub, sim::BaseStation &station, DeviceRegistry &registry, int mexKey,
                   const QMap<int, QString> &keypad = {}, QObject *parent = nullptr);
    ~BrowserGateway() override;

    // Takes over a browser's WebSocket (handshake done).
    void adopt(QWebSocket *socket);
    // Closes the WebSockets whose device was revoked meanwhile.
    void checkRevocations();
    // Closes every WebSocket as going away (quarvoweb stops): the pages show that they are
    // offline and reconnect by themselves. Actions that arrive before a page has closed are
    // still run.
    void closeAll();
    int connections() const { return int(sessions.size()); }

private:
    struct Session
    {
        QPointer<QWebSocket> socket;
        QString token; // of a logged-in session
        int terminal = 0;
        double allowance = kBurst;
        QElapsedTimer age;
        qint64 lastMs = 0;
        bool screenQueued = false;
    };
    // What a terminal remembers of its device's actions.
    struct Channel
    {
        qint64 lastSeq = 0;
        QMap<qint64, QJsonObject> outcomes; // the newest kKeptOutcomes acknowledgements
        QWebSocket *holder = nullptr;
    };

    void received(QWebSocket *socket, const QString &text);
    void login(Session &s, const QJsonObject &m);
    void pair(Session &s, const QJsonObject &m);
    void act(Session &s, const QJsonObject &m, bool allowed);
    void queueScreen(int terminal);
    void sendScreen(Session &s);
    void dropped(QWebSocket *socket);
    bool allow(Session &s);
    static void send(QWebSocket *socket, const QJsonObject &message);
    static void refuse(QWebSocket *socket, const QString &reason);

    TerminalHub &hub;
    sim::BaseStation &station;
    DeviceRegistry &registry;
    QHash<QWebSocket *, Session> sessions;
    QHash<int, Channel> channels;
    int mex;
    QJsonArray keypadKeys;
};

} // namespace quarvo::web
