#include "CsvValues.h"
#include "CsvFile.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

QString problemOf(const CsvColumn &c, const QString &text)
{
    try {
        parseCsvValue(c, text);
    } catch (const QString &problem) {
        return problem;
    }
    return u"(accepted)"_s;
}

// What a spreadsheet may write in each kind of column, and what is refused.
TEST(CsvValues, SpreadsheetSpellingsAreReadAndOthersRefusedNamingTheColumn)
{
    const CsvColumn price{u"price_1", nullptr, CsvType::Decimal, -100, 100};
    const CsvColumn scancode{u"scancode", nullptr, CsvType::Whole, 1, 99};
    const CsvColumn flag{u"menu", nullptr, CsvType::Flag};
    const CsvColumn date{u"expires", nullptr, CsvType::Date};
    const CsvColumn time{u"from_1", nullptr, CsvType::Time};
    const CsvColumn name{u"name", nullptr, CsvType::Text, 0, 5, true};

    EXPECT_EQ(parseCsvValue(price, u"12,50"_s), 12.5);
    EXPECT_EQ(parseCsvValue(price, u" 12.5 "_s), 12.5);
    EXPECT_EQ(parseCsvValue(price, u"-3"_s), -3.0);
    EXPECT_TRUE(parseCsvValue(price, u""_s).isNull());
    EXPECT_EQ(parseCsvValue(scancode, u"99"_s), 99LL);
    for (const QString &yes : {u"yes"_s, u"Sì"_s, u"si"_s, u"S"_s, u"TRUE"_s, u"1"_s})
        EXPECT_EQ(parseCsvValue(flag, yes), u"S"_s) << yes.toStdString();
    for (const QString &no : {u"no"_s, u"N"_s, u""_s, u"0"_s})
        EXPECT_EQ(parseCsvValue(flag, no), u"N"_s) << no.toStdString();
    EXPECT_EQ(parseCsvValue(date, u"31/12/2026"_s), QDate(2026, 12, 31));
    EXPECT_EQ(parseCsvValue(date, u"2026-12-31"_s), QDate(2026, 12, 31));
    EXPECT_EQ(parseCsvValue(time, u"9:05"_s), QTime(9, 5));

    const std::pair<const CsvColumn *, std::pair<QString, QString>> refused[] = {
        {&price, {u"1.234,50"_s, u"price_1: \"1.234,50\" is not a number"_s}},
        {&price, {u"12,5 €"_s, u"price_1: \"12,5 €\" is not a number"_s}},
        {&price, {u"100,01"_s, u"price_1: 100,01 is out of range (-100 to 100)"_s}},
        {&scancode, {u"0"_s, u"scancode: 0 is out of range (1 to 99)"_s}},
        {&scancode, {u"2,0"_s, u"scancode: \"2,0\" is not a whole number"_s}},
        {&flag, {u"forse"_s, u"menu: \"forse\" is neither yes nor no"_s}},
        {&date, {u"2026-02-30"_s, u"expires: \"2026-02-30\" is not a date (2026-12-31 or 31/12/2026)"_s}},
        {&time, {u"25:00"_s, u"from_1: \"25:00\" is not a time of day (12:30)"_s}},
        {&name, {u""_s, u"name: missing"_s}},
        {&name, {u"Caffè!"_s, u"name: longer than 5 characters"_s}},
        {&name, {u"a\u0085b"_s, u"name: holds a control character (U+0085)"_s}},
    };
    for (const auto &[column, c] : refused)
        EXPECT_EQ(problemOf(*column, c.first), c.second) << c.first.toStdString();
}

// The writer's output reads back as what it was given, whatever the fields hold.
TEST(CsvFile, WhatIsWrittenReadsBack)
{
    const QStringList header{u"code"_s, u"name"_s};
    const QList<QStringList> rows{{u"1"_s, u"Pasta, fagioli"_s}, {u"2"_s, u"Pasta; \"vera\""_s},
                                  {u"3"_s, u" spazi "_s},        {u"3b"_s, u"\ttab\t"_s},
                                  {u"4"_s, u"due\nrighe"_s},     {u"5"_s, u""_s}};
    const CsvTable read = readCsv(writeCsv(header, rows));
    EXPECT_EQ(read.header, header);
    ASSERT_EQ(read.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read.rows[i].fields, rows[i]) << i;
    EXPECT_EQ(read.rows[5].line, 8); // after the row of two lines (6 and 7)
}

// The separator is the one the header row holds more of outside quotes, the header being the first
// line that holds anything; a header the writer writes reads back whatever its names hold.
TEST(CsvFile, TheHeadersUnquotedSeparatorsDecide)
{
    const struct
    {
        QByteArray file;
        QStringList header;
    } cases[] = {
        {"code;name\n", {u"code"_s, u"name"_s}},   {"\n\ncode;name\n1;A\n", {u"code"_s, u"name"_s}},
        {"\"a;b;c\",d\n", {u"a;b;c"_s, u"d"_s}},   {"\"a,b,c\";d\n", {u"a,b,c"_s, u"d"_s}},
        {"a,b;c;d\n", {u"a,b"_s, u"c"_s, u"d"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readCsv(c.file).header, c.header) << c.file.toStdString();
    for (const QStringList &header : {QStringList{u"a;b"_s}, QStringList{u"x;y;z"_s, u"q,r"_s}})
        EXPECT_EQ(readCsv(writeCsv(header, {})).header, header) << header.join(u'|').toStdString();
}

// A row is on the line it starts on, and an error on the line to blame, also for a last line without
// a line break or a record whose first field runs over several lines.
TEST(CsvFile, RowsAndErrorsNameTheLineTheyStartOn)
{
    const struct
    {
        QByteArray file;
        QList<int> rowLines; // empty: an error
        int errorLine;
    } cases[] = {
        {"code,name\n1,Mario\n2,Giulia", {2, 3}, 0},
        {"code,name\n1,Mario\n2", {2, 3}, 0},
        {"code,name\r\n1,Mario\r\n\r\n2,Giulia\r\n", {2, 4}, 0},
        {"code,name\n\"1\nuno\",Mario\n2,Giulia\n", {2, 4}, 0},
        {"code,name\n1,Mario\n\"2,Giulia\n", {}, 3},
        {"code,name\n1,Mario\n\n\"2,Giulia", {}, 4},
        {"code,name\n1,\"Mario\n\nRossi", {}, 2},
        {"code,name\n1,Mario\n2,Giu\"lia\n", {}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            const CsvTable table = readCsv(c.file);
            QList<int> lines;
            for (const CsvRow &row : table.rows)
                lines << row.line;
            EXPECT_EQ(lines, c.rowLines);
        } catch (const CsvError &e) {
            EXPECT_EQ(e.line, c.errorLine) << e.text.toStdString();
            EXPECT_TRUE(c.rowLines.isEmpty()) << e.text.toStdString();
        }
    }
}

} // namespace
