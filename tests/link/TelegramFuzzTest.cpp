/*
 * Fuzzes the telegram readers. Each of 4000 random byte strings is read at every prefix length,
 * from empty to whole, and readEverything calls every reader and checks each result against bounds
 * worked out from the length. ExactBuffer keeps each prefix in a heap block of exactly its size.
 * One kind in four of generated input is a key string, mostly made of keypad pairs, and another is
 * a fax telegram, usually flagged as compressed. The other two kinds stay fully random.
 */
#include "link/QvoMsgBox.h"
#include "link/Telegram.h"
#include "link/TelegramTrace.h"

#include "common/QvoError.h"
#include "log/Logger.h"

#include "ManualClock.h"
#include "RecordingDriver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace quarvo {
namespace {

// Every telegram reader on random and truncated byte strings. Each string lives in a heap block of
// exactly its length (no terminating zero), so a read past its end is an AddressSanitizer fault.
class ExactBuffer
{
public:
    // For a zero-length prefix this is new char[0], which is valid, so the empty telegram is read
    // too.
    explicit ExactBuffer(const QByteArray &content)
        : block(new char[std::size_t(content.size())]), size(content.size())
    {
        std::copy(content.cbegin(), content.cend(), block.get());
    }
    // fromRawData wraps the block without copying it, so the view must not outlive this
    // ExactBuffer.
    QByteArray view() const { return QByteArray::fromRawData(block.get(), size); }

private:
    std::unique_ptr<char[]> block;
    qsizetype size;
};

void readEverything(const QByteArray &t, const QvoDriver &qvo, Logger &log)
{
    const QString trace = teleTraceLine(t);
    ASSERT_TRUE(trace.startsWith(u"<<< ["_s));
    LogTele(log, t);
    NomeIstruzione(qvo.GetInstruction(t));
    // The first scan and key codes sit at indexes 4 and 5. A telegram too short to hold them must
    // give 0, not a stray read.
    ASSERT_EQ(firstScanCode(t), t.size() >= 5 ? quint8(t[4]) : 0);
    ASSERT_EQ(firstKeyCode(t), t.size() >= 6 ? quint8(t[5]) : 0);

    const QByteArray fax = DecodeFax(t);
    // A 1 at index 5 marks a compressed fax, where one byte can expand to as many as 256. Only an
    // upper bound holds then; otherwise the payload is exactly everything after the first 8 bytes.
    if (t.size() > 5 && quint8(t[5]) == 1)
        ASSERT_LE(fax.size(), 256 * std::max<qsizetype>(0, t.size() - 8));
    else
        ASSERT_EQ(fax.size(), std::max<qsizetype>(0, t.size() - 8));

    // Only key-string telegrams may reach the key readers; any other instruction must raise
    // QvoError.
    if (qvo.GetInstruction(t) != KEYBSTRINGINSTR) {
        ASSERT_THROW(GetKeyCodes(qvo, t), QvoError);
        return;
    }
    // Pairs start at index 4 and an odd trailing byte is dropped: 7 bytes give (7 - 4) / 2 = 1
    // pair, and fewer than 4 bytes give 0.
    const qsizetype pairs = std::max<qsizetype>(0, (t.size() - 4) / 2);
    ASSERT_EQ(GetScanCodes(qvo, t).size(), pairs);
    ASSERT_EQ(GetKeyCodes(qvo, t).size(), pairs);
    // Start positions cover negative values, the normal start, the ignore-dot case (from == 5) and
    // far past the end.
    for (qint32 from : {-3, 1, 5, 1000}) {
        const QString n = ParseQvoNumber(qvo, t, from, from == 5, u"-"_s);
        for (QChar c : n)
            ASSERT_TRUE(c.isDigit() || c == u',' || c == u'-') << n.toStdString();
    }
    // The result is not checked here; the call must only finish without a fault or an exception.
    EstraiNumero(qvo, log, t);
}

TEST(TelegramFuzz, RandomAndTruncatedTelegramsAreReadSafely)
{
    QTemporaryDir dir;
    test::ManualClock clock;
    Logger log(clock, dir.path());
    ASSERT_TRUE(log.SetDiskLog(true));
    test::RecordingDriver qvo;

    // A fixed seed makes every run generate the same inputs, so a failure can be reproduced.
    std::mt19937 rng(20260314);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 48), coin(0, 3);
    // Key strings are mostly keypad keys so the number readers get past their first pairs.
    const int keypadKeys[] = {'0', '5', '9', ',', key::Confirm, key::Cancel, key::Cancel2, 0, 255};
    std::uniform_int_distribution<int> keyPick(0, int(std::size(keypadKeys)) - 1);

    for (int round = 0; round < 4000; ++round) {
        QByteArray t;
        const int n = length(rng);
        const int kind = coin(rng);
        for (int i = 0; i < n; ++i) {
            int b = byte(rng);
            // Index 2 is the instruction byte, set so that the key and fax readers get past their
            // type check.
            if (i == 2 && kind < 2)
                b = kind == 0 ? KEYBSTRINGINSTR : FAXDATAINSTR;
            else if (i == 5 && kind == 1 && coin(rng) > 0)
                b = 1;
            else if (i >= 4 && kind == 0)
                b = i % 2 == 0 ? (coin(rng) ? int(scan::Keypad) : b) : keypadKeys[keyPick(rng)];
            t += char(b);
        }
        for (qsizetype cut = 0; cut <= t.size(); ++cut) {
            const ExactBuffer exact(t.left(cut));
            readEverything(exact.view(), qvo, log);
            // The first fatal failure ends the test, printing the hex of the failing prefix so it
            // can be replayed.
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "telegram " << t.left(cut).toHex(' ').constData();
                return;
            }
        }
    }
}

} // namespace
} // namespace quarvo
