#pragma once

// The real programs of the whole system for one test: quarvohost (headless) on a fresh demo
// database, quarvosim as its base station over TCP or a pty pair made by socat, and quarvoctl to
// read the database back. Every process is stopped at the end and every wait is bounded.
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace quarvo::test {

class HostAndSim
{
public:
    static constexpr int kStartMs = 30000;
    static constexpr int kScenarioMs = 240000;
    static constexpr int kStopMs = 5000;

    HostAndSim()
        : bin(qEnvironmentVariable("QUARVO_BINARY_DIR")), source(qEnvironmentVariable("QUARVO_SOURCE_DIR")),
          dbUrl(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("demo.sqlite")))
    {
    }
    // The newest first: the host before the line it is connected to.
    ~HostAndSim()
    {
        for (auto it = processes.rbegin(); it != processes.rend(); ++it)
            stop(**it);
    }
    HostAndSim(const HostAndSim &) = delete;
    HostAndSim &operator=(const HostAndSim &) = delete;

    // Creates the demo restaurant; "" when done, otherwise what went wrong.
    QString initDemo()
    {
        if (!dir.isValid() || bin.isEmpty())
            return QStringLiteral("no temporary folder or QUARVO_BINARY_DIR is not set");
        return ctl({QStringLiteral("init-demo"), QStringLiteral("--files"), dir.path()}, nullptr);
    }

    // Runs quarvoctl on the database; "" when it succeeded, otherwise its output. Its output
    // goes to `output` when given.
    QString ctl(const QStringList &args, QString *output)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin + QStringLiteral("/tools/quarvoctl"), QStringList{QStringLiteral("--db"), dbUrl} + args);
        const bool ended = p.waitForFinished(kStartMs);
        const QString text = QString::fromUtf8(p.readAll());
        if (output)
            *output = text;
        if (!ended)
            return QStringLiteral("quarvoctl did not finish");
        return p.exitCode() == 0 ? QString() : text;
    }

    // What quarvoctl reads back of the orders of table `table`.
    QString ordersOf(int table)
    {
        QString out;
        const QString failure =
            ctl({QStringLiteral("orders"), QStringLiteral("--table"), QString::number(table)}, &out);
        return failure.isEmpty() ? out : failure;
    }

    QProcess &start(const QString &program, const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Pictures and files a scenario writes land in the test's folder; its "run" commands find
        // the database, the data folder and quarvoctl in these variables.
        p->setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUARVO_DB"), dbUrl);
        env.insert(QStringLiteral("QUARVO_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("QUARVOCTL"), bin + QStringLiteral("/tools/quarvoctl"));
        p->setProcessEnvironment(env);
        p->start(program, args);
        p->waitForStarted(kStartMs);
        processes.push_back(std::move(p));
        return *processes.back();
    }

    // quarvohost on the demo database, connecting at once to `link` ("tcp:HOST:PORT", "serial:DEV").
    QProcess &startHost(const QString &link)
    {
        return start(bin + QStringLiteral("/src/app/quarvohost"),
                     {QStringLiteral("--headless"), QStringLiteral("--data-dir"), dir.path(),
                      QStringLiteral("--db"), dbUrl, QStringLiteral("--link"), link,
                      QStringLiteral("/AutoConnect")});
    }

    // The test's own folder (the database, the data folder, the scenario's files).
    QString folder() const { return dir.path(); }

    QString scenario(const QString &name) const { return source + QStringLiteral("/scenarios/") + name; }

    // quarvosim on a free TCP port playing `scenarioFile`; the port, 0 when it did not start
    // (its output in `output`).
    int startSimOverTcp(const QString &scenarioFile, QProcess *&sim, QString &output)
    {
        sim = &start(bin + QStringLiteral("/sim/quarvosim"),
                     {QStringLiteral("--listen"), QStringLiteral("tcp:127.0.0.1:0"),
                      QStringLiteral("--scenario"), scenarioFile});
        QByteArray banner;
        QDeadlineTimer deadline(kStartMs);
        while (!banner.contains('\n') && !deadline.hasExpired()) {
            sim->waitForReadyRead(100);
            banner += sim->readLine();
        }
        const qsizetype at = banner.lastIndexOf(':');
        const int port = banner.mid(at + 1).trimmed().toInt();
        output = QString::fromLocal8Bit(banner);
        return banner.startsWith("quarvosim: listening on tcp:") ? port : 0;
    }

    // A pty pair by socat: its two ends in `hostLine` and `baseLine`; false when socat is missing
    // or made no pair in time.
    bool startPtyPair(QString &hostLine, QString &baseLine)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            return false;
        hostLine = dir.filePath(QStringLiteral("host-line"));
        baseLine = dir.filePath(QStringLiteral("base-line"));
        start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + hostLine,
                                        QStringLiteral("pty,raw,echo=0,link=") + baseLine});
        const QString h = hostLine, b = baseLine;
        return waitFor([&] { return QFileInfo::exists(h) && QFileInfo::exists(b); }, kStartMs);
    }

    // Something a test does while a scenario plays: `action` runs once, when the scenario player
    // has printed `marker` (a scenario's `say` line).
    struct Cue
    {
        QString marker;
        std::function<void()> action;
    };

    // Waits for the scenario player to end, acting on `cue` on the way; its exit code (-1 when it
    // did not end), its output appended to `output`.
    static int finish(QProcess &sim, QString &output, const Cue &cue = {})
    {
        bool cued = cue.marker.isEmpty();
        QDeadlineTimer deadline(kScenarioMs);
        while (sim.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            sim.waitForReadyRead(100);
            output += QString::fromLocal8Bit(sim.readAll());
            if (!cued && output.contains(cue.marker)) {
                cued = true;
                cue.action();
            }
        }
        const bool ended = sim.state() == QProcess::NotRunning || sim.waitForFinished(kStopMs);
        output += QString::fromLocal8Bit(sim.readAll());
        return ended ? sim.exitCode() : -1;
    }

    // Polls `done` every 20 ms for up to `ms`; what it says at the end.
    template <typename Condition> static bool waitFor(Condition done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return done();
            QThread::msleep(20);
        }
        return true;
    }

    // What a running process has written so far (what arrives within 200 ms of the last bytes).
    static QString outputSoFar(QProcess &p)
    {
        QByteArray out = p.readAll();
        while (p.waitForReadyRead(200))
            out += p.readAll();
        return QString::fromLocal8Bit(out);
    }

    // The host's detailed disk log (switched on by the demo's setting or by quarvoctl) as far as
    // the running host has written it: its newest lines may be a timer's interval late.
    QString diskLog() const
    {
        QFile f(dir.filePath(QStringLiteral("QvoHost.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The whole disk log, read once every program has stopped (the host writes out its last lines
    // at its normal stop).
    QString diskLogAfterStop()
    {
        for (auto it = processes.rbegin(); it != processes.rend(); ++it)
            stop(**it);
        return diskLog();
    }

    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(kStopMs)) {
            p.kill();
            p.waitForFinished(kStopMs);
        }
    }

    QTemporaryDir dir;
    const QString bin;
    const QString source;
    const QString dbUrl;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace quarvo::test
