#pragma once

// Headless browsers driven over their own remote protocols, enough to load a page, run script in
// it, press and drag with the mouse and take screenshots: Chromium's DevTools protocol and
// Firefox's WebDriver BiDi. Both send commands as {id, method, params} on a WebSocket and answer
// each with a message carrying its id, so one client sends and waits for both, and each protocol
// says only how it names the page and its commands. Every wait is bounded; a command that gets no
// answer gives an empty object.
#include "LinkFixtures.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QUrl>
#include <QWebSocket>

namespace quarvo::test {

using namespace Qt::StringLiterals;

class RemoteBrowser
{
public:
    static constexpr int kCallMs = 15000;

    virtual ~RemoteBrowser() = default;

    // Connects to the endpoint the browser printed and takes a page to drive; false when not.
    virtual bool start(const QUrl &endpoint) = 0;
    // The page's window: width x height CSS pixels, `scale` device pixels to one.
    virtual void setViewport(int width, int height, int scale) = 0;
    virtual void navigate(const QUrl &url) = 0;
    // The value of a script expression in the page, as JSON; null when it has none.
    virtual QJsonValue eval(const QString &expression) = 0;
    // A finger: the left button pressed at the first point, moved through the others and
    // released at the last (one point: a tap). CSS pixels of the page.
    virtual void pointer(const QList<QPointF> &points) = 0;
    // The page's pixels inside `clip` (CSS pixels), at the device's scale.
    virtual QImage screenshot(const QRectF &clip) = 0;

    void click(double x, double y) { pointer({{x, y}}); }
    void drag(double x1, double y1, double x2, double y2)
    {
        QList<QPointF> points;
        for (int step = 0; step <= 4; ++step)
            points.append({x1 + (x2 - x1) * step / 4, y1 + (y2 - y1) * step / 4});
        pointer(points);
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

protected:
    bool connectTo(const QUrl &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            if (m.contains(u"id"_s))
                answers.insert(m[u"id"_s].toInt(), m);
        });
        socket.open(url);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }, kCallMs);
    }

    // Sends `method` with `params` (and the protocol's `extra` fields); the whole answer.
    QJsonObject command(const QString &method, const QJsonObject &params, QJsonObject extra = {})
    {
        const int id = ++lastId;
        extra.insert(u"id"_s, id);
        extra.insert(u"method"_s, method);
        extra.insert(u"params"_s, params);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact)));
        waitUntil([&] { return answers.contains(id); }, kCallMs);
        return answers.take(id);
    }

private:
    QWebSocket socket;
    QHash<int, QJsonObject> answers;
    int lastId = 0;
};

// Chromium ("DevTools listening on ws://..."): a tab of its own, attached as a flat session.
class DevTools : public RemoteBrowser
{
public:
    bool start(const QUrl &endpoint) override
    {
        if (!connectTo(endpoint))
            return false;
        const QString target =
            call(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}})[u"targetId"_s].toString();
        session =
            call(u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}})[u"sessionId"_s]
                .toString();
        return !session.isEmpty();
    }

    void setViewport(int width, int height, int scale) override
    {
        call(u"Emulation.setDeviceMetricsOverride"_s, {{u"width"_s, width},
                                                       {u"height"_s, height},
                                                       {u"deviceScaleFactor"_s, scale},
                                                       {u"mobile"_s, true}});
    }

    void navigate(const QUrl &url) override { call(u"Page.navigate"_s, {{u"url"_s, url.toString()}}); }

    QJsonValue eval(const QString &expression) override
    {
        return call(u"Runtime.evaluate"_s,
                    {{u"expression"_s, expression}, {u"returnByValue"_s, true}})[u"result"_s]
            .toObject()[u"value"_s];
    }

    void pointer(const QList<QPointF> &points) override
    {
        const auto mouse = [this](const char *type, const QPointF &p) {
            call(u"Input.dispatchMouseEvent"_s, {{u"type"_s, QLatin1StringView(type)},
                                                 {u"x"_s, p.x()},
                                                 {u"y"_s, p.y()},
                                                 {u"button"_s, u"left"_s},
                                                 {u"buttons"_s, qstrcmp(type, "mouseReleased") ? 1 : 0},
                                                 {u"clickCount"_s, 1}});
        };
        mouse("mousePressed", points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            mouse("mouseMoved", points[i]);
        mouse("mouseReleased", points.last());
    }

    QImage screenshot(const QRectF &clip) override
    {
        const QJsonObject shot =
            call(u"Page.captureScreenshot"_s, {{u"format"_s, u"png"_s},
                                               {u"clip"_s, QJsonObject{{u"x"_s, clip.x()},
                                                                       {u"y"_s, clip.y()},
                                                                       {u"width"_s, clip.width()},
                                                                       {u"height"_s, clip.height()},
                                                                       {u"scale"_s, 1}}}});
        return QImage::fromData(QByteArray::fromBase64(shot[u"data"_s].toString().toLatin1()), "PNG");
    }

private:
    // The result of `method`; the error object when it failed.
    QJsonObject call(const QString &method, const QJsonObject &params = {})
    {
        QJsonObject extra;
        if (!session.isEmpty())
            extra.insert(u"sessionId"_s, session);
        const QJsonObject answer = command(method, params, extra);
        return answer.contains(u"error"_s) ? answer[u"error"_s].toObject() : answer[u"result"_s].toObject();
    }

    QString session;
};

