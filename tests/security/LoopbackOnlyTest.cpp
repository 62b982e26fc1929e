// Started with their default settings, quarvohost and the virtual base station listen on loopback
// addresses only (the kernel's socket tables, read for the two processes' own sockets), and the
// host's control socket is the owner's alone.
#include "app/ControlClient.h"
#include "host/HostDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct BoundSocket
{
    QString table;   // tcp, tcp6, udp, udp6
    QString address; // as the kernel writes it (hex)
    bool listening;
};

// The socket inodes a process holds.
QSet<QString> socketInodes(qint64 pid)
{
    QSet<QString> inodes;
    static const QRegularExpression socket(u"^socket:\\[(\\d+)\\]$"_s);
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const auto m = socket.match(QFileInfo(fds.filePath(fd)).symLinkTarget().section(u'/', -1));
        if (m.hasMatch())
            inodes.insert(m.captured(1));
    }
    return inodes;
}

// The sockets of `inodes` in the kernel's TCP and UDP tables that listen or are bound to a port.
QList<BoundSocket> boundSockets(const QSet<QString> &inodes)
{
    QList<BoundSocket> out;
    for (const QString &table : {u"tcp"_s, u"tcp6"_s, u"udp"_s, u"udp6"_s}) {
        QFile file(u"/proc/net/"_s + table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = QString::fromLatin1(lines[i]).simplified().split(u' ');
            if (f.size() < 10 || !inodes.contains(f[9]))
                continue;
            const bool listening = table.startsWith(u"tcp"_s) && f[3] == u"0A"_s;
            if (listening || table.startsWith(u"udp"_s))
                out.append({table, f[1].section(u':', 0, 0), listening});
        }
    }
    return out;
}

bool isLoopback(const BoundSocket &s)
{
    if (s.address.size() == 8) // IPv4, bytes in host (little-endian) order: 127.x.x.x ends in 7F
        return s.address.endsWith(u"7F"_s);
    return s.address == u"00000000000000000000000001000000"_s || // ::1
           (s.address.startsWith(u"0000000000000000FFFF0000"_s) &&
            s.address.endsWith(u"7F"_s)); // ::ffff:127.x
}

void stop(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    p.waitForFinished(5000);
}

TEST(LoopbackOnly, HostAndBaseStationListenOnLoopbackOnly)
{
    const QDir build(qEnvironmentVariable("QUARVO_BINARY_DIR"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The base station with its default address; the host with every setting at its default but
    // its data folder and the base station to talk to.
    QProcess sim;
    sim.start(build.filePath(u"sim/quarvosim"_s), {u"--listen"_s, u"tcp:0"_s, u"--terminals"_s, u"1"_s});
    ASSERT_TRUE(sim.waitForStarted(5000));
    static const QRegularExpression listening(u"listening on tcp:\\S+:(\\d+)"_s);
    QString simOut;
    QDeadlineTimer deadline(20000);
    while (!listening.match(simOut).hasMatch() && !deadline.hasExpired() &&
           sim.state() == QProcess::Running) {
        sim.waitForReadyRead(100);
        simOut += QString::fromUtf8(sim.readAllStandardOutput());
    }
    const auto port = listening.match(simOut);
    ASSERT_TRUE(port.hasMatch()) << simOut.toStdString();

    // The default database of the data folder, created as an operator would.
    quarvo::HostDatabase database(u"sqlite:"_s + dir.filePath(u"quarvo.sqlite"_s));
    ASSERT_TRUE(database.create()) << database.lastError().toStdString();
    QProcess host;
    const QString socket = dir.filePath(u"quarvohost.sock"_s);
    host.start(build.filePath(u"src/app/quarvohost"_s),
               {u"--headless"_s, u"--data-dir"_s, dir.path(), u"--link"_s,
                u"tcp:127.0.0.1:"_s + port.captured(1), u"/AutoConnect"_s});
    ASSERT_TRUE(host.waitForStarted(5000));
    quarvo::app::ControlReply status{false, {}};
    while (!status.ok && !deadline.hasExpired() && host.state() == QProcess::Running) {
        host.waitForFinished(100);
        status = quarvo::app::sendControlRequest(dir.filePath(u"quarvohost.sock"_s), u"status"_s, 2000);
    }
    ASSERT_TRUE(status.ok) << status.text.toStdString() << host.readAll().toStdString();

    const QList<BoundSocket> simSockets = boundSockets(socketInodes(sim.processId()));
    const QList<BoundSocket> hostSockets = boundSockets(socketInodes(host.processId()));
    EXPECT_TRUE(std::any_of(simSockets.begin(), simSockets.end(), [](const BoundSocket &s) {
        return s.listening;
    })) << "the base station's own port must be seen, or the check proves nothing";
    for (const BoundSocket &s : simSockets + hostSockets)
        EXPECT_TRUE(isLoopback(s)) << s.table.toStdString() << " " << s.address.toStdString();
    const QFile::Permissions mode = QFile::permissions(socket);
    EXPECT_EQ(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0)
        << int(mode);

    stop(host);
    stop(sim);
}

TEST(LoopbackOnly, BrowsersBaseStationListensOnLoopbackOnlyUnlessToldOtherwise)
{
    const QDir build(qEnvironmentVariable("QUARVO_BINARY_DIR"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No address given for the host's line nor for the browsers' page: both on loopback.
    QProcess web;
    web.start(build.filePath(u"web/quarvoweb"_s),
              {u"--listen"_s, u"tcp:0"_s, u"--http"_s, u"tcp:0"_s, u"--store"_s, dir.path()});
    ASSERT_TRUE(web.waitForStarted(5000));
    QString out;
    QDeadlineTimer deadline(20000);
    while (!out.contains(u"page at"_s) && !deadline.hasExpired() && web.state() == QProcess::Running) {
        web.waitForReadyRead(100);
        out += QString::fromUtf8(web.readAllStandardOutput());
    }
    ASSERT_TRUE(out.contains(u"page at http://127.0.0.1:"_s)) << out.toStdString();
    const QList<BoundSocket> sockets = boundSockets(socketInodes(web.processId()));
    EXPECT_EQ(std::count_if(sockets.begin(), sockets.end(), [](const BoundSocket &s) { return s.listening; }),
              2)
        << "the line's and the page's ports must be seen, or the check proves nothing";
    for (const BoundSocket &s : sockets)
        EXPECT_TRUE(isLoopback(s)) << s.table.toStdString() << " " << s.address.toStdString();
    stop(web);
}

} // namespace
