/*
 * Tests the small shared helpers. These are the CRC-32 checksum, checked against published values
 * and a bitwise reference, and the Base2, Base64 and hex text codecs with the errors they raise.
 * They also cover the printer error texts, the list lookups, the hour-based choice of cover-charge
 * dish, dialogue state names and one-based byte access. Most tests are table-driven, with each
 * failing row named by its streamed input. Decoders report bad input by throwing QvoError with
 * kInvalidParameter and a message naming the function and its argument.
 */
#include "common/BluetoothErrors.h"
#include "common/Bytes.h"
#include "common/Crc32.h"
#include "common/DialogueState.h"
#include "common/Lookups.h"
#include "common/QvoError.h"
#include "common/TextCodecs.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

constexpr qint32 kInvalidParameter = -2147220987; // 0x80040205 as a signed 32-bit number

TEST(Crc32, MatchesThePublishedCheckValues)
{
    EXPECT_EQ(kCrc32Tables[0][1], 0x77073096u);
    EXPECT_EQ(kCrc32Tables[0][255], 0x2D02EF8Du);
    // CRC32 returns a signed qint32: cast to quint32 it gives the standard check value for
    // 123456789, and read as signed the same bits are -873187034.
    EXPECT_EQ(quint32(CRC32("123456789")), 0xCBF43926u);
    EXPECT_EQ(CRC32("123456789"), -873187034);
    // An empty input gives 0, as the all-ones start is complemented back at the end.
    EXPECT_EQ(CRC32(""), 0);
    EXPECT_EQ(quint32(CRC32("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(quint32(CRC32(QByteArray(32, '\0'))), 0x190A55ADu);
}

// Eight bytes are folded in at a time and the rest one by one: every length and starting offset
// must give what the polynomial gives bit by bit.
TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLengthAndOffset)
{
    // Reference CRC: start from all ones, shift each bit through the reflected polynomial
    // 0xEDB88320, complement at the end and return the bits as a signed number.
    const auto bitwise = [](QByteArrayView bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : bytes) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return qint32(~crc);
    };
    QByteArray bytes(80, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &c : bytes) {
        // A fixed linear congruential sequence gives the same 80 bytes on every run, each taken
        // from the state's top byte.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    // Offsets 0 to 7 start the slice at each position within an eight-byte step, and the lengths
    // reach both the eight-byte loop and the tail.
    for (qsizetype offset = 0; offset < 8; ++offset)
        for (qsizetype length = 0; offset + length <= bytes.size(); ++length) {
            const QByteArrayView piece = QByteArrayView(bytes).sliced(offset, length);
            ASSERT_EQ(CRC32(piece), bitwise(piece)) << "offset " << offset << ", length " << length;
        }
}

TEST(Base2, EncodesAndDecodesEightBitsPerCharacter)
{
    EXPECT_EQ(EncodeBase2(u"A"_s + QChar(0xFF) + QChar(0)), u"010000011111111100000000"_s);
    // A character above 0xFF is written as 00111111, the bits of '?'.
    EXPECT_EQ(EncodeBase2(u"€"_s), u"00111111"_s);
    EXPECT_EQ(DecodeBase2(u"0100000111111111"_s), u"A"_s + QChar(0xFF));
    EXPECT_EQ(DecodeBase2(u"0x0000x1"_s), QString(QChar(1))); // only "1" counts
    EXPECT_EQ(DecodeBase2(QString()), QString());
    const QString text = u"Tavolo 12"_s + QChar(0x80);
    EXPECT_EQ(DecodeBase2(EncodeBase2(text)), text);
}

TEST(Decoders, InvalidInputRaisesTheDecodersError)
{
    const struct
    {
        QString (*decode)(const QString &);
        QString input, text;
    } cases[] = {
        {DecodeBase2, u"0101"_s, u"DecodeBase2(0101): parametro non valido!"_s},
        {DecodeBase2, u"010000011"_s, u"DecodeBase2(010000011): parametro non valido!"_s},
        {DecodeBase64, u"0#"_s, u"DecodeBase64(0#): parametro non valido!"_s},
        {DecodeBase64, u"ab c"_s, u"DecodeBase64(ab c): parametro non valido!"_s},
    };
    // Base2 input whose length is not a multiple of eight, such as 4 or 9 digits, is rejected. So
    // is Base64 input with a character outside its alphabet, such as # or a space.
    for (const auto &c : cases) {
        try {
            c.decode(c.input);
            ADD_FAILURE() << "no error for " << c.input.toStdString();
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, kInvalidParameter);
            EXPECT_EQ(e.text, c.text);
        }
    }
}

TEST(Base64, SixBitDigitsCutToWholeBytes)
{
    const struct
    {
        QString input, output;
    } cases[] = {
        {u"0%"_s, QString(QChar(3))},
        {QString(), QString()},
        {u"%"_s, QString()}, // six bits: no whole byte
        {u"%%%%"_s, QString(3, QChar(0xFF))},
        {u"Gb"_s, QString(QChar(0x42))},            // 16 = 010000, 37 = 100101 -> 01000010
        {u"9Az$"_s, u"$"_s + QChar(0xAF) + u"~"_s}, // 001001 001010 111101 111110
    };
    // Digit values are 0-9 for 0..9, A as 10, G as 16, b as 37, $ as 62 and % as 63. The six-bit
    // groups are joined and cut to whole bytes, so 0% gives 000000 111111, whose first eight bits
    // are 3, and the last four bits are dropped.
    for (const auto &c : cases)
        EXPECT_EQ(DecodeBase64(c.input), c.output) << c.input.toStdString();
}

TEST(Hex, DigitsAndPairs)
{
    const struct
    {
        QChar c;
        qint32 v;
    } digits[] = {{u'0', 0}, {u'9', 9}, {u'A', 10}, {u'F', 15},
                  {u'a', 0}, {u'G', 0}, {u' ', 0},  {QChar(0x663), 0}};
    // Only 0-9 and capital A-F count; lowercase, other letters, spaces and non-ASCII digits all
    // read as 0.
    for (const auto &d : digits)
        EXPECT_EQ(HexDigit(d.c), d.v) << int(d.c.unicode());

    // The lowercase a reads as 0, so the pair a2 is 0x02; an odd last digit is dropped, as in FF0
    // and 4.
    EXPECT_EQ(DecodeHex(u"41a2"_s), u"A"_s + QChar(2));
    EXPECT_EQ(DecodeHex(u"FF0"_s), QString(QChar(0xFF)));
    EXPECT_EQ(DecodeHex(u"4"_s), QString());
    EXPECT_EQ(DecodeHex(QString()), QString());
}

TEST(BluetoothPrinterErrors, LooksUpAnyCase)
{
    // The code is matched regardless of case but without trimming, so a leading space misses;
    // unknown and empty codes give Errore sconosciuto.
    EXPECT_EQ(TestoErroreBT(u"fe02"_s), u"Carta esaurita"_s);
    EXPECT_EQ(TestoErroreBT(u"FE02"_s), u"Carta esaurita"_s);
    EXPECT_EQ(TestoErroreBT(u"0000"_s), u"Errore nell'invio dei dati"_s);
    EXPECT_EQ(TestoErroreBT(u"fc80"_s), u"Dati errati"_s);
    EXPECT_EQ(TestoErroreBT(u"FE09"_s), u"Errore sconosciuto"_s);
    EXPECT_EQ(TestoErroreBT(QString()), u"Errore sconosciuto"_s);
    EXPECT_EQ(TestoErroreBT(u" FE02"_s), u"Errore sconosciuto"_s);
}

// Minimal row for the lookup templates, which need only Codice.
struct Item
{
    qint32 Codice;
};

TEST(Lookups, FirstMatchCountedFromTheListsBase)
{
    const std::vector<Item> items = {{5}, {7}, {-1}, {7}};
    // Positions count from 1 by default and the first match wins, so the second 7 at position 4 is
    // never returned; no match gives -1.
    EXPECT_EQ(IndicePiatto(items, 5), 1);
    EXPECT_EQ(IndicePiatto(items, 7), 2);
    EXPECT_EQ(IndicePiatto(items, -1), 3);
    EXPECT_EQ(IndicePiatto(items, 8), -1);
    // The last argument sets the base, so with 0 the first 7 is at 1.
    EXPECT_EQ(IndiceCategoria(items, 7, 0), 1);
    EXPECT_EQ(IndiceCategoria(std::vector<Item>{}, 0), -1);
}

TEST(Lookups, CoverChargeFollowsTheHour)
{
    test::ManualClock clock;
    const CoverChargeDishes all{1, 2, 3, 4};
    const CoverChargeDishes onlyGeneral{9, -1, -1, -1};
    const CoverChargeDishes lunchOnly{-1, -1, 3, -1};
    const struct
    {
        int hour;
        qint32 all, onlyGeneral, lunchOnly;
    } cases[] = {
        {0, 4, 9, -1}, {5, 4, 9, -1}, {6, 2, 9, -1},  {10, 2, 9, -1},
        {11, 3, 9, 3}, {17, 3, 9, 3}, {18, 4, 9, -1}, {23, 4, 9, -1},
    };
    // Each hour is checked at its last second. Hours 0-5 and 18-23 take the fourth entry, 6-10 the
    // second, and 11-17 the third. When that entry is -1 the first is used, and when both are -1
    // the result is -1.
    for (const auto &c : cases) {
        clock.set(QDateTime(QDate(2026, 3, 14), QTime(c.hour, 59, 59)));
        EXPECT_EQ(IdxCopertoCorrente(clock, all), c.all) << c.hour;
        EXPECT_EQ(IdxCopertoCorrente(clock, onlyGeneral), c.onlyGeneral) << c.hour;
        EXPECT_EQ(IdxCopertoCorrente(clock, lunchOnly), c.lunchOnly) << c.hour;
    }
}

TEST(DialogueStates, NamesAndUnknownValues)
{
    EXPECT_EQ(NomeStato(OS_POWERON), u"OS_POWERON"_s);
    EXPECT_EQ(NomeStato(OS_TAVOLOAPERTO), u"OS_TAVOLOAPERTO"_s);
    // States without a named constant here are looked up by number.
    EXPECT_EQ(NomeStato(26), u"OS_CONFERMARFBT"_s);
    EXPECT_EQ(NomeStato(33), u"OS_CSEP_LISTAPIATTI"_s);
    EXPECT_EQ(NomeStato(40), u"OS_CSEP_TAVOLOVUOTO"_s);
    // Negative numbers, 41 and beyond, and the smallest qint32 all give the unknown text.
    for (qint32 bad : {-1, 41, 1000, -2147483647 - 1})
        EXPECT_EQ(NomeStato(bad), u"UNKNOWNSTATUS!"_s) << bad;
}

TEST(Bytes, OneBasedPositionsAreSafePastTheEnd)
{
    const QByteArray t("\x01\xFF", 2);
    // byteAt counts from 1 and gives the byte as 0..255, so 0xFF reads as 255, not -1; position 0,
    // negatives and positions past the end read as 0.
    EXPECT_EQ(byteAt(t, 1), 1);
    EXPECT_EQ(byteAt(t, 2), 255);
    EXPECT_EQ(byteAt(t, 0), 0);
    EXPECT_EQ(byteAt(t, 3), 0);
    EXPECT_EQ(byteAt(t, -5), 0);
    EXPECT_TRUE(hasByteAt(t, 2));
    EXPECT_FALSE(hasByteAt(t, 3));
    EXPECT_FALSE(hasByteAt(QByteArray(), 1));
}

} // namespace
} // namespace quarvo
