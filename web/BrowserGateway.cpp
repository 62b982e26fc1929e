/*
 * Connects browser pages over WebSockets to the simulated handhelds. adopt gives each socket a
 * Session, which must log in with a paired device's token within kLoginMs. After login it holds
 * its terminal's Channel and is sent the screen whenever the terminal changes or the host comes or
 * goes. Action sequence numbers are kept per terminal in the Channel, so a page that reconnects
 * can resend without an action running twice. Messages are rate-limited per session, one
 * connection holds a terminal at a time, and pairing, login and revocation all go through
 * DeviceRegistry.
 */
#include "BrowserGateway.h"

#include "DeviceRegistry.h"
#include "ScreenImage.h"
#include "ScreenLayout.h"
#include "ScreenPng.h"
#include "TerminalHub.h"
#include "common/Commands.h"

#include "BaseStation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace quarvo::web {

namespace {

// Largest sequence number a page may use: every integer up to it is exact in JavaScript.
constexpr double kMaxSeq = 9007199254740991.0;

// Gives the name of each result on the wire; Refused falls through to "refused".
QString resultName(ActionResult::Kind k)
{
    switch (k) {
    case ActionResult::Kind::Sent:
        return u"sent"_s;
    case ActionResult::Kind::NotSent:
        return u"not-sent"_s;
    case ActionResult::Kind::Refused:
        break;
    }
    return u"refused"_s;
}

// Checks the most modal layer first and returns an empty string for a plain screen.
QString modeOf(const sim::HandheldScreen &s)
{
    if (s.messageBox())
        return u"box"_s;
    if (s.shownList())
        return u"list"_s;
    if (s.inputField())
        return s.inputField()->keyboard ? u"keyboard"_s : u"input"_s;
    return {};
}

QJsonObject target(const QString &label, const QRect &r)
{
    return {{u"label"_s, label}, {u"x"_s, r.x()}, {u"y"_s, r.y()}, {u"w"_s, r.width()}, {u"h"_s, r.height()}};
}

// What a touch takes on the screen, labelled, in display pixels: the page lays named buttons over
// the picture (for screen readers and for finding them), the most modal first as touches are read.
QJsonArray targetsOf(const sim::HandheldScreen &s)
{
    QJsonArray out;
    if (const auto &box = s.messageBox()) {
        const QList<QRect> buttons = sim::layout::boxButtons(box->style);
        // A yes/no box takes its labels from strings 0 and 1, and any other box from string 2;
        // labels.value gives an empty label past the end.
        const QStringList labels =
            box->style == kMsgBoxYesNo ? QStringList{s.string(0), s.string(1)} : QStringList{s.string(2)};
        for (qsizetype i = 0; i < buttons.size(); ++i)
            out.append(target(labels.value(i).trimmed(), buttons[i]));
        return out;
    }
    if (const auto &list = s.shownList()) {
        const sim::layout::ListGeometry g = sim::layout::listGeometry(list->font);
        // Only the visible rows are sent, counted from firstVisible and stopping at the list's
        // end. Row i spans the full width at y = firstRowY + i * rowHeight.
        for (int i = 0; i < g.rows && list->firstVisible + i < list->rows.size(); ++i)
            out.append(
                target(list->rows[list->firstVisible + i].trimmed(),
                       QRect(0, g.firstRowY + i * g.rowHeight, sim::HandheldScreen::kWidth, g.rowHeight)));
        return out;
    }
    // Buttons with blank labels are left out.
    for (const QList<sim::HandheldScreen::Button> *buttons : {&s.buttons(), &s.touchKeys()})
        for (const auto &b : *buttons)
            if (!b.label.trimmed().isEmpty())
                out.append(target(b.label.trimmed(), b.area));
    return out;
}

// The height of the order screen's dish rows in display pixels (they take strokes); 0 when the
// order screen is not up.
int orderRowHeight(const sim::HandheldScreen &s)
{
    const QRect area = sim::HandheldScreen::kOrderArea;
    // Row 0 starts at the top of the area. The first y that reports row 1, minus the top, is the
    // height: row 1 first seen at top + 20 gives 20. Any pixel that is not an order row gives 0.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto touch = s.touchAt({area.left(), y});
        if (touch.kind != sim::HandheldScreen::Touch::Kind::OrderRow)
            return 0;
        if (touch.value == 1)
            return y - area.top();
    }
    return 0;
}

} // namespace

