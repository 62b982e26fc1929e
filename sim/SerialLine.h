#pragma once

#include "common/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <optional>

namespace quarvo::sim {

// The rate of a --baud option: 300 to 1,000,000 baud; nullopt for anything else.
std::optional<int> parseBaud(const QString &text);

// One direction of a serial line of `baud` baud, 8N1: every byte takes 10 bit times (start bit,
// 8 data bits, stop bit). Bytes handed to it wait until the line is free and then arrive one by
// one, each when its stop bit has crossed; an idle line saves no time for later. Times are
// nanoseconds from any fixed point, so the model is exact and needs no clock of its own.
class LineSchedule
{
public:
    explicit LineSchedule(int bitsPerSecond) : baud(bitsPerSecond) {}

    // `bytes` go onto the line at `nowNs`, behind everything still on it.
    void push(qint64 nowNs, const QByteArray &bytes);
    // The bytes that have arrived by `nowNs`, in order; they leave the line.
    QByteArray take(qint64 nowNs);
    // When the next byte still on the line arrives; -1 when the line is empty.
    qint64 nextArrivalNs() const;
    qsizetype onLine() const { return waitingBytes; }
    // How long `bytes` bytes take on a line of `baud` baud, rounded up to whole nanoseconds.
    static qint64 durationNs(qint64 bytes, int baud);

private:
    struct Chunk
    {
        qint64 startNs; // when its first bit goes onto the line
        QByteArray bytes;
        qsizetype taken = 0;
    };
    qint64 arrivalNs(const Chunk &c, qsizetype index) const;

    int baud;
    std::deque<Chunk> chunks;
    qint64 freeAtNs = 0;
    qsizetype waitingBytes = 0;
};

// A device between a link and its real device (a TCP socket, a serial port) that holds every byte
// for the time a serial line of `baud` baud takes to carry it, in both directions: what the link
// writes reaches the real device late, what the real device receives reaches the link late. Time
// comes from `clock`; a timer calls pump() when the next byte is due (tests call it themselves).
// Bytes still on the line when the device closes are lost, as on a cut line.
class DelayedLine final : public QIODevice
{
    Q_OBJECT
public:
    DelayedLine(QIODevice *inner, int baud, const Clock &clock, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return arrived.size() + QIODevice::bytesAvailable(); }
    // Hands over what has arrived by now in both directions and sets the timer for the next byte.
    void pump();
    // Bytes still on the line towards the real device (written) and towards the link (received).
    qsizetype onLineOut() const { return out.onLine(); }
    qsizetype onLineIn() const { return in.onLine(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    qint64 nowNs() const;
    void received();
    void schedule();

    QPointer<QIODevice> inner;
    const Clock &clock;
    QDateTime epoch;
    LineSchedule out;
    LineSchedule in;
    QByteArray arrived;
    QTimer timer;
};

} // namespace quarvo::sim
