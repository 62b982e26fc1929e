// The browser handheld end to end: the real quarvohost on the demo restaurant, quarvoweb as its
// base station, and the page in headless Chromium and Firefox from the system's packages, each
// driven through its own remote protocol with the mouse as a waiter's finger, over a relay that
// plays the restaurant's Wi-Fi. Every process is stopped at the end and every wait is bounded.
#include "HostAndSim.h"
#include "RemoteBrowser.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using quarvo::test::HostAndSim;
using quarvo::test::RemoteBrowser;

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

// Stands between the page and quarvoweb as the Wi-Fi does: it passes bytes both ways until it
// goes down (every connection cut, new ones turned away until it is up again), and it can hold
// what quarvoweb sends, as answers still in the air when the line is cut.
class Relay
{
public:
    bool listen(quint16 target)
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, target] {
            while (QTcpSocket *page = server.nextPendingConnection())
                accept(page, target);
        });
        return server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return server.serverPort(); }
    void setDown(bool isDown)
    {
        down = isDown;
        if (down)
            for (QTcpSocket *s : server.findChildren<QTcpSocket *>())
                s->abort();
    }
    void setHolding(bool on) { holding = on; }
    // What quarvoweb sent while held.
    const QByteArray &held() const { return heldBytes; }

private:
    void accept(QTcpSocket *page, quint16 target)
    {
        if (down) {
            page->abort();
            page->deleteLater();
            return;
        }
        auto *web = new QTcpSocket(&server);
        web->connectToHost(QHostAddress::LocalHost, target);
        QObject::connect(page, &QTcpSocket::readyRead, web, [page, web] { web->write(page->readAll()); });
        QObject::connect(web, &QTcpSocket::readyRead, page, [this, page, web] {
            const QByteArray bytes = web->readAll();
            if (holding)
                heldBytes += bytes;
            else
                page->write(bytes);
        });
        for (auto [from, to] : {std::pair{page, web}, std::pair{web, page}})
            QObject::connect(from, &QTcpSocket::disconnected, to, [from, to] {
                to->disconnectFromHost();
                from->deleteLater();
            });
    }

    QTcpServer server;
    QByteArray heldBytes;
    bool down = false;
    bool holding = false;
};

// A browser from the system's packages: how it is started and how its endpoint is announced.
struct BrowserKind
{
    const char *name;
    QStringList programs; // the first one installed is run
    QStringList (*arguments)(const QString &profile);
    const char *endpoint; // the pattern of the line announcing its remote protocol
    std::unique_ptr<RemoteBrowser> (*client)();
};

const BrowserKind kChromium{"Chromium",
                            {u"chromium"_s},
                            [](const QString &profile) {
                                return QStringList{u"--headless"_s,
                                                   u"--no-sandbox"_s,
                                                   u"--disable-gpu"_s,
                                                   u"--disable-quic"_s,
                                                   u"--no-first-run"_s,
                                                   u"--disable-background-networking"_s,
                                                   u"--disable-component-update"_s,
                                                   u"--disable-sync"_s,
                                                   u"--user-data-dir="_s + profile,
                                                   u"--remote-debugging-port=0"_s,
                                                   u"about:blank"_s};
                            },
                            "DevTools listening on (ws://\\S+)",
                            [] { return std::unique_ptr<RemoteBrowser>(new quarvo::test::DevTools); }};

const BrowserKind kFirefox{
    "Firefox",
    {u"firefox-esr"_s, u"firefox"_s},
    [](const QString &profile) {
        QDir().mkpath(profile);
        return QStringList{
            u"--headless"_s, u"--no-remote"_s, u"--profile"_s, profile, u"--remote-debugging-port=0"_s,
            u"about:blank"_s};
    },
    "WebDriver BiDi listening on (ws://\\S+)",
    [] { return std::unique_ptr<RemoteBrowser>(new quarvo::test::Bidi); }};

