#pragma once

#include "SerialLine.h"
#include "TerminalPeer.h"

#include "link/WireLink.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class QSerialPort;
class QTcpServer;
class QTcpSocket;

namespace quarvo::sim {

// The base-station end of the wire protocol (docs/wire-protocol.md), for tests and the simulator:
// it serves one host at a time over TCP (127.0.0.1 by default) or a serial device such as a pty,
// answers Hello and Ping, hands host telegrams to the terminal they are for, and sends what its
// terminals and its radio report: telegrams, NAK time-outs, driver errors, status and counters.
class BaseStation : public QObject
{
    Q_OBJECT
public:
    explicit BaseStation(QObject *parent = nullptr);
    ~BaseStation() override;

    // Listens for the host on `address`:`port` (0: any free port). False when it cannot listen.
    bool listenTcp(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    // The TCP port listened on; 0 when not listening.
    quint16 tcpPort() const;
    // Opens a serial device (a pty path works) as the line to the host. False when it cannot.
    bool openSerial(const QString &device);
    // Why the last listenTcp or openSerial failed, in the system's words.
    QString lastError() const { return error; }
    // Drops the current host connection (closes the socket or the serial device). `gracefully`:
    // what was written still reaches the host before the line closes; otherwise it may be lost.
    // Bytes still on a simulated line (setLineRate) are lost either way.
    void dropHost(bool gracefully = false);
    // A line that goes down: drops the host and, while down, turns away a TCP host that connects.
    // Bringing it up again opens the serial device again; false while it cannot be opened.
    bool setLineDown(bool down, bool gracefully = false);
    bool lineDown() const { return down; }

    // From the next host connection on, every byte to and from the host takes its time on a
    // serial line of `baud` baud, 8N1 (10 bits a byte), timed by `clock` (not owned); 0: at once.
    void setLineRate(int baud, const Clock &clock);

    // Routes telegrams for `terminal` to `peer` (not owned; null detaches).
    void attachTerminal(quint16 terminal, TerminalPeer *peer);

    // Radio on the air (1) or starting (0); reported at once when a host is linked.
    void setRadio(bool onAir);
    void setCounters(const wire::RadioCounters &c);
    // The protocol version announced in Hello (a base station of another generation).
    void setProtocolVersion(quint8 v) { version = v; }
    // The features announced in Hello (wire::Feature); without kTakesParts the station is one of
    // the first generation, which drops a telegram's parts as frames of an unknown kind.
    // kFastLine is announced only on TCP without a simulated line rate.
    void setFeatures(quint8 f) { features = f; }
    // A silent base station reads and drops everything and answers nothing.
    void setSilent(bool on) { link.setMuted(on); }

    // What a terminal or the radio reports to the host, written to a TCP host at once (not at the
    // event loop's next poll), as are the acknowledgements of what the host sent; false when no
    // host has said Hello.
    bool sendTelegram(const QByteArray &telegram);
    bool sendNakTimeout(quint16 terminal);
    bool sendDriverError(qint32 code);
    bool sendBye();
    // Bytes written as they are (line noise, cut or forged frames); false without a line.
    bool sendRaw(const QByteArray &bytes);

    // True between the host's Hello and its Bye or the loss of the line.
    bool hostLinked() const { return linked; }
    // Frames written to the host that it has not yet acknowledged.
    qsizetype unacknowledged() const { return link.unacknowledged(); }
    // The telegrams received from the host, in order: the newest kKeptTelegrams, so that a station
    // that serves for days (quarvoweb) does not grow with them.
    static constexpr int kKeptTelegrams = 1000;
    const QList<wire::Frame> &hostTelegrams() const { return received; }
    int hellos() const { return helloCount; }
    int pings() const { return pingCount; }
    const wire::DecoderStats &decoderStats() const { return link.decoderStats(); }
    const wire::WireLink::Stats &linkStats() const { return link.stats(); }

Q_SIGNALS:
    void hostHello();
    void hostBye();
    void hostTelegram(const quarvo::wire::Frame &telegram);

private:
    void frameReceived(const wire::Frame &frame);
    // Attaches the link to `device`, through the simulated line when there is a rate.
    void attachLink(QIODevice *device);
    // A whole host telegram, put together from its parts.
    void telegramFromHost(const wire::Frame &telegram);
    bool sendToHost(wire::Frame frame);
    wire::Frame statusFrame() const;

    wire::WireLink link;
    QTcpServer *server = nullptr;
    QString error;
    QPointer<QTcpSocket> socket;
    QPointer<QSerialPort> serial;
    QMap<quint16, TerminalPeer *> terminals;
    QMap<quint16, wire::Frame> partial; // leading parts of a telegram, per terminal
    int lineBaud = 0;
    const Clock *lineClock = nullptr;
    QPointer<DelayedLine> line;
    QList<wire::Frame> received;
    wire::RadioCounters counters;
    QString serialDevice; // the device last opened, opened again when the line comes back
    quint8 version = wire::kProtocolVersion;
    quint8 features = wire::kTakesParts | wire::kSmallIntegers | wire::kFastLine;
    bool radioOnAir = true;
    bool linked = false;
    bool down = false;
    int helloCount = 0;
    int pingCount = 0;
};

} // namespace quarvo::sim
