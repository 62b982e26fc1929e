/*
 * Checks the RecordingDriver test double. Calls made after BeginTelegram are grouped into that
 * telegram until the next BeginTelegram, and calls made outside any telegram are kept in strays.
 * dump renders everything as text. Link operations answer from public fields the test sets
 * beforehand (connectResult, linkStatus, stats, listSelection) and are logged in linkCalls.
 * linkState turns the raw status into a LinkState.
 */
#include "RecordingDriver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

TEST(RecordingDriver, RecordsCallsTelegramByTelegram)
{
    RecordingDriver d;
    d.PrintText(u"prima"_s);
    // PrintText came before any BeginTelegram, so it is recorded as a stray rather than in
    // telegram 0.
    d.BeginTelegram(7, InstrScreen);
    d.CallMacro(12);
    d.GotoXY(1, 2);
    d.MessageBox(68, u"Titolo"_s, u"Testo"_s);
    d.BluetoothPrinterData(QByteArray("\x1b@", 2));
    d.SendTelegram(7);
    // Opening telegram 1 closes telegram 0. The SendTelegram(9) that follows goes to a terminal
    // other than 8, and the record keeps both numbers: terminal 8 and sentTo 9.
    d.BeginTelegram(8, InstrDefineMacro);
    d.SendTelegram(9);

    ASSERT_EQ(d.telegrams.size(), 2u) << d.dump().toStdString();
    EXPECT_EQ(d.telegrams[0].terminal, 7);
    EXPECT_EQ(d.telegrams[0].instruction, InstrScreen);
    EXPECT_EQ(d.telegrams[0].calls, (Calls{{cmd::CallMacro, {12}},
                                           {cmd::GotoXY, {1, 2}},
                                           {cmd::MessageBox, {68, u"Titolo"_s, u"Testo"_s}},
                                           {cmd::BluetoothPrinterData, {QByteArray("\x1b@", 2)}}}));
    EXPECT_TRUE(d.telegrams[0].sent);
    EXPECT_EQ(d.telegrams[1].sentTo, 9);
    EXPECT_TRUE(d.telegrams[1].calls.empty());
    EXPECT_EQ(d.strays, (Calls{{cmd::PrintText, {u"prima"_s}}}));
    // dump writes instructions as numbers (InstrScreen as 16, InstrDefineMacro as 44), strings in
    // quotes and byte arrays as hex bytes. Strays come last, under their own heading.
    EXPECT_EQ(d.dump(), u"telegram 0: terminal 7, instruction 16, sent to 7\n"
                        u"    CallMacro(12)\n"
                        u"    GotoXY(1, 2)\n"
                        u"    MessageBox(68, \"Titolo\", \"Testo\")\n"
                        u"    BluetoothPrinterData(bytes[1b 40])\n"
                        u"telegram 1: terminal 8, instruction 44, sent to 9\n"
                        u"outside any telegram:\n"
                        u"    PrintText(\"prima\")\n"_s);
}

TEST(RecordingDriver, SendWithoutBeginAndUnsentTelegramsAreVisible)
{
    RecordingDriver d;
    // With no telegram open, the send itself becomes a stray, recorded under kSendTelegram with
    // its terminal.
    d.SendTelegram(3);
    d.BeginTelegram(3, InstrScreen);
    d.ClearWindow();
    // A second BeginTelegram leaves telegram 0 unsent: sent stays false rather than being assumed.
    d.BeginTelegram(4, InstrScreen);
    ASSERT_EQ(d.telegrams.size(), 2u);
    EXPECT_FALSE(d.telegrams[0].sent);
    EXPECT_EQ(d.telegrams[0].calls, (Calls{{cmd::ClearWindow, {}}}));
    EXPECT_EQ(d.strays, (Calls{{RecordingDriver::kSendTelegram, {3}}}));
    // clear also empties strays, since describe below shows only the one later call.
    d.clear();
    EXPECT_TRUE(d.telegrams.empty());
    // A command number with no name is described as Cmd followed by the number.
    d.Cmd(123, {1});
    EXPECT_EQ(describe(d.strays), u"    Cmd123(1)"_s);
}

TEST(RecordingDriver, LinkOperationsAreScripted)
{
    RecordingDriver d;
    d.connectResult = -4;
    d.linkStatus = LinkConnected;
    d.stats.nak3 = 5;
    // The scripted answer is the telegram length, so the 6-byte telegram at the GetListSelection
    // check gives 6.
    d.listSelection = [](const QByteArray &t) { return qint32(t.size()); };
    EXPECT_EQ(d.Connect(3, 19200), -4);
    d.Disconnect();
    EXPECT_EQ(d.linkCalls, (QStringList{u"Connect(3, 19200)"_s, u"Disconnect()"_s}));
    EXPECT_EQ(d.GetLinkStatus(), LinkConnected);
    EXPECT_EQ(d.StatNak3(), 5);
    EXPECT_EQ(d.GetListSelection(QByteArray(6, 'x')), 6);
    // A driver with no listSelection script answers -1.
    EXPECT_EQ(RecordingDriver().GetListSelection(QByteArray(6, 'x')), -1);
}

// Every value GetLinkStatus may give, as the state the host shows.
TEST(QvoDriver, LinkStateReadsEveryStatus)
{
    // Out-of-range statuses are included: -7 must read as Down and 4 as Connected.
    const std::vector<std::pair<qint32, LinkState>> cases = {
        {-7, LinkState::Down},
        {LinkDown, LinkState::Down},
        {LinkSearching, LinkState::Searching},
        {LinkConnecting, LinkState::Connecting},
        {LinkConnected, LinkState::Connected},
        {4, LinkState::Connected},
    };
    RecordingDriver d;
    for (const auto &[status, state] : cases) {
        d.linkStatus = status;
        // Streaming the status names the failing case.
        EXPECT_EQ(d.linkState(), state) << status;
    }
}

} // namespace
} // namespace quarvo::test