class BrowserEndToEnd : public ::testing::TestWithParam<const BrowserKind *>
{
protected:
    void SetUp() override
    {
        const BrowserKind &kind = *GetParam();
        QString program;
        for (const QString &p : kind.programs)
            if (program.isEmpty())
                program = QStandardPaths::findExecutable(p);
        if (program.isEmpty())
            GTEST_SKIP() << kind.programs.first().toStdString()
                         << " is not installed (scripts/install-deps installs it)";
        const QString failure = sys.initDemo();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        store = sys.folder() + u"/web"_s;
        QProcess &web =
            sys.start(sys.bin + u"/web/quarvoweb"_s,
                      {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--http"_s, u"tcp:127.0.0.1:0"_s, u"--store"_s,
                       store, u"--terminals"_s, u"2"_s, u"--keypad"_s, u"71=Menu del giorno,87=Variante"_s});
        const QString hostPort =
            await(web, QRegularExpression(u"listening on tcp:127.0.0.1:(\\d+)"_s), webOutput);
        const QString httpPort =
            await(web, QRegularExpression(u"page at http://127.0.0.1:(\\d+)/"_s), webOutput);
        ASSERT_FALSE(httpPort.isEmpty()) << webOutput.toStdString();
        ASSERT_TRUE(wifi.listen(quint16(httpPort.toUInt())));
        sys.startHost(u"tcp:127.0.0.1:"_s + hostPort);

        QProcess &process = sys.start(program, kind.arguments(sys.folder() + u"/browser"_s));
        QString output;
        const QString endpoint =
            await(process, QRegularExpression(QString::fromLatin1(kind.endpoint)), output);
        ASSERT_FALSE(endpoint.isEmpty()) << output.toStdString();
        browser = kind.client();
        ASSERT_TRUE(browser->start(QUrl(endpoint))) << output.toStdString();
        // A phone in portrait: 390 x 844 CSS pixels, two device pixels to one.
        browser->setViewport(390, 844, 2);
        browser->navigate(QUrl(u"http://127.0.0.1:%1/"_s.arg(wifi.port())));
    }

    bool until(const QString &condition)
    {
        return HostAndSim::waitFor([&] { return browser->eval(condition).toBool(); }, kStepMs);
    }
    // What the screen shows as text (its description for screen readers).
    QString screenText() { return browser->eval(u"document.getElementById('screen').alt"_s).toString(); }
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
        return until(find + u" !== undefined"_s) && browser->clickElement(find);
    }
    bool press(const QString &selector)
    {
        return browser->clickElement(u"document.querySelector(%1)"_s.arg(quoted(selector)));
    }
    void typeOnKeypad(const QString &digits)
    {
        for (QChar c : digits)
            ASSERT_TRUE(press(u"[data-key=\"%1\"]"_s.arg(c)));
        ASSERT_TRUE(press(u"#confirm"_s));
    }
    // The operator's code for terminal 1 typed on the page's pairing form.
    void pairTerminal1()
    {
        ASSERT_TRUE(until(u"!document.getElementById('pairing').hidden"_s));
        QProcess pair;
        pair.start(sys.bin + u"/web/quarvoweb"_s,
                   {u"--store"_s, store, u"--terminals"_s, u"2"_s, u"pair"_s, u"1"_s});
        ASSERT_TRUE(pair.waitForFinished(kStepMs));
        const QString code = QRegularExpression(u"code for terminal 1: (\\d{6})"_s)
                                 .match(QString::fromUtf8(pair.readAll()))
                                 .captured(1);
        ASSERT_EQ(code.size(), 6);
        browser->eval(u"document.getElementById('pair-code').value = '%1'"_s.arg(code));
        ASSERT_TRUE(press(u"#pair-form button"_s));
        ASSERT_TRUE(until(u"!document.getElementById('handheld').hidden"_s));
    }
    // Giulia Bianchi logs in and opens `table` from the table list with `covers` covers.
    void logInAndOpen(int table, const QString &covers)
    {
        ASSERT_TRUE(touch(u"Giulia Bianchi"_s)) << state();
        ASSERT_TRUE(untilScreenShows(u"PASSWORD:"_s)) << state();
        typeOnKeypad(u"1234"_s);
        ASSERT_TRUE(untilScreenShows(u"list DSCO"_s)) << state();
        ASSERT_TRUE(browser->clickElement(u"document.querySelector('#targets button')"_s));
        ASSERT_TRUE(touch(u"LISTA TAVOLI"_s)) << state();
        ASSERT_TRUE(touch(u"Tavolo %1"_s.arg(table))) << state();
        ASSERT_TRUE(untilScreenShows(u"NUMERO COPERTI:"_s)) << state();
        typeOnKeypad(covers);
        ASSERT_TRUE(untilScreenShows(covers + u" Coperto"_s)) << state();
    }
    // The key of the scancode grid that `code` names (the keys come with the order screen).
    bool pressScancode(int code)
    {
        const QString key = u"document.querySelector('#scancodes [data-scancode=\"%1\"]')"_s.arg(code);
        return until(key + u" !== null"_s) && browser->clickElement(key);
    }
    // The screen's lines (its border and what follows it left out) show `text`.
    bool untilLinesShow(const QString &text)
    {
        return until(
            u"document.getElementById('screen').alt.split('\\n+')[0].includes(%1)"_s.arg(quoted(text)));
    }
    QString unsent() { return browser->eval(u"document.getElementById('unsent').textContent"_s).toString(); }
    std::string state()
    {
        return (screenText() + u"\nnot sent: "_s +
                browser->eval(u"document.getElementById('unsent').textContent"_s).toString() +
                u"\nquarvoweb: "_s + webOutput)
            .toStdString();
    }

    HostAndSim sys;
    Relay wifi;
    std::unique_ptr<RemoteBrowser> browser;
    QString store;
    QString webOutput;
};

