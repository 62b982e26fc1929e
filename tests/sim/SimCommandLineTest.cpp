// quarvosim's command line: each with its exit code and the first line it prints. A line that cannot
// be run exits with 2; 1 stays a failed scenario.
#include "link/WireDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one quarvosim run; a code of -1 is not a process exit code but marks a run that
// outlived its time limit, which no case expects, so such a run fails every comparison.
struct SimRun
{
    int code;
    QString firstLine; // of standard output for 0, of standard error otherwise
};

// Starts the binary under QUARVO_BINARY_DIR and waits up to 20 seconds for it to exit. The first
// line is taken from standard output on exit code 0 and from standard error otherwise, decoded in
// the local 8-bit encoding.
SimRun quarvosim(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("QUARVO_BINARY_DIR") + u"/sim/quarvosim"_s, args);
    // On timeout the process is killed and reaped before returning, so a hanging run cannot
    // outlive the test.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {-1, u"did not finish"_s};
    }
    const QByteArray text = p.exitCode() == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
    // section(u'\n', 0, 0) keeps the text before the first newline; empty output yields an empty
    // string.
    return {p.exitCode(), QString::fromLocal8Bit(text).section(u'\n', 0, 0)};
}

TEST(QuarvosimCommandLine, ExitCodesAndFirstLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A localhost server held open on a port the system picks, so that --listen on that same port
    // must fail with "address already in use".
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const QString busy = u"tcp:127.0.0.1:%1"_s.arg(taken.serverPort());
    // Both paths lie in a fresh temporary directory and are never created, so opening or reading
    // them fails with "No such file or directory".
    const QString noDevice = dir.filePath(u"ttyNONE"_s);
    const QString noScenario = dir.filePath(u"none.scn"_s);
    const struct
    {
        QStringList args;
        SimRun expected;
    } cases[] = {
        {{u"--version"_s}, {0, u"quarvosim 1.22.2"_s}},
        {{u"--help"_s}, {0, u"Usage: quarvosim [options]"_s}},
        {{u"--bogus"_s}, {2, u"quarvosim: Unknown option 'bogus'."_s}},
        {{}, {2, u"quarvosim: give exactly one of --listen and --serial"_s}},
        {{u"--listen"_s, u"tcp:0"_s, u"stray"_s}, {2, u"quarvosim: unexpected argument stray"_s}},
        {{u"--listen"_s, u"udp:9"_s},
         {2, u"quarvosim: --listen wants tcp:PORT or tcp:HOST:PORT, not \"udp:9\""_s}},
        {{u"--listen"_s, busy},
         {2, u"quarvosim: cannot listen on %1: The bound address is already in use"_s.arg(busy)}},
        {{u"--serial"_s, noDevice},
         {2, u"quarvosim: cannot open %1: No such file or directory"_s.arg(noDevice)}},
        {{u"--listen"_s, u"tcp:0"_s, u"--terminals"_s, u"many"_s},
         {2, u"quarvosim: --terminals wants a number from 0 to 1000"_s}},
        {{u"--listen"_s, u"tcp:0"_s, u"--first-terminal"_s, u"0"_s},
         {2, u"quarvosim: --first-terminal wants a terminal number from 1 to 65535 (with --terminals)"_s}},
        {{u"--listen"_s, u"tcp:0"_s, u"--first-terminal"_s, u"65535"_s, u"--terminals"_s, u"2"_s},
         {2, u"quarvosim: --first-terminal wants a terminal number from 1 to 65535 (with --terminals)"_s}},
        {{u"--listen"_s, u"tcp:0"_s, u"--load"_s, u"1"_s, u"--first-terminal"_s, u"3"_s},
         {2, u"quarvosim: --load goes without --scenario, --terminals, --first-terminal and --gui"_s}},
        {{u"--listen"_s, u"tcp:0"_s, u"--scenario"_s, noScenario},
         {2, u"quarvosim: cannot read %1: No such file or directory"_s.arg(noScenario)}},
    };
    // Each case is traced by its arguments, so a failure names the command line that produced it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const SimRun r = quarvosim(c.args);
        EXPECT_EQ(r.code, c.expected.code);
        EXPECT_EQ(r.firstLine, c.expected.firstLine);
    }
}

// Beside another base station whose terminals are 1 to N, quarvosim's terminals take other numbers:
// the host hears them switch on under those.
TEST(QuarvosimCommandLine, FirstTerminalNumbersTheTerminals)
{
    QProcess sim;
    // Port 0 lets the system choose a free port; the banner line reports the one actually bound.
    sim.start(
        qEnvironmentVariable("QUARVO_BINARY_DIR") + u"/sim/quarvosim"_s,
        {u"--listen"_s, u"tcp:127.0.0.1:0"_s, u"--first-terminal"_s, u"11"_s, u"--terminals"_s, u"2"_s});
    // The first output is expected to be the banner, read as one line.
    ASSERT_TRUE(sim.waitForReadyRead(20000));
    const QString banner = QString::fromLocal8Bit(sim.readLine());
    ASSERT_TRUE(banner.startsWith(u"quarvosim: listening on tcp:"_s)) << banner.toStdString();
    quarvo::WireDriverSettings settings;
    settings.tcpHost = u"127.0.0.1"_s;
    settings.tcpPort = quint16(banner.section(u':', -1).trimmed().toUInt());
    quarvo::WireDriver host(settings);
    QList<qint32> heard;
    // Each received telegram is reduced to its terminal number, in order of arrival.
    QObject::connect(&host, &quarvo::QvoDriver::ReceivedTelegram, &host,
                     [&](const QByteArray &t) { heard << host.GetTerminal(t); });
    ASSERT_EQ(host.Connect(1, 57600), 1);
    QDeadlineTimer deadline(20000);
    // Events are pumped in slices of at most 20 ms until two terminals are heard or 20 seconds
    // pass.
    while (heard.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // With --first-terminal 11 and --terminals 2 the terminals are numbered 11 and 12, and they
    // are expected to switch on in that order.
    EXPECT_EQ(heard, (QList<qint32>{11, 12}));
    // The host disconnects first; quarvosim is then terminated and given up to 5 seconds to exit.
    host.Disconnect();
    sim.terminate();
    sim.waitForFinished(5000);
}

} // namespace
