/*
 * Tests the conversions from text and database values into numbers, money and dates, and the error
 * numbers they raise. TryCLng and CLngDef differ on fractions: the first rounds them half to even,
 * while the second falls back to its default. The NullTo readers give the default for a null or
 * typed-null QVariant and convert any other value. They throw QvoError 13 for a value that does
 * not convert and 6 for one out of range. Currency keeps a qint64 count of ten-thousandths, and
 * OLE dates count days from the epoch, with the time as the fraction.
 */
#include "common/Conversions.h"
#include "common/Currency.h"
#include "common/NullSafe.h"
#include "common/OleDate.h"
#include "common/QvoError.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

// Runs f and returns the number of the QvoError it throws, or 0 when f returns normally; other
// exceptions pass through.
qint32 errorNumberOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const QvoError &e) {
        return e.number;
    }
    return 0;
}

TEST(TextToLong, TryCLngAndCLngDef)
{
    const struct
    {
        QString text;
        bool converts;
        qint32 tried;   // TryCLng's result when it converts
        qint32 withDef; // CLngDef(text, -7)
    } cases[] = {
        {u"12"_s, true, 12, 12},
        {u"  -34 "_s, true, -34, -34},
        {u"+5"_s, true, 5, 5},
        {u"12.5"_s, true, 12, -7}, // halves to even
        {u"13.5"_s, true, 14, -7},
        {u"12,5"_s, true, 12, -7},
        {u"12.0"_s, true, 12, 12},
        {u"abc"_s, false, 0, -7},
        {u""_s, false, 0, -7},
        {u"-"_s, false, 0, -7},
        {u"."_s, false, 0, -7},
        {u"1.2.3"_s, false, 0, -7},
        {u"1e3"_s, false, 0, -7},
        {u"inf"_s, false, 0, -7},
        {u"12abc"_s, false, 0, -7},
        {u"2147483647"_s, true, 2147483647, 2147483647},
        {u"-2147483648"_s, true, -2147483647 - 1, -2147483647 - 1},
        {u"2147483648"_s, false, 0, -7},
        {u"99999999999999999999"_s, false, 0, -7},
        {u"000000000000012"_s, true, 12, 12},     // fifteen digits
        {u"0000000000000012"_s, true, 12, 12},    // sixteen
        {u"-0012,50"_s, true, -12, -7},
        {u"+ 5"_s, false, 0, -7},
    };
    // Spaces around the number and a leading sign are allowed, but not a space after the sign, and
    // both . and , mark decimals. Exponents, inf, trailing letters and values outside qint32 fail,
    // leaving result at its 999.
    for (const auto &c : cases) {
        qint32 result = 999;
        EXPECT_EQ(TryCLng(c.text, result), c.converts) << c.text.toStdString();
        EXPECT_EQ(result, c.converts ? c.tried : 999) << c.text.toStdString();
        // CLngDef takes only whole values, so 12.0 converts but 12.5 and 12,5 give the default -7.
        EXPECT_EQ(CLngDef(c.text, -7), c.withDef) << c.text.toStdString();
    }
}

TEST(NullSafeReaders, NullGivesTheDefault)
{
    // Typed nulls of each kind count as Null, not only the empty QVariant.
    const QVariant nulls[] = {QVariant(), QVariant(QMetaType(QMetaType::QString)),
                              QVariant(QMetaType(QMetaType::Int)), QVariant(QMetaType(QMetaType::Double))};
    for (const QVariant &v : nulls) {
        EXPECT_EQ(NullToStr(v, u"def"_s), u"def"_s);
        EXPECT_EQ(NullToLng(v, -1), -1);
        EXPECT_EQ(NullToCur(v, Currency::fromRaw(5)), Currency::fromRaw(5));
        EXPECT_EQ(NullToDbl(v, 2.5), 2.5);
        EXPECT_EQ(NullToDate(v, 3.0), 3.0);
    }
}

TEST(NullSafeReaders, ValuesAreConvertedDirectly)
{
    EXPECT_EQ(NullToStr(QVariant(42), QString()), u"42"_s);
    EXPECT_EQ(NullToStr(QVariant(u""_s), u"def"_s), u""_s); // an empty text is not Null
    EXPECT_EQ(NullToLng(QVariant(qlonglong(7)), -1), 7);
    EXPECT_EQ(NullToLng(QVariant(-7), -1), -7);
    EXPECT_EQ(NullToLng(QVariant(qlonglong(INT32_MIN)), -1), INT32_MIN);
    // A double is rounded half to even, so 2.5 gives 2.
    EXPECT_EQ(NullToLng(QVariant(2.5), -1), 2);
    EXPECT_EQ(NullToLng(QVariant(u"15"_s), -1), 15);
    // A boolean true reads as -1.
    EXPECT_EQ(NullToLng(QVariant(true), 0), -1);
    // Text may use a comma as the decimal mark.
    EXPECT_EQ(NullToDbl(QVariant(u"3,25"_s), 0), 3.25);
    // Money is rounded to four decimals, so 12.34567 becomes 123457 ten-thousandths and a whole 12
    // becomes 120000.
    EXPECT_EQ(NullToCur(QVariant(12.34567), {}), Currency::fromRaw(123457));
    EXPECT_EQ(NullToCur(QVariant(qlonglong(12)), {}), Currency::fromRaw(120000));
    EXPECT_EQ(NullToCur(QVariant(u"0.5"_s), {}), Currency::fromRaw(5000));
}