TEST_P(BrowserEndToEnd, WaitersShiftOnAPhonesPage)
{
    pairTerminal1();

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
    ASSERT_TRUE(browser->clickElement(u"document.querySelector('#targets button')"_s));

    // Table 5 from the table list, two covers.
    ASSERT_TRUE(touch(u"LISTA TAVOLI"_s)) << state();
    ASSERT_TRUE(touch(u"Tavolo 5"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"NUMERO COPERTI:"_s)) << state();
    typeOnKeypad(u"2"_s);
    ASSERT_TRUE(untilScreenShows(u"2 Coperto"_s)) << state();

    // The Primi key of the scancode grid opens the category's list; its fifth row is ordered.
    ASSERT_TRUE(pressScancode(2));
    ASSERT_TRUE(touch(u"Trofie al pesto"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"1 Trofie"_s)) << state();
    // A stroke down across the Trofie row (dish row 1 of the order screen) adds one.
    const QJsonObject rowAt =
        browser
            ->eval(
                u"(() => { const e = document.getElementById('screen'), r = e.getBoundingClientRect(), k = "
                u"r.width / 160;"
                " const h = Number(e.dataset.orderRowHeight); return {x: r.left + 40 * k, y: r.top + (17 + h * 1.5) * k}; })()"_s)
            .toObject();
    const double rowX = rowAt[u"x"_s].toDouble(), rowY = rowAt[u"y"_s].toDouble();
    browser->drag(rowX, rowY - 4, rowX, rowY + 30);
    ASSERT_TRUE(untilScreenShows(u"2 Trofie"_s)) << state();

    // The page's screen is the model's picture, each display pixel a square of whole device pixels.
    const QJsonObject box =
        browser
            ->eval(u"(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                   " return {x: r.left, y: r.top, w: r.width, h: r.height}; })()"_s)
            .toObject();
    const QImage model =
        QImage::fromData(
            QByteArray::fromBase64(browser->eval(u"document.getElementById('screen').src.split(',')[1]"_s)
                                       .toString()
                                       .toLatin1()),
            "PNG")
            .convertToFormat(QImage::Format_RGB32);
    const QImage page = browser
                            ->screenshot(QRectF(box[u"x"_s].toDouble(), box[u"y"_s].toDouble(),
                                                box[u"w"_s].toDouble(), box[u"h"_s].toDouble()))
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
               ->eval(
                   u"JSON.stringify([document.getElementById('handheld').className, getComputedStyle(document.getElementById('screen')).opacity, document.getElementById('status').className])"_s)
               .toString()
               .toStdString();

    // OK sends the orders and closes the table.
    ASSERT_TRUE(touch(u"OK"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"LISTA TAVOLI"_s)) << state();
    const QString orders = sys.ordersOf(5);
    for (const QString &line : {u"2 x Coperto"_s, u"2 x Trofie al pesto"_s})
        EXPECT_TRUE(orders.contains(line)) << line.toStdString() << " missing in:\n" << orders.toStdString();

    // Table 6: the menu of the day from its key on the keypad, chosen pool by pool, its second
    // side dish skipped.
    ASSERT_TRUE(touch(u"LISTA TAVOLI"_s)) << state();
    ASSERT_TRUE(touch(u"Tavolo 6"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"NUMERO COPERTI:"_s)) << state();
    typeOnKeypad(u"1"_s);
    ASSERT_TRUE(untilLinesShow(u"1 Coperto"_s)) << state();
    ASSERT_TRUE(pressScancode(71));
    ASSERT_TRUE(touch(u"Lasagne"_s)) << state();
    ASSERT_TRUE(touch(u"Branzino al forno"_s)) << state();
    ASSERT_TRUE(touch(u"Patate al forno"_s)) << state();
    ASSERT_TRUE(untilLinesShow(u"Patate"_s)) << state();
    ASSERT_TRUE(until(u"!document.getElementById('list-keys').hidden"_s)) << state();
    ASSERT_TRUE(press(u"#close-list"_s));
    ASSERT_TRUE(until(u"document.getElementById('list-keys').hidden"_s)) << state();

    // A dish with a variation, from the keypad's own variation key.
    ASSERT_TRUE(pressScancode(2));
    ASSERT_TRUE(touch(u"Pasta al pomodoro"_s)) << state();
    ASSERT_TRUE(untilLinesShow(u"1 Pasta"_s)) << state();
    ASSERT_TRUE(pressScancode(87));
    ASSERT_TRUE(touch(u"Piccante"_s)) << state();
    ASSERT_TRUE(untilLinesShow(u"+ Piccante"_s)) << state();

    // A message from the management system: its reminder lights the MEX key, which shows it.
    const QString message = u"Il tavolo 4 chiede il conto"_s;
    ASSERT_EQ(sys.ctl({u"message"_s, u"send"_s, u"--terminal"_s, u"1"_s, u"--from"_s, u"Cassa"_s, message},
                      nullptr),
              QString());
    ASSERT_TRUE(until(u"document.getElementById('mex').classList.contains('waiting')"_s)) << state();
    ASSERT_TRUE(press(u"#mex"_s));
    ASSERT_TRUE(untilScreenShows(message)) << state();
    EXPECT_TRUE(browser->eval(u"!document.getElementById('mex').classList.contains('waiting')"_s).toBool());
    ASSERT_TRUE(press(u"[data-answer=\"1\"]"_s));
    ASSERT_TRUE(until(u"!document.getElementById('screen').alt.includes('message box')"_s)) << state();

    // The bill charged to the second guest of room 102 from the function list closes the table.
    ASSERT_TRUE(pressScancode(89));
    ASSERT_TRUE(touch(u"Addebita a camera"_s)) << state();
    ASSERT_TRUE(until(u"document.getElementById('list-keys').hidden"_s)) << state();
    typeOnKeypad(u"102"_s);
    ASSERT_TRUE(until(u"document.querySelectorAll('#targets button').length === 2"_s)) << state();
    ASSERT_TRUE(browser->clickElement(u"document.querySelectorAll('#targets button')[1]"_s));
    ASSERT_TRUE(untilScreenShows(u"LISTA TAVOLI"_s)) << state();
    QString documents;
    sys.ctl({u"documents"_s}, &documents);
    EXPECT_TRUE(documents.contains(u"table 6 "_s)) << documents.toStdString();
    EXPECT_TRUE(sys.ordersOf(6).contains(u"\n0 lines"_s)) << sys.ordersOf(6).toStdString();
}

