// Browser terminals through quarvoweb and the real host, on loopback: N pages (100 by default,
// QUARVO_WEB_PAGES) log in, open a table each and order at once, a dish every quarter of a second
// each, for QUARVO_WEB_SECONDS (20); the
// figure is the time from a key sent on a page's WebSocket to the screen quarvoweb sends back
// after the host's answer, and quarvoweb's peak resident memory. Where the time goes: the time to
// the key's acknowledgement (quarvoweb ran it and wrote its telegram to the host; no host and no
// screen in it), the host's own time per telegram (quarvoctl stats), the screens per key, and the
// CPU time per key of quarvoweb, the host and this program's pages, which share the machine's
// cores. QUARVO_WEB_PROFILER and QUARVO_HOST_PROFILER run quarvoweb or the host under a profiler.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include "Actions.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFirstTable = 101;
constexpr int kPaceMs = 250;

QString program(const QString &relative)
{
    return QCoreApplication::applicationDirPath() + u"/../"_s + relative;
}

// One waiter's page: logs in, opens its table, then orders one dish at a time, each key sent
// when the screen of the previous one has come back.
class Page
{
public:
    Page(int number, const QString &code, const QUrl &url, std::vector<double> &latencies,
         std::vector<double> &ackLatencies)
        : n(number), table(u"Tavolo %1"_s.arg(kFirstTable + number - 1)), times(latencies),
          ackTimes(ackLatencies)
    {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws, [this](const QString &t) {
            received(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(&ws, &QWebSocket::connected, &ws, [this, code] {
            send({{u"type"_s, u"pair"_s}, {u"code"_s, code}});
        });
        ws.open(url);
    }
    bool ordering() const { return stage == Ordering; }
    // Screens received while ordering.
    qint64 screensReceived() const { return screens; }
    const QString &lastScreen() const { return shown; }
    // What quarvoweb answered to the page's actions, for a page that got stuck.
    const QString &answers() const { return trail; }
    void stop() { stopped = true; }

private:
    enum Stage { Login, Ordering };

    // Written at once, as a browser does: left to the event loop's next poll, a key would wait
    // behind the other pages' screens read meanwhile in this one process.
    void send(const QJsonObject &m)
    {
        ws.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson()));
        ws.flush();
    }
    void act(const QJsonObject &action)
    {
        send({{u"type"_s, u"act"_s}, {u"seq"_s, double(++seq)}, {u"do"_s, action}});
    }
    void keypad(const QString &digits)
    {
        for (QChar c : digits)
            act({{u"action"_s, u"keypad"_s}, {u"char"_s, QString(c)}});
        act({{u"action"_s, u"confirm"_s}});
    }
    bool touch(const QJsonArray &targets, const QString &label)
    {
        for (const QJsonValue &t : targets)
            if (label.isEmpty() || t[u"label"_s].toString() == label) {
                act({{u"action"_s, u"touch"_s},
                     {u"x"_s, t[u"x"_s].toInt() + t[u"w"_s].toInt() / 2},
                     {u"y"_s, t[u"y"_s].toInt() + t[u"h"_s].toInt() / 2}});
                return true;
            }
        return false;
    }