BrowserGateway::BrowserGateway(TerminalHub &terminals, sim::BaseStation &baseStation, DeviceRegistry &devices,
                               int mexKey, const QMap<int, QString> &keypad, QObject *parent)
    : QObject(parent), hub(terminals), station(baseStation), registry(devices), mex(mexKey)
{
    for (auto it = keypad.begin(); it != keypad.end(); ++it)
        keypadKeys.append(QJsonObject{{u"code"_s, it.key()}, {u"label"_s, it.value()}});
    // Each terminal's changes queue only that terminal's screen.
    for (int n = 1; n <= hub.count(); ++n)
        connect(hub.terminal(n), &sim::Handheld::changed, this, [this, n] { queueScreen(n); });
    // Hello and bye from the host change the "host" flag on every screen, so every terminal is
    // queued.
    const auto all = [this] {
        for (int n = 1; n <= hub.count(); ++n)
            queueScreen(n);
    };
    connect(&station, &sim::BaseStation::hostHello, this, all);
    connect(&station, &sim::BaseStation::hostBye, this, all);
}

BrowserGateway::~BrowserGateway()
{
    // Each socket is disconnected from this gateway before it is aborted, so none of its handlers
    // run into a gateway being destroyed.
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        if (it->socket) {
            disconnect(it->socket, nullptr, this, nullptr);
            it->socket->abort();
            it->socket->deleteLater();
        }
}

void BrowserGateway::adopt(QWebSocket *socket)
{
    socket->setParent(this);
    // Limits incoming frames and messages to kMaxMessage.
    socket->setMaxAllowedIncomingFrameSize(kMaxMessage);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessage);
    Session &s = sessions[socket];
    s.socket = socket;
    s.age.start();
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { received(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [socket] {
        socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, u"only text messages"_s);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropped(socket); });
    // The timer belongs to the socket, so it goes away with the socket. A terminal still at 0
    // means no login happened.
    QTimer::singleShot(kLoginMs, socket, [this, socket] {
        if (sessions.value(socket).terminal == 0)
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"no login"_s);
    });
}

void BrowserGateway::send(QWebSocket *socket, const QJsonObject &message)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    // Now, not at the event loop's next poll, which may come only after other terminals' screens.
    socket->flush();
}

void BrowserGateway::refuse(QWebSocket *socket, const QString &reason)
{
    send(socket, {{u"type"_s, u"error"_s}, {u"reason"_s, reason}});
}

bool BrowserGateway::allow(Session &s)
{
    // A bucket of kBurst messages, refilled at kPerSecond.
    const qint64 now = s.age.elapsed();
    // After t ms the allowance grows by t * kPerSecond / 1000, capped at kBurst; each message
    // spends one.
    s.allowance = std::min<double>(kBurst, s.allowance + double(now - s.lastMs) * kPerSecond / 1000.0);
    s.lastMs = now;
    if (s.allowance < 1)
        return false;
    s.allowance -= 1;
    return true;
}

void BrowserGateway::received(QWebSocket *socket, const QString &text)
{
    // A socket already replaced by a newer connection has no session, and its messages are
    // ignored.
    const auto it = sessions.find(socket);
    if (it == sessions.end())
        return;
    Session &s = *it;
    // The allowance is spent before parsing, so even invalid messages use it up.
    const bool allowed = allow(s);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        refuse(socket, u"Messaggio non valido"_s);
        return;
    }
    const QJsonObject m = doc.object();
    const QString type = m.value(u"type"_s).toString();
    // act receives `allowed` rather than being refused here, so a throttled action still uses its
    // sequence number and gets an ack.
    if (type == u"act") {
        act(s, m, allowed);
        return;
    }
    if (!allowed) {
        refuse(socket, u"Troppi messaggi"_s);
        return;
    }
    if (type == u"login")
        login(s, m);
    else if (type == u"pair")
        pair(s, m);
    else
        refuse(socket, u"Messaggio sconosciuto"_s);
}

