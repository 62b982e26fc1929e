#include "host/DateLiterals.h"

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

TEST(DateLiterals, UsDatesBecomeIsoAndEverythingElseStays)
{
    const struct
    {
        QString in, out;
    } cases[] = {
        {u"A <= '12/31/2026' AND B >= '1/2/2027'"_s, u"A <= '2026-12-31' AND B >= '2027-01-02'"_s},
        {u"A = #03/14/2026#"_s, u"A = '2026-03-14'"_s},
        {u"A = '02/30/2026'"_s, u"A = '02/30/2026'"_s},        // not a date
        {u"A = '13/01/2026'"_s, u"A = '13/01/2026'"_s},        // no month 13
        {u"A = 'see 12/31/2026'"_s, u"A = 'see 12/31/2026'"_s}, // not all of the text
        {u"A = 'it''s #12/31/2026#'"_s, u"A = 'it''s #12/31/2026#'"_s},
        {u"A = 'x''12/31/2026'"_s, u"A = 'x''12/31/2026'"_s},
        {u"A = 'unterminated 12/31/2026"_s, u"A = 'unterminated 12/31/2026"_s},
        {u"A = # B"_s, u"A = # B"_s},
        {u"SELECT 1"_s, u"SELECT 1"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rewriteDateLiterals(c.in), c.out) << c.in.toStdString();
}
