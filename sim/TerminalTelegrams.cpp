/*
 * Builds the raw byte telegrams a simulated handheld sends to the host. Every telegram starts from
 * header(), which holds the terminal number low byte first and then the instruction code, and
 * 16-bit words inside telegrams also go low byte first. Key strings come in two steps: helpers
 * turn a waiter's actions into scan/key pairs, callers concatenate them, and keyString or
 * keyStringSegments wraps them into telegrams. faxSegments cuts a drawing into numbered segments
 * with a small per-segment header.
 */
#include "TerminalTelegrams.h"

#include <algorithm>

namespace quarvo::sim::telegram {

namespace {

QByteArray header(quint16 terminal, quint8 instruction)
{
    QByteArray t;
    // Example: terminal 258 gives the bytes 2, 1, then the instruction code.
    t.append(char(terminal & 0xFF));
    t.append(char(terminal >> 8));
    t.append(char(instruction));
    return t;
}

void appendWord(QByteArray &t, quint16 value)
{
    t.append(char(value & 0xFF));
    t.append(char(value >> 8));
}

} // namespace

QByteArray powerOn(quint16 terminal, bool cardReader, quint16 listChecksum, quint16 macroChecksum)
{
    // After the header: two zero bytes, the card reader flag, the list checksum word, a zero byte
    // and the macro checksum word, eleven bytes in all.
    QByteArray t = header(terminal, kPowerOn);
    t.append(char(0));
    t.append(char(0));
    t.append(char(cardReader ? 1 : 0));
    appendWord(t, listChecksum);
    t.append(char(0));
    appendWord(t, macroChecksum);
    return t;
}

QByteArray powerOff(quint16 terminal)
{
    return header(terminal, kPowerOff);
}

QByteArray statusReport(quint16 terminal, quint16 listChecksum, quint16 macroChecksum)
{
    QByteArray t = header(terminal, kStatus);
    // The status code byte and three zero bytes come first; the checksums then follow in the same
    // layout as in powerOn.
    t.append(char(5));
    t.append(3, char(0));
    appendWord(t, listChecksum);
    t.append(char(0));
    appendWord(t, macroChecksum);
    return t;
}

QByteArray keyString(quint16 terminal, const QList<Pair> &pairs, bool more)
{
    QByteArray t = header(terminal, kKeyString);
    t.append(char(0));
    for (const Pair &p : pairs) {
        t.append(char(p.scan));
        t.append(char(p.key));
    }
    // The segment-end marker is one lone byte after the last pair, not a pair.
    if (more)
        t.append(char(scan::SegmentFollows));
    return t;
}

QList<QByteArray> keyStringSegments(quint16 terminal, const QList<Pair> &pairs, int perSegment)
{
    // A perSegment below 1 becomes 1, so the loop always advances.
    const int size = std::max(1, perSegment);
    QList<QByteArray> segments;
    // The isEmpty() test makes an empty pair list still produce one empty key string. Example: 5
    // pairs at 2 per segment start at 0, 2 and 4, giving 2, 2 and 1 pairs; `more` is true for the
    // first two (2 < 5, 4 < 5) and false for the last (6 < 5).
    for (qsizetype from = 0; from < pairs.size() || segments.isEmpty(); from += size) {
        const bool more = from + size < pairs.size();
        segments.append(keyString(terminal, pairs.mid(from, size), more));
    }
    return segments;
}

QList<Pair> messageBoxAnswer(bool yes)
{
    return {{scan::MsgBoxAnswer, quint8(yes ? key::MsgBoxConfirmed : 0)}};
}

QList<Pair> typed(const QByteArray &characters, bool cancel)
{
    QList<Pair> pairs;
    for (char c : characters)
        pairs.append({scan::Keypad, quint8(c)});
    // Confirm or cancel is always the last pair, even when no characters were typed.
    pairs.append({scan::Keypad, cancel ? key::Cancel : key::Confirm});
    return pairs;
}

Pair scancodeKey(quint8 scancode)
{
    return {scan::Key, scancode};
}

QList<Pair> keyboardText(const QByteArray &characters)
{
    QList<Pair> pairs;
    for (char c : characters)
        pairs.append(touchArea(quint8(c)));
    pairs.append(touchArea(touch::KeyboardEnd));
    return pairs;
}

Pair touchArea(quint8 code)
{
    return {scan::Touch, code};
}

QList<Pair> stroke(quint8 row, quint8 kind)
{
    // The 0-based row is shifted onto FirstDishRow; the second pair carries the stroke kind.
    return {{scan::Stroke, quint8(touch::FirstDishRow + row)}, {scan::Stroke, kind}};
}

QList<Pair> orderRow(quint16 row)
{
    // kRowClosed is tested first, because 0xFFFF would otherwise take the extension path.
    if (row == kRowClosed)
        return {{scan::OrderRow, key::RowClosed}};
    // Rows up to 254 fit in one pair. From 255 up, RowExtended is sent, then the low and high
    // byte: row 300 gives RowExtended, 44, 1.
    if (row < 255)
        return {{scan::OrderRow, quint8(row)}};
    return {{scan::OrderRow, key::RowExtended},
            {scan::RowExtension, quint8(row & 0xFF)},
            {scan::RowExtension, quint8(row >> 8)}};
}

QList<Pair> listChoice(quint16 row)
{
    return {{scan::ListChoice, quint8(row & 0xFF)}, {scan::ListChoice, quint8(row >> 8)}};
}

QByteArray transponder(quint16 terminal, quint8 result, const QByteArray &code)
{
    QByteArray t = header(terminal, kTagData);
    t.append(char(result));
    // Only result 128 carries a code, cut or padded with '0' to exactly ten characters: "1234"
    // becomes "1234000000".
    if (result == 128)
        t.append(code.left(10).leftJustified(10, '0'));
    return t;
}

QByteArray bluetoothResult(quint16 terminal, quint16 error)
{
    QByteArray t = header(terminal, kBluetooth);
    t.append(3, char(0));
    // The flag byte is 1 for any nonzero error; the full error word follows after a zero byte.
    t.append(char(error == 0 ? 0 : 1));
    t.append(char(0));
    appendWord(t, error);
    return t;
}

QList<QByteArray> faxSegments(quint16 terminal, quint8 format, const QByteArray &drawing, int perSegment)
{
    // The payload per segment is held to 1..240 bytes and the count to 1..255, so an empty drawing
    // still yields one segment. Example: 500 bytes at 240 gives a count of 3, carrying 240, 240
    // and 20 bytes.
    const int size = std::clamp(perSegment, 1, 240);
    const int count = std::clamp(int((drawing.size() + size - 1) / size), 1, 255);
    QList<QByteArray> segments;
    for (int i = 0; i < count; ++i) {
        QByteArray t = header(terminal, kFaxData);
        t.append(char(format));
        t.append(char(0));
        t.append(char(0)); // not compressed
        t.append(char(i + 1));
        t.append(char(count));
        // The last segment takes everything from its offset on, so when the count was clamped at
        // 255 the surplus ends up in it.
        t.append(i + 1 == count ? drawing.mid(qsizetype(i) * size) : drawing.mid(qsizetype(i) * size, size));
        segments.append(t);
    }
    return segments;
}

} // namespace quarvo::sim::telegram
