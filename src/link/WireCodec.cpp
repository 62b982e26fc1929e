/*
 * Frames messages between host and base station over a byte stream. encode writes a kind byte, a
 * sequence number for telegram and error kinds, a little-endian payload and a CRC-32. It then
 * escapes flag and escape bytes and wraps the body in flags. Decoder::feed reverses this as a
 * state machine whose state and partial body carry over between calls. finishBody checks the CRC
 * and passes the payload to parsePayload, which reads through a bounds-checked Reader.
 * splitTelegram packs long command lists into parts, and the list helpers read and build
 * key-string list answers.
 */
#include "link/WireCodec.h"

#include "common/Crc32.h"
#include "link/QvoDriver.h"

#include <QMetaType>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace quarvo::wire {

namespace {

// Keyboard-string telegrams (instruction 33) answer a list with scan code 247.
constexpr quint8 kKeyStringInstruction = 33;
constexpr quint8 kListRowScanCode = 247;
// This row value means the list was closed; listSelection returns kListClosedResult for it.
constexpr quint16 kListClosedRow = 0xFFFF;
constexpr qint32 kListClosedResult = kListClosed;

void putU8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}
// Low byte first, so 0x1234 is written as 34 12; putU32 does the same over four bytes.
void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void putU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

std::optional<qint32> intArgument(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Char:
        return v.toInt();
    // Wider and unsigned types travel only when the value fits in 32 signed bits; an unsigned
    // 3000000000 does not.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qint64 wide = v.toLongLong(&ok);
        if (ok && wide >= INT32_MIN && wide <= INT32_MAX)
            return qint32(wide);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// How an argument travels: an integer, a text or bytes; nothing else can.
enum class Travels { No, Integer, Text, Bytes };

Travels howItTravels(const QVariant &v, std::optional<qint32> &integer)
{
    integer = intArgument(v);
    if (integer)
        return Travels::Integer;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        // One byte per character on the wire (toTerminalText).
        return v.toString().size() <= kMaxArgument ? Travels::Text : Travels::No;
    case QMetaType::QByteArray:
        return v.toByteArray().size() <= kMaxArgument ? Travels::Bytes : Travels::No;
    default:
        return Travels::No;
    }
}

// Appends `text` as the terminal's one byte per character.
void putTerminalText(QByteArray &out, const QString &text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *to = out.data() + at;
    for (const QChar c : text)
        *to++ = c.unicode() <= 0xFF ? char(c.unicode()) : '?';
}

// Appends one argument; false (nothing appended) when it cannot travel.
bool putArgument(QByteArray &out, const QVariant &v, Integers integers)
{
    std::optional<qint32> i;
    switch (howItTravels(v, i)) {
    case Travels::No:
        return false;
    case Travels::Integer:
        // Only Integers::Small sends 0..255 in one byte, so 7 becomes SmallInt 07. The value 300
        // becomes Int followed by 2C 01 00 00, and negatives always take four bytes.
        if (integers == Integers::Small && *i >= 0 && *i <= 0xFF) {
            putU8(out, quint8(ArgType::SmallInt));
            putU8(out, quint8(*i));
        } else {
            putU8(out, quint8(ArgType::Int));
            putU32(out, quint32(*i));
        }
        return true;
    case Travels::Text: {
        const QString text = v.toString();
        putU8(out, quint8(ArgType::Text));
        putU16(out, quint16(text.size()));
        putTerminalText(out, text);
        return true;
    }
    case Travels::Bytes: {
        const QByteArray bytes = v.toByteArray();
        putU8(out, quint8(ArgType::Bytes));
        putU16(out, quint16(bytes.size()));
        out.append(bytes);
        return true;
    }
    }
    return false;
}

// Appends the command: its id, how many of its arguments travel (those before the first that
// cannot) and those arguments.
void putCommand(QByteArray &out, const Command &c, Integers integers)
{
    putU8(out, c.id);
    // The count is written as 0 and patched once the arguments are known. A command with arguments
    // (1, a QPoint, 2) goes out with count 1 and only its first argument.
    const qsizetype countAt = out.size();
    putU8(out, 0);
    quint8 count = 0;
    for (const QVariant &a : c.args) {
        if (count == 255 || !putArgument(out, a, integers))
            break;
        ++count;
    }
    out[countAt] = char(count);
}

