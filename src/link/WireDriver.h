#pragma once

#include "link/QvoDriver.h"
#include "link/WireLink.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <optional>

class QSerialPort;
class QTcpSocket;

namespace quarvo {

// Where the base station is and how patiently the driver talks to it (local settings of the
// program, not of the management system).
struct WireDriverSettings
{
    // Serial device for every COM port number; empty: /dev/ttyS{N-1} (COM{N} on Windows).
    QString serialDevice;
    // A TCP base station instead of a serial one when tcpHost is not empty.
    QString tcpHost;
    quint16 tcpPort = 0;
    // Hello while searching, Ping while linked, one per tick. After `silentTicks` ticks without
    // any frame from the base station a link is lost, and a searching line is reopened.
    int tickMs = 1000;
    int silentTicks = 3;
    int repeatMs = 500;
    int maxRepeats = 5;
    // Bulk telegrams go onto the wire only while fewer than `windowBytes` bytes wait for their
    // acknowledgement, so a reply written meanwhile has at most about that much and one part ahead
    // of it. A base station that takes parts gets bulk telegrams in parts of about `partBytes`
    // bytes. Both as small as keeps the line busy across an acknowledgement's way back: at 57,600
    // baud a part is 24 ms of line time, the round trip a few milliseconds.
    int windowBytes = 160;
    int partBytes = 128;
    // The window toward a base station that announced a fast line (kFastLine): bytes in flight
    // cost a reply nothing there, while a small window would hold updates to the acknowledgements'
    // round trip, which a busy machine makes long.
    int fastWindowBytes = 16384;
};

// The driver of a base station that speaks the wire protocol of docs/wire-protocol.md, over a
// serial line (QSerialPort) or TCP (QTcpSocket). After a successful Connect it searches for the
// base station, and searches again whenever the link is lost, until Disconnect.
//
// A reply is written at once unless its terminal has telegrams waiting; bulk telegrams wait in
// one queue, in the order sent, and are written as the base station acknowledges what is on the
// wire (see windowBytes). Waiting telegrams go with a lost link (as lost replies of their
// terminals); a terminal's waiting telegrams that are not begun go when it powers on or off.
class WireDriver final : public QvoDriver
{
    Q_OBJECT
public:
    // What went wrong on this side, beyond the radio counters of the base station.
    struct Stats
    {
        quint64 telegramsSent = 0;
        quint64 telegramsReceived = 0;
        quint64 droppedTelegrams = 0; // sent while not linked, never begun, or for another terminal
        quint64 rejectedCommands = 0; // outside a telegram, or not encodable
        quint64 linkLosses = 0;
        quint64 versionMismatches = 0;
        quint64 reopenFailures = 0; // serial device missing or refused while searching
        quint64 silentReopens = 0;  // searching lines closed because nothing answered
    };

    explicit WireDriver(WireDriverSettings settings, QObject *parent = nullptr);
    ~WireDriver() override;

    // Opens the serial device of COM port `port` (or starts the TCP connection) and starts
    // searching. Results as in docs/wire-protocol.md section 4; on failure the status stays -2.
    qint32 Connect(qint32 port, qint32 baud) override;
    QString ConnectFailure() const override { return openFailure; }
    void Disconnect() override;
    qint32 GetLinkStatus() const override { return status; }
    qint64 StatNak1() const override { return qint64(radio.nak1); }
    qint64 StatNak2() const override { return qint64(radio.nak2); }
    qint64 StatNak3() const override { return qint64(radio.nak3); }
    qint64 StatNak6() const override { return qint64(radio.nak6); }
    qint64 StatRepeatedTelegrams() const override;
    qint64 StatChecksumErrors() const override;
    qint32 GetListSelection(const QByteArray &telegram) const override;

    void BeginTelegram(qint32 terminal, qint32 instruction) override;
    void SendTelegram(qint32 terminal) override;
    void SendBulkTelegram(qint32 terminal) override;
    void Cmd(int id, const QVariantList &args = {}) override;

    // Link timer handler: reopens and says Hello while searching, pings and watches for silence
    // while linked.
    void linkTick();

    const Stats &stats() const { return counts; }
    // Telegrams composed and not yet wholly written (waiting, or being written in parts).
    qsizetype waitingTelegrams() const { return waiting.size() + (sending.empty() ? 0 : 1); }
    // Bytes written to the base station and not yet acknowledged: what is still on its way.
    qsizetype unacknowledgedBytes() const { return link.unacknowledgedBytes(); }
    const wire::DecoderStats &decoderStats() const { return link.decoderStats(); }
    const wire::WireLink::Stats &linkStats() const { return link.stats(); }
    // The device path used for COM port `port` under the current settings.
    QString serialDeviceFor(qint32 port) const;

private:
    qint32 openSerial(qint32 port, qint32 baud);
    void startTcp();
    bool reopen();
    void closeDevice();
    void linkLost(const QString &why);
    void frameReceived(const wire::Frame &frame);
    void reportWireFaults();
    void sendHello();
    // A reply to `terminal` that went with the lost link.
    void replyLost(qint32 terminal);
    // The open telegram if it can be sent to `terminal` now; otherwise it is dropped and logged.
    std::optional<wire::Frame> takeOpen(qint32 terminal);
    bool hasWaiting(quint16 terminal) const;
    // The frames that carry `telegram`: its parts when the base station takes them.
    QList<wire::Frame> framesOf(const wire::Frame &telegram) const;
    // Writes a whole telegram at once as one frame; false (dropped and logged) when it is too long.
    bool write(const wire::Frame &telegram);
    void tooLong(quint16 terminal);
    // Writes waiting telegrams while the wire has room for them.
    void sendWaiting();
    // Drops every waiting telegram; with `lost` they count as replies lost with the link.
    void dropAllWaiting(bool lost);

    WireDriverSettings settings;
    wire::WireLink link;
    QTimer linkTimer;
    QPointer<QSerialPort> serial;
    QPointer<QTcpSocket> socket;
    qint32 status = LinkDown;
    QString openFailure; // of the last Connect
    qint32 serialPort = 0;
    qint32 serialBaud = 0;
    bool baseSaidHello = false;
    quint16 helloSession = 0;
    int silent = 0;
    wire::RadioCounters radio;
    std::optional<wire::Frame> open;
    std::deque<wire::Frame> waiting; // whole telegrams, not begun
    std::deque<wire::Frame> sending; // the rest of the telegram being written in parts
    bool baseTakesParts = false;
    bool baseFastLine = false;
    Stats counts;
    quint64 reportedWireFaults = 0;
    bool searchingAfterLoss = false; // LinkLost was raised and LinkFound not yet
    QList<qint32> unanswered;
    qint32 repliesLost = 0;
};

} // namespace quarvo
