#pragma once

#include <QLocale>
#include <QString>

#include <compare>

namespace quarvo {

// The system's Currency: a signed 64-bit count of ten-thousandths.
class Currency
{
public:
    static constexpr qint64 kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(qint64 tenThousandths) { return Currency(tenThousandths); }
    // `v` rounded to the nearest ten-thousandth, halves to even. Throws QvoError 6 ("Overflow")
    // for a value outside the range or not a number.
    static Currency fromDouble(double v);

    constexpr qint64 raw() const { return value; }
    double toDouble() const { return double(value) / kScale; }

    // Throw QvoError 6 on overflow.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator-() const;
    constexpr auto operator<=>(const Currency &) const = default;

private:
    constexpr explicit Currency(qint64 v) : value(v) {}
    qint64 value = 0;
};

// `importo` in the currency format of `locale` (the system's by default), every "€" replaced by
// "EUR" and no-break spaces by plain ones: "1.234,50 EUR" in Italian.
QString FormatCurrency(Currency importo, const QLocale &locale = QLocale::system());

} // namespace quarvo