// Appends the frame's kind and payload.
void putBody(QByteArray &p, const Frame &f, Integers integers)
{
    putU8(p, quint8(f.kind));
    // The sequence number sits right after the kind byte, where parsePayload reads it back for the
    // same kinds.
    if (isSequenced(f.kind))
        putU16(p, f.seq);
    switch (f.kind) {
    case Kind::Hello:
        putU8(p, f.version);
        putU8(p, quint8(f.role));
        putU16(p, f.session);
        // A frame without features is one byte shorter; parsePayload reads this byte only when one
        // remains.
        if (f.features != 0)
            putU8(p, f.features);
        break;
    case Kind::Bye:
    case Kind::Ping:
        break;
    case Kind::Status:
        putU8(p, f.radio);
        for (quint32 c : {f.counters.nak1, f.counters.nak2, f.counters.nak3, f.counters.nak6,
                          f.counters.repeated, f.counters.checksumErrors})
            putU32(p, c);
        break;
    case Kind::Ack:
        // Ack is not sequenced; the acknowledged number travels in its payload instead.
        putU16(p, f.seq);
        break;
    case Kind::TelegramOut:
    case Kind::TelegramOutPart:
        putU16(p, f.terminal);
        putU8(p, f.instruction);
        for (const Command &c : f.commands)
            putCommand(p, c, integers);
        break;
    case Kind::TelegramIn:
        // The raw telegram, header included, fills the rest of the payload.
        p.append(f.telegram);
        break;
    case Kind::NakTimeout:
        putU16(p, f.terminal);
        break;
    case Kind::DriverError:
        putU32(p, quint32(f.code));
        break;
    }
}

// Bounds-checked little-endian reader over a payload; any read past the end sets `failed`.
class Reader
{
public:
    explicit Reader(QByteArrayView b) : bytes(b) {}
    quint8 u8() { return quint8(take(1)[0]); }
    quint16 u16()
    {
        const QByteArrayView b = take(2);
        return quint16(quint8(b[0]) | quint8(b[1]) << 8);
    }
    quint32 u32()
    {
        const QByteArrayView b = take(4);
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(quint8(b[i])) << (8 * i);
        return v;
    }
    QByteArrayView take(qsizetype n)
    {
        static const char zeros[4] = {};
        if (failed || n > remaining()) {
            failed = true;
            // After a failure, a request of up to four bytes gets that many zeros so u8, u16 and
            // u32 can still index the view; a longer request gets an empty view. The failed flag
            // stays set for every later read.
            return QByteArrayView(zeros, n <= 4 ? n : 0);
        }
        const QByteArrayView b = bytes.sliced(pos, n);
        pos += n;
        return b;
    }
    qsizetype remaining() const { return bytes.size() - pos; }
    bool atEnd() const { return remaining() == 0; }
    bool failed = false;

private:
    QByteArrayView bytes;
    qsizetype pos = 0;
};

bool readCommands(Reader &r, QList<Command> &out)
{
    while (!r.atEnd() && !r.failed) {
        Command c;
        c.id = r.u8();
        const quint8 count = r.u8();
        // A count or argument cut short sets failed, which ends both loops, and the call returns
        // false.
        for (quint8 i = 0; i < count && !r.failed; ++i) {
            // An unknown argument type stops parsing at once, since the size of what follows
            // cannot be known.
            switch (ArgType(r.u8())) {
            case ArgType::Int:
                // Int arguments come back as qint32, so negatives survive; SmallInt values come
                // back as 0..255.
                c.args.append(QVariant(qint32(r.u32())));
                break;
            case ArgType::SmallInt:
                c.args.append(QVariant(qint32(r.u8())));
                break;
            case ArgType::Text: {
                const quint16 n = r.u16();
                c.args.append(QString::fromLatin1(r.take(n)));
                break;
            }
            case ArgType::Bytes: {
                const quint16 n = r.u16();
                c.args.append(r.take(n).toByteArray());
                break;
            }
            default:
                return false;
            }
        }
        out.append(std::move(c));
    }
    return !r.failed;
}

