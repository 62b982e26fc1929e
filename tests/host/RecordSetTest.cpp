/*
 * Checks RecordSet as a cursor over fixed rows: it is built from column names and rows, moved with
 * MoveFirst and MoveNext, and read by column name in any case. While a row is current, an unknown
 * column throws QvoError. Once Eof is reached, every column, known or not, reads as a null
 * QVariant, and further moves stay at Eof.
 */
#include "host/RecordSet.h"

#include "common/QvoError.h"

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

TEST(RecordSet, FieldsByNameAnyCaseNullAtEofAndAnErrorForAnUnknownColumn)
{
    // Mixed-case names, so the lookups below must ignore case. The second row holds a null
    // QVariant as its description, so a null value must come back null.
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
    // Three moves have now been made on two rows, so Eof must hold.
    EXPECT_TRUE(rs.Field(u"PREZZO"_s).isNull()) << "past the last row any column reads as NULL";
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
}

// A default-constructed set has no columns and no rows, so MoveFirst has to land straight on Eof.
TEST(RecordSet, EmptySetIsAtEof)
{
    RecordSet rs;
    rs.MoveFirst();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);
}

// Lookups in the order the rows are read, out of it and in any case: names of one length, so a
// shortcut that trusted the order or the length would read the wrong column.
TEST(RecordSet, EveryLookupOrderFindsItsColumn)
{
    RecordSet rs({u"ID"_s, u"QT"_s, u"PZ"_s}, {{1, 2, 3}, {4, 5, 6}});
    const struct
    {
        QString name;
        int first;
        int second;
    } lookups[] = {{u"ID"_s, 1, 4}, {u"QT"_s, 2, 5}, {u"PZ"_s, 3, 6}, {u"pz"_s, 3, 6}, {u"id"_s, 1, 4},
                   {u"PZ"_s, 3, 6}, {u"Qt"_s, 2, 5}, {u"QT"_s, 2, 5}, {u"ID"_s, 1, 4}};
    rs.MoveFirst();
    // Every value differs between the rows, so each lookup must read the current row and not keep
    // a value found on the first.
    for (int row = 0; row < 2; ++row) {
        for (const auto &l : lookups)
            EXPECT_EQ(rs.Field(l.name).toInt(), row == 0 ? l.first : l.second)
                << qPrintable(l.name) << " row " << row;
        // The failed lookup comes between known ones, so the lookup of QT after the throw shows
        // that a miss leaves later lookups working.
        EXPECT_THROW(rs.Field(u"XX"_s), QvoError);
        EXPECT_EQ(rs.Field(u"QT"_s).toInt(), row == 0 ? 2 : 5) << "after an unknown name";
        rs.MoveNext();
    }
}
