// The browser handheld end to end: the real quarvohost on the demo restaurant, quarvoweb as its
// base station, and the page in a headless Chromium from the system's packages, driven through
// its DevTools protocol with the mouse as a waiter's finger. Every process is stopped at the end
// and every wait is bounded.
#include "DevTools.h"
#include "HostAndSim.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::test::DevTools;
using quarvo::test::HostAndSim;

namespace {

constexpr int kStepMs = 30000;

// The first line of `p`'s output that matches `pattern`, its first group; "" when none came.
QString await(QProcess &p, const QRegularExpression &pattern, QString &output)
{
    QString found;
    HostAndSim::waitFor(
        [&] {
            p.waitForReadyRead(50);
            output += QString::fromLocal8Bit(p.readAll());
            const auto m = pattern.match(output);
            found = m.hasMatch() ? m.captured(1) : QString();
            return m.hasMatch() || p.state() == QProcess::NotRunning;
        },
        kStepMs);
    return found;
}

QString quoted(const QString &text)
{
    return u"'"_s + QString(text).replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s) + u"'"_s;
}

class BrowserEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(u"chromium"_s).isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
        const QString failure = sys.initDemo();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        store = sys.folder() + u"/web"_s;
        QProcess &web = sys.start(sys.bin + u"/web/quarvoweb"_s,
                                  {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--http"_s, u"tcp:127.0.0.1:0"_s,
                                   u"--store"_s, store, u"--terminals"_s, u"2"_s});
        const QString hostPort =
            await(web, QRegularExpression(u"listening on tcp:127.0.0.1:(\\d+)"_s), webOutput);
        pageUrl = await(web, QRegularExpression(u"page at (http://\\S+)"_s), webOutput);
        ASSERT_FALSE(pageUrl.isEmpty()) << webOutput.toStdString();
        sys.startHost(u"tcp:127.0.0.1:"_s + hostPort);

        QProcess &chromium = sys.start(u"chromium"_s, {u"--headless"_s, u"--no-sandbox"_s, u"--disable-gpu"_s,
                                                       u"--disable-quic"_s, u"--no-first-run"_s,
                                                       u"--disable-background-networking"_s,
                                                       u"--disable-component-update"_s, u"--disable-sync"_s,
                                                       u"--user-data-dir="_s + sys.folder() + u"/chromium"_s,
                                                       u"--remote-debugging-port=0"_s, u"about:blank"_s});
        QString chromiumOutput;
        const QString endpoint =
            await(chromium, QRegularExpression(u"DevTools listening on (ws://\\S+)"_s), chromiumOutput);
        ASSERT_FALSE(endpoint.isEmpty()) << chromiumOutput.toStdString();
        ASSERT_TRUE(browser.connectTo(QUrl(endpoint)));
        ASSERT_TRUE(browser.openTab());
        // A phone in portrait: 390 x 844 CSS pixels, two device pixels to one.
        browser.call(
            u"Emulation.setDeviceMetricsOverride"_s,
            {{u"width"_s, 390}, {u"height"_s, 844}, {u"deviceScaleFactor"_s, 2}, {u"mobile"_s, true}});
        browser.call(u"Page.navigate"_s, {{u"url"_s, pageUrl}});
    }

    bool until(const QString &condition)
    {
        return HostAndSim::waitFor([&] { return browser.eval(condition).toBool(); }, kStepMs);
    }
    // What the screen shows as text (its description for screen readers).
    QString screenText() { return browser.eval(u"document.getElementById('screen').alt"_s).toString(); }
    bool untilScreenShows(const QString &text)
    {
        return until(u"document.getElementById('screen').alt.includes(%1)"_s.arg(quoted(text)));
    }
    // Touches the screen where it shows `label` (a button, a list row, a message box's button).
    bool touch(const QString &label)
    {
        const QString find =
            u"[...document.querySelectorAll('#targets button')].find(b => b.textContent === %1)"_s.arg(
                quoted(label));
        return until(find + u" !== undefined"_s) && browser.clickElement(find);
    }
    bool press(const QString &selector)
    {
        return browser.clickElement(u"document.querySelector(%1)"_s.arg(quoted(selector)));
    }
    void typeOnKeypad(const QString &digits)
    {
        for (QChar c : digits)
            ASSERT_TRUE(press(u"[data-key=\"%1\"]"_s.arg(c)));
        ASSERT_TRUE(press(u"#confirm"_s));
    }
    std::string state()
    {
        return (screenText() + u"\nnot sent: "_s +
                browser.eval(u"document.getElementById('unsent').textContent"_s).toString() +
                u"\nquarvoweb: "_s + webOutput)
            .toStdString();
    }

    HostAndSim sys;
    DevTools browser;
    QString store;
    QString pageUrl;
    QString webOutput;
};