enum class Parse { Ok, UnknownKind, Malformed };

Parse parsePayload(quint8 kindByte, QByteArrayView payload, Frame &f)
{
    Reader r(payload);
    const Kind kind = Kind(kindByte);
    f.kind = kind;
    switch (kind) {
    // The role must be Host or BaseStation, and the optional features byte is read only when a
    // byte remains.
    case Kind::Hello:
        f.version = r.u8();
        f.role = Role(r.u8());
        f.session = r.u16();
        if (!r.atEnd())
            f.features = r.u8();
        // Later versions may append more fields to Hello; they are ignored here.
        return r.failed || (f.role != Role::Host && f.role != Role::BaseStation) ? Parse::Malformed
                                                                                 : Parse::Ok;
    case Kind::Bye:
    case Kind::Ping:
        break;
    case Kind::Status:
        f.radio = r.u8();
        f.counters = {r.u32(), r.u32(), r.u32(), r.u32(), r.u32(), r.u32()};
        break;
    case Kind::Ack:
        f.seq = r.u16();
        break;
    case Kind::TelegramOut:
    case Kind::TelegramOutPart:
        f.seq = r.u16();
        f.terminal = r.u16();
        f.instruction = r.u8();
        if (!readCommands(r, f.commands))
            return Parse::Malformed;
        break;
    case Kind::TelegramIn:
        f.seq = r.u16();
        // Fewer than three bytes cannot hold terminal low, terminal high and instruction.
        if (r.remaining() < 3)
            return Parse::Malformed;
        f.telegram = r.take(r.remaining()).toByteArray();
        break;
    case Kind::NakTimeout:
        f.seq = r.u16();
        f.terminal = r.u16();
        break;
    case Kind::DriverError:
        f.seq = r.u16();
        f.code = qint32(r.u32());
        break;
    default:
        // A kind byte outside Kind is counted apart from malformed frames.
        return Parse::UnknownKind;
    }
    // Every other kind must use its payload exactly; trailing bytes make the frame Malformed.
    return r.failed || !r.atEnd() ? Parse::Malformed : Parse::Ok;
}

} // namespace

bool isSequenced(Kind kind)
{
    return kind == Kind::TelegramOut || kind == Kind::TelegramOutPart || kind == Kind::TelegramIn ||
           kind == Kind::NakTimeout || kind == Kind::DriverError;
}

Frame Frame::hello(Role r, quint16 s, quint8 v, quint8 features)
{
    Frame f;
    f.kind = Kind::Hello;
    f.session = s;
    f.role = r;
    f.version = v;
    f.features = features;
    return f;
}
Frame Frame::bye()
{
    Frame f;
    f.kind = Kind::Bye;
    return f;
}
Frame Frame::ping()
{
    return Frame{};
}
Frame Frame::status(quint8 radioOn, const RadioCounters &c)
{
    Frame f;
    f.kind = Kind::Status;
    f.radio = radioOn;
    f.counters = c;
    return f;
}
Frame Frame::ack(quint16 s)
{
    Frame f;
    f.kind = Kind::Ack;
    f.seq = s;
    return f;
}
Frame Frame::telegramOut(quint16 term, quint8 instr, QList<Command> cmds)
{
    Frame f;
    f.kind = Kind::TelegramOut;
    f.terminal = term;
    f.instruction = instr;
    f.commands = std::move(cmds);
    return f;
}
Frame Frame::telegramIn(QByteArray t)
{
    Frame f;
    f.kind = Kind::TelegramIn;
    f.telegram = std::move(t);
    return f;
}
Frame Frame::nakTimeout(quint16 term)
{
    Frame f;
    f.kind = Kind::NakTimeout;
    f.terminal = term;
    return f;
}
Frame Frame::driverError(qint32 c)
{
    Frame f;
    f.kind = Kind::DriverError;
    f.code = c;
    return f;
}

