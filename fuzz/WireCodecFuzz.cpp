/*
 * Two fuzz targets for the wire codec. wireDecode feeds arbitrary bytes to a Decoder and checks
 * the result four ways: against a split feed, against decoding each segment between two flags on
 * its own, against a bit-wise CRC-32, and by re-encoding each frame. wireEncode builds one frame
 * from the input with frameFrom and encodes it. It then checks the framing, the checksum, the
 * round trip, recovery after noise and that a single flipped bit is caught. unescape and
 * referenceCrc restate the framing rules on their own, so these checks do not rest on the codec's
 * own code.
 */
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "FuzzTargets.h"

#include "link/WireCodec.h"

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

namespace {

using namespace wire;

QString hexOf(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' '));
}

// CRC-32 bit by bit, independent of the table-driven one the codec uses.
quint32 referenceCrc(QByteArrayView bytes)
{
    // Reflected CRC-32: start at 0xFFFFFFFF, shift right one bit at a time and XOR in the
    // polynomial when the bit shifted out was 1, then invert at the end. The mask 0 - (crc & 1) is
    // all ones or all zeros.
    quint32 crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The unescaped body between two flags, or empty when an escape is bad.
QByteArray unescape(QByteArrayView segment)
{
    // An escape byte is followed by the real byte XORed with kEscapeXor, and the result must be a
    // flag or an escape. An escape as the last byte, or any other escaped value, makes the whole
    // segment invalid.
    QByteArray body;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        if (quint8(segment[i]) != kEscape) {
            body += segment[i];
            continue;
        }
        if (++i == segment.size())
            return {};
        const quint8 b = quint8(segment[i]) ^ kEscapeXor;
        if (b != kFlag && b != kEscape)
            return {};
        body += char(b);
    }
    return body;
}

// A body is at least one byte plus four checksum bytes. The checksum is stored low byte first in
// the last four bytes and covers everything before them.
bool hasGoodChecksum(const QByteArray &body)
{
    if (body.size() < 5)
        return false;
    const quint32 stored = quint8(body[body.size() - 4]) | quint32(quint8(body[body.size() - 3])) << 8 |
                           quint32(quint8(body[body.size() - 2])) << 16 |
                           quint32(quint8(body[body.size() - 1])) << 24;
    return stored == referenceCrc(QByteArrayView(body).chopped(4));
}

// Uses a fresh Decoder on each call, so no state carries over from one stream to the next; the
// stats are copied out only when asked for.
QList<Frame> decodeAll(QByteArrayView bytes, DecoderStats *stats = nullptr)
{
    Decoder d;
    QList<Frame> frames = d.feed(bytes);
    if (stats)
        *stats = d.stats();
    return frames;
}

// A text of Latin-1 characters, which travel unchanged.
QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

// Builds up to five commands. Each has an id from 1 to 255 and up to four arguments, each a 32-bit
// integer, a Latin-1 text or raw bytes, all drawn from the input in this order.
QList<Command> commandsFrom(FuzzInput &in)
{
    QList<Command> commands;
    for (int n = in.byte() % 6; n > 0; --n) {
        Command c;
        c.id = quint8(1 + in.byte() % 255);
        for (int a = in.byte() % 5; a > 0; --a) {
            switch (in.byte() % 3) {
            case 0:
                c.args.append(QVariant(qint32(in.u32())));
                break;
            case 1:
                c.args.append(latin1(in.chunk()));
                break;
            default:
                c.args.append(in.chunk());
            }
        }
        commands.append(c);
    }
    return commands;
}

// Every value is read in its own statement: the order of function arguments is up to the
// compiler, and an input must build the same frame in every build that replays it.
Frame frameFrom(FuzzInput &in)
{
    Frame f;
    // Nine cases, one for each kind of frame; the default takes the value 8.
    switch (in.byte() % 9) {
    case 0: {
        const Role role = in.byte() % 2 ? Role::Host : Role::BaseStation;
        const quint16 session = in.u16();
        f = Frame::hello(role, session, in.byte());
        break;
    }
    case 1:
        f = Frame::bye();
        break;
    case 2:
        f = Frame::ping();
        break;
    case 3: {
        const quint8 radio = in.byte();
        // The six counters are read inside a braced list, which C++ evaluates left to right, so
        // they still come from the input in a fixed order.
        f = Frame::status(radio, RadioCounters{in.u32(), in.u32(), in.u32(), in.u32(), in.u32(), in.u32()});
        break;
    }
    case 4:
        f = Frame::ack(in.u16());
        break;
    case 5: {
        const quint16 terminal = in.u16();
        const quint8 instruction = in.byte();
        f = Frame::telegramOut(terminal, instruction, commandsFrom(in));
        break;
    }
    case 6: {
        QByteArray t = in.chunk();
        // Pads a chunk shorter than 3 bytes with leading zeros up to 3 bytes, so a 1-byte chunk
        // gets two zeros in front; longer chunks are kept as they are.
        t.prepend(QByteArray(3 - std::min<qsizetype>(3, t.size()), '\0'));
        f = Frame::telegramIn(t);
        break;
    }
    case 7:
        f = Frame::nakTimeout(in.u16());
        break;
    default:
        f = Frame::driverError(qint32(in.u32()));
    }
    // Only sequenced kinds carry a sequence number, so only they take one more value from the
    // input.
    if (isSequenced(f.kind))
        f.seq = in.u16();
    return f;
}

} // namespace

