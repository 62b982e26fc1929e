// quarvosim's command line: each with its exit code and the first line it prints. A line that cannot
// be run exits with 2; 1 stays a failed scenario.
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct SimRun
{
    int code;
    QString firstLine; // of standard output for 0, of standard error otherwise
};

SimRun quarvosim(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("QUARVO_BINARY_DIR") + u"/sim/quarvosim"_s, args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {-1, u"did not finish"_s};
    }
    const QByteArray text = p.exitCode() == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
    return {p.exitCode(), QString::fromLocal8Bit(text).section(u'\n', 0, 0)};
}

TEST(QuarvosimCommandLine, ExitCodesAndFirstLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const QString busy = u"tcp:127.0.0.1:%1"_s.arg(taken.serverPort());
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
        {{u"--listen"_s, u"tcp:0"_s, u"--scenario"_s, noScenario},
         {2, u"quarvosim: cannot read %1: No such file or directory"_s.arg(noScenario)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const SimRun r = quarvosim(c.args);
        EXPECT_EQ(r.code, c.expected.code);
        EXPECT_EQ(r.firstLine, c.expected.firstLine);
    }
}

} // namespace
