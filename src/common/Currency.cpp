#include "common/Currency.h"

#include "common/QvoError.h"
#include "common/RuntimeErrors.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

Currency Currency::fromDouble(double v)
{
    // nearbyint rounds halves to even in the default rounding mode, as the system's conversion.
    const double scaled = std::nearbyint(v * kScale);
    if (!std::isfinite(scaled) || scaled >= 9223372036854775807.0 || scaled < -9223372036854775808.0)
        throw overflowError();
    return Currency(qint64(scaled));
}

Currency Currency::operator+(Currency other) const
{
    qint64 sum;
    if (__builtin_add_overflow(value, other.value, &sum))
        throw overflowError();
    return Currency(sum);
}

Currency Currency::operator-(Currency other) const
{
    qint64 difference;
    if (__builtin_sub_overflow(value, other.value, &difference))
        throw overflowError();
    return Currency(difference);
}

Currency Currency::operator-() const
{
    return Currency() - *this;
}

QString FormatCurrency(Currency importo, const QLocale &locale)
{
    QString text = locale.toCurrencyString(importo.toDouble()).replace(u"€"_s, u"EUR"_s);
    // Locale data separates with no-break spaces, which the terminals' character set lacks.
    return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

} // namespace quarvo
