// The control channel serves only the user running the host: its socket is owner-only, and a peer
// of another user is refused even when the file would let it in.
#include "app/ControlServer.h"
#include "common/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using quarvo::app::ControlReply;

namespace {

// Counts every control handler call, so the test can show that a refused peer reached none of
// them.
class CountingTarget final : public quarvo::app::ControlTarget
{
public:
    int calls = 0;
    ControlReply controlStatus() override { return ++calls, ControlReply{true, u"Non connessa"_s}; }
    ControlReply controlConnect() override { return ++calls, ControlReply{true, u"connecting"_s}; }
    ControlReply controlDisconnect(bool) override { return ++calls, ControlReply{true, u"disconnected"_s}; }
    ControlReply controlUpdateTerminals() override { return ++calls, ControlReply{true, u"done"_s}; }
    ControlReply controlStats(bool) override { return ++calls, ControlReply{true, u"stats"_s}; }
    void controlQuit() override { ++calls; }
};

// Read, write and execute for owner, group and others.
const QFile::Permissions kEveryone = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup |
                                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                     QFile::ExeOther;

TEST(ControlPeer, AnotherUserIsRefusedEvenThroughAnOpenSocketFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"run/quarvohost.sock"_s);
    CountingTarget target;
    const quarvo::SystemClock clock;
    quarvo::app::ControlServer server(target, clock);
    // The run folder is not created beforehand; listen succeeds and the folder exists afterwards,
    // since its permissions are changed below.
    ASSERT_TRUE(server.listen(path)) << server.errorText().toStdString();
    const QFile::Permissions mode = QFile::permissions(path);
    // The socket file gives neither group nor others read or write access.
    EXPECT_EQ(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0) << int(mode);

    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    // The permission check above runs without privileges; only the part with another user needs
    // root and setpriv.
    if (geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "running a peer as another user needs root and setpriv";
    // Open the path to everybody, so that only the server's own check stands in the way.
    for (const QString &p : {dir.path(), dir.filePath(u"run"_s), path})
        ASSERT_TRUE(QFile::setPermissions(p, kEveryone)) << p.toStdString();

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    peer.setProcessEnvironment(env);
    // The peer runs as uid and gid 65534 with no supplementary groups, calling quarvoctl's status
    // on this socket.
    peer.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                         QDir(qEnvironmentVariable("QUARVO_BINARY_DIR")).filePath(u"tools/quarvoctl"_s),
                         u"status"_s, u"--control-socket"_s, path});
    ASSERT_TRUE(peer.waitForStarted(5000));
    QDeadlineTimer deadline(20000);
    // The server runs in this thread, so events are processed while waiting, or it could never
    // answer or refuse the peer.
    while (peer.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        peer.waitForFinished(10);
    }
    ASSERT_EQ(peer.state(), QProcess::NotRunning);
    const QString said = QString::fromUtf8(peer.readAllStandardOutput() + peer.readAllStandardError());
    EXPECT_NE(peer.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(u"refused"_s)) << said.toStdString();
    // No handler ran, so the refusal came before any command was carried out.
    EXPECT_EQ(target.calls, 0);
}

} // namespace
