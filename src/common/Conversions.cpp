#include "common/Conversions.h"

#include <cmath>
#include <limits>

namespace quarvo {

std::optional<double> parseDecimalText(QStringView text)
{
    const QStringView t = text.trimmed();
    QString normal;
    normal.reserve(t.size());
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        normal += t[i++];
    bool digits = false, separator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            normal += c;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator) {
            separator = true;
            normal += QLatin1Char('.');
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double v = normal.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<qint32> roundToLong(double v)
{
    const double r = std::nearbyint(v);
    if (!std::isfinite(r) || r < double(std::numeric_limits<qint32>::min()) ||
        r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(r);
}

bool TryCLng(const QString &testo, qint32 &risultato)
{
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
    if (!v || std::trunc(*v) != *v)
        return predefinito;
    return roundToLong(*v).value_or(predefinito);
}

} // namespace quarvo
