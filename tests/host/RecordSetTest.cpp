#include "host/RecordSet.h"

#include "common/QvoError.h"

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

TEST(RecordSet, FieldsByNameAnyCaseNullAtEofAndAnErrorForAnUnknownColumn)
{
    RecordSet rs({u"CODICE"_s, u"descrizione"_s}, {{1, u"Pasta"_s}, {2, QVariant()}});
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.MoveFirst();
    EXPECT_EQ(rs.Field(u"codice"_s).toInt(), 1);
    EXPECT_EQ(rs.Field(u"DESCRIZIONE"_s).toString(), u"Pasta"_s);
    EXPECT_THROW(rs.Field(u"PREZZO"_s), QvoError);
    rs.MoveNext();
    EXPECT_TRUE(rs.Field(u"Descrizione"_s).isNull());
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(rs.Field(u"CODICE"_s).isNull());
    EXPECT_TRUE(rs.Field(u"PREZZO"_s).isNull()) << "past the last row any column reads as NULL";
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
}

TEST(RecordSet, EmptySetIsAtEof)
{
    RecordSet rs;
    rs.MoveFirst();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);
}
