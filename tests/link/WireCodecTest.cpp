/*
 * Tests the codec for frames between host and base station. encode turns a Frame into bytes
 * between flag bytes with a CRC-32, and a Decoder fed bytes in chunks of any size returns whole
 * frames and counts each fault it drops in DecoderStats. The cases cover the documented examples
 * byte for byte, one-byte integers, splitting of long telegrams into parts, resynchronisation
 * after faults and random noise, list-selection rows and the features of a base station's Hello.
 * rawFrame builds the same framing by hand, so the decoder can be given bodies that encode never
 * writes.
 */
#include "link/WireCodec.h"
#include "LinkFixtures.h"
#include "link/QvoDriver.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quarvo::wire;

namespace {

// Spaces are stripped first so the spaced strings of the examples parse as hex.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

Command command(quint8 id, QVariantList args = {})
{
    return Command{id, std::move(args)};
}

Frame sequenced(Frame f, quint16 seq)
{
    f.seq = seq;
    return f;
}

// sent and decoded differ only where text loses characters on the way, as € becoming ? in the
// telegram to a terminal.
struct Example
{
    const char *name;
    Frame sent;
    Frame decoded; // what the other end reads back
    const char *wire;
};

// The examples of docs/wire-protocol.md, copied byte for byte.
std::vector<Example> documentExamples()
{
    const Frame status = Frame::status(1, {3, 1, 0, 0, 2, 5});
    const auto out = [](const QString &text) {
        return sequenced(
            Frame::telegramOut(3, 16,
                               {command(21), command(25, {qint32(1), qint32(2)}), command(77, {text}),
                                command(201, {QByteArray("\x1b\x7e\x7d", 3)})}),
            0);
    };
    const Frame in = sequenced(Frame::telegramIn(hex("03 00 21 00 F7 2C F7 01")), 0);
    return {
        {"hello from host", Frame::hello(Role::Host, 1), Frame::hello(Role::Host, 1),
         "7E 01 01 48 01 00 F1 54 6C 24 7E"},
        {"hello from base", Frame::hello(Role::BaseStation, 1), Frame::hello(Role::BaseStation, 1),
         "7E 01 01 42 01 00 27 D1 FB 29 7E"},
        {"bye", Frame::bye(), Frame::bye(), "7E 02 A1 8E 0C 3C 7E"},
        {"ping", Frame::ping(), Frame::ping(), "7E 03 37 BE 0B 4B 7E"},
        {"status", status, status,
         "7E 04 01 03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 05 00 00 00 C3 DD 71 68 7E"},
        {"ack", Frame::ack(7), Frame::ack(7), "7E 05 07 00 3E 8D CB B6 7E"},
        {"telegram to a terminal", out(u"Caffè €"_s), out(u"Caffè ?"_s),
         "7E 10 00 00 03 00 10 15 00 19 02 01 01 00 00 00 01 02 00 00 00 4D 01 02 07 00 43 61 66 66 E8 20 3F"
         " C9 01 03 03 00 1B 7D 5E 7D 5D 25 27 F0 D6 7E"},
        {"telegram from a terminal", in, in, "7E 20 00 00 03 00 21 00 F7 2C F7 01 3D 39 78 A9 7E"},
        {"NAK time-out", sequenced(Frame::nakTimeout(3), 1), sequenced(Frame::nakTimeout(3), 1),
         "7E 21 01 00 03 00 0F C5 12 A9 7E"},
        {"driver error", sequenced(Frame::driverError(-1012), 2), sequenced(Frame::driverError(-1012), 2),
         "7E 22 02 00 0C FC FF FF 33 71 A8 C0 7E"},
    };
}

TEST(WireCodec, EncodesAndDecodesEveryDocumentExample)
{
    for (const Example &e : documentExamples()) {
        SCOPED_TRACE(e.name);
        // Comparing upper-case spaced hex makes a mismatch print readable bytes.
        EXPECT_EQ(encode(e.sent).toHex(' ').toUpper(), hex(e.wire).toHex(' ').toUpper());
        Decoder d;
        const QList<Frame> frames = d.feed(hex(e.wire));
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0], e.decoded);
        // The designated initializer leaves every other counter at zero, so any fault counted
        // makes the case fail.
        EXPECT_EQ(d.stats(), (DecoderStats{.frames = 1}));
    }
}

