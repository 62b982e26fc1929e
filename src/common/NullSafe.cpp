/*
 * Reads database values held in a QVariant into the system's types. A null gives the caller's
 * default; anything else goes through numberValue or dateValue, which throw a type-mismatch error
 * for a value they cannot read. The Long and Currency readers also throw an overflow error when
 * the value does not fit.
 */
#include "common/NullSafe.h"

#include "common/Conversions.h"
#include "common/OleDate.h"
#include "common/RuntimeErrors.h"

#include <QDateTime>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// A QDate counts as its midnight. Text is tried against the five formats in order, and any other
// type gives nullopt.
std::optional<double> dateValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return toOleDate(v.toDateTime());
    case QMetaType::QDate:
        return toOleDate(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QString: {
        static const std::array formats = {u"yyyy-MM-dd"_s, u"yyyy-MM-dd HH:mm:ss"_s,
                                           u"yyyy-MM-ddTHH:mm:ss"_s, u"yyyy-MM-dd HH:mm:ss.zzz"_s,
                                           u"yyyy-MM-ddTHH:mm:ss.zzz"_s};
        const QString text = v.toString().trimmed();
        for (const QString &f : formats) {
            const QDateTime t = QDateTime::fromString(text, f);
            if (t.isValid())
                return toOleDate(t);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

double numberValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True reads as -1, the system's boolean value.
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        // Numeric text goes through parseDecimalText, so "12,5" reads as 12.5; any other text
        // throws.
        if (const auto d = parseDecimalText(v.toString()))
            return *d;
        throw typeMismatchError();
    default:
        // Any other type is tried as a date, so a date column reads as its OLE day number.
        if (const auto d = dateValue(v))
            return *d;
        throw typeMismatchError();
    }
}

} // namespace

QString NullToStr(const QVariant &valore, const QString &predefinito)
{
    if (valore.isNull())
        return predefinito;
    // Without this test, a value that has no text form would come back empty instead of throwing.
    if (!valore.canConvert<QString>())
        throw typeMismatchError();
    return valore.toString();
}

qint32 NullToLng(const QVariant &valore, qint32 predefinito)
{
    if (valore.isNull())
        return predefinito;
    // The integer columns of a query, nearly every value read: no conversion through a double.
    if (valore.typeId() == QMetaType::Int)
        return *static_cast<const int *>(valore.constData());
    if (valore.typeId() == QMetaType::LongLong) {
        const qint64 wide = *static_cast<const qint64 *>(valore.constData());
        // A 64-bit value outside the 32-bit range throws overflow instead of being truncated.
        if (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
            throw overflowError();
        return qint32(wide);
    }
    // Other values are rounded halves to even, so 2.5 gives 2, and a result that does not fit
    // throws.
    const auto l = roundToLong(numberValue(valore));
    if (!l)
        throw overflowError();
    return *l;
}

Currency NullToCur(const QVariant &valore, Currency predefinito)
{
    if (valore.isNull())
        return predefinito;
    // Whole numbers are scaled exactly: 3 becomes raw 30000, and a product too big for 64 bits
    // throws overflow.
    if (valore.typeId() == QMetaType::LongLong || valore.typeId() == QMetaType::Int) {
        qint64 raw;
        if (__builtin_mul_overflow(valore.toLongLong(), Currency::kScale, &raw))
            throw overflowError();
        return Currency::fromRaw(raw);
    }
    // Other values go through a double and are rounded to the nearest ten-thousandth.
    return Currency::fromDouble(numberValue(valore));
}

double NullToDbl(const QVariant &valore, double predefinito)
{
    return valore.isNull() ? predefinito : numberValue(valore);
}

double NullToDate(const QVariant &valore, double predefinito)
{
    if (valore.isNull())
        return predefinito;
    // A date is tried first, so any other number passes through as an OLE date unchanged.
    if (const auto d = dateValue(valore))
        return *d;
    return numberValue(valore);
}

} // namespace quarvo