TEST_P(BrowserEndToEnd, TheWiFiDropsMidShiftAndThePageCarriesOn)
{
    pairTerminal1();
    logInAndOpen(6, u"1"_s);
    ASSERT_TRUE(pressScancode(2));
    ASSERT_TRUE(untilScreenShows(u"Trofie al pesto"_s)) << state();

    // The order's answer is still in the air when the line drops: the page sends it again on the
    // new connection and quarvoweb, which has run it, only answers.
    wifi.setHolding(true);
    ASSERT_TRUE(touch(u"Trofie al pesto"_s)) << state();
    ASSERT_TRUE(quarvo::test::waitUntil([&] { return wifi.held().contains("1 Trofie"); }, kStepMs))
        << wifi.held().toStdString();
    wifi.setDown(true);
    ASSERT_TRUE(until(u"document.getElementById('status').className === 'offline'"_s)) << state();
    EXPECT_FALSE(screenText().contains(u"1 Trofie"_s)) << "the held screen reached the page";

    // A key pressed while offline is shown as not sent, and never sent later.
    ASSERT_TRUE(pressScancode(2));
    ASSERT_TRUE(until(u"document.getElementById('unsent').textContent.includes('non in linea')"_s))
        << state();

    // Back on the air: the page reconnects by itself and shows the terminal's screen at once.
    wifi.setHolding(false);
    wifi.setDown(false);
    ASSERT_TRUE(until(u"document.getElementById('status').className === 'online'"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"1 Trofie"_s)) << state();
    EXPECT_FALSE(screenText().contains(u"list P"_s))
        << "the key pressed offline opened its list: " << state();
    EXPECT_EQ(unsent().count(u"Non inviato"_s), 1) << state();

    ASSERT_TRUE(touch(u"OK"_s)) << state();
    ASSERT_TRUE(untilScreenShows(u"LISTA TAVOLI"_s)) << state();
    const QString orders = sys.ordersOf(6);
    EXPECT_TRUE(orders.contains(u"1 x Trofie al pesto"_s)) << orders.toStdString();
    EXPECT_FALSE(orders.contains(u"2 x Trofie"_s)) << orders.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserEndToEnd, ::testing::Values(&kChromium, &kFirefox),
                         [](const auto &param) { return std::string(param.param->name); });

} // namespace
