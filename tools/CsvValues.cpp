/*
 * Turns the text of a CSV field into a typed value for its column, writes stored values back as
 * CSV text, and compares a stored value with a parsed one. parseCsvValue trims the field (except
 * for Value columns), settles empty fields from the column's `required` flag and type, then hands
 * the text to one parser per type. Each parser throws a QString that names the column.
 * formatCsvValue writes the spellings those parsers accept. sameValue bridges the different
 * QVariant types a stored value and a parsed one may carry.
 */
#include "CsvValues.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Range bounds are printed without decimals, so a max of 9999 reads "9999" rather than
// "9999.000000".
QString rangeText(double v)
{
    return QString::number(v, 'f', 0);
}

// toLongLong accepts only an optional sign and digits, so "12.0" and "1e3" are refused. The range
// check is done in double: with min 1 and max 99, "0" throws "out of range (1 to 99)". The result
// is a qlonglong, which isNumber recognises.
QVariant parseWhole(const CsvColumn &c, const QString &name, const QString &text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok)
        throw u"%1: \"%2\" is not a whole number"_s.arg(name, text);
    if (double(v) < c.min || double(v) > c.max)
        throw u"%1: %2 is out of range (%3 to %4)"_s.arg(name, text, rangeText(c.min), rangeText(c.max));
    return v;
}

QVariant parseDecimal(const CsvColumn &c, const QString &name, const QString &text)
{
    // Digits must stand on both sides of a single decimal mark: "12,50" and "12.5" pass, while
    // ",5", "12.", "1.000,00" and "+3" fail. The expression is static, so it is compiled once.
    static const QRegularExpression number(u"^-?[0-9]+([.,][0-9]+)?$"_s);
    if (!number.match(text).hasMatch())
        throw u"%1: \"%2\" is not a number"_s.arg(name, text);
    const double v = QString(text).replace(u',', u'.').toDouble();
    if (v < c.min || v > c.max)
        throw u"%1: %2 is out of range (%3 to %4)"_s.arg(name, text, rangeText(c.min), rangeText(c.max));
    return v;
}

QVariant parseFlag(const QString &name, const QString &text)
{
    // The text is lowercased first, so "YES" and "Sì" match. An empty field never gets here:
    // parseCsvValue has already turned it into "N".
    const QString t = text.toLower();
    for (const char16_t *yes : {u"yes", u"y", u"si", u"sì", u"s", u"true", u"1"})
        if (t == yes)
            return u"S"_s;
    for (const char16_t *no : {u"no", u"n", u"false", u"0"})
        if (t == no)
            return u"N"_s;
    throw u"%1: \"%2\" is neither yes nor no"_s.arg(name, text);
}

QVariant parseDate(const QString &name, const QString &text)
{
    // Formats are tried in this order. "31/12/2026" fails ISO and matches "dd/MM/yyyy". "1/2/2026"
    // matches only "d/M/yyyy" and gives 1 February.
    for (const QString &format : {u"yyyy-MM-dd"_s, u"dd/MM/yyyy"_s, u"d/M/yyyy"_s}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    throw u"%1: \"%2\" is not a date (2026-12-31 or 31/12/2026)"_s.arg(name, text);
}

QVariant parseTime(const QString &name, const QString &text)
{
    // "12:30" fails "HH:mm:ss" and matches "HH:mm". "9:05" needs the single-digit-hour "H:mm".
    for (const QString &format : {u"HH:mm:ss"_s, u"HH:mm"_s, u"H:mm"_s}) {
        const QTime t = QTime::fromString(text, format);
        if (t.isValid())
            return t;
    }
    throw u"%1: \"%2\" is not a time of day (12:30)"_s.arg(name, text);
}

bool isNumber(const QVariant &v)
{
    // These are the integer and floating types that parseWhole, parseDecimal or a database field
    // may carry; sameValue compares them as doubles.
    const int id = v.typeId();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Double ||
           id == QMetaType::ULongLong || id == QMetaType::UInt;
}

} // namespace

