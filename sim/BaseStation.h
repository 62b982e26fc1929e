#pragma once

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
    void dropHost(bool gracefully = false);
    // A line that goes down: drops the host and, while down, turns away a TCP host that connects.
    // Bringing it up again opens the serial device again; false while it cannot be opened.
    bool setLineDown(bool down, bool gracefully = false);
    bool lineDown() const { return down; }

    // Routes telegrams for `terminal` to `peer` (not owned; null detaches).
    void attachTerminal(quint16 terminal, TerminalPeer *peer);

    // Radio on the air (1) or starting (0); reported at once when a host is linked.
    void setRadio(bool onAir);
    void setCounters(const wire::RadioCounters &c);
    // The protocol version announced in Hello (a base station of another generation).
    void setProtocolVersion(quint8 v) { version = v; }
    // A silent base station reads and drops everything and answers nothing.
    void setSilent(bool on) { link.setMuted(on); }

    // What a terminal or the radio reports to the host; false when no host has said Hello.
    bool sendTelegram(const QByteArray &telegram);
    bool sendNakTimeout(quint16 terminal);
    bool sendDriverError(qint32 code);
    bool sendBye();
    // Bytes written as they are (line noise, cut or forged frames); false without a line.
    bool sendRaw(const QByteArray &bytes);

    // True between the host's Hello and its Bye or the loss of the line.
    bool hostLinked() const { return linked; }
    // Every telegram received from the host, in order.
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
    bool sendToHost(wire::Frame frame);
    wire::Frame statusFrame() const;

    wire::WireLink link;
    QTcpServer *server = nullptr;
    QString error;
    QPointer<QTcpSocket> socket;
    QPointer<QSerialPort> serial;
    QMap<quint16, TerminalPeer *> terminals;
    QList<wire::Frame> received;
    wire::RadioCounters counters;
    QString serialDevice; // the device last opened, opened again when the line comes back
    quint8 version = wire::kProtocolVersion;
    bool radioOnAir = true;
    bool linked = false;
    bool down = false;
    int helloCount = 0;
    int pingCount = 0;
};

} // namespace quarvo::sim