TEST_F(BrowserEndToEnd, WaitersShiftOnAPhonesPage)
{
    // Pairing: the page asks for the operator's code.
    ASSERT_TRUE(until(u"!document.getElementById('pairing').hidden"_s));
    QProcess pair;
    pair.start(sys.bin + u"/web/quarvoweb"_s,
               {u"--store"_s, store, u"--terminals"_s, u"2"_s, u"pair"_s, u"1"_s});
    ASSERT_TRUE(pair.waitForFinished(kStepMs));
    const QString code = QRegularExpression(u"code for terminal 1: (\\d{6})"_s)
                             .match(QString::fromUtf8(pair.readAll()))
                             .captured(1);
    ASSERT_EQ(code.size(), 6);
    browser.eval(u"document.getElementById('pair-code').value = '%1'"_s.arg(code));
    ASSERT_TRUE(press(u"#pair-form button"_s));
    ASSERT_TRUE(until(u"!document.getElementById('handheld').hidden"_s));

    // Login, with a wrong password first: the message box is answered on the screen.
    ASSERT_TRUE(touch(u"Giulia Bianchi"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"PASSWORD:"_s)) << state();
    typeOnKeypad(u"9999"_s);
    ASSERT_TRUE(untilScreenShows(u"PASSWORD ERRATA"_s)) << state();
    ASSERT_TRUE(touch(u"OK"_s)) << state();
    ASSERT_TRUE(touch(u"Giulia Bianchi"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"PASSWORD:"_s)) << state();
    typeOnKeypad(u"1234"_s);
    ASSERT_TRUE(untilScreenShows(u"list DSCO"_s)) << state();
    ASSERT_TRUE(browser.clickElement(u"document.querySelector('#targets button')"_s));

    // Table 5 from the table list, two covers.
    ASSERT_TRUE(touch(u"LISTA TAVOLI"_s)) << state();
    ASSERT_TRUE(touch(u"Tavolo 5"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"NUMERO COPERTI:"_s)) << state();
    typeOnKeypad(u"2"_s);
    ASSERT_TRUE(untilScreenShows(u"2 Coperto"_s)) << state();

    // The Primi key of the scancode grid opens the category's list; its fifth row is ordered.
    ASSERT_TRUE(until(
        u"[...document.querySelectorAll('#scancodes button')].some(b => b.dataset.scancode === '2')"_s));
    ASSERT_TRUE(press(u"#scancodes [data-scancode=\"2\"]"_s));
    ASSERT_TRUE(touch(u"Trofie al pesto"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"1 Trofie"_s)) << state();
    // A stroke down across the Trofie row (dish row 1 of the order screen) adds one.
    const QJsonObject rowAt =
        browser
            .eval(
                u"(() => { const e = document.getElementById('screen'), r = e.getBoundingClientRect(), k = "
                u"r.width / 160;"
                " const h = Number(e.dataset.orderRowHeight); return {x: r.left + 40 * k, y: r.top + (17 + h * 1.5) * k}; })()"_s)
            .toObject();
    const double rowX = rowAt[u"x"_s].toDouble(), rowY = rowAt[u"y"_s].toDouble();
    browser.drag(rowX, rowY - 4, rowX, rowY + 30);
    ASSERT_TRUE(untilScreenShows(u"2 Trofie"_s)) << state();

    // The page's screen is the model's picture, each display pixel a square of whole device pixels.
    const QJsonObject box =
        browser
            .eval(u"(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                  " return {x: r.left, y: r.top, w: r.width, h: r.height}; })()"_s)
            .toObject();
    const QImage model =
        QImage::fromData(
            QByteArray::fromBase64(
                browser.eval(u"document.getElementById('screen').src.split(',')[1]"_s).toString().toLatin1()),
            "PNG")
            .convertToFormat(QImage::Format_RGB32);
    const QJsonObject shot =
        browser.call(u"Page.captureScreenshot"_s, {{u"format"_s, u"png"_s},
                                                   {u"clip"_s, QJsonObject{{u"x"_s, box[u"x"_s]},
                                                                           {u"y"_s, box[u"y"_s]},
                                                                           {u"width"_s, box[u"w"_s]},
                                                                           {u"height"_s, box[u"h"_s]},
                                                                           {u"scale"_s, 1}}}});
    const QImage page = QImage::fromData(QByteArray::fromBase64(shot[u"data"_s].toString().toLatin1()), "PNG")
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(model.size(), QSize(160, 160));
    ASSERT_EQ(page.width() % 160, 0) << page.width();
    ASSERT_EQ(page.size(), QSize(page.width(), page.width()));
    const int k = page.width() / 160;
    int different = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            different += page.pixel(x, y) != model.pixel(x / k, y / k);
    if (different)
        page.save(u"/tmp/quarvo-browser-screen.png"_s);
    EXPECT_EQ(different, 0)
        << "the page's screen differs; kept as /tmp/quarvo-browser-screen.png "
        << browser
               .eval(
                   u"JSON.stringify([document.getElementById('handheld').className, getComputedStyle(document.getElementById('screen')).opacity, document.getElementById('status').className])"_s)
               .toString()
               .toStdString();

    // OK sends the orders and closes the table.
    ASSERT_TRUE(touch(u"OK"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"LISTA TAVOLI"_s)) << state();
    const QString orders = sys.ordersOf(5);
    for (const QString &line : {u"2 x Coperto"_s, u"2 x Trofie al pesto"_s})
        EXPECT_TRUE(orders.contains(line)) << line.toStdString() << " missing in:\n" << orders.toStdString();
}

} // namespace