int wireDecode(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView stream(reinterpret_cast<const char *>(data), qsizetype(size));
    DecoderStats whole;
    const QList<Frame> frames = decodeAll(stream, &whole);
    // The decoder's frame counter must match the number of frames it returned.
    require(whole.frames == quint64(frames.size()), "every delivered frame is counted", hexOf(stream));

    // Split anywhere, the stream gives the same frames and the same counts.
    const qsizetype cut = size == 0 ? 0 : qsizetype(data[0] % (size + 1));
    // The first input byte picks the cut in 0..size: with size 10 and a first byte of 23, the cut
    // is 23 % 11 = 1. Both halves go through one decoder, so a frame cut in two must be carried
    // over between the feeds.
    Decoder split;
    QList<Frame> again = split.feed(stream.first(cut));
    again += split.feed(stream.sliced(cut));
    require(again == frames && split.stats() == whole, "a split stream decodes the same", hexOf(stream));

    // Each frame comes from one segment between two flags whose checksum is right, in order.
    QList<Frame> fromSegments;
    // Walks from flag to flag, each closing flag also opening the next segment, and decodes each
    // segment on its own with both of its flags.
    qsizetype start = stream.indexOf(char(kFlag));
    while (start >= 0) {
        const qsizetype end = stream.indexOf(char(kFlag), start + 1);
        if (end < 0)
            break;
        const QByteArrayView segment = stream.sliced(start + 1, end - start - 1);
        const QList<Frame> one = decodeAll(stream.sliced(start, end - start + 1));
        require(one.size() <= 1, "one segment gives at most one frame", hexOf(segment));
        if (!one.isEmpty())
            require(hasGoodChecksum(unescape(segment)), "a delivered frame has a good checksum", hexOf(segment));
        fromSegments += one;
        start = end;
    }
    require(fromSegments == frames, "the stream decodes as its segments do", hexOf(stream));

    // Only the decoded frame is compared, not the bytes: each frame's own encoding must decode to
    // exactly that one frame.
    for (const Frame &f : frames) {
        const QByteArray bytes = encode(f);
        require(decodeAll(bytes) == QList<Frame>{f}, "a decoded frame encodes back to itself", hexOf(bytes));
    }
    return 0;
}

int wireEncode(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    const Frame f = frameFrom(in);
    // Each generated command must pass checkArguments, which means an empty result from it.
    for (const Command &c : f.commands)
        require(checkArguments(c.args).isEmpty(), "generated arguments can travel");
    const QByteArray bytes = encode(f);
    const QString hex = hexOf(bytes);
    // An encoded frame is at least seven bytes, with a flag at each end and none in between.
    require(bytes.size() >= 7 && quint8(bytes.front()) == kFlag && quint8(bytes.back()) == kFlag &&
                !bytes.sliced(1, bytes.size() - 2).contains(char(kFlag)),
            "one flag at each end and none inside", hex);
    require(hasGoodChecksum(unescape(bytes.sliced(1, bytes.size() - 2))), "the checksum is CRC-32", hex);

    DecoderStats stats;
    require(decodeAll(bytes, &stats) == QList<Frame>{f}, "decode(encode(frame)) == frame", hex);
    require(stats == DecoderStats{0, 0, 0, 0, 0, 0, 0, 1}, "a good frame is counted once and nothing else", hex);

    // Behind garbage and a cut frame, the frame still comes through whole.
    const QByteArray noisy = in.bytes(8).replace(char(kFlag), '\0') + bytes.left(bytes.size() / 2) + bytes;
    // Eight input bytes with any flag turned into 0, then the first half of the frame, then the
    // whole frame. The cut half must not swallow the good frame, which has to be the last one
    // delivered.
    require(decodeAll(noisy).endsWith(f), "a frame after noise comes through", hexOf(noisy));

    // One changed body byte that is neither a flag nor an escape is always caught.
    const qsizetype pos = 1 + qsizetype(in.u16() % quint16(bytes.size() - 2));
    // Picks a byte strictly inside the two flags and one of its eight bits. With 20 encoded bytes
    // and a u16 of 45, the position is 1 + 45 % 18 = 10.
    const quint8 changed = quint8(bytes[pos]) ^ quint8(1 << (in.byte() % 8));
    // Skips a byte that is an escape or follows one, or that would become a flag or an escape,
    // since those change the framing, not a body byte. Any other single-bit change must fail the
    // CRC and count exactly one checksum error.
    if (quint8(bytes[pos]) != kEscape && quint8(bytes[pos - 1]) != kEscape && changed != kFlag &&
        changed != kEscape) {
        QByteArray damaged = bytes;
        damaged[pos] = char(changed);
        DecoderStats bad;
        require(decodeAll(damaged, &bad).isEmpty() && bad.checksumErrors == 1, "a damaged frame is dropped",
                hexOf(damaged));
    }
    return 0;
}

} // namespace quarvo::fuzz