QString textProblem(const QString &header, const QString &text, int longest)
{
    // Control characters are checked before length, so a too-long text holding a tab reports the
    // tab. The code point is shown as at least four uppercase hex digits, for example a tab as
    // "U+0009".
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return u"%1: holds a control character (U+%2)"_s.arg(
                header, QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    if (text.size() > longest)
        return u"%1: longer than %2 characters"_s.arg(header).arg(longest);
    return {};
}

QVariant parseCsvValue(const CsvColumn &c, const QString &raw)
{
    const QString name = QString::fromUtf16(c.header);
    // Value columns keep their surrounding spaces; every other type is trimmed before it is
    // checked.
    const QString text = c.type == CsvType::Value ? raw : raw.trimmed();
    // Empty-field rules, in order: a required column throws; a Flag becomes "N"; any other
    // non-Value type becomes a null QVariant. A Value column keeps "" and still passes through
    // textProblem.
    if (text.isEmpty() && c.required)
        throw u"%1: missing"_s.arg(name);
    if (text.isEmpty() && c.type == CsvType::Flag)
        return u"N"_s;
    if (text.isEmpty() && c.type != CsvType::Value)
        return QVariant();
    switch (c.type) {
    case CsvType::Whole:
        return parseWhole(c, name, text);
    case CsvType::Decimal:
        return parseDecimal(c, name, text);
    case CsvType::Flag:
        return parseFlag(name, text);
    case CsvType::Date:
        return parseDate(name, text);
    case CsvType::Time:
        return parseTime(name, text);
    case CsvType::Text:
    case CsvType::Value:
        // For Text and Value, the column's `max` is the longest allowed length, cast to int.
        if (const QString problem = textProblem(name, text, int(c.max)); !problem.isEmpty())
            throw problem;
        return text;
    }
    // Reached only for a value outside the enum's cases.
    return QVariant();
}

QString formatCsvValue(const CsvColumn &c, const QVariant &v)
{
    if (v.isNull())
        return c.type == CsvType::Flag ? u"no"_s : QString();
    switch (c.type) {
    case CsvType::Whole:
        return QString::number(v.toLongLong());
    case CsvType::Decimal: {
        // Money keeps its cents; anything finer is written as it is.
        const double d = v.toDouble();
        // 12.5 gives 1250 cents, a whole number, and is written "12.50". 0.125 gives 12.5 cents,
        // so it is written with 'g' as "0.125". The 1e-6 tolerance absorbs binary error such as
        // 0.1 × 100.
        const double cents = d * 100;
        return std::abs(cents - std::round(cents)) < 1e-6 ? QString::number(d, 'f', 2)
                                                          : QString::number(d, 'g', 15);
    }
    case CsvType::Flag:
        return v.toString() == u"S"_s ? u"yes"_s : u"no"_s;
    case CsvType::Date:
        return v.toDate().toString(Qt::ISODate);
    case CsvType::Time: {
        // A stored time may be a QTime or ISO text. "12:30:00" is parsed, then written "12:30"
        // because its seconds are zero.
        const QTime t =
            v.typeId() == QMetaType::QTime ? v.toTime() : QTime::fromString(v.toString(), Qt::ISODate);
        return t.toString(t.second() == 0 ? u"HH:mm"_s : u"HH:mm:ss"_s);
    }
    case CsvType::Text:
    case CsvType::Value:
        return v.toString();
    }
    return {};
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null equals only null. After that, numbers win: if either side is numeric, both are compared
    // as doubles, so LongLong 12 equals Double 12.0. A QDate or QTime on one side converts the
    // other side, so ISO text "2026-12-31" equals the QDate. Anything else is compared as text, so
    // 'S' equals "S".
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (isNumber(a) || isNumber(b))
        return std::abs(a.toDouble() - b.toDouble()) < 1e-9;
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    if (a.typeId() == QMetaType::QTime || b.typeId() == QMetaType::QTime)
        return a.toTime() == b.toTime();
    return a.toString() == b.toString();
}

} // namespace quarvo
