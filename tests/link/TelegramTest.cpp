/*
 * Tests the telegram readers and writers: instruction names, extraction of scan and key codes,
 * keypad numbers read by ParseQvoNumber and EstraiNumero, fax payload decoding, trace lines and
 * the message box. Helpers build telegrams from integer codes. keyString puts a 4-byte header for
 * terminal 258 with KEYBSTRINGINSTR in front of the pairs, keypad turns letters into keypad key
 * codes, and operator+ joins pair lists. The TelegramTest fixture enables a disk log in a
 * temporary directory and reads it back without time stamps, so logged lines can be compared
 * exactly.
 */
#include "link/Telegram.h"
#include "link/QvoMsgBox.h"
#include "link/TelegramTrace.h"

#include "common/QvoError.h"
#include "log/Logger.h"

#include "ManualClock.h"
#include "RecordingDriver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

using Pairs = std::vector<std::pair<int, int>>; // scan code, key code

// Each int is narrowed to char, so codes 128 to 255 keep their byte value.
QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray b;
    for (int c : codes)
        b += char(c);
    return b;
}

// A key-string telegram of terminal 258 with the given key pairs.
QByteArray keyString(const Pairs &pairs)
{
    // Terminal bytes come low byte first (2 + 1 × 256 = 258), index 2 holds the instruction, and a
    // zero at index 3 comes before the pairs at index 4.
    QByteArray t = bytes({2, 1, KEYBSTRINGINSTR, 0});
    for (const auto &[scan, key] : pairs)
        t += char(scan) + QByteArray(1, char(key));
    return t;
}

// Keypad keys: digits and commas as typed, C confirm, X and Y the two cancel keys.
Pairs keypad(const char *keys)
{
    Pairs p;
    // Any other character is used unchanged as the key code.
    for (const char *k = keys; *k; ++k)
        p.push_back({scan::Keypad, *k == 'C'   ? int(key::Confirm)
                                   : *k == 'X' ? int(key::Cancel)
                                   : *k == 'Y' ? int(key::Cancel2)
                                               : int(*k)});
    return p;
}

