#pragma once

// A small client of the browser's DevTools protocol over a WebSocket: enough to load a page in a
// headless Chromium, run script in it, press with the mouse and take screenshots. Every wait is
// bounded; a call that gets no answer returns an empty object.
#include "LinkFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWebSocket>

namespace quarvo::test {

using namespace Qt::StringLiterals;

class DevTools
{
public:
    static constexpr int kCallMs = 15000;

    // Connects to the browser's endpoint ("ws://127.0.0.1:PORT/devtools/browser/...").
    bool connectTo(const QUrl &browser)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            if (m.contains(u"id"_s))
                answers.insert(m[u"id"_s].toInt(), m);
        });
        socket.open(browser);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kCallMs);
    }

    // Opens a tab and talks to it from now on; false when it could not.
    bool openTab()
    {
        const QString target =
            call(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}})[u"targetId"_s].toString();
        session =
            call(u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}})[u"sessionId"_s]
                .toString();
        return !session.isEmpty();
    }

    // The result of `method`; the error object when it failed.
    QJsonObject call(const QString &method, const QJsonObject &params = {})
    {
        const int id = ++lastId;
        QJsonObject m{{u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}};
        if (!session.isEmpty())
            m.insert(u"sessionId"_s, session);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
        waitUntil([&] { return answers.contains(id); }, kCallMs);
        const QJsonObject answer = answers.take(id);
        return answer.contains(u"error"_s) ? answer[u"error"_s].toObject() : answer[u"result"_s].toObject();
    }

    // The value of a script expression in the page.
    QJsonValue eval(const QString &expression)
    {
        return call(u"Runtime.evaluate"_s,
                    {{u"expression"_s, expression}, {u"returnByValue"_s, true}})[u"result"_s]
            .toObject()[u"value"_s];
    }

    // A press and release of the left mouse button at a point of the page (CSS pixels).
    void click(double x, double y)
    {
        for (const char *type : {"mousePressed", "mouseReleased"})
            call(u"Input.dispatchMouseEvent"_s, {{u"type"_s, QLatin1StringView(type)},
                                                 {u"x"_s, x},
                                                 {u"y"_s, y},
                                                 {u"button"_s, u"left"_s},
                                                 {u"clickCount"_s, 1}});
    }

    // The left mouse button pressed at one point, moved and released at another (a finger's stroke).
    void drag(double x1, double y1, double x2, double y2)
    {
        call(u"Input.dispatchMouseEvent"_s, {{u"type"_s, u"mousePressed"_s},
                                             {u"x"_s, x1},
                                             {u"y"_s, y1},
                                             {u"button"_s, u"left"_s},
                                             {u"clickCount"_s, 1}});
        for (int step = 1; step <= 4; ++step)
            call(u"Input.dispatchMouseEvent"_s, {{u"type"_s, u"mouseMoved"_s},
                                                 {u"x"_s, x1 + (x2 - x1) * step / 4},
                                                 {u"y"_s, y1 + (y2 - y1) * step / 4},
                                                 {u"button"_s, u"left"_s},
                                                 {u"buttons"_s, 1}});
        call(u"Input.dispatchMouseEvent"_s, {{u"type"_s, u"mouseReleased"_s},
                                             {u"x"_s, x2},
                                             {u"y"_s, y2},
                                             {u"button"_s, u"left"_s},
                                             {u"clickCount"_s, 1}});
    }

    // Clicks the middle of the element `selectorScript` (an expression) gives, scrolled into view
    // first; false when there is none.
    bool clickElement(const QString &selectorScript)
    {
        const QJsonObject r =
            eval(u"(() => { const e = %1; if (!e) return null; e.scrollIntoView({block: 'center'}); const r "
                 u"= e.getBoundingClientRect();"
                 " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()"_s.arg(selectorScript))
                .toObject();
        if (r.isEmpty())
            return false;
        click(r[u"x"_s].toDouble(), r[u"y"_s].toDouble());
        return true;
    }

    QWebSocket socket;
    QString session;
    QHash<int, QJsonObject> answers;
    int lastId = 0;
};

} // namespace quarvo::test