    void received(const QJsonObject &m)
    {
        const QString type = m[u"type"_s].toString();
        if (type == u"paired")
            send({{u"type"_s, u"login"_s}, {u"token"_s, m[u"token"_s]}});
        if (type == u"ack" && waiting && m[u"seq"_s].toDouble() == double(seq))
            ackTimes.push_back(double(sentAt.nsecsElapsed()) / 1e6);
        if (type == u"ack" || type == u"error" || type == u"refused")
            trail += QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)) + u'\n';
        if (type != u"screen")
            return;
        const QString text = m[u"text"_s].toString();
        shown = text;
        if (stage == Ordering) {
            ++screens;
            if (!waiting)
                return;
            times.push_back(double(sentAt.nsecsElapsed()) / 1e6);
            waiting = false;
            orderNext();
            return;
        }
        // Each screen is acted on once: the next action waits for a screen that differs (a list
        // scrolled differs in its targets only).
        const QJsonArray targets = m[u"targets"_s].toArray();
        const QString seen = text + QString::fromUtf8(QJsonDocument(targets).toJson());
        if (seen == actedOn)
            return;
        const QStringList waiters{u"Mario Rossi"_s, u"Giulia Bianchi"_s, u"Sara Esposito"_s};
        bool acted = true;
        if (text.contains(u"list CAME"_s))
            acted = touch(targets, waiters[(n - 1) % 3]);
        else if (text.contains(u"input \"PASSWORD:"_s))
            keypad(u"1234"_s);
        else if (text.contains(u"list DSCO"_s))
            acted = touch(targets, {});
        else if (text.contains(u"input \"NUMERO COPERTI:"_s))
            keypad(u"2"_s);
        else if (text.contains(u"list TAVO"_s))
            acted = touch(targets, table) || scrollTo(text, targets);
        else if (text.contains(u"[OK 54]"_s) && text.contains(u"|"_s + table)) {
            stage = Ordering;
            orderNext();
        } else if (text.contains(u"[LISTA TAVOLI"_s))
            acted = touch(targets, u"LISTA TAVOLI"_s);
        else
            acted = false;
        if (acted)
            actedOn = seen;
    }

    // Scrolls the table list toward the page's table, as far as one scroll goes.
    bool scrollTo(const QString &text, const QJsonArray &targets)
    {
        const auto row = [&](const QString &label) {
            const auto m =
                QRegularExpression(u"\\n  (\\d+)\\. "_s + QRegularExpression::escape(label) + u" *\\n"_s)
                    .match(text);
            return m.hasMatch() ? m.captured(1).toInt() : 0;
        };
        const int wanted = row(table);
        const int first = targets.isEmpty() ? 0 : row(targets[0][u"label"_s].toString());
        if (wanted == 0 || first == 0)
            return false;
        act({{u"action"_s, u"scroll"_s},
             {u"rows"_s,
              std::clamp(wanted - first, -quarvo::web::kMaxScrollRows, quarvo::web::kMaxScrollRows)}});
        return true;
    }

    // The next dish a moment after the last screen, as a quick waiter orders (well within the
    // keys a page may send a second). A precise timer: Qt's default coarse one rounds its time to
    // shared boundaries, and the pages' keys would all go out in the same few milliseconds, a
    // burst no restaurant's waiters make.
    void orderNext()
    {
        QTimer::singleShot(kPaceMs, Qt::PreciseTimer, &ws, [this] {
            if (stopped)
                return;
            // Scancodes of dishes of the demo's menu.
            static const int keys[] = {11, 21, 31, 61, 62};
            sentAt.start();
            waiting = true;
            act({{u"action"_s, u"key"_s}, {u"code"_s, keys[seq % std::size(keys)]}});
        });
    }

    int n;
    QString table;
    std::vector<double> &times;
    std::vector<double> &ackTimes;
    QWebSocket ws;
    qint64 seq = 0;
    Stage stage = Login;
    QString actedOn;
    QString shown;
    QString trail;
    QElapsedTimer sentAt;
    bool waiting = false;
    bool stopped = false;
    qint64 screens = 0;
};