QByteArray toTerminalText(const QString &text)
{
    QByteArray out;
    putTerminalText(out, text);
    return out;
}

QString checkArguments(const QVariantList &args)
{
    // More than 255 arguments cannot fit in putCommand's one-byte count.
    if (args.size() > 255)
        return u"more than 255 arguments"_s;
    for (qsizetype i = 0; i < args.size(); ++i) {
        std::optional<qint32> integer;
        // Unlike putCommand, which stops quietly at the first argument that cannot travel, this
        // names it. Argument 2 of type QPoint gives "argument 2 (QPoint) cannot travel", and an
        // empty QVariant shows as invalid.
        if (howItTravels(args[i], integer) == Travels::No)
            return u"argument %1 (%2) cannot travel"_s.arg(i + 1).arg(
                QString::fromLatin1(args[i].metaType().name() ? args[i].metaType().name() : "invalid"));
    }
    // An empty string means every argument can travel.
    return {};
}

quint32 crc32(QByteArrayView bytes)
{
    return quint32(CRC32(bytes));
}

QList<Frame> splitTelegram(const Frame &telegram, qsizetype partBytes, Integers integers)
{
    QList<Frame> parts;
    Frame part = Frame::telegramOut(telegram.terminal, telegram.instruction);
    qsizetype size = 0;
    QByteArray command;
    for (const Command &c : telegram.commands) {
        command.clear();
        putCommand(command, c, integers);
        const qsizetype bytes = command.size();
        // Sizes count only encoded commands, not the frame header or the CRC. A part is closed
        // only when it already holds a command, so an oversized command still goes out alone. With
        // a limit of 10, commands of 6, 6 and 3 bytes give the parts [6] and [6, 3].
        if (size > 0 && size + bytes > partBytes) {
            // Every part but the last is TelegramOutPart; the last keeps TelegramOut, which marks
            // the end of the list.
            part.kind = Kind::TelegramOutPart;
            parts.append(std::exchange(part, Frame::telegramOut(telegram.terminal, telegram.instruction)));
            size = 0;
        }
        part.commands.append(c);
        size += bytes;
    }
    // An empty command list still yields one TelegramOut with no commands.
    parts.append(std::move(part));
    return parts;
}

QByteArray encode(const Frame &frame, Integers integers)
{
    QByteArray body;
    body.reserve(64 + frame.commands.size() * 16);
    putBody(body, frame, integers);
    // The CRC covers kind, sequence number and payload, and it is appended before escaping.
    putU32(body, crc32(body));

    // Room for the worst case, every byte escaped; cut to what was written.
    QByteArray out(2 + body.size() * 2, Qt::Uninitialized);
    char *to = out.data();
    *to++ = char(kFlag);
    for (const char c : std::as_const(body)) {
        const quint8 b = quint8(c);
        // An escaped byte becomes kEscape followed by the byte XOR kEscapeXor, so neither special
        // value appears inside the frame.
        if (b == kFlag || b == kEscape) {
            *to++ = char(kEscape);
            *to++ = char(b ^ kEscapeXor);
        } else {
            *to++ = c;
        }
    }
    *to++ = char(kFlag);
    out.truncate(to - out.constData());
    return out;
}

qint32 listSelection(const QByteArray &telegram)
{
    // Position 3 must hold the key-string instruction. Six bytes cover the header, position 4 and
    // one pair.
    if (telegram.size() < 6 || quint8(telegram[2]) != kKeyStringInstruction)
        return -1;
    // The row follows whatever pairs came before it, e.g. the touch area that opened the list.
    for (qsizetype p = 4; p + 1 < telegram.size(); p += 2) {
        if (quint8(telegram[p]) != kListRowScanCode)
            continue;
        const quint8 low = quint8(telegram[p + 1]);
        // A second 247 pair right after the first carries the high byte, as listSelectionTelegram
        // writes it; 247 05 247 01 gives row 261. On its own, the byte is the row, and FF means
        // closed.
        const bool wide = p + 3 < telegram.size() && quint8(telegram[p + 2]) == kListRowScanCode;
        const quint16 row = wide          ? quint16(low | quint8(telegram[p + 3]) << 8)
                            : low == 0xFF ? kListClosedRow
                                          : low;
        if (row == kListClosedRow)
            return kListClosedResult;
        // Only the first 247 pair counts; row 0 gives -1, the same as no selection.
        return row == 0 ? -1 : qint32(row);
    }
    return -1;
}

