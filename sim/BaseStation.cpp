/*
 * Runs a simulated base station that serves one host at a time. A single WireLink carries frames
 * to and from the host, attached to the newest accepted TCP socket or to a serial port, optionally
 * through a DelayedLine that paces bytes at a baud rate. frameReceived answers Hello and Ping,
 * joins telegram parts per terminal, and passes whole telegrams to the attached TerminalPeer and
 * to the hostTelegram signal. linked is set by the host's Hello and cleared by Bye, a lost line or
 * exhausted repeats, and sendToHost requires it. dropHost is the shared teardown for a reconnect,
 * a port error, the line going down and destruction.
 */
#include "BaseStation.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

namespace quarvo::sim {

using wire::Frame;
using wire::Kind;

BaseStation::BaseStation(QObject *parent) : QObject(parent)
{
    // When the host stops acknowledging and the link runs out of repeats, the session counts as
    // lost until the next Hello.
    connect(&link, &wire::WireLink::frameReceived, this, &BaseStation::frameReceived);
    connect(&link, &wire::WireLink::repeatsExhausted, this, [this] { linked = false; });
}

BaseStation::~BaseStation()
{
    dropHost();
}

bool BaseStation::listenTcp(quint16 port, const QHostAddress &address)
{
    // The server is created only once. Later calls only listen again, and a server that is already
    // listening returns true without changing its port or address.
    if (!server) {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server->nextPendingConnection()) {
                // While the line is down, a new connection is accepted only to be aborted at once.
                if (down) {
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                // The newest host wins: a host that reconnects replaces its lost connection.
                dropHost();
                socket = s;
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // The check on s keeps a socket that has since been replaced from tearing down the
                // connection that replaced it.
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    if (socket == s)
                        dropHost();
                });
                attachLink(s);
                // The acknowledgements and answers written while reading go out now, not when the
                // event loop next polls: quarvoweb may draw many screens before that.
                connect(s, &QIODevice::readyRead, this, [s] { s->flush(); });
            }
        });
    }
    if (server->isListening() || server->listen(address, port))
        return true;
    error = server->errorString();
    return false;
}

quint16 BaseStation::tcpPort() const
{
    return server && server->isListening() ? server->serverPort() : 0;
}

bool BaseStation::openSerial(const QString &device)
{
    // Drops any previous host, TCP or serial, first. The device name is kept even when opening
    // fails, so that setLineDown(false) tries it again.
    dropHost();
    serialDevice = device;
    auto *p = new QSerialPort(device, this);
    if (!p->open(QIODevice::ReadWrite)) {
        error = p->errorString();
        delete p;
        return false;
    }
    // Sets the rate after opening; no other port setting is changed here.
    p->setBaudRate(QSerialPort::Baud57600);
    connect(p, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A time-out does not drop the host; any other error does.
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            dropHost();
    });
    serial = p;
    attachLink(p);
    return true;
}

void BaseStation::setLineRate(int baud, const Clock &clock)
{
    lineBaud = baud;
    lineClock = &clock;
}

void BaseStation::attachLink(QIODevice *device)
{
    // Parts of a telegram left over from an earlier connection must not be joined with parts from
    // this one.
    partial.clear();
    // With no rate, the link reads the device directly. Otherwise a DelayedLine owned by this
    // object sits in between, and dropHost deletes it.
    if (lineBaud <= 0) {
        link.attach(device);
        return;
    }
    line = new DelayedLine(device, lineBaud, *lineClock, this);
    link.attach(line);
}

void BaseStation::dropHost(bool gracefully)
{
    link.detach();
    linked = false;
    partial.clear();
    // line is a QPointer, so it is null when no line was made or it is already gone, and deleting
    // null does nothing.
    delete line;
    if (socket) {
        // Disconnecting the handlers first keeps the disconnected and errorOccurred handlers from
        // calling dropHost again during the close.
        disconnect(socket, nullptr, this, nullptr);
        if (gracefully) {
            socket->flush();
            socket->disconnectFromHost();
        } else {
            socket->abort();
        }
        // deleteLater instead of delete, since dropHost can run inside one of the socket's own
        // signals.
        socket->deleteLater();
    }
    if (serial) {
        disconnect(serial, nullptr, this, nullptr);
        if (gracefully)
            serial->flush();
        serial->close();
        serial->deleteLater();
    }
    socket = nullptr;
    serial = nullptr;
}

