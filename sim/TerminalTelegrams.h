#pragma once

#include "common/KeyCodes.h"
#include "common/TouchCodes.h"

#include <QByteArray>
#include <QList>

namespace quarvo::sim {

// The telegrams a handheld sends the host (layouts in docs/scenarios.md, "What a terminal sends").
// Each starts with the terminal number (low, high) and the instruction code.
namespace telegram {

constexpr quint8 kKeyString = 33;
constexpr quint8 kTagData = 34;
constexpr quint8 kBluetooth = 36;
constexpr quint8 kPowerOn = 48;
constexpr quint8 kPowerOff = 52;
constexpr quint8 kFaxData = 144;
constexpr quint8 kStatus = 145;

constexpr quint16 kRowClosed = 0xFFFF;

// A scan-code/key-code pair of a key string.
struct Pair
{
    quint8 scan = 0;
    quint8 key = 0;
};

QByteArray powerOn(quint16 terminal, bool cardReader, quint16 listChecksum, quint16 macroChecksum);
QByteArray powerOff(quint16 terminal);
// The status report of code 5 that carries the checksums of the stored lists and macros.
QByteArray statusReport(quint16 terminal, quint16 listChecksum, quint16 macroChecksum);
// One key-string telegram of `pairs`; `more` appends the segment-end byte (more segments follow).
QByteArray keyString(quint16 terminal, const QList<Pair> &pairs, bool more = false);
// `pairs` split into segments of at most `perSegment` pairs, all but the last marked as such.
QList<QByteArray> keyStringSegments(quint16 terminal, const QList<Pair> &pairs, int perSegment);

// Pairs of the waiter's actions, to be combined into one key string.
QList<Pair> messageBoxAnswer(bool yes);
// Characters typed on the keypad (Latin-1), then confirm, or cancel when `cancel`.
QList<Pair> typed(const QByteArray &characters, bool cancel = false);
// Characters written on the on-screen keyboard of a free text (Latin-1), then the key that ends
// the text (code 17).
QList<Pair> keyboardText(const QByteArray &characters);
Pair scancodeKey(quint8 scancode);
Pair touchArea(quint8 code);
// A stroke of kind `kind` on visible dish row `row` (0-based) of the order screen.
QList<Pair> stroke(quint8 row, quint8 kind);
// A row chosen in a list of the order screen (kRowClosed: the list closed); rows beyond 254 use
// the extension pairs.
QList<Pair> orderRow(quint16 row);

// A row chosen in a list the terminal shows on its own (kRowClosed: closed), low byte first.
QList<Pair> listChoice(quint16 row);

// A transponder read: `result` 128 with the ten characters of `code`, 0 time-out, 1 interrupted.
QByteArray transponder(quint16 terminal, quint8 result, const QByteArray &code = {});
// A Bluetooth printer result: error 0 is a completed print.
QByteArray bluetoothResult(quint16 terminal, quint16 error);
// A fax drawing of format `format` in segments of at most `perSegment` payload bytes, sent
// uncompressed; numbers the segments 1..n.
QList<QByteArray> faxSegments(quint16 terminal, quint8 format, const QByteArray &drawing, int perSegment);

} // namespace telegram
} // namespace quarvo::sim
