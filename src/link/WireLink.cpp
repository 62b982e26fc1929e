/*
 * Runs one end of a numbered, acknowledged frame link over a QIODevice. send() gives each
 * sequenced frame the next number, keeps its encoded bytes in the pending deque and writes them;
 * repeatTick() writes every pending frame again until an Ack removes it, or gives up after
 * maxRounds rounds. readAvailable() decodes incoming bytes. Ack frames trim pending, and sequenced
 * frames pass acceptSequenced(), which delivers only the expected number and acknowledges it.
 * attach() and detach() reset the decoder and both counters and bump generation, so a read loop
 * already running stops delivering.
 */
#include "link/WireLink.h"

#include <QIODevice>

namespace quarvo::wire {

namespace {
// Sequence numbers wrap at 65536; "a is not after b" when b - a is below half the space.
bool notAfter(quint16 a, quint16 b)
{
    // Worked: a=65535, b=2 gives quint16(2-65535)=3, so 65535 is not after 2; a=5, b=3 gives
    // 65534, so 5 is after 3.
    return quint16(b - a) < 0x8000;
}
} // namespace

WireLink::WireLink(int repeatMs, int maxRepeats, QObject *parent) : QObject(parent), maxRounds(maxRepeats)
{
    repeatTimer.setInterval(repeatMs);
    connect(&repeatTimer, &QTimer::timeout, this, &WireLink::repeatTick);
}

void WireLink::attach(QIODevice *device)
{
    detach();
    dev = device;
    if (dev)
        connect(dev, &QIODevice::readyRead, this, &WireLink::readAvailable);
}

void WireLink::detach()
{
    if (dev)
        disconnect(dev, nullptr, this, nullptr);
    dev = nullptr;
    // A readAvailable loop still iterating sees the changed generation and stops before its next
    // frame.
    ++generation;
    // Drops any partially received frame so it cannot join bytes from the next device.
    decoder.reset();
    resetSequences();
}

void WireLink::resetSequences()
{
    pending.clear();
    pendingBytes = 0;
    nextOut = 0;
    expectedIn = 0;
    repeatRounds = 0;
    repeatTimer.stop();
}

bool WireLink::send(Frame frame)
{
    if (!dev)
        return false;
    if (isSequenced(frame.kind)) {
        // Numbered before encoding, so the number is inside the bytes that are kept and repeated.
        frame.seq = nextOut;
        QByteArray bytes = encode(frame, integerForm);
        // Every escape byte on the wire stands for one body byte; the flags are not body.
        if (bytes.size() - 2 - bytes.count(char(kEscape)) > kMaxBody)
            return false;
        // Advanced only after the size check, so a rejected frame uses no number.
        ++nextOut;
        pendingBytes += bytes.size();
        pending.push_back(
            {frame.seq, std::move(bytes), frame.kind == Kind::TelegramOut ? int(frame.terminal) : -1});
        write(pending.back().bytes);
        // A running timer is left alone, so a steady stream of sends does not keep postponing the
        // first repeat.
        if (!repeatTimer.isActive())
            repeatTimer.start();
    } else {
        // Unsequenced frames are written once and never kept or repeated.
        write(encode(frame));
    }
    return true;
}

QList<quint16> WireLink::unacknowledgedTerminals() const
{
    QList<quint16> terminals;
    for (const Pending &p : pending) {
        if (p.terminal >= 0)
            terminals.append(quint16(p.terminal));
    }
    return terminals;
}

bool WireLink::sendRaw(const QByteArray &bytes)
{
    if (!dev || muted)
        return false;
    // Bypasses write(), so framesOut is not counted and nothing is kept for repeats.
    dev->write(bytes);
    return true;
}

void WireLink::write(const QByteArray &bytes)
{
    // Frames are still kept and numbered while muted; only the bytes are dropped.
    if (muted)
        return;
    ++counts.framesOut;
    dev->write(bytes);
}

void WireLink::readAvailable()
{
    if (!dev)
        return;
    const quint64 mine = generation;
    if (muted) {
        // Drained, not left on the device, so nothing heard while muted is decoded later.
        dev->readAll();
        return;
    }
    const QList<Frame> frames = decoder.feed(dev->readAll());
    for (const Frame &f : frames) {
        // A handler may have detached or replaced the device; later frames belong to the old link.
        if (generation != mine || !dev)
            return;
        if (f.kind == Kind::Ack) {
            acknowledged(f.seq);
            continue;
        }
        if (isSequenced(f.kind) && !acceptSequenced(f))
            continue;
        Q_EMIT frameReceived(f);
    }
}

bool WireLink::acceptSequenced(const Frame &frame)
{
    if (frame.seq == expectedIn) {
        // Worked: expectedIn=4 and seq 4 writes Ack 4, moves expectedIn to 5 and delivers the
        // frame.
        write(encode(Frame::ack(expectedIn++)));
        return true;
    }
    // With expectedIn=5, seq 3 is at or before 4, so it is a duplicate and Ack 4 is sent again;
    // seq 7 is after 4, so it is dropped, waiting for the peer to repeat 5 onward.
    if (notAfter(frame.seq, quint16(expectedIn - 1))) {
        ++counts.duplicatesIn;
        write(encode(Frame::ack(quint16(expectedIn - 1))));
    } else {
        ++counts.outOfOrderIn;
    }
    return false;
}

void WireLink::acknowledged(quint16 seq)
{
    bool progress = false;
    // Cumulative: with pending 6,7,8,9, an Ack of 8 removes 6,7,8. The second test ignores an Ack
    // beyond the last number sent: with nextOut=10 and seq 12, quint16(9-12)=65533 is rejected.
    while (!pending.empty() && notAfter(pending.front().seq, seq) && quint16(nextOut - 1 - seq) < 0x8000) {
        pendingBytes -= pending.front().bytes.size();
        pending.pop_front();
        progress = true;
    }
    if (!progress)
        return;
    // Restarting the timer gives the remaining frames a full interval from this progress.
    repeatRounds = 0;
    if (pending.empty())
        repeatTimer.stop();
    else
        repeatTimer.start();
    Q_EMIT acknowledgedProgress();
}

void WireLink::repeatTick()
{
    if (pending.empty() || !dev) {
        repeatTimer.stop();
        return;
    }
    // With maxRounds=5, ticks 1 to 5 repeat and tick 6 signals; pending frames are kept.
    if (++repeatRounds > maxRounds) {
        repeatTimer.stop();
        Q_EMIT repeatsExhausted();
        return;
    }
    for (const Pending &p : pending) {
        ++counts.repeatsOut;
        write(p.bytes);
    }
}

} // namespace quarvo::wire