void BrowserGateway::pair(Session &s, const QJsonObject &m)
{
    const QString code = m.value(u"code"_s).toString();
    // A code longer than 12 characters is refused without asking the registry.
    const auto paired =
        code.size() <= 12
            ? registry.pair(code)
            : DeviceRegistry::Outcome<DeviceRegistry::Paired>{{}, u"Codice non valido o scaduto"_s};
    if (!paired.value) {
        send(s.socket, {{u"type"_s, u"refused"_s}, {u"reason"_s, paired.refusal}});
        return;
    }
    // A new device starts its own count of actions.
    channels[paired.value->terminal] = Channel{};
    send(s.socket, {{u"type"_s, u"paired"_s},
                    {u"token"_s, paired.value->token},
                    {u"terminal"_s, paired.value->terminal}});
}

void BrowserGateway::login(Session &s, const QJsonObject &m)
{
    const QString token = m.value(u"token"_s).toString();
    // A token longer than 100 characters is not looked up.
    const std::optional<int> terminal = token.size() <= 100 ? registry.terminalOf(token) : std::nullopt;
    QString refusal;
    if (!terminal)
        refusal = u"Dispositivo non associato"_s;
    else if (!hub.terminal(*terminal))
        refusal = u"Palmare %1 non servito da questa stazione"_s.arg(*terminal);
    if (!refusal.isEmpty()) {
        send(s.socket, {{u"type"_s, u"refused"_s}, {u"reason"_s, refusal}, {u"unpaired"_s, true}});
        s.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"not paired"_s);
        return;
    }
    // A connection that logs in again for another terminal lets the first one go.
    if (s.terminal && s.terminal != *terminal && channels[s.terminal].holder == s.socket)
        channels[s.terminal].holder = nullptr;
    Channel &c = channels[*terminal];
    // The same device again (its old connection lost in the Wi-Fi): the newest one plays.
    if (c.holder && c.holder != s.socket) {
        QWebSocket *old = c.holder;
        c.holder = nullptr;
        // The old session is removed and its signals are cut before closing, so its dropped
        // handler never runs and its queued screens find no session.
        sessions.remove(old);
        disconnect(old, nullptr, this, nullptr);
        old->close(QWebSocketProtocol::CloseCodeNormal, u"replaced by a newer connection"_s);
        old->deleteLater();
    }
    c.holder = s.socket;
    s.token = token;
    s.terminal = *terminal;
    // acked tells the page the last sequence number done for this terminal, so it resends only
    // what came after.
    send(s.socket, {{u"type"_s, u"welcome"_s},
                    {u"terminal"_s, s.terminal},
                    {u"acked"_s, double(c.lastSeq)},
                    {u"mex"_s, mex},
                    {u"keypad"_s, keypadKeys}});
    sendScreen(s);
}

void BrowserGateway::act(Session &s, const QJsonObject &m, bool allowed)
{
    // A session that has not logged in has terminal 0.
    if (s.terminal == 0) {
        refuse(s.socket, u"Accesso negato"_s);
        return;
    }
    Channel &c = channels[s.terminal];
    const QJsonValue seqValue = m.value(u"seq"_s);
    const double seq = seqValue.toDouble();
    // The sequence number must be an integer from 1 to kMaxSeq.
    if (!seqValue.isDouble() || seq != double(qint64(seq)) || seq < 1 || seq > kMaxSeq) {
        refuse(s.socket, u"Numero di sequenza non valido"_s);
        return;
    }
    // For example, with lastSeq 7 a resent 5 gets its stored ack while it is still kept; otherwise
    // it gets a plain "sent" ack.
    if (qint64(seq) <= c.lastSeq) {
        // Sent again after a reconnect: answered as the first time, not run again.
        send(s.socket, c.outcomes.value(qint64(seq),
                                        {{u"type"_s, u"ack"_s}, {u"seq"_s, seq}, {u"result"_s, u"sent"_s}}));
        return;
    }
    // A gap, such as 9 after 7, is not run; the error carries acked 7 so the page resends from 8.
    if (qint64(seq) != c.lastSeq + 1) {
        send(s.socket, {{u"type"_s, u"error"_s},
                        {u"reason"_s, u"Sequenza interrotta"_s},
                        {u"acked"_s, double(c.lastSeq)}});
        return;
    }
    const ActionResult r =
        allowed ? runAction(m.value(u"do"_s).toObject(), hub, s.terminal, station.hostLinked(), mex)
                : ActionResult{ActionResult::Kind::Refused, u"Troppi tasti"_s};
    QJsonObject ack{{u"type"_s, u"ack"_s}, {u"seq"_s, seq}, {u"result"_s, resultName(r.kind)}};
    if (!r.reason.isEmpty())
        ack.insert(u"reason"_s, r.reason);
    // The sequence number advances even for a refused action, so a resend of it returns the same
    // refusal.
    c.lastSeq = qint64(seq);
    c.outcomes.insert(c.lastSeq, ack);
    // Only the newest kKeptOutcomes acks are kept for resends.
    while (c.outcomes.size() > kKeptOutcomes)
        c.outcomes.erase(c.outcomes.begin());
    send(s.socket, ack);
}

