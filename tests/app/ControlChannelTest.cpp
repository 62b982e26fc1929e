/*
 * Tests the control channel from parsing to the command-line tool. runControlRequest turns one
 * text line into a call on a ControlTarget, and ControlReply defines the reply line. ControlServer
 * serves a local socket, closes idle connections by a manual clock, and replaces only a stale
 * socket file. The tests also cover the blocking client, the tool's exit codes and the choice of
 * default socket. FakeTarget records each handler call as a string, so expectations compare call
 * lists. Blocking client calls run on std::async while the test thread pumps the Qt event loop
 * that serves the server.
 */
#include "ControlCommands.h"
#include "FileMode.h"
#include "ManualClock.h"
#include "app/ControlClient.h"
#include "app/ControlServer.h"
#include "common/QvoError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using quarvo::app::ControlReply;

namespace {

// A host that records what the channel asked of it.
class FakeTarget final : public quarvo::app::ControlTarget
{
public:
    QStringList calls;
    bool throwOnConnect = false;

    ControlReply controlStatus() override
    {
        calls << u"status"_s;
        return {true, u"Non connessa"_s};
    }
    ControlReply controlConnect() override
    {
        calls << u"connect"_s;
        // Lets a test check that an exception thrown by a handler becomes an error reply, not an
        // escape.
        if (throwOnConnect)
            throw quarvo::QvoError(-2147217900, u"porta occupata"_s);
        return {true, u"connecting"_s};
    }
    ControlReply controlDisconnect(bool confirmed) override
    {
        calls << (confirmed ? u"disconnect --yes"_s : u"disconnect"_s);
        // An unconfirmed disconnect still reaches the handler but comes back with ok false.
        return {confirmed, confirmed ? u"disconnected"_s : u"not confirmed"_s};
    }
    ControlReply controlUpdateTerminals() override
    {
        calls << u"update-terminals"_s;
        return {true, u"done"_s};
    }
    ControlReply controlStats(bool reset) override
    {
        calls << (reset ? u"stats --reset"_s : u"stats"_s);
        return {true, u"telegrams=0"_s};
    }
    void controlQuit() override { calls << u"quit"_s; }
};

TEST(ControlProtocolTest, RequestsReachTheirHandlers)
{
    // Requests match exactly after surrounding spaces are trimmed. Case matters, and extra words
    // or unknown options are rejected without calling any handler. "quit" calls no handler but
    // sets the quit flag. Bytes that are not UTF-8, and an embedded NUL, are also rejected.
    const struct
    {
        QByteArray line;
        QString call;  // "" = no handler called
        bool ok;
        bool quit;
    } cases[] = {
        {"status", u"status"_s, true, false},
        {"  status  ", u"status"_s, true, false},
        {"connect", u"connect"_s, true, false},
        {"disconnect", u"disconnect"_s, false, false},
        {"disconnect --yes", u"disconnect --yes"_s, true, false},
        {"update-terminals", u"update-terminals"_s, true, false},
        {"stats", u"stats"_s, true, false},
        {"stats --reset", u"stats --reset"_s, true, false},
        {"stats --yes", u""_s, false, false},
        {"quit", u""_s, true, true},
        {"", u""_s, false, false},
        {"STATUS", u""_s, false, false},
        {"status now", u""_s, false, false},
        {"disconnect --no", u""_s, false, false},
        {"reboot", u""_s, false, false},
        {QByteArray("stat\xff\xfe", 6), u""_s, false, false},
        {QByteArray("status\0", 7), u""_s, false, false},
    };
    for (const auto &c : cases) {
        FakeTarget target;
        // Starting at true proves that every request other than "quit" sets the flag back to
        // false.
        bool quit = true;
        const ControlReply reply = quarvo::app::runControlRequest(c.line, target, quit);
        EXPECT_EQ(reply.ok, c.ok) << c.line.toStdString() << " -> " << reply.text.toStdString();
        EXPECT_EQ(quit, c.quit) << c.line.toStdString();
        EXPECT_EQ(target.calls, c.call.isEmpty() ? QStringList{} : QStringList{c.call}) << c.line.toStdString();
        // Every reply, even a failure, carries some text.
        EXPECT_FALSE(reply.text.isEmpty()) << c.line.toStdString();
    }
}

TEST(ControlProtocolTest, AFailingHandlerGivesAnErrorLine)
{
    FakeTarget target;
    target.throwOnConnect = true;
    bool quit = false;
    const ControlReply reply = quarvo::app::runControlRequest("connect", target, quit);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.contains(u"porta occupata"_s)) << reply.text.toStdString();
}