QByteArray listSelectionTelegram(quint16 terminal, quint16 row)
{
    QByteArray t;
    putU16(t, terminal);
    putU8(t, kKeyStringInstruction);
    // Position 4 gets 0 so the pairs start at position 5, where listSelection looks; listSelection
    // of the telegram for row 261 gives 261.
    putU8(t, 0);
    putU8(t, kListRowScanCode);
    putU8(t, quint8(row & 0xFF));
    putU8(t, kListRowScanCode);
    putU8(t, quint8(row >> 8));
    return t;
}

QList<Frame> Decoder::feed(QByteArrayView bytes)
{
    QList<Frame> out;
    // State and body carry over between calls, so a frame split across two reads is finished by
    // the second.
    for (char c : bytes) {
        const quint8 b = quint8(c);
        // A flag always resynchronizes. It ends a frame being built, or drops one cut off after an
        // escape, and opens a new frame, so one flag can close a frame and open the next.
        if (b == kFlag) {
            if (state == State::InFrame)
                finishBody(out);
            else if (state == State::Escaped)
                ++counts.badEscapes;
            body.clear();
            state = State::InFrame;
            continue;
        }
        switch (state) {
        // Bytes before the first flag, or after reset, are counted as garbage.
        case State::Hunting:
            ++counts.garbageBytes;
            break;
        // After a bad escape or an oversized body, bytes are dropped until the next flag.
        case State::Discarding:
            break;
        case State::Escaped:
            // Only the escaped forms of kFlag and kEscape are valid after kEscape.
            if (b != (kFlag ^ kEscapeXor) && b != (kEscape ^ kEscapeXor)) {
                ++counts.badEscapes;
                body.clear();
                state = State::Discarding;
                break;
            }
            body.append(char(b ^ kEscapeXor));
            state = State::InFrame;
            break;
        case State::InFrame:
            if (b == kEscape) {
                state = State::Escaped;
                break;
            }
            body.append(c);
            break;
        }
        // The size is checked after every byte, so a stream without flags cannot grow the body
        // without limit.
        if (body.size() > kMaxBody) {
            ++counts.oversized;
            body.clear();
            state = State::Discarding;
        }
    }
    return out;
}

void Decoder::finishBody(QList<Frame> &out)
{
    // Back-to-back flags leave an empty body, which is not counted as an error.
    if (body.isEmpty())
        return;
    // Five bytes is the smallest possible frame: one kind byte plus the four-byte CRC.
    if (body.size() < 5) {
        ++counts.runtFrames;
        return;
    }
    const QByteArrayView content(body.constData(), body.size() - 4);
    // The last four bytes hold the little-endian CRC of everything before them.
    Reader tail(QByteArrayView(body).sliced(body.size() - 4));
    if (tail.u32() != crc32(content)) {
        ++counts.checksumErrors;
        return;
    }
    Frame f;
    // The first byte is the kind; parsePayload gets the rest, sequence number included.
    switch (parsePayload(quint8(content[0]), content.sliced(1), f)) {
    case Parse::Ok:
        ++counts.frames;
        out.append(std::move(f));
        break;
    case Parse::UnknownKind:
        ++counts.unknownKinds;
        break;
    case Parse::Malformed:
        ++counts.malformed;
        break;
    }
}

void Decoder::reset()
{
    // Back to Hunting, so bytes before the next flag count as garbage.
    state = State::Hunting;
    body.clear();
}

} // namespace quarvo::wire
