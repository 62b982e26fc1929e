#pragma once

#include <QString>

#include <optional>

namespace quarvo {

// The number written in `text`: optional blanks, an optional sign, digits with at most one
// decimal separator ("." or ","), optional blanks. No exponent, no grouping. nullopt otherwise.
std::optional<double> parseDecimalText(QStringView text);

// `v` rounded to a Long (signed 32-bit), halves to even as the system's conversion does.
// nullopt when the result does not fit or `v` is not a number.
std::optional<qint32> roundToLong(double v);

// `testo` converted to a Long (rounded, halves to even) into `risultato`; false, leaving
// `risultato` untouched, when the text is not a number or does not fit.
bool TryCLng(const QString &testo, qint32 &risultato);

// `testo` as a Long when it denotes a whole number that fits; otherwise (fractions, letters,
// empty text) `predefinito`.
qint32 CLngDef(const QString &testo, qint32 predefinito);

} // namespace quarvo