TEST(ControlProtocolTest, ReplyLinesRoundTrip)
{
    const ControlReply multi{true, u"a\r\nb"_s};
    // CR and LF each become a space, so "a\r\nb" gives two spaces. parse accepts "ok " or "error "
    // with or without the trailing newline, while "okay" is not ok.
    EXPECT_EQ(multi.line(), "ok a  b\n");
    EXPECT_EQ(ControlReply::parse("ok Connessa\n"), (ControlReply{true, u"Connessa"_s}));
    EXPECT_EQ(ControlReply::parse("error no"), (ControlReply{false, u"no"_s}));
    EXPECT_FALSE(ControlReply::parse("okay").ok);
}

class ControlServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The run folder does not exist yet, so listen has to create it.
        path = dir.filePath(u"run/quarvohost.sock"_s);
        ASSERT_TRUE(server.listen(path)) << server.errorText().toStdString();
    }

    // The client blocks, so it runs beside the event loop that serves it.
    ControlReply ask(const QString &request)
    {
        // sendControlRequest blocks, while the server needs this thread's event loop. The client
        // therefore runs on another thread with its own 5 s limit, bounded here by 10 s.
        auto answer = std::async(std::launch::async,
                                 [p = path, request] { return quarvo::app::sendControlRequest(p, request, 5000); });
        QDeadlineTimer deadline(10000);
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && !deadline.hasExpired())
            QCoreApplication::processEvents();
        return answer.get();
    }

    // Writes raw bytes and collects what comes back: `lines` answer lines, or until the server
    // closes, or 2 s.
    QByteArray exchangeRaw(const QByteArray &bytes, qsizetype lines = 1)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        QByteArray got;
        QDeadlineTimer deadline(2000);
        // Reading stops once `lines` newlines arrived, the server closed, or 2 s passed. The final
        // readAll keeps bytes that arrived along with the close.
        while (socket.state() == QLocalSocket::ConnectedState && got.count('\n') < lines && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            socket.waitForReadyRead(5);
            got += socket.readAll();
        }
        return got + socket.readAll();
    }

    QTemporaryDir dir;
    QString path;
    FakeTarget target;
    quarvo::test::ManualClock clock;
    // Declared last, so target and clock are constructed before the server is built from them.
    quarvo::app::ControlServer server{target, clock};
};

// Runs the event loop until `done` holds or 5 s passed (a bound, not a wait the test relies on).
template <typename Done> bool pumpUntil(Done done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return done();
}

TEST_F(ControlServerTest, ConnectionsThatSendNothingAreClosedByTheClock)
{
    QLocalSocket idle, busy;
    for (QLocalSocket *s : {&idle, &busy}) {
        s->connectToServer(path);
        ASSERT_TRUE(s->waitForConnected(2000));
    }
    QCoreApplication::processEvents(); // the server accepts both

    // Both sockets now sit one second short of the limit. busy then sends a request, which
    // restarts its idle time, while idle stays silent.
    clock.advanceSecs(quarvo::app::ControlServer::kIdleSecs - 1);
    server.closeIdleConnections();
    busy.write("status\n");
    ASSERT_TRUE(pumpUntil([&] { return busy.waitForReadyRead(1) || busy.canReadLine(); }));
    EXPECT_EQ(busy.readLine(), "ok Non connessa\n");
    EXPECT_EQ(idle.state(), QLocalSocket::ConnectedState) << "not idle long enough yet";

    // idle reaches kIdleSecs exactly and is closed with an error line, while busy has been quiet
    // for only one second and stays open.
    clock.advanceSecs(1);
    server.closeIdleConnections();
    ASSERT_TRUE(pumpUntil([&] {
        idle.waitForReadyRead(1);
        return idle.state() != QLocalSocket::ConnectedState;
    }));
    EXPECT_TRUE(idle.readAll().startsWith("error closed: nothing received for "));
    QCoreApplication::processEvents();
    EXPECT_EQ(busy.state(), QLocalSocket::ConnectedState) << "it spoke a second ago";
    busy.write("status\n");
    ASSERT_TRUE(pumpUntil([&] { return busy.waitForReadyRead(1) || busy.canReadLine(); }));
    EXPECT_EQ(busy.readLine(), "ok Non connessa\n");
}