// Firefox ("WebDriver BiDi listening on ws://..."): a BiDi session on its first tab.
class Bidi : public RemoteBrowser
{
public:
    bool start(const QUrl &endpoint) override
    {
        if (!connectTo(QUrl(endpoint.toString() + u"/session"_s)))
            return false;
        if (call(u"session.new"_s, {{u"capabilities"_s, QJsonObject{}}}).contains(u"error"_s))
            return false;
        context = call(u"browsingContext.getTree"_s, {{u"maxDepth"_s, 0}})[u"contexts"_s][0][u"context"_s]
                      .toString();
        return !context.isEmpty();
    }

    void setViewport(int width, int height, int scale) override
    {
        call(u"browsingContext.setViewport"_s,
             {{u"context"_s, context},
              {u"viewport"_s, QJsonObject{{u"width"_s, width}, {u"height"_s, height}}},
              {u"devicePixelRatio"_s, scale}});
    }

    void navigate(const QUrl &url) override
    {
        call(u"browsingContext.navigate"_s, {{u"context"_s, context}, {u"url"_s, url.toString()}});
    }

    QJsonValue eval(const QString &expression) override
    {
        // BiDi hands back values in a serialisation of its own: JSON text is read as it is.
        const QJsonObject r =
            call(u"script.evaluate"_s, {{u"expression"_s, u"JSON.stringify((%1) ?? null)"_s.arg(expression)},
                                        {u"target"_s, QJsonObject{{u"context"_s, context}}},
                                        {u"awaitPromise"_s, false}});
        const QString json = r[u"result"_s][u"value"_s].toString();
        return QJsonDocument::fromJson((u"["_s + json + u"]"_s).toUtf8()).array().at(0);
    }

    void pointer(const QList<QPointF> &points) override
    {
        const auto move = [](const QPointF &p) {
            return QJsonObject{
                {u"type"_s, u"pointerMove"_s}, {u"x"_s, qRound(p.x())}, {u"y"_s, qRound(p.y())}};
        };
        QJsonArray steps{move(points.first()), QJsonObject{{u"type"_s, u"pointerDown"_s}, {u"button"_s, 0}}};
        for (qsizetype i = 1; i < points.size(); ++i)
            steps.append(move(points[i]));
        steps.append(QJsonObject{{u"type"_s, u"pointerUp"_s}, {u"button"_s, 0}});
        call(u"input.performActions"_s,
             {{u"context"_s, context},
              {u"actions"_s,
               QJsonArray{QJsonObject{{u"type"_s, u"pointer"_s},
                                      {u"id"_s, u"finger"_s},
                                      {u"parameters"_s, QJsonObject{{u"pointerType"_s, u"mouse"_s}}},
                                      {u"actions"_s, steps}}}}});
    }

    QImage screenshot(const QRectF &clip) override
    {
        const QJsonObject shot = call(u"browsingContext.captureScreenshot"_s,
                                      {{u"context"_s, context},
                                       {u"clip"_s, QJsonObject{{u"type"_s, u"box"_s},
                                                               {u"x"_s, clip.x()},
                                                               {u"y"_s, clip.y()},
                                                               {u"width"_s, clip.width()},
                                                               {u"height"_s, clip.height()}}}});
        return QImage::fromData(QByteArray::fromBase64(shot[u"data"_s].toString().toLatin1()), "PNG");
    }

private:
    // The result of `method`; {error, message} when it failed.
    QJsonObject call(const QString &method, const QJsonObject &params)
    {
        const QJsonObject answer = command(method, params);
        if (answer[u"type"_s] == u"error"_s || answer.isEmpty())
            return {{u"error"_s, answer[u"error"_s].toString(u"no answer"_s)},
                    {u"message"_s, answer[u"message"_s]}};
        return answer[u"result"_s].toObject();
    }

    QString context;
};

} // namespace quarvo::test
