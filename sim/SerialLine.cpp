/*
 * Delays bytes as a serial line of a given baud rate would. LineSchedule keeps the chunks of one
 * direction with the time each started and works out by arithmetic which bytes have arrived at a
 * given moment. DelayedLine holds two of them: writeData pushes onto `out`, the inner device's
 * readyRead pushes onto `in`, and pump moves what is due to the inner device or into the `arrived`
 * buffer that readData drains. schedule then arms one single-shot timer for the earliest next byte
 * in either direction.
 */
#include "SerialLine.h"

#include <algorithm>

namespace quarvo::sim {

namespace {
constexpr qint64 kBitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr qint64 kNsPerSecond = 1000000000;
constexpr qint64 kNsPerMs = 1000000;
// The timer wakes at most this often while bytes are on the line; they arrive in small bursts.
constexpr int kMinStepMs = 2;
} // namespace

std::optional<int> parseBaud(const QString &text)
{
    bool ok = false;
    const int baud = text.toInt(&ok);
    if (!ok || baud < 300 || baud > 1000000)
        return std::nullopt;
    return baud;
}

qint64 LineSchedule::durationNs(qint64 bytes, int baud)
{
    const qint64 bitNs = bytes * kBitsPerByte * kNsPerSecond;
    // Rounded up: one byte at 9600 baud is 10e9 / 9600 = 1041666.7 ns, so 1041667.
    return (bitNs + baud - 1) / baud;
}

void LineSchedule::push(qint64 nowNs, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // A chunk starts when the line frees up but never before now, so time the line spent idle is
    // not credited.
    const qint64 start = std::max(nowNs, freeAtNs);
    freeAtNs = start + durationNs(bytes.size(), baud);
    chunks.push_back({start, bytes});
    waitingBytes += bytes.size();
}

qint64 LineSchedule::arrivalNs(const Chunk &c, qsizetype index) const
{
    return c.startNs + durationNs(index + 1, baud);
}

QByteArray LineSchedule::take(qint64 nowNs)
{
    QByteArray out;
    while (!chunks.empty()) {
        Chunk &c = chunks.front();
        qsizetype arrivedBytes = c.bytes.size();
        // Until the chunk's last byte is due, arrived bytes are counted from elapsed time: at 9600
        // baud, 2.5 ms after the start gives 2500000 * 9600 / 10e9 = 2.4, so 2 bytes.
        if (nowNs < arrivalNs(c, c.bytes.size() - 1)) {
            // Whole bytes whose stop bit has crossed: floor(elapsed * baud / 10 s).
            const qint64 elapsed = std::max<qint64>(0, nowNs - c.startNs);
            arrivedBytes = qsizetype(elapsed * baud / (kBitsPerByte * kNsPerSecond));
        }
        out.append(c.bytes.mid(c.taken, arrivedBytes - c.taken));
        waitingBytes -= arrivedBytes - c.taken;
        c.taken = arrivedBytes;
        // A chunk still in flight stops the loop; later chunks start only after it ends, so none
        // of their bytes can have arrived.
        if (c.taken < c.bytes.size())
            break;
        chunks.pop_front();
    }
    return out;
}

qint64 LineSchedule::nextArrivalNs() const
{
    return chunks.empty() ? -1 : arrivalNs(chunks.front(), chunks.front().taken);
}

DelayedLine::DelayedLine(QIODevice *device, int baud, const Clock &c, QObject *parent)
    : QIODevice(parent), inner(device), clock(c), epoch(c.now()), out(baud), in(baud)
{
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &DelayedLine::pump);
    connect(inner, &QIODevice::readyRead, this, &DelayedLine::received);
}

qint64 DelayedLine::nowNs() const
{
    // The clock is read in milliseconds, so these times step by whole milliseconds.
    return epoch.msecsTo(clock.now()) * kNsPerMs;
}

void DelayedLine::received()
{
    // inner is a QPointer and reads null once that device has been destroyed.
    if (inner)
        in.push(nowNs(), inner->readAll());
    pump();
}

void DelayedLine::pump()
{
    timer.stop();
    const qint64 now = nowNs();
    const QByteArray toDevice = out.take(now);
    if (inner && !toDevice.isEmpty())
        inner->write(toDevice);
    const QByteArray toLink = in.take(now);
    if (!toLink.isEmpty()) {
        arrived.append(toLink);
        Q_EMIT readyRead();
    }
    schedule();
}

void DelayedLine::schedule()
{
    qint64 next = -1;
    for (qint64 due : {out.nextArrivalNs(), in.nextArrivalNs()}) {
        if (due >= 0 && (next < 0 || due < next))
            next = due;
    }
    if (next < 0) {
        timer.stop();
        return;
    }
    // The wait is rounded up to whole milliseconds and never shorter than kMinStepMs.
    const int waitMs = int(std::max<qint64>(kMinStepMs, (next - nowNs() + kNsPerMs - 1) / kNsPerMs));
    // A timer already due sooner stays: restarting it on every write could put it off forever.
    if (!timer.isActive() || timer.remainingTime() > waitMs)
        timer.start(waitMs);
}

qint64 DelayedLine::readData(char *data, qint64 maxSize)
{
    const qint64 n = std::min<qint64>(maxSize, arrived.size());
    std::copy_n(arrived.constData(), n, data);
    arrived.remove(0, n);
    return n;
}

qint64 DelayedLine::writeData(const char *data, qint64 size)
{
    out.push(nowNs(), QByteArray(data, size));
    schedule();
    // Every byte is accepted at once; the delay comes from the schedule, not from refusing the
    // write.
    return size;
}

} // namespace quarvo::sim