// The left list is taken by value so it can be extended and returned without changing the caller's
// copy.
Pairs operator+(Pairs a, const Pairs &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TelegramTest : public ::testing::Test
{
protected:
    // An ASSERT in SetUp stops the test when the disk log cannot be started.
    void SetUp() override { ASSERT_TRUE(log.SetDiskLog(true)); }
    // The disk-log lines written so far, without their time stamps.
    QStringList diskLines() const
    {
        QFile f(log.diskLogPath());
        // A log file that has not been written yet reads as no lines.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // Lines end in CRLF. Each one loses a fixed-width time-stamp prefix, whose width is
        // measured from a sample string.
        for (const QString &l : QString::fromUtf8(f.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts))
            lines.append(l.mid(QStringLiteral("14/03 12:30.05 - ").size()));
        return lines;
    }

    // Members are built in declaration order, and log comes after the dir and clock it takes, so
    // both exist when log is constructed.
    test::RecordingDriver qvo;
    QTemporaryDir dir;
    test::ManualClock clock;
    Logger log{clock, dir.path()};
};

TEST(TelegramNames, EveryInstructionAndUnknownCodes)
{
    // Negative codes, and 256 + 33 whose low byte alone would be a known code, must name
    // UNKNOWNINSTR!: the full value is looked up, not its low byte.
    const struct
    {
        qint32 code;
        const char *name;
    } cases[] = {
        {0, "DRIVERINSTR"},          {16, "ASCIISCREENINSTR"},       {32, "KEYBINSTR"},
        {33, "KEYBSTRINGINSTR"},     {34, "TAGDATAINSTR"},           {35, "SCANDATAINSTR"},
        {36, "BLUETOOTHINSTR"},      {40, "COMDATAINSTR"},           {41, "COMSTATUSINSTR"},
        {42, "COMREADYINSTR"},       {43, "COMTIMEOUTINSTR"},        {44, "DEFINEMACROINSTR"},
        {45, "PROGRAMKEYINSTR"},     {48, "QUARVOPOWERONINSTR"},     {49, "BOOTPOWERONINSTR"},
        {52, "QUARVOPOWEROFFINSTR"}, {80, "REQFONTPROPERTIES"},      {81, "XMTFONTPROPERTIES"},
        {96, "HOSTLOGININSTR"},      {101, "RESETQUARVOINSTR"},      {144, "FAXDATAINSTR"},
        {145, "QVSTATUSINSTR"},      {252, "XMTMACROCHECKSUMINSTR"}, {1, "UNKNOWNINSTR!"},
        {46, "UNKNOWNINSTR!"},       {255, "UNKNOWNINSTR!"},         {-1, "UNKNOWNINSTR!"},
        {256 + 33, "UNKNOWNINSTR!"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NomeIstruzione(c.code), QLatin1String(c.name)) << c.code;
}

TEST_F(TelegramTest, ScanAndKeyCodesOfEveryLength)
{
    // Pairs start at index 4, so fewer than 6 bytes give no pairs, and a lone scan code at the end
    // is dropped.
    const struct
    {
        QByteArray tele, scans, keys;
    } cases[] = {
        {bytes({1, 0, 33}), {}, {}},
        {bytes({1, 0, 33, 9}), {}, {}},
        {bytes({1, 0, 33, 9, 250}), {}, {}},
        {bytes({1, 0, 33, 9, 250, 49}), bytes({250}), bytes({49})},
        {bytes({1, 0, 33, 9, 250, 49, 251}), bytes({250}), bytes({49})},
        {bytes({1, 0, 33, 9, 250, 49, 251, 0}), bytes({250, 251}), bytes({49, 0})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetScanCodes(qvo, c.tele), c.scans) << c.tele.toHex().constData();
        EXPECT_EQ(GetKeyCodes(qvo, c.tele), c.keys) << c.tele.toHex().constData();
    }
}

TEST(TelegramFirstPair, ReadsPositionsFiveAndSixOrZero)
{
    // Indexes 4 and 5 are read, and each missing byte gives 0, even in an empty telegram.
    const struct
    {
        QByteArray tele;
        int scan, key;
    } cases[] = {
        {bytes({1, 0, 33, 0, 251, 1, 9, 9}), 251, 1},
        {bytes({1, 0, 33, 0, 247}), 247, 0},
        {bytes({1, 0, 33, 0}), 0, 0},
        {QByteArray(), 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(firstScanCode(c.tele), c.scan) << c.tele.toHex().constData();
        EXPECT_EQ(firstKeyCode(c.tele), c.key) << c.tele.toHex().constData();
    }
}

TEST_F(TelegramTest, KeyReadersRefuseOtherTelegrams)
{
    // An empty telegram, one too short to hold an instruction, a KEYBINSTR and the code just above
    // KEYBSTRINGINSTR are all refused.
    const QByteArray others[] = {QByteArray(), bytes({1, 0}), bytes({1, 0, KEYBINSTR, 0, 250, 49}),
                                 bytes({1, 0, KEYBSTRINGINSTR + 1, 0, 250, 49})};
    // ParseQvoNumber and EstraiNumero must report the same text as GetScanCodes, not a message of
    // their own.
    const struct
    {
        std::function<void(const QByteArray &)> call;
        QString text;
    } readers[] = {
        {[&](const QByteArray &t) { GetScanCodes(qvo, t); },
         u"La funzione GetScanCodes può essere utilizzata solo con telegrammi di tipo KEYBSTRINGINSTR!"_s},
        {[&](const QByteArray &t) { GetKeyCodes(qvo, t); },
         u"La funzione GetKeyCodes può essere utilizzata solo con telegrammi di tipo KEYBSTRINGINSTR!"_s},
        {[&](const QByteArray &t) { ParseQvoNumber(qvo, t, 1, false, QString()); },
         u"La funzione GetScanCodes può essere utilizzata solo con telegrammi di tipo KEYBSTRINGINSTR!"_s},
        {[&](const QByteArray &t) { EstraiNumero(qvo, log, t); },
         u"La funzione GetScanCodes può essere utilizzata solo con telegrammi di tipo KEYBSTRINGINSTR!"_s},
    };
    for (const auto &r : readers) {
        for (const QByteArray &t : others) {
            try {
                r.call(t);
                ADD_FAILURE() << "no error for " << t.toHex().constData();
            } catch (const QvoError &e) {
                // Every refusal carries error number 515.
                EXPECT_EQ(e.number, 515);
                EXPECT_EQ(e.text, r.text);
            }
        }
    }
}

TEST_F(TelegramTest, ParseQvoNumberReadsTheKeypad)
{
    // Scan code 247 is not the keypad, so this pair interrupts the keypad keys.
    const Pairs screenKey{{247, 3}};
    // Reading starts at pair (from + 1) / 2, so from 3 and from 4 both start at the second pair.
    // from 0 or a negative value starts at the first pair, and a start past the end gives the
    // default. A confirm ends the number, a cancel or a confirm with no digit gives the default,
    // ignoreDot drops commas, a non-keypad pair before any digit is skipped, and one after digits
    // ends the number.
    const struct
    {
        Pairs pairs;
        qint32 from;
        bool ignoreDot;
        QString result;
    } cases[] = {
        {keypad("12,5C"), 1, false, u"12,5"_s},
        {keypad("12,5C"), 1, true, u"125"_s},
        {keypad("12,5"), 1, false, u"12,5"_s}, // no confirm: what was typed
        {keypad("12X"), 1, false, u"def"_s},   // cancel
        {keypad("12Y"), 1, false, u"def"_s},
        {keypad("C12C"), 1, false, u"def"_s}, // confirm before any digit
        {keypad(",C"), 1, true, u"def"_s},
        {keypad("1\x07"
                "2C"),
         1, false, u"12"_s},                            // another key code is ignored
        {screenKey + keypad("42C"), 1, false, u"42"_s}, // keys before the keypad are skipped
        {keypad("4") + screenKey + keypad("2C"), 1, false, u"4"_s},
        {keypad("12C"), 3, false, u"2"_s}, // from pair (3 + 1) \ 2 = 2
        {keypad("12C"), 4, false, u"2"_s},
        {keypad("12C"), 0, false, u"12"_s},
        {keypad("12C"), -7, false, u"12"_s},
        {keypad("12C"), 2147483647, false, u"def"_s},
        {{}, 1, false, u"def"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseQvoNumber(qvo, keyString(c.pairs), c.from, c.ignoreDot, u"def"_s), c.result)
            << keyString(c.pairs).toHex().constData() << " from " << c.from;

    // Dropping the last byte leaves the confirm's scan code without its key code, and the digits
    // typed so far are still returned.
    const QByteArray confirmCut = keyString(keypad("7C")).chopped(1); // the confirm loses its key code
    EXPECT_EQ(ParseQvoNumber(qvo, confirmCut, 1, false, u"def"_s), u"7"_s);
}

TEST_F(TelegramTest, EstraiNumeroReadsTheConfirmedNumberAndLogsIt)
{
    // The number before the first confirm is converted as a double and the raw text logged;
    // without a confirmed number the result is -1. A non-keypad pair restarts the reading (12 then
    // 3 gives 3), an empty confirm is passed over, and only the leading number is converted: 3,5,1
    // gives 3.5. In the log, commas show as dots and a cancel appears as its key code.
    const struct
    {
        Pairs pairs;
        double value;
        QString line;
    } cases[] = {
        {keypad("12,5C"), 12.5, u"Estratto numero 12.5 -> 12.5"_s},
        {keypad("C7C"), 7, u"Estratto numero 7 -> 7"_s}, // an empty confirm goes on
        {keypad("12") + Pairs{{247, 1}} + keypad("3C"), 3, u"Estratto numero 3 -> 3"_s},
        {keypad("3,5,1C"), 3.5, u"Estratto numero 3.5.1 -> 3.5"_s},
        {keypad("12X3C"), 12,
         u"Estratto numero 12\x04"
         "3 -> 12"_s}, // only the leading number
        {keypad("12,5"), -1, u"Nessun numero estratto"_s},
        {keypad("12") + Pairs{{247, 1}}, -1, u"Nessun numero estratto"_s},
        {{}, -1, u"Nessun numero estratto"_s},
    };
    for (const auto &c : cases) {
        // The log file is removed before each case, so diskLines holds only that case's two lines.
        log.RemoveDiskLog();
        EXPECT_EQ(EstraiNumero(qvo, log, keyString(c.pairs)), c.value) << c.line.toStdString();
        EXPECT_EQ(diskLines(), (QStringList{u"Estrazione numero..."_s, c.line}));
    }
}

TEST(FaxData, PayloadWithAndWithoutCompression)
{
    // Five header bytes come first. Index 5 is the compression flag and two more bytes follow it,
    // so the payload starts at index 8. With the flag at 1, a zero followed by count n becomes n +
    // 1 zeros: 0 3 gives four zeros and 0 255 gives 256. With the flag at 2 the payload is empty.
    const QByteArray head = bytes({2, 1, FAXDATAINSTR, 0, 0});
    const struct
    {
        QByteArray tele, payload;
    } cases[] = {
        {head + bytes({0, 0, 0, 'a', 0, 3, 'b'}), bytes({'a', 0, 3, 'b'})},
        {head + bytes({1, 0, 0, 'a', 0, 3, 'b'}), bytes({'a', 0, 0, 0, 0, 'b'})},
        {head + bytes({1, 0, 0, 0, 0}), bytes({0})},
        {head + bytes({1, 0, 0, 'z', 0}), bytes({'z', 0})}, // count byte missing at the end
        {head + bytes({1, 0, 0, 0, 255}), QByteArray(256, '\0')},
        {head + bytes({2, 0, 0}), {}},
        {head + bytes({1}), {}},
        {head, {}},
        {QByteArray(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeFax(c.tele), c.payload) << c.tele.toHex().constData();
}

TEST_F(TelegramTest, TraceLineOfEveryLength)
{
    const struct
    {
        QByteArray tele;
        QString line;
    } cases[] = {
        {bytes({2, 1, 33}), u"<<< [258 - KEYBSTRINGINSTR]"_s},
        {bytes({2, 1, 33, 0, 250, 49}), u"<<< [258 - KEYBSTRINGINSTR] 0 250 49"_s},
        {bytes({255, 255, 7, 128}), u"<<< [65535 - UNKNOWNINSTR!] 128"_s},
        {bytes({5, 0}), u"<<< [5 - UNKNOWNINSTR!]"_s},
        {bytes({5}), u"<<< [5 - UNKNOWNINSTR!]"_s},
        {QByteArray(), u"<<< [0 - UNKNOWNINSTR!]"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(teleTraceLine(c.tele), c.line);

    LogTele(log, bytes({3, 0, 48}));
    // After the disk log is turned off, the second LogTele writes nothing to disk, so only
    // terminal 3's line is found.
    log.SetDiskLog(false);
    LogTele(log, bytes({4, 0, 48}));
    EXPECT_EQ(diskLines(), QStringList{u"<<< [3 - QUARVOPOWERONINSTR]"_s});
}

TEST_F(TelegramTest, MessageBoxIsCutConvertedAndLogged)
{
    // The title is cut to 25 characters and the text to 200. The € that ends up last is outside
    // Latin-1 and is sent as a question mark. The log gets only a short line with the terminal.
    const QString title = u"Titolo lungo più di venticinque caratteri"_s;
    const QString text = QString(199, u'x') + u"€ e oltre"_s;
    qvo.BeginTelegram(7, InstrScreen);
    QvoMsgBox(qvo, log, 7, title, text, kMsgBoxNotice);
    qvo.SendTelegram(7);

    ASSERT_EQ(qvo.telegrams.size(), 1u);
    EXPECT_EQ(
        qvo.telegrams[0].calls,
        (test::Calls{{cmd::MessageBox, {68, u"Titolo lungo più di venti"_s, QString(199, u'x') + u'?'}}}))
        << qvo.dump().toStdString();
    EXPECT_EQ(diskLines(), QStringList{u"[7/-] MsgBox"_s});
}

} // namespace
} // namespace quarvo
