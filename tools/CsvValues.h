#pragma once

#include <QString>
#include <QVariant>

namespace quarvo {

// The kinds of value a column of a restaurant file holds, with their CSV spelling.
enum class CsvType {
    Whole,   // an integer between min and max
    Decimal, // "12.50" or "12,50" (no thousands separators), between min and max
    Text,    // at most max characters, no control characters; "" = NULL
    Value,   // as Text, but "" stays an empty text (a setting's value)
    Flag,    // yes/no (also si/sì/no, s/n, y/n, true/false, 1/0; "" = no), stored 'S'/'N'
    Date,    // 2026-12-31 or 31/12/2026
    Time,    // 12:30 or 12:30:00
};

struct CsvColumn
{
    const char16_t *header; // the column's name in the file
    const char16_t *column; // the database column it fills; nullptr when the file's code handles it
    CsvType type;
    double min = 0, max = 0; // Whole, Decimal: the range; Text, Value: max is the longest length
    bool required = false;   // an empty field is an error
};

// The value of `text` in `column`; throws the reason as a QString ("price_1: \"12,5x\" is not a
// number"), naming the column.
QVariant parseCsvValue(const CsvColumn &column, const QString &text);

// The CSV spelling of a stored value of `column` (what parseCsvValue reads back as the same value).
QString formatCsvValue(const CsvColumn &column, const QVariant &value);

// True when a stored value and a parsed one are the same (a number read back as an integer or a
// decimal, a date as a date or its ISO text).
bool sameValue(const QVariant &a, const QVariant &b);

// Why `text` cannot be stored as a name ("" when it can): a control character, or longer than
// `longest`. Names the column.
QString textProblem(const QString &header, const QString &text, int longest);

} // namespace quarvo