void BrowserGateway::queueScreen(int terminal)
{
    QWebSocket *holder = channels.value(terminal).holder;
    const auto it = sessions.find(holder);
    // A terminal with no holder gets no screen, and screenQueued keeps one pending send per
    // session.
    if (!holder || it == sessions.end() || it->screenQueued)
        return;
    it->screenQueued = true;
    // Many changes of one telegram go out as one screen.
    QTimer::singleShot(0, holder, [this, holder] {
        const auto s = sessions.find(holder);
        if (s != sessions.end()) {
            s->screenQueued = false;
            sendScreen(*s);
        }
    });
}

void BrowserGateway::sendScreen(Session &s)
{
    // s.terminal was checked against the hub at login, before this is ever called.
    const sim::Handheld *t = hub.terminal(s.terminal);
    const QByteArray png = screenPng(sim::drawScreen(t->screen()));
    QJsonArray keys;
    // Each key function is labelled with its list's title, or with the list id when that list is
    // not known.
    for (auto it = t->keyFunctions().begin(); it != t->keyFunctions().end(); ++it) {
        const auto list = t->lists().constFind(it->listId);
        keys.append(
            QJsonObject{{u"code"_s, it.key()},
                        {u"label"_s, list != t->lists().constEnd() ? list->title.trimmed() : it->listId}});
    }
    send(s.socket, {{u"type"_s, u"screen"_s},
                    {u"png"_s, QString::fromLatin1(png.toBase64())},
                    {u"keys"_s, keys},
                    {u"targets"_s, targetsOf(t->screen())},
                    {u"receipt"_s, hub.receipt(s.terminal)},
                    {u"orderRowHeight"_s, orderRowHeight(t->screen())},
                    {u"text"_s, t->screen().render()},
                    {u"mode"_s, modeOf(t->screen())},
                    {u"on"_s, t->poweredOn()},
                    {u"reminders"_s, t->reminders()},
                    {u"host"_s, station.hostLinked()}});
}

void BrowserGateway::dropped(QWebSocket *socket)
{
    // The holder is cleared only if this socket still holds the terminal, so a newer connection
    // keeps it.
    const Session s = sessions.take(socket);
    if (s.terminal && channels[s.terminal].holder == socket)
        channels[s.terminal].holder = nullptr;
    socket->deleteLater();
}

void BrowserGateway::closeAll()
{
    // Closing leads, through disconnected, to dropped, which removes each session.
    for (const Session &s : std::as_const(sessions))
        if (s.socket)
            s.socket->close(QWebSocketProtocol::CloseCodeGoingAway, u"quarvoweb is stopping"_s);
}

void BrowserGateway::checkRevocations()
{
    // Revoked sockets are collected first, so closing them, which can remove sessions through
    // dropped, never happens while sessions is being walked.
    QList<QWebSocket *> revoked;
    for (const Session &s : std::as_const(sessions))
        if (s.terminal && registry.terminalOf(s.token) != s.terminal)
            revoked.append(s.socket);
    for (QWebSocket *socket : revoked) {
        send(socket,
             {{u"type"_s, u"refused"_s}, {u"reason"_s, u"Dispositivo revocato"_s}, {u"unpaired"_s, true}});
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"revoked"_s);
    }
}

} // namespace quarvo::web
