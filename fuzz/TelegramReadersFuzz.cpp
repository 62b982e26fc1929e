/*
 * Fuzzes the telegram readers by taking each input as a raw telegram and checking every reader
 * against a plain byte-by-byte reading of the same bytes; a failed check reports the telegram in
 * hex. telegramReaders first runs the checks that hold for any telegram: trace, terminal,
 * instruction, first pair, fax and the list-selection round trip. Only for a key-string
 * instruction does it go on to keyStringReaders; for any other instruction it checks that
 * GetKeyCodes refuses. The clock, logger and recording driver are static, so every run shares
 * them.
 */
#include "FuzzCheck.h"
#include "FuzzTargets.h"
#include "ManualClock.h"
#include "RecordingDriver.h"

#include "common/QvoError.h"
#include "link/Telegram.h"
#include "link/TelegramTrace.h"
#include "link/WireCodec.h"
#include "log/Logger.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

namespace {

// Reads byte `pos` counting from 1, so position 1 is t[0]. Any position past the end reads 0, so
// checks on short telegrams compare against 0 instead of reading outside the buffer.
quint8 at(const QByteArray &t, qsizetype pos)
{
    return pos <= t.size() ? quint8(t[pos - 1]) : 0;
}

void keyStringReaders(const QvoDriver &qvo, Logger &log, const QByteArray &t, const QString &hex)
{
    const QByteArray scans = GetScanCodes(qvo, t);
    const QByteArray keys = GetKeyCodes(qvo, t);
    // Pairs start at byte 5 and take two bytes each. A 9-byte telegram gives (9 - 4) / 2 = 2 pairs
    // and ignores its odd last byte; a telegram under 4 bytes gives 0.
    const qsizetype pairs = std::max<qsizetype>(0, (t.size() - 4) / 2);
    require(scans.size() == pairs && keys.size() == pairs, "one scan and one key code per pair", hex);
    for (qsizetype i = 0; i < pairs; ++i)
        require(quint8(scans[i]) == at(t, 5 + 2 * i) && quint8(keys[i]) == at(t, 6 + 2 * i),
                "scan and key codes in telegram order", hex);

    // Tries start offsets before the start, at the first byte, at 4 and past the end. Only offset
    // 4 ignores the dot, and then a comma is not allowed either. A result equal to the default "-"
    // means nothing was parsed and is skipped.
    for (qint32 from : {-3, 1, 4, 1000}) {
        const bool ignoreDot = from == 4;
        const QString n = ParseQvoNumber(qvo, t, from, ignoreDot, u"-"_s);
        if (n == u"-"_s)
            continue;
        for (QChar c : n)
            require(c.isDigit() || (c == u',' && !ignoreDot), "a typed number holds digits and commas only",
                    n + u" from "_s + hex);
    }
    const double value = EstraiNumero(qvo, log, t);
    require(std::isfinite(value), "the extracted number is finite", hex);
}

} // namespace

int telegramReaders(const std::uint8_t *data, std::size_t size)
{
    static const test::ManualClock clock;
    static Logger log(clock, QString());
    static test::RecordingDriver qvo;
    // libFuzzer's buffer is exactly the input, so a read past the telegram is an ASan fault.
    const QByteArray t = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString hex = QString::fromLatin1(t.toHex(' '));

    require(teleTraceLine(t).startsWith(u"<<< ["_s), "the trace names the telegram", hex);
    // The terminal is bytes 1 and 2, low byte first: 0x34 then 0x12 gives 0x1234. A telegram under
    // 2 bytes must read as terminal 0.
    require(qvo.GetTerminal(t) == (t.size() < 2 ? 0 : at(t, 1) + 256 * at(t, 2)), "terminal number", hex);
    require(qvo.GetInstruction(t) == (t.size() < 3 ? -1 : at(t, 3)), "instruction code", hex);
    // Called only to run the name lookup on every code, including -1.
    NomeIstruzione(qvo.GetInstruction(t));
    require(firstScanCode(t) == at(t, 5) && firstKeyCode(t) == at(t, 6), "first pair", hex);

    // When byte 6 is 1 the fax is compressed, and its expansion may be at most 256 bytes for each
    // byte after byte 8. Otherwise the fax must be bytes 9 onward, unchanged.
    const QByteArray fax = DecodeFax(t);
    if (at(t, 6) == 1)
        require(fax.size() <= 256 * std::max<qsizetype>(0, t.size() - 8), "an expanded fax stays bounded", hex);
    else
        require(fax == t.mid(8), "an uncompressed fax is the data from byte 9", hex);

    const qint32 row = wire::listSelection(t);
    require(row == -1 || row == kListClosed || (row >= 1 && row <= 65534), "a list row is 1..65534 or closed",
            hex);
    // Takes bytes 3 and 4 as a row number and builds a list-selection telegram from it. Reading
    // that telegram back must give the row, except that 0 reads as -1 and 0xFFFF reads as
    // kListClosed.
    if (t.size() >= 4) {
        const quint16 asked = quint16(at(t, 3) | at(t, 4) << 8);
        const qint32 back =
            wire::listSelection(wire::listSelectionTelegram(quint16(qvo.GetTerminal(t)), asked));
        require(back == (asked == 0        ? -1
                         : asked == 0xFFFF ? kListClosed
                                           : qint32(asked)),
                "a list choice reads back as its row", hex);
    }

    // Any other instruction must make GetKeyCodes throw a QvoError numbered 515. No throw, or
    // another number, fails the check.
    if (qvo.GetInstruction(t) != KEYBSTRINGINSTR) {
        bool refused = false;
        try {
            GetKeyCodes(qvo, t);
        } catch (const QvoError &e) {
            refused = e.number == 515;
        }
        require(refused, "only a key string has key codes", hex);
        return 0;
    }
    keyStringReaders(qvo, log, t, hex);
    return 0;
}

} // namespace quarvo::fuzz
