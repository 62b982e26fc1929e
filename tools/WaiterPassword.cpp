/*
 * Converts a waiter's password between clear text and its stored form. Encoding masks each
 * character with an XOR that grows with its position and writes the bits six at a time as kDigits
 * characters; decoding removes the same mask.
 */
#include "WaiterPassword.h"

#include "common/QvoError.h"
#include "common/TextCodecs.h"
#include "host/HostErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr int kLongestPassword = 17; // from the 18th character on i * 15 no longer fits a byte
const QString kDigits = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$%"_s;

} // namespace

QString encodeWaiterPassword(const QString &plain)
{
    if (plain.size() > kLongestPassword)
        throw QvoError(kRefused, u"Password troppo lunga (al massimo %1 caratteri)"_s.arg(kLongestPassword));
    QString bits;
    for (int i = 0; i < plain.size(); ++i) {
        const char16_t c = plain[i].unicode();
        if (c > 0xFF)
            throw QvoError(kRefused, u"Carattere non ammesso nella password: %1"_s.arg(plain[i]));
        // For example, "A" is 0x41; XOR 15 gives 0x4E, which is 01001110. Padding to 12 bits gives
        // 010011 100000, which is 19 and 32, so "A" is stored as "JW".
        const unsigned code = unsigned(c) ^ unsigned((i + 1) * 15);
        for (int b = 7; b >= 0; --b)
            bits += (code >> b) & 1U ? u'1' : u'0';
    }
    // Pads the bits to a whole number of 6-bit digits.
    while (bits.size() % 6 != 0)
        bits += u'0';
    QString out;
    for (qsizetype i = 0; i < bits.size(); i += 6)
        out += kDigits[bits.mid(i, 6).toInt(nullptr, 2)];
    return out;
}

QString decodeWaiterPassword(const QString &stored)
{
    QString plain = DecodeBase64(stored);
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = QChar(char16_t((plain[i].unicode() ^ unsigned((i + 1) * 15)) & 0xFF));
    return plain;
}

} // namespace quarvo