// The example of docs/wire-protocol.md for a base station that reads one-byte integers: only
// integers of 0 to 255 shrink; -1 and 300 keep their four bytes. Read back, both forms are equal.
TEST(WireCodec, SmallIntegersTakeOneByteOnlyWhereTheyFit)
{
    const Frame t = sequenced(Frame::telegramOut(3, 16,
                                                 {command(25, {qint32(1), qint32(2)}),
                                                  command(142, {qint32(65), qint32(-1), qint32(300)})}),
                              0);
    const QByteArray wire = hex(
        "7E 10 00 00 03 00 10 19 02 04 01 04 02 8E 03 04 41 01 FF FF FF FF 01 2C 01 00 00 7A 97 58 65 7E");
    // With Integers::Small only 65 shrinks to one byte; -1 and 300 keep their four bytes.
    EXPECT_EQ(encode(t, Integers::Small).toHex(' ').toUpper(), wire.toHex(' ').toUpper());
    // Leaving out the integer form means Integers::Wide.
    EXPECT_EQ(encode(t), encode(t, Integers::Wide));
    // The decoder reads both widths and gives back the same frame.
    for (const QByteArray &bytes : {wire, encode(t)}) {
        Decoder d;
        const QList<Frame> frames = d.feed(bytes);
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0], t);
    }
    // Parts are cut by the bytes the commands take in the form they travel in.
    Frame lines = Frame::telegramOut(3, 16);
    for (int i = 0; i < 20; ++i)
        lines.commands.append(command(25, {qint32(0), qint32(i)}));
    // With 20 commands at 12 bytes each, 240 bytes in parts of about 60 make 4 parts. At 6 bytes a
    // command, 120 bytes make 2.
    EXPECT_EQ(splitTelegram(lines, 60, Integers::Wide).size(), 4);  // 12 bytes a command
    EXPECT_EQ(splitTelegram(lines, 60, Integers::Small).size(), 2); // 6 bytes a command
}

TEST(WireCodec, ChecksumIsStandardCrc32)
{
    // 0xCBF43926 is the standard CRC-32 check value for the digits 1 to 9, and an empty input
    // gives 0.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
}

TEST(WireCodec, DecodesAStreamFedOneByteAtATime)
{
    QByteArray stream;
    QList<Frame> expected;
    for (const Example &e : documentExamples()) {
        stream += hex(e.wire);
        expected.append(e.decoded);
    }
    Decoder d;
    QList<Frame> got;
    // Feeding a single byte at a time forces the decoder to keep a partial frame between calls.
    for (char c : stream)
        got += d.feed(QByteArrayView(&c, 1));
    EXPECT_EQ(got, expected);
}

TEST(WireCodec, TerminalTextIsLatin1WithQuestionMarks)
{
    // é and ½ exist in Latin-1 and keep their byte; € does not and becomes ?.
    EXPECT_EQ(toTerminalText(u"Perché 5€ ½"_s), QByteArray("Perch\xe9 5? \xbd"));
    EXPECT_EQ(toTerminalText(u""_s), QByteArray());
}

TEST(WireCodec, RejectsArgumentsThatCannotTravel)
{
    // Accepted: qint32, strings, byte arrays even when they hold a zero, and qint64 up to
    // INT32_MAX. Rejected: doubles, integers beyond the 32-bit range, strings longer than
    // kMaxArgument and an empty QVariant.
    EXPECT_TRUE(checkArguments({qint32(-5), u"x"_s, QByteArray("\0", 1), qint64(INT32_MAX)}).isEmpty());
    EXPECT_FALSE(checkArguments({1.5}).isEmpty());
    EXPECT_FALSE(checkArguments({qint64(INT32_MAX) + 1}).isEmpty());
    EXPECT_FALSE(checkArguments({QString(kMaxArgument + 1, u'a')}).isEmpty());
    EXPECT_FALSE(checkArguments({QVariant()}).isEmpty());
}

// A frame with a good checksum around any body, to build frames the encoder would never write.
QByteArray rawFrame(QByteArray body)
{
    // The CRC covers the unescaped body and is appended low byte first. Then every flag or escape
    // byte in the body and the CRC is written as the escape byte followed by the byte XOR
    // kEscapeXor.
    const quint32 crc = crc32(body);
    for (int i = 0; i < 4; ++i)
        body.append(char((crc >> (8 * i)) & 0xFF));
    QByteArray out("\x7e");
    for (char c : body) {
        if (quint8(c) == kFlag || quint8(c) == kEscape)
            out += QByteArray("\x7d") + char(quint8(c) ^ kEscapeXor);
        else
            out += c;
    }
    return out + "\x7e";
}

