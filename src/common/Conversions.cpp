/*
 * Turns text into whole numbers. parseDecimalText reads a plain decimal with either separator, and
 * roundToLong rounds a double to a 32-bit Long, halves to even. TryCLng rounds and reports
 * failure; CLngDef refuses fractions and falls back to a default.
 */
#include "common/Conversions.h"

#include <cmath>
#include <limits>

namespace quarvo {

std::optional<double> parseDecimalText(QStringView text)
{
    // The sign is accepted only as the first character after trimming, so "- 5" fails on the
    // blank.
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    const bool signed_ = i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'));
    if (signed_)
        ++i;
    const qsizetype first = i;
    qsizetype separatorAt = -1;
    qint64 whole = 0; // the digits' value while there is no separator
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Only the first 15 positions are summed; whole is used only on the fast path, where a
            // longer text never arrives.
            if (i - first < 15)
                whole = whole * 10 + (c.unicode() - u'0');
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && separatorAt < 0) {
            separatorAt = i;
        } else {
            return std::nullopt;
        }
    }
    // The count leaves out the sign and the separator, so "-" or "," alone has no digits and gives
    // nullopt.
    const qsizetype digits = t.size() - first - (separatorAt < 0 ? 0 : 1);
    if (digits == 0)
        return std::nullopt;
    const bool negative = signed_ && t[0] == QLatin1Char('-');
    // Up to 15 digits without a separator are exact as they stand: the common case of a count or
    // an id, without the text's conversion.
    if (separatorAt < 0 && digits <= 15)
        return negative ? -double(whole) : double(whole);
    QString normal = t.sliced(first).toString();
    if (separatorAt >= 0)
        normal[separatorAt - first] = QLatin1Char('.');
    if (negative)
        normal.prepend(QLatin1Char('-'));
    bool ok = false;
    const double v = normal.toDouble(&ok);
    // A digit string too long for a double gives infinity, which is refused.
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<qint32> roundToLong(double v)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4, and NaN fails the finiteness test.
    const double r = std::nearbyint(v);
    if (!std::isfinite(r) || r < double(std::numeric_limits<qint32>::min()) ||
        r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(r);
}

bool TryCLng(const QString &testo, qint32 &risultato)
{
    // TryCLng rounds fractions, so "2,5" gives 2 and "2,6" gives 3.
    const auto v = parseDecimalText(testo);
    const auto l = v ? roundToLong(*v) : std::nullopt;
    if (!l)
        return false;
    risultato = *l;
    return true;
}

qint32 CLngDef(const QString &testo, qint32 predefinito)
{
    const auto v = parseDecimalText(testo);
    // A fraction gives the default, so "2.5" gives predefinito while "2.0" gives 2.
    if (!v || std::trunc(*v) != *v)
        return predefinito;
    return roundToLong(*v).value_or(predefinito);
}

} // namespace quarvo
