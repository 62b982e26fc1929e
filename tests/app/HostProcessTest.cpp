#include "app/ControlClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;
using quarvo::app::ControlReply;

namespace {

// The real quarvohost, headless, in a data folder of its own.
class HostProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(u"src/app/quarvohost"_s);
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "quarvohost is not built at " << program.toStdString();
        ASSERT_TRUE(dir.isValid());
        socket = dir.filePath(u"ctl.sock"_s);
    }

    QStringList arguments() const
    {
        return {u"--headless"_s, u"--data-dir"_s, dir.path(), u"--link"_s, u"tcp:127.0.0.1:1"_s,
                u"--control-socket"_s, socket};
    }

    // The host answers on its control socket, or the process ended, or 20 s passed.
    ControlReply askWhenUp(QProcess &host, const QString &request)
    {
        QDeadlineTimer deadline(20000);
        ControlReply reply{false, u"never answered"_s};
        while (!deadline.hasExpired() && host.state() == QProcess::Running) {
            reply = quarvo::app::sendControlRequest(socket, request, 2000);
            if (reply.ok)
                return reply;
            host.waitForFinished(100);
        }
        return reply;
    }

    QString program;
    QTemporaryDir dir;
    QString socket;
};

TEST_F(HostProcessTest, StatusFromARunningHostAndASecondOneIsRefused)
{
    QProcess first;
    first.start(program, arguments());
    ASSERT_TRUE(first.waitForStarted(5000));

    const ControlReply status = askWhenUp(first, u"status"_s);
    ASSERT_TRUE(status.ok) << status.text.toStdString() << "\n" << first.readAll().toStdString();
    EXPECT_TRUE(status.text.contains(u"stato=\"Non connessa\""_s)) << status.text.toStdString();

    QProcess ctl;
    ctl.start(QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(u"tools/quarvoctl"_s),
              {u"status"_s, u"--control-socket"_s, socket});
    ASSERT_TRUE(ctl.waitForFinished(20000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    EXPECT_TRUE(ctl.readAllStandardOutput().startsWith("stato=\"Non connessa\" pulsante=\"Connetti\""));

    QProcess second;
    second.start(program, arguments() << u"/AutoConnect"_s);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardOutput()).contains(u"QuarvoHost è già in esecuzione."_s));

    EXPECT_EQ(quarvo::app::sendControlRequest(socket, u"status"_s).ok, true) << "the first one still serves";
    EXPECT_EQ(quarvo::app::sendControlRequest(socket, u"quit"_s), (ControlReply{true, u"closing"_s}));
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(dir.filePath(u"quarvo-demo.sqlite"_s)).exists()) << "the default database is in the data folder";
}

TEST_F(HostProcessTest, TerminationSignalRunsTheShutdown)
{
    QProcess host;
    host.start(program, arguments());
    ASSERT_TRUE(host.waitForStarted(5000));
    ASSERT_TRUE(askWhenUp(host, u"status"_s).ok);
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(HostProcessTest, VersionHelpAndBadOptions)
{
    QProcess p;
    p.start(program, {u"--version"_s});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "1.22.2");
    EXPECT_EQ(p.exitCode(), 0);

    p.start(program, {u"--no-such-option"_s});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("no-such-option"));
}

} // namespace
