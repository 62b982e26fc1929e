#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantList>

#include <cstdint>

namespace quarvo::wire {

// The wire protocol between the host and a base station (docs/wire-protocol.md). Both ends use
// this codec: frames are built as WireFrame values, encoded to bytes and decoded back.

constexpr quint8 kFlag = 0x7E;
constexpr quint8 kEscape = 0x7D;
constexpr quint8 kEscapeXor = 0x20;
constexpr quint8 kProtocolVersion = 1;
// Largest unescaped frame body (kind, payload, CRC); anything longer is dropped as oversized.
constexpr int kMaxBody = 1024 * 1024;
// Largest string or byte argument of a command.
constexpr int kMaxArgument = 0xFFFF;

enum class Kind : quint8 {
    Hello = 0x01,
    Bye = 0x02,
    Ping = 0x03,
    Status = 0x04,
    Ack = 0x05,
    TelegramOut = 0x10,
    TelegramOutPart = 0x11, // the leading commands of a telegram whose rest follows (feature kTakesParts)
    TelegramIn = 0x20,
    NakTimeout = 0x21,
    DriverError = 0x22,
};

// Sequenced kinds are acknowledged and repeated until acknowledged; the rest are not.
bool isSequenced(Kind kind);

enum class Role : quint8 { Host = 'H', BaseStation = 'B' };

// What a base station announces in the features byte of its Hello, beyond version 1.
enum Feature : quint8 {
    // It takes a long telegram in parts (TelegramOutPart frames, then the TelegramOut with the
    // last commands) and acknowledges a frame only once its last byte came off the line.
    kTakesParts = 0x01,
    // It reads integer arguments of type SmallInt.
    kSmallIntegers = 0x02,
    // Its link to the host is not rate-limited (a LAN or loopback, no serial line or radio
    // bridge on the way), so bulk in flight does not hold a reply back.
    kFastLine = 0x04,
};

enum class ArgType : quint8 { Int = 0x01, Text = 0x02, Bytes = 0x03, SmallInt = 0x04 };

// How integer arguments go on the wire: always as Int (four bytes), or as SmallInt (one byte) when
// they lie within 0..255, for a base station that announced kSmallIntegers.
enum class Integers : quint8 { Wide, Small };

// The base station's radio counters, as reported in a Status frame.
struct RadioCounters
{
    quint32 nak1 = 0, nak2 = 0, nak3 = 0, nak6 = 0, repeated = 0, checksumErrors = 0;
    bool operator==(const RadioCounters &) const = default;
};

// One command of an outgoing telegram: its dispatch id (1..255) and its arguments. Decoded text
// arguments come back as QString (from Latin-1), integers as qint32, bytes as QByteArray.
struct Command
{
    quint8 id = 0;
    QVariantList args;
    bool operator==(const Command &) const = default;
};

// One frame. Only the fields of its kind are meaningful (see the factory functions).
struct Frame
{
    Kind kind = Kind::Ping;
    quint16 seq = 0;         // sequenced kinds; the acknowledged number for Ack
    quint8 version = 0;      // Hello
    Role role = Role::Host;  // Hello
    quint16 session = 0;     // Hello: the host's number, echoed by the base station
    quint8 features = 0;     // Hello: Feature bits; written only when not 0
    quint8 radio = 0;        // Status: 0 radio starting, 1 radio on the air
    RadioCounters counters;  // Status
    quint16 terminal = 0;    // TelegramOut(Part), NakTimeout
    quint8 instruction = 0;  // TelegramOut(Part)
    QList<Command> commands; // TelegramOut(Part)
    QByteArray telegram;     // TelegramIn: terminal low, terminal high, instruction, data
    qint32 code = 0;         // DriverError

    static Frame hello(Role role, quint16 session, quint8 version = kProtocolVersion, quint8 features = 0);
    static Frame bye();
    static Frame ping();
    static Frame status(quint8 radio, const RadioCounters &counters);
    static Frame ack(quint16 seq);
    static Frame telegramOut(quint16 terminal, quint8 instruction, QList<Command> commands = {});
    static Frame telegramIn(QByteArray telegram);
    static Frame nakTimeout(quint16 terminal);
    static Frame driverError(qint32 code);
    bool operator==(const Frame &) const = default;
};

// Host text as the terminal's 8-bit character set carries it: Latin-1, "?" for anything else.
QByteArray toTerminalText(const QString &text);

// Checks that `args` can travel in a command: each a qint32 (or a narrower integer), a QString or
// a QByteArray, strings and bytes at most kMaxArgument long after conversion. Empty when they
// can; otherwise a short English reason.
QString checkArguments(const QVariantList &args);

// The complete frame on the wire: flag, escaped body (kind, payload, CRC-32), flag. A command
// whose arguments fail checkArguments must not be passed (it is encoded with its valid prefix).
QByteArray encode(const Frame &frame, Integers integers = Integers::Wide);

// `telegram` (TelegramOut) as frames whose commands take at most about `partBytes` on the wire
// each: TelegramOutPart frames with the leading commands, then a TelegramOut with the rest. A
// command longer than that travels alone. A telegram that fits is returned as it is.
QList<Frame> splitTelegram(const Frame &telegram, qsizetype partBytes, Integers integers = Integers::Wide);

// CRC-32 (IEEE 802.3, reflected, initial and final value 0xFFFFFFFF) over `bytes`.
quint32 crc32(QByteArrayView bytes);

// The 1-based row of a list choice in a keyboard-string telegram: the first pair of scan code 247
// carries the low byte, a 247 pair right after it the high byte (a lone pair: low byte only, 255 =
// closed). kListClosed for a list closed without a choice (row 0xFFFF); -1 when there is none.
qint32 listSelection(const QByteArray &telegram);
// The keyboard-string telegram that reports row `row` (0xFFFF: closed) of terminal `terminal`.
QByteArray listSelectionTelegram(quint16 terminal, quint16 row);

// What the decoder found wrong on the wire. Every dropped byte or frame is counted once.
struct DecoderStats
{
    quint64 garbageBytes = 0;   // bytes outside any frame
    quint64 runtFrames = 0;     // bodies too short to hold a kind and a CRC
    quint64 checksumErrors = 0; // CRC mismatch (also a frame cut by the next flag)
    quint64 badEscapes = 0;     // escape byte followed by a byte that cannot follow it
    quint64 oversized = 0;      // bodies longer than kMaxBody
    quint64 unknownKinds = 0;   // good CRC, kind not in this version
    quint64 malformed = 0;      // good CRC, payload that does not fit its kind
    quint64 frames = 0;         // frames delivered
    bool operator==(const DecoderStats &) const = default;
};

// Turns a byte stream into frames. Resynchronises at the next flag after any fault; keeps a
// partial frame across feed() calls. Never throws.
class Decoder
{
public:
    // Frames completed by `bytes`, in order; faults are counted in stats().
    QList<Frame> feed(QByteArrayView bytes);
    // Forgets a partial frame (after the device was reopened).
    void reset();
    const DecoderStats &stats() const { return counts; }

private:
    enum class State { Hunting, InFrame, Escaped, Discarding };
    void finishBody(QList<Frame> &out);

    State state = State::Hunting;
    QByteArray body;
    DecoderStats counts;
};

} // namespace quarvo::wire