// A socket file without a server (a host that was killed) is replaced; anything else at the path is
// the operator's and is left alone.
TEST(ControlServerListen, ReplacesOnlyAStaleSocket)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeTarget target;
    quarvo::test::ManualClock clock;
    quarvo::app::ControlServer live(target, clock);
    ASSERT_TRUE(live.listen(dir.filePath(u"live.sock"_s)));
    const QString regular = dir.filePath(u"notes.txt"_s);
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a socket");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_s));
    const QString stale = dir.filePath(u"stale.sock"_s);
    {
        // The socket is bound and then closed without listening. That leaves a socket file no
        // server answers, as a killed host would.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(stale);
        // sun_path also needs room for the terminating zero that the value-initialised address
        // provides.
        ASSERT_LT(name.size(), qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    const struct
    {
        QString path;
        bool listens;
        const char *why; // start of the reason when refused
    } cases[] = {
        {dir.filePath(u"new/ctl.sock"_s), true, ""},
        {stale, true, ""},
        {regular, false, "exists and is not a socket"},
        {dir.filePath(u"folder"_s), false, "exists and is not a socket"},
        {dir.filePath(u"live.sock"_s), false, "another program listens on"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        quarvo::app::ControlServer server(target, clock);
        EXPECT_EQ(server.listen(c.path), c.listens) << server.errorText().toStdString();
        // For the accepted paths the reason is empty, so contains always holds there.
        EXPECT_TRUE(server.errorText().contains(QString::fromLatin1(c.why)))
            << server.errorText().toStdString();
    }
    // Neither the refused file nor the refused folder may have been changed or removed.
    QFile kept(regular);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not a socket");
    EXPECT_TRUE(QFileInfo(dir.filePath(u"folder"_s)).isDir());
    EXPECT_EQ(quarvo::test::fileMode(dir.filePath(u"new"_s)), 0700) << "a folder it creates is owner-only";
}

TEST_F(ControlServerTest, AnswersRequestsAndQuitsAfterAnswering)
{
    EXPECT_EQ(ask(u"status"_s), (ControlReply{true, u"Non connessa"_s}));
    EXPECT_EQ(ask(u"disconnect --yes"_s), (ControlReply{true, u"disconnected"_s}));
    EXPECT_EQ(ask(u"quit"_s), (ControlReply{true, u"closing"_s}));
    QCoreApplication::processEvents();
    EXPECT_EQ(target.calls, (QStringList{u"status"_s, u"disconnect --yes"_s, u"quit"_s}));
}

TEST_F(ControlServerTest, SocketIsForTheOwnerOnly)
{
    const QFile::Permissions p = QFile::permissions(path);
    EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)) << int(p);
}

TEST_F(ControlServerTest, MalformedRequestsGetErrorLinesAndTheServerGoesOn)
{
    // 300 bytes are rejected as too long whether or not a newline follows.
    EXPECT_EQ(exchangeRaw(QByteArray(300, 'x')), "error request too long\n");
    EXPECT_EQ(exchangeRaw(QByteArray(300, 'x') + '\n'), "error request too long\n");
    // One connection carries three lines. The CR before "bogus"'s LF is dropped from the name,
    // "status" is still answered, and "\xff" is rejected as not UTF-8.
    const QByteArray several = exchangeRaw("bogus\r\nstatus\n\xff\n", 3);
    EXPECT_TRUE(several.startsWith("error unknown command \"bogus\"")) << several.toStdString();
    EXPECT_TRUE(several.contains("\nok Non connessa\nerror request is not UTF-8 text\n")) << several.toStdString();
    EXPECT_EQ(ask(u"status"_s).ok, true);
    // Only the two good requests reached the target; the malformed ones never called a handler.
    EXPECT_EQ(target.calls, (QStringList{u"status"_s, u"status"_s}));
}