// Runs the event loop until `done` holds or `ms` have passed, without spinning.
template <typename Condition> void runUntil(Condition done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(50);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

// Starts `relative` with `args`, under the command in environment variable `profiler` when it
// is set (valgrind --tool=callgrind ...).
void startProfiled(QProcess &p, const char *profiler, const QString &relative, const QStringList &args)
{
    QStringList command = qEnvironmentVariable(profiler).split(u' ', Qt::SkipEmptyParts);
    command << program(relative) << args;
    p.start(command.takeFirst(), command);
}

// CPU time used so far by process `pid` (user and system), in milliseconds.
double cpuMs(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's name, which may hold spaces, closed by the last ')'.
    const QByteArray all = stat.readAll();
    const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The host's own time per telegram since the last reset (quarvoctl stats), and a reset.
QString hostStats(const QString &dataDir, bool reset)
{
    QProcess ctl;
    QStringList args{u"stats"_s, u"--data-dir"_s, dataDir};
    if (reset)
        args << u"--reset"_s;
    ctl.start(program(u"tools/quarvoctl"_s), args);
    ctl.waitForFinished(10000);
    return QString::fromUtf8(ctl.readAllStandardOutput());
}

// The q-quantile of `values` (sorted here); 0 for none.
double quantile(std::vector<double> &values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

QString firstMatch(QProcess &p, const QRegularExpression &pattern, QString &output)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        p.waitForReadyRead(50);
        output += QString::fromLocal8Bit(p.readAll());
        const auto m = pattern.match(output);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

void BM_WebKeyToScreen(benchmark::State &state)
{
    const int pages = qEnvironmentVariableIntValue("QUARVO_WEB_PAGES") > 0
                          ? qEnvironmentVariableIntValue("QUARVO_WEB_PAGES")
                          : 100;
    const int seconds = qEnvironmentVariableIntValue("QUARVO_WEB_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QUARVO_WEB_SECONDS")
                            : 20;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString db = u"sqlite:"_s + dir.filePath(u"demo.sqlite"_s);
        QProcess init;
        init.start(program(u"tools/quarvoctl"_s), {u"--db"_s, db, u"init-demo"_s, u"--tables"_s,
                                                   QString::number(pages), u"--files"_s, dir.path()});
        init.waitForFinished(60000);
        const QString store = dir.filePath(u"web"_s);
        QProcess web;
        web.setProcessChannelMode(QProcess::MergedChannels);
        startProfiled(web, "QUARVO_WEB_PROFILER", u"web/quarvoweb"_s,
                      {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--http"_s, u"tcp:127.0.0.1:0"_s, u"--store"_s,
                       store, u"--terminals"_s, QString::number(pages)});
        QString output;
        const QString hostPort =
            firstMatch(web, QRegularExpression(u"listening on tcp:127.0.0.1:(\\d+)"_s), output);
        const QString httpPort =
            firstMatch(web, QRegularExpression(u"page at http://127.0.0.1:(\\d+)/"_s), output);
        QProcess host;
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.setStandardOutputFile(QProcess::nullDevice());
        startProfiled(host, "QUARVO_HOST_PROFILER", u"src/app/quarvohost"_s,
                      {u"--headless"_s, u"--data-dir"_s, dir.path(), u"--db"_s, db, u"--link"_s,
                       u"tcp:127.0.0.1:"_s + hostPort, u"/AutoConnect"_s});
        std::vector<double> latencies;
        std::vector<double> ackLatencies;
        std::vector<std::unique_ptr<Page>> open;
        // The codes first: a page's WebSocket must not wait on the pairing commands.
        QStringList codes;
        for (int n = 1; n <= pages; ++n) {
            QProcess pair;
            pair.start(program(u"web/quarvoweb"_s), {u"--store"_s, store, u"--terminals"_s,
                                                     QString::number(pages), u"pair"_s, QString::number(n)});
            pair.waitForFinished(30000);
            codes << QRegularExpression(u"terminal \\d+: (\\d{6})"_s)
                         .match(QString::fromUtf8(pair.readAll()))
                         .captured(1);
        }
        for (int n = 1; n <= pages; ++n)
            open.push_back(std::make_unique<Page>(
                n, codes[n - 1], QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(httpPort)), latencies, ackLatencies));
        // Everyone at a table first, then the ordering time.
        runUntil(
            [&] {
                return std::all_of(open.begin(), open.end(), [](const auto &p) { return p->ordering(); });
            },
            qEnvironmentVariableIntValue("QUARVO_WEB_READY_MS") > 0
                ? qEnvironmentVariableIntValue("QUARVO_WEB_READY_MS")
                : 120000);
        const int atTables =
            int(std::count_if(open.begin(), open.end(), [](const auto &p) { return p->ordering(); }));
        for (const auto &p : open)
            if (!p->ordering()) {
                fprintf(stderr, "bench_web: a page stayed at:\n%s\nanswers:\n%s\n",
                        qPrintable(p->lastScreen()), qPrintable(p->answers()));
                break;
            }
        latencies.clear();
        ackLatencies.clear();
        hostStats(dir.path(), true);
        const qint64 self = QCoreApplication::applicationPid();
        const double cpuBefore[] = {cpuMs(web.processId()), cpuMs(host.processId()), cpuMs(self)};
        const auto screensSoFar = [&] {
            double all = 0;
            for (const auto &p : open)
                all += double(p->screensReceived());
            return all;
        };
        const double screensBefore = screensSoFar();
        runUntil([] { return false; }, seconds * 1000);
        const double keys = std::max<double>(1, double(latencies.size()));
        state.counters["screens_per_key"] = (screensSoFar() - screensBefore) / keys;
        state.counters["web_cpu_ms_per_key"] = (cpuMs(web.processId()) - cpuBefore[0]) / keys;
        state.counters["host_cpu_ms_per_key"] = (cpuMs(host.processId()) - cpuBefore[1]) / keys;
        state.counters["pages_cpu_ms_per_key"] = (cpuMs(self) - cpuBefore[2]) / keys;
        const QString hostTimes = hostStats(dir.path(), false);
        const auto hostField = [&](const QString &name) {
            return QRegularExpression(name + u"=(\\d+)"_s).match(hostTimes).captured(1).toDouble() / 1000.0;
        };
        state.counters["host_p50_ms"] = hostField(u"median_us"_s);
        state.counters["host_p99_ms"] = hostField(u"p99_us"_s);
        for (auto &p : open)
            p->stop();

        QFile status(u"/proc/%1/status"_s.arg(web.processId()));
        status.open(QIODevice::ReadOnly);
        const auto peak =
            QRegularExpression(u"VmHWM:\\s+(\\d+) kB"_s).match(QString::fromLatin1(status.readAll()));
        const auto at = [&](double q) { return quantile(latencies, q); };
        state.counters["pages"] = pages;
        state.counters["at_tables"] = atTables;
        state.counters["keys"] = double(latencies.size());
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = quantile(latencies, 1.0);
        state.counters["ack_p50_ms"] = quantile(ackLatencies, 0.50);
        state.counters["ack_p99_ms"] = quantile(ackLatencies, 0.99);
        state.counters["web_rss_MB"] = peak.captured(1).toDouble() / 1024.0;
        open.clear();
        host.terminate();
        host.waitForFinished(5000);
        web.terminate();
        web.waitForFinished(5000);
    }
}
BENCHMARK(BM_WebKeyToScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