TEST(WireCodec, DropsAndCountsEveryFaultThenResynchronises)
{
    const QByteArray ping = encode(Frame::ping());
    const QByteArray in = encode(sequenced(Frame::telegramIn(hex("03 00 21 00 F7 2C F7 01")), 4));
    QByteArray badCrc = in;
    // Flipping one bit inside the frame leaves the framing intact but breaks the checksum.
    badCrc[5] = char(badCrc[5] ^ 0x01);

    struct Case
    {
        const char *name;
        QByteArray bytes;
        DecoderStats stats;
    };
    // Each case ends with a ping, which must still decode. Bytes before the first flag count as
    // garbage, but bytes between two flags are read as a frame, so garbage between frames shows as
    // a checksum error. A frame cut after two bytes counts as a runt, and bodies that pass the
    // checksum but break the layout count as malformed.
    const std::vector<Case> cases = {
        {"garbage before the first frame", "abc" + ping, {.garbageBytes = 3, .frames = 1}},
        {"garbage between frames", ping + "garbage!" + ping, {.checksumErrors = 1, .frames = 2}},
        {"frame cut in the middle", in.left(10) + ping, {.checksumErrors = 1, .frames = 1}},
        {"frame cut after two bytes", in.left(3) + ping, {.runtFrames = 1, .frames = 1}},
        {"wrong checksum", badCrc + ping, {.checksumErrors = 1, .frames = 1}},
        {"unknown kind", rawFrame("\x7f\x01\x02") + ping, {.unknownKinds = 1, .frames = 1}},
        {"oversized body", "\x7e" + QByteArray(kMaxBody + 10, 'a') + ping, {.oversized = 1, .frames = 1}},
        {"bad escape", hex("7E 03 7D 11 37 7E") + ping, {.badEscapes = 1, .frames = 1}},
        {"escape before a flag", hex("7E 03 7D") + ping, {.badEscapes = 1, .frames = 1}},
        {"telegram shorter than three bytes",
         rawFrame(hex("20 00 00 03 00")) + ping,
         {.malformed = 1, .frames = 1}},
        {"text argument longer than the frame",
         rawFrame(hex("10 00 00 03 00 10 4D 01 02 FF 00 41")) + ping,
         {.malformed = 1, .frames = 1}},
        {"unknown argument type",
         rawFrame(hex("10 00 00 03 00 10 4D 01 09 41")) + ping,
         {.malformed = 1, .frames = 1}},
        {"hello without a session", rawFrame(hex("01 01 48")) + ping, {.malformed = 1, .frames = 1}},
        {"status too short", rawFrame(hex("04 01 02")) + ping, {.malformed = 1, .frames = 1}},
        {"ack with trailing bytes", rawFrame(hex("05 01 00 00")) + ping, {.malformed = 1, .frames = 1}},
        {"hello with an unknown role", rawFrame(hex("01 01 5A 01 00")) + ping, {.malformed = 1, .frames = 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d;
        const QList<Frame> frames = d.feed(c.bytes);
        // The ASSERT stops the case before back() is called on an empty list.
        ASSERT_EQ(frames.size(), qsizetype(c.stats.frames));
        EXPECT_EQ(frames.back(), Frame::ping());
        EXPECT_EQ(d.stats(), c.stats);
    }
}

TEST(WireCodec, EveryFrameSurvivesRandomLineNoiseBetweenFrames)
{
    QRandomGenerator rng(20261213);
    QByteArray stream;
    QList<Frame> sent;
    for (quint16 i = 0; i < 300; ++i) {
        // Up to 39 random bytes may include flag and escape bytes, so the decoder sees false frame
        // starts.
        QByteArray noise(rng.bounded(0, 40), Qt::Uninitialized);
        for (char &c : noise)
            c = char(rng.bounded(256));
        stream += noise;
        const Frame f =
            sequenced(Frame::telegramIn(QByteArray("\x01\x00\x21", 3) + QByteArray::number(i)), i);
        sent.append(f);
        stream += encode(f);
    }
    Decoder d;
    QList<Frame> got;
    for (qsizetype pos = 0; pos < stream.size();) {
        const qsizetype n = rng.bounded(1, 200);
        // Chunks are 1 to 199 bytes and the last one is clamped to what remains. pos may then pass
        // the end, which ends the loop.
        got += d.feed(QByteArrayView(stream).sliced(pos, std::min(n, stream.size() - pos)));
        pos += n;
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(d.stats().frames, 300u);
    // A frame made of noise would need a matching CRC to reach the checks on kind and body, so
    // noise is only ever dropped for checksum, runt, garbage or escape faults.
    EXPECT_EQ(d.stats().unknownKinds + d.stats().malformed, 0u);
}

TEST(WireCodec, ListSelectionCarriesRowsBeyond254)
{
    struct Case
    {
        QByteArray telegram;
        qint32 row;
    };
    // A row travels as two F7 pairs, low byte then high: 300 is 0x2C + 1 × 256. 0xFFFF means
    // kListClosed, but 255 with a zero high byte stays a row. A lone pair gives only its low byte,
    // and 0xFF there closes the list.
    const std::vector<Case> cases = {
        {listSelectionTelegram(7, 1), 1},
        {listSelectionTelegram(7, 300), 300},
        {listSelectionTelegram(7, 0xFFFF), quarvo::kListClosed},
        {listSelectionTelegram(7, 255), 255}, // a row, not a closed list
        {hex("07 00 21 00 F7 2C F7 01"), 300},
        {hex("07 00 21 00 F7 00 F7 00"), -1},            // row 0 does not exist
        {hex("07 00 20 00 F7 2C F7 01"), -1},            // not a keyboard string
        {hex("07 00 21 00 FB 01 F7 00"), -1},            // a message-box answer
        {hex("07 00 21 00 F7 05"), 5},                   // a lone pair: the low byte only
        {hex("07 00 21 00 F7 FF"), quarvo::kListClosed}, // a lone pair closing the list
        {hex("07 00 21 00 F7 05 F7 00 FA 33"), 5},       // pairs after the row
        {hex("07 00 21 00 FD 32 F7 2C F7 01"), 300},     // after the touch area that opened the list
        {hex("07 00 21 00 F7"), -1},                     // cut inside the pair
    };
    for (const Case &c : cases)
        EXPECT_EQ(listSelection(c.telegram), c.row) << c.telegram.toHex(' ').constData();
    // The terminal is written low byte first, so 0x0102 becomes 02 01.
    EXPECT_EQ(listSelectionTelegram(0x0102, 300), hex("02 01 21 00 F7 2C F7 01"));
}

} // namespace

// A long telegram goes as parts of whole commands, in order, each about the size asked for; a
// command longer than a part goes alone, and a telegram that fits stays one frame.
TEST(WireCodec, SplitsATelegramIntoPartsOfWholeCommands)
{
    // The 300-byte command inserted at index 7 is larger than a part, so it must travel alone.
    Frame t = Frame::telegramOut(513, 16);
    for (int i = 0; i < 20; ++i)
        t.commands.append({77, {u"riga %1"_s.arg(i, 10)}}); // 19 bytes each
    t.commands.insert(7, {201, {QByteArray(300, 'x')}});

    const QList<Frame> parts = splitTelegram(t, 64);
    QList<Command> joined;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        // Every part but the last is TelegramOutPart, and the last is TelegramOut, which marks the
        // end of the telegram.
        EXPECT_EQ(parts[i].kind, i + 1 < parts.size() ? Kind::TelegramOutPart : Kind::TelegramOut);
        EXPECT_EQ(parts[i].terminal, 513);
        EXPECT_EQ(parts[i].instruction, 16);
        // The payload is the encoded size minus the two flags, four CRC bytes and six bytes from
        // kind to instruction.
        const qsizetype payload = encode(parts[i]).size() - 2 - 4 - 6; // flags, CRC, kind..instruction
        EXPECT_TRUE(payload <= 64 || parts[i].commands.size() == 1) << payload;
        joined += parts[i].commands;
        // What a base station decodes is what was sent, part kind included.
        Decoder d;
        EXPECT_EQ(d.feed(encode(parts[i])), QList<Frame>{parts[i]});
    }
    EXPECT_EQ(joined, t.commands);
    // A telegram that fits stays a single TelegramOut frame, equal to the one given.
    EXPECT_EQ(splitTelegram(Frame::telegramOut(2, 16, {{21, {}}}), 64),
              QList<Frame>{Frame::telegramOut(2, 16, {{21, {}}})});
}

// The features byte of a base station's Hello: decoded when present, 0 when absent (a base
// station of the first generation). Without features nothing is written: the document's examples.
TEST(WireCodec, HelloCarriesTheBaseStationsFeatures)
{
    // kTakesParts is the feature byte set by a base station that accepts telegram parts.
    const Frame withParts = Frame::hello(Role::BaseStation, 9, kProtocolVersion, kTakesParts);
    Decoder d;
    EXPECT_EQ(d.feed(encode(withParts)), QList<Frame>{withParts});
    // value(0) gives a default Frame when nothing was decoded, so a missing frame makes the check
    // fail rather than crash.
    EXPECT_EQ(d.feed(encode(Frame::hello(Role::BaseStation, 9))).value(0).features, 0);
}