TEST(NullSafeReaders, DatesFromEveryStoredForm)
{
    const double expected = 46095.5; // 14/03/2026 12:00
    // Noon adds 0.5 to the day number, and a date-only value or text gives the whole day.
    EXPECT_DOUBLE_EQ(NullToDate(QVariant(QDateTime(QDate(2026, 3, 14), QTime(12, 0))), 0), expected);
    EXPECT_DOUBLE_EQ(NullToDate(QVariant(QDate(2026, 3, 14)), 0), 46095.0);
    EXPECT_DOUBLE_EQ(NullToDate(QVariant(u"2026-03-14"_s), 0), 46095.0);
    EXPECT_DOUBLE_EQ(NullToDate(QVariant(u"2026-03-14 12:00:00"_s), 0), expected);
    EXPECT_DOUBLE_EQ(NullToDate(QVariant(u"2026-03-14T12:00:00"_s), 0), expected);
    EXPECT_DOUBLE_EQ(NullToDate(QVariant(expected), 0), expected);
}

TEST(NullSafeReaders, WrongKindOrRangeRaisesInTheCaller)
{
    // 13 is raised for text or bytes that do not convert; 6 is raised for values beyond qint32 or
    // beyond Currency's qint64 count.
    EXPECT_EQ(errorNumberOf([] { NullToLng(QVariant(u"abc"_s), 0); }), 13);
    EXPECT_EQ(errorNumberOf([] { NullToDbl(QVariant(QByteArray("12")), 0); }), 13);
    EXPECT_EQ(errorNumberOf([] { NullToDate(QVariant(u"ieri"_s), 0); }), 13);
    EXPECT_EQ(errorNumberOf([] { NullToLng(QVariant(3e9), 0); }), 6);
    EXPECT_EQ(errorNumberOf([] { NullToLng(QVariant(qlonglong(INT32_MAX) + 1), 0); }), 6);
    EXPECT_EQ(errorNumberOf([] { NullToCur(QVariant(1e300), {}); }), 6);
    EXPECT_EQ(errorNumberOf([] { NullToCur(QVariant(std::numeric_limits<qlonglong>::max()), {}); }), 6);
}

TEST(CurrencyValue, RoundsToTenThousandthsAndChecksRange)
{
    EXPECT_EQ(Currency::fromDouble(1234.5).raw(), 12345000);
    // 0.03125 is 312.5 ten-thousandths and 0.09375 is 937.5, so halving to even gives 312 and 938.
    EXPECT_EQ(Currency::fromDouble(0.03125).raw(), 312); // exactly 312.5: halves to even
    EXPECT_EQ(Currency::fromDouble(0.09375).raw(), 938);
    EXPECT_EQ(Currency::fromDouble(-2.5).toDouble(), -2.5);
    EXPECT_EQ((Currency::fromRaw(5) + Currency::fromRaw(7)).raw(), 12);
    EXPECT_EQ((Currency::fromRaw(5) - Currency::fromRaw(7)).raw(), -2);
    EXPECT_LT(Currency::fromRaw(-1), Currency());
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<qint64>::min());
    // Adding past the qint64 limit, subtracting below it or negating the minimum raises 6, as does
    // converting NaN.
    EXPECT_EQ(errorNumberOf([&] { (void)(max + Currency::fromRaw(1)); }), 6);
    EXPECT_EQ(errorNumberOf([&] { (void)(min - Currency::fromRaw(1)); }), 6);
    EXPECT_EQ(errorNumberOf([&] { (void)(-min); }), 6);
    EXPECT_EQ(errorNumberOf([] { Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()); }), 6);
}

TEST(CurrencyFormat, EuroSignBecomesEurWhereverTheLocalePutsIt)
{
    const struct
    {
        QLocale locale;
        double amount;
        QString text;
    } cases[] = {
        {QLocale(QLocale::Italian, QLocale::Italy), 1234.5, u"1.234,50 EUR"_s},
        {QLocale(QLocale::Italian, QLocale::Italy), -0.5, u"-0,50 EUR"_s},
        {QLocale(QLocale::Italian, QLocale::Italy), 0.00004, u"0,00 EUR"_s},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), 1234.5, u"EUR 1.234,50"_s},
        {QLocale(QLocale::English, QLocale::Ireland), 1234.5, u"EUR1,234.50"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1234.5, u"$1,234.50"_s},
    };
    // The locale's currency layout is kept and only the euro sign becomes EUR, in front, behind or
    // with no space. A dollar amount is left as is. An amount of 0.00004 rounds to 0
    // ten-thousandths and shows as 0,00.
    for (const auto &c : cases)
        EXPECT_EQ(FormatCurrency(Currency::fromDouble(c.amount), c.locale), c.text)
            << c.locale.name().toStdString();
}

TEST(OleDateValue, RoundTripsAndCountsFromTheEpoch)
{
    const struct
    {
        QDateTime t;
        double v;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(18, 0)), 1.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2026, 3, 14), QTime(12, 0)), 46095.5},
    };
    // A negative value keeps the time as a positive fraction, so -1.25 is the day before the epoch
    // at 06:00.
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(toOleDate(c.t), c.v) << c.v;
        EXPECT_EQ(fromOleDate(c.v), c.t) << c.v;
    }
    // A fraction just under a whole day rounds up to the next midnight. Values of 1e12 and
    // infinity give an invalid QDateTime.
    EXPECT_EQ(fromOleDate(0.99999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    EXPECT_FALSE(fromOleDate(1e12).isValid());
    EXPECT_FALSE(fromOleDate(std::numeric_limits<double>::infinity()).isValid());
}

} // namespace
} // namespace quarvo