bool BaseStation::setLineDown(bool goDown, bool gracefully)
{
    down = goDown;
    if (down) {
        dropHost(gracefully);
        return true;
    }
    // Coming up gives true for TCP (no device name), for a serial port that is still open, or when
    // reopening the device succeeds.
    return serialDevice.isEmpty() || serial || openSerial(serialDevice);
}

void BaseStation::attachTerminal(quint16 terminal, TerminalPeer *peer)
{
    if (peer)
        terminals.insert(terminal, peer);
    else
        terminals.remove(terminal);
}

Frame BaseStation::statusFrame() const
{
    return Frame::status(radioOnAir ? 1 : 0, counters);
}

void BaseStation::setRadio(bool onAir)
{
    radioOnAir = onAir;
    // The status is sent only while linked; otherwise the next Hello sends it anyway.
    if (linked)
        link.send(statusFrame());
}

void BaseStation::setCounters(const wire::RadioCounters &c)
{
    counters = c;
}

void BaseStation::frameReceived(const Frame &f)
{
    switch (f.kind) {
    case Kind::Hello:
        // Only a Hello from a host starts a session, and sequences and pending telegram parts
        // restart with it.
        if (f.role != wire::Role::Host)
            return;
        ++helloCount;
        link.resetSequences();
        partial.clear();
        // kFastLine is taken out of the announced features on a serial line or a paced line.
        link.send(Frame::hello(wire::Role::BaseStation, f.session, version,
                               serial || lineBaud > 0 ? quint8(features & ~wire::kFastLine) : features));
        link.send(statusFrame());
        linked = true;
        Q_EMIT hostHello();
        break;
    case Kind::Ping:
        ++pingCount;
        // A host pinging a session this end no longer has (the line was reopened, the station
        // restarted) is told to say Hello again.
        link.send(linked ? statusFrame() : Frame::bye());
        break;
    case Kind::Bye:
        linked = false;
        Q_EMIT hostBye();
        break;
    case Kind::TelegramOutPart:
        // Without kTakesParts the parts are ignored, so the final TelegramOut arrives alone and
        // only its own commands are delivered.
        if ((features & wire::kTakesParts) == 0)
            break;
        if (auto it = partial.find(f.terminal); it != partial.end())
            it->commands.append(f.commands);
        else
            partial.insert(f.terminal, f);
        break;
    case Kind::TelegramOut:
        // The final frame completes the stored parts: the first part's fields are kept, its kind
        // and seq are replaced by the final frame's, and the final frame's commands are appended
        // after the parts' commands.
        if (auto it = partial.find(f.terminal); it != partial.end()) {
            Frame whole = *it;
            partial.erase(it);
            whole.kind = Kind::TelegramOut;
            whole.seq = f.seq;
            whole.commands.append(f.commands);
            telegramFromHost(whole);
        } else {
            telegramFromHost(f);
        }
        break;
    default:
        break;
    }
}

void BaseStation::telegramFromHost(const Frame &f)
{
    // Keeps at most kKeptTelegrams, dropping the oldest first.
    if (received.size() == kKeptTelegrams)
        received.removeFirst();
    received.append(f);
    if (TerminalPeer *peer = terminals.value(f.terminal))
        peer->hostTelegram(f);
    Q_EMIT hostTelegram(f);
}

bool BaseStation::sendToHost(Frame frame)
{
    // Sends nothing before Hello or after Bye, and returns false when the link refuses the frame.
    if (!linked || !link.send(std::move(frame)))
        return false;
    // At once, as a terminal's radio would (see the readyRead connection).
    if (socket)
        socket->flush();
    return true;
}

bool BaseStation::sendTelegram(const QByteArray &telegram)
{
    return sendToHost(Frame::telegramIn(telegram));
}
bool BaseStation::sendNakTimeout(quint16 terminal)
{
    return sendToHost(Frame::nakTimeout(terminal));
}
bool BaseStation::sendDriverError(qint32 code)
{
    return sendToHost(Frame::driverError(code));
}

bool BaseStation::sendBye()
{
    const bool ok = sendToHost(Frame::bye());
    // The station counts itself unlinked even when the Bye could not be sent.
    linked = false;
    return ok;
}

bool BaseStation::sendRaw(const QByteArray &bytes)
{
    return link.sendRaw(bytes);
}

} // namespace quarvo::sim