TEST(ControlClientTest, NoHostIsAClearFailure)
{
    QTemporaryDir dir;
    const ControlReply reply = quarvo::app::sendControlRequest(dir.filePath(u"none.sock"_s), u"status"_s, 1000);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.contains(u"no host answers"_s)) << reply.text.toStdString();
    // The failure text names the missing host, not the Qt class beneath it.
    EXPECT_FALSE(reply.text.contains(u"QLocalSocket"_s)) << reply.text.toStdString();
}

} // namespace

namespace {

TEST_F(ControlServerTest, ToolCommandsPrintTheAnswerAndExitByIt)
{
    const auto run = [this](const QStringList &args, QString &out, QString &err) {
        auto done = std::async(std::launch::async, [&] {
            QTextStream o(&out), e(&err);
            // The second argument is the run folder; the server's socket inside it is found
            // without --control-socket.
            return quarvo::app::runControlCommand(args, dir.filePath(u"run"_s), o, e);
        });
        QDeadlineTimer deadline(10000);
        while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && !deadline.hasExpired())
            QCoreApplication::processEvents();
        return done.get();
    };
    QString out, err;
    EXPECT_EQ(run({u"status"_s}, out, err), 0) << err.toStdString();
    EXPECT_EQ(out, u"Non connessa\n"_s);
    out.clear();
    // A reply with ok false gives exit code 1 and the text on err, prefixed with the tool and
    // command names.
    EXPECT_EQ(run({u"disconnect"_s, u"--control-socket"_s, path}, out, err), 1);
    EXPECT_EQ(err, u"quarvoctl: disconnect: not confirmed\n"_s);
    EXPECT_EQ(run({u"disconnect"_s, u"--yes"_s}, out, err), 0);
    // Exit code 2 marks a usage error: an option given to the wrong command, or an unknown
    // command. The recorded calls show such runs never reach the host.
    EXPECT_EQ(run({u"status"_s, u"--yes"_s}, out, err), 2) << "--yes belongs to disconnect";
    EXPECT_EQ(run({u"reboot"_s}, out, err), 2);
    EXPECT_EQ(run({u"disconnect"_s, u"--reset"_s}, out, err), 2) << "--reset belongs to stats";
    EXPECT_EQ(run({u"stats"_s, u"--reset"_s}, out, err), 0);
    EXPECT_EQ(target.calls,
              (QStringList{u"status"_s, u"disconnect"_s, u"disconnect --yes"_s, u"stats --reset"_s}));
}

// Without options the tool talks to the user's own host, and else to the system service's, so
// that the service's user and root reach it with a bare "quarvoctl status".
TEST(DefaultControlSocket, OwnHostFirstThenTheService)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"data"_s));
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"run"_s));
    const QString own = dir.filePath(u"data/quarvohost.sock"_s);
    const QString service = dir.filePath(u"run/quarvohost.sock"_s);
    const struct
    {
        bool ownThere, serviceThere;
        QString expected;
    } cases[] = {
        {false, false, own},
        {false, true, service},
        {true, true, own},
        {true, false, own},
    };
    for (const auto &c : cases) {
        // Creates or removes each socket file so that the case's combination is on disk.
        for (const auto &[there, file] : {std::pair{c.ownThere, own}, std::pair{c.serviceThere, service}}) {
            QFile f(file);
            if (there)
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            else
                f.remove();
        }
        // The own socket is chosen when it exists, or when neither exists. The service socket is
        // chosen only when the own one is absent and the service one is present.
        EXPECT_EQ(quarvo::app::defaultControlSocket(dir.filePath(u"data"_s), service), c.expected)
            << c.ownThere << c.serviceThere;
    }
}

} // namespace
