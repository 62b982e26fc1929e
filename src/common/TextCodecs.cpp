/*
 * Text codings in which each character carries one byte: an encoder to strings of binary digits,
 * and decoders from binary digits, from a 64-symbol alphabet and from hex pairs. DecodeBase64
 * expands each symbol to six binary digits and passes that string to DecodeBase2, so both decoders
 * follow DecodeBase2's rules.
 */
#include "common/TextCodecs.h"

#include "common/QvoError.h"
#include "common/RuntimeErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The message quotes the whole input, e.g. "DecodeBase64(ab#): parametro non valido!".
QvoError invalidParameter(const QString &function, const QString &text)
{
    return QvoError(kErrInvalidParameter, function + u'(' + text + u"): parametro non valido!"_s);
}

int base64Digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 36;
    if (u == u'$')
        return 62;
    if (u == u'%')
        return 63;
    return -1;
}

} // namespace

QString EncodeBase2(const QString &testo)
{
    QString bits;
    bits.reserve(testo.size() * 8);
    for (QChar c : testo) {
        const uint code = c.unicode() > 0xFF ? uint('?') : c.unicode();
        for (int b = 7; b >= 0; --b)
            bits += QLatin1Char((code >> b) & 1 ? '1' : '0');
    }
    return bits;
}

QString DecodeBase2(const QString &bit)
{
    if (bit.size() % 8 != 0)
        throw invalidParameter(u"DecodeBase2"_s, bit);
    QString out;
    out.reserve(bit.size() / 8);
    for (qsizetype i = 0; i < bit.size(); i += 8) {
        ushort code = 0;
        for (int b = 0; b < 8; ++b)
            code = ushort(code << 1 | (bit[i + b] == QLatin1Char('1') ? 1 : 0));
        out += QChar(code);
    }
    return out;
}

QString DecodeBase64(const QString &testo)
{
    QString bits;
    bits.reserve(testo.size() * 6);
    for (QChar c : testo) {
        const int digit = base64Digit(c);
        if (digit < 0)
            throw invalidParameter(u"DecodeBase64"_s, testo);
        for (int b = 5; b >= 0; --b)
            bits += QLatin1Char((digit >> b) & 1 ? '1' : '0');
    }
    // Leftover bits are dropped: three symbols give 18 bits, which are cut to 16, giving two
    // characters.
    bits.truncate(bits.size() - bits.size() % 8);
    return DecodeBase2(bits);
}

qint32 HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return 0;
}

QString DecodeHex(const QString &testo)
{
    QString out;
    out.reserve(testo.size() / 2);
    // The condition i + 1 < size stops before an unpaired last character, so "ABC" gives the
    // single character 0xAB.
    for (qsizetype i = 0; i + 1 < testo.size(); i += 2)
        out += QChar(ushort(16 * HexDigit(testo[i]) + HexDigit(testo[i + 1])));
    return out;
}

} // namespace quarvo
