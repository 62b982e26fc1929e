/*
 * Tests how QvPowerOn answers a terminal's power-on telegram and how ApplyStatusReport and
 * cmdAggiornaPalmare handle the list and macro checksums. FakeSession records renewals,
 * card-reader detection and dialogue state, while powerOn() and status() build the telegrams. The
 * fixture loads the restaurant and then sets known checksums in dati only. In these tests,
 * matching checksums produce one unsent telegram, while a mismatch, a short telegram or an unknown
 * checksum each produce 48. Learned checksums are written to dati.settings and to the host config
 * as decimal text.
 */
#include "DriverCalls.h"
#include "RestaurantFixture.h"

#include "content/ListDownload.h"
#include "content/TerminalUpdate.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Renew() records the number it got, takes it as the terminal number, returns to state 0 and
// forgets the card reader. renewedWith -1 means it was never called. terminal starts at 7 to match
// the telegrams' first byte.
class FakeSession final : public PowerOnSession
{
public:
    qint32 DialogueState() const override { return state; }
    void Renew(qint32 snr) override
    {
        renewedWith = snr;
        terminal = snr;
        state = 0;
        cardReader.reset();
    }
    qint32 TerminalNumber() const override { return terminal; }
    void SetCardReader(bool present) override { cardReader = present; }
    void SetDialogueState(qint32 s) override { state = s; }

    qint32 state = 0;
    qint32 terminal = 7;
    qint32 renewedWith = -1;
    std::optional<bool> cardReader;
};

// A power-on telegram of terminal 7 (position 6 flags, 7-8 and 10-11 the checksums, low byte first).
QByteArray powerOn(int flags, int lists, int macros)
{
    // Builds 5 header bytes, then the flags, the lists low and high bytes, a zero, and the macros
    // low and high bytes, 11 in all. For example, lists 0x1234 is appended as 0x34 then 0x12.
    QByteArray t("\x07\x00\x01\x00\x00", 5);
    t += char(flags);
    t += char(lists & 0xFF);
    t += char(lists >> 8);
    t += char(0);
    t += char(macros & 0xFF);
    t += char(macros >> 8);
    return t;
}

// A status telegram of terminal 7 with `code` at position 4 and the checksums at 8-9 and 11-12.
QByteArray status(int code, int lists, int macros)
{
    // Builds 12 bytes. Cutting it to 10 with left() loses both macro checksum bytes.
    QByteArray t("\x07\x00\x02", 3);
    t += char(code);
    t += QByteArray(3, '\0');
    t += char(lists & 0xFF);
    t += char(lists >> 8);
    t += char(0);
    t += char(macros & 0xFF);
    t += char(macros >> 8);
    return t;
}

class TerminalUpdateTest : public RestaurantTest
{
protected:
    void SetUp() override
    {
        RestaurantTest::SetUp();
        addRestaurant();
        ASSERT_TRUE(load());
        // Only dati changes here, so the host config keeps what the load stored, which the test on
        // a single unknown checksum checks for CHKMacro.
        dati.settings.CHKListe = 0x1234;
        dati.settings.CHKMacro = 0xBEEF;
    }
    // The dispatcher's part: open the answer, run QvPowerOn.
    void powerOnWith(const QByteArray &telegram)
    {
        // Opens the answer telegram for the session's current terminal before QvPowerOn runs, so
        // the calls it makes land in that telegram.
        qvo.BeginTelegram(session.TerminalNumber(), InstrScreen);
        QvPowerOn(context(), session, 3, telegram);
    }

    FakeSession session;
};

TEST_F(TerminalUpdateTest, UpToDateTerminalGoesToTheWaiterChoice)
{
    // Flags 0x01 reports a card reader, and both checksums equal the fixture's, so only the two
    // macro calls follow.
    powerOnWith(powerOn(0x01, 0x1234, 0xBEEF));
    ASSERT_EQ(qvo.telegrams.size(), 1u);
    EXPECT_EQ(qvo.telegrams[0].calls, (Calls{call(cmd::CallMacro, {20}), call(cmd::CallMacro, {21})}));
    EXPECT_FALSE(qvo.telegrams[0].sent) << "the dispatcher sends it";
    EXPECT_EQ(session.state, 1);
    EXPECT_EQ(session.cardReader, true);
    EXPECT_TRUE(diskLog().contains(u"CardReader rilevato sul palmare 7\r\n"_s));
    EXPECT_TRUE(diskLog().contains(u"Liste e macro del palmare 7 già aggiornate"_s));
    EXPECT_TRUE(errors.empty());
}

TEST_F(TerminalUpdateTest, OutdatedTerminalGetsListsAndMacrosAndAnOpenScreen)
{
    session.state = 4;
    // 0xFE has the 0x01 bit clear, so no card reader is detected. Macros 0xBEEE differs from
    // 0xBEEF by one, which is enough to force the update.
    powerOnWith(powerOn(0xFE, 0x1234, 0xBEEE));
    EXPECT_EQ(session.renewedWith, 7) << "a session left in a dialogue is replaced";
    EXPECT_EQ(session.cardReader, false);
    EXPECT_TRUE(
        diskLog().contains(u"CardReader non rilevato sul palmare 7: funzioni transponder disattivate\r\n"_s));
    EXPECT_TRUE(diskLog().contains(u"Aggiornamento liste e/o macro del palmare 7\r\n"_s));

    ASSERT_GE(qvo.telegrams.size(), 3u);
    const RecordedTelegram &first = qvo.telegrams.front();
    EXPECT_TRUE(first.sent);
    EXPECT_EQ(first.instruction, InstrScreen);
    const Calls screen{call(156, {4}),
                       call(cmd::DefineWindow, {0, 0, 0, 160, 160}),
                       call(cmd::ClearWindow),
                       call(33),
                       call(70),
                       call(cmd::SetTextStyle, {65, 65, 0}),
                       call(cmd::GotoXY, {1, 3}),
                       call(cmd::PrintText, {u"AGGIORNAMENTO DATI"_s}),
                       call(cmd::GotoXY, {1, 5}),
                       call(cmd::SetTextStyle, {65, 1, 0}),
                       call(cmd::PrintText, {u"Attendere prego..."_s})};
    ASSERT_GT(first.calls.size(), screen.size());
    // Compares only the first screen.size() calls, then checks that the list data starts right
    // after them and ends with endList().
    EXPECT_EQ(Calls(first.calls.begin(), first.calls.begin() + qint32(screen.size())), screen);
    EXPECT_EQ(first.calls[screen.size()], call(168, {1})) << "the lists follow in the same telegram";
    EXPECT_EQ(first.calls.back(), endList());

    // Then the macros (the drop telegram and 45 macros), then an open screen telegram.
    EXPECT_EQ(qvo.telegrams.size(), 1u + 1u + 45u + 1u);
    EXPECT_EQ(qvo.telegrams[1].calls, (Calls{call(168, {2})}));
    const RecordedTelegram &last = qvo.telegrams.back();
    EXPECT_EQ(last.terminal, 7);
    EXPECT_EQ(last.instruction, InstrScreen);
    EXPECT_FALSE(last.sent);
    EXPECT_EQ(last.calls, (Calls{call(157, {0})}));
    EXPECT_EQ(session.state, 0) << "the dialogue state is left as it is";
    EXPECT_TRUE(errors.empty());
}

TEST_F(TerminalUpdateTest, ShortPowerOnTelegramUpdatesTheTerminal)
{
    // Four bytes stop before the flags, so the card reader counts as absent and a full update
    // follows.
    powerOnWith(QByteArray("\x07\x00\x01\x00", 4));
    EXPECT_EQ(session.cardReader, false);
    EXPECT_EQ(qvo.telegrams.size(), 48u);
    EXPECT_TRUE(diskLog().contains(
        u"Telegramma di accensione del palmare 7 troppo corto (4 byte): liste e macro verranno aggiornate"_s));
    EXPECT_TRUE(errors.empty());
}

TEST_F(TerminalUpdateTest, UnknownChecksumsAreLearnedFromTheFirstStatusReport)
{
    dati.settings.CHKListe = -1;
    dati.settings.CHKMacro = -1;
    // With both checksums -1, even 0xFFFF does not match, so every terminal is updated.
    for (qint32 terminal : {7, 8}) {
        qvo.clear();
        session.terminal = terminal;
        powerOnWith(powerOn(0, 0xFFFF, 0xFFFF));
        EXPECT_EQ(qvo.telegrams.size(), 48u) << "terminal " << terminal << " is updated";
    }

    // Status code 4 returns false and teaches nothing, while code 5 below does.
    EXPECT_FALSE(ApplyStatusReport(context(), status(4, 0x0102, 0x0304), u"[7/1]"_s));
    EXPECT_EQ(dati.settings.CHKListe, -1);

    EXPECT_TRUE(ApplyStatusReport(context(), status(5, 0x0102, 0x0304), u"[7/1]"_s));
    EXPECT_EQ(dati.settings.CHKListe, 0x0102);
    EXPECT_EQ(dati.settings.CHKMacro, 0x0304);
    // 0x0102 is 258 and 0x0304 is 772, stored in the config as decimal text.
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKListe"_s), u"258"_s);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKMacro"_s), u"772"_s);
    EXPECT_TRUE(diskLog().contains(u"[7/1] Aggiornato CHKListe (258)\r\n"_s));
    EXPECT_TRUE(diskLog().contains(u"[7/1] Aggiornato CHKMacro (772)\r\n"_s));

    EXPECT_TRUE(ApplyStatusReport(context(), status(5, 0x0999, 0x0999), u"[8/2]"_s));
    EXPECT_EQ(dati.settings.CHKListe, 0x0102) << "a known checksum is never overwritten";
    EXPECT_FALSE(diskLog().contains(u"[8/2] Aggiornato"_s));

    qvo.clear();
    session.terminal = 9;
    powerOnWith(powerOn(0, 0x0102, 0x0304));
    EXPECT_EQ(qvo.telegrams.size(), 1u) << "a later power-on with those checksums is up to date";
}

TEST_F(TerminalUpdateTest, StatusReportLearnsOnlyTheUnknownChecksum)
{
    dati.settings.CHKListe = -1;
    EXPECT_TRUE(ApplyStatusReport(context(), status(5, 77, 88), u"[7/1]"_s));
    EXPECT_EQ(dati.settings.CHKListe, 77);
    EXPECT_EQ(dati.settings.CHKMacro, 0xBEEF);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKMacro"_s), u"-1"_s) << "left as the load stored it";

    dati.settings.CHKMacro = -1;
    // The truncated report still returns true, but CHKMacro stays unknown.
    EXPECT_TRUE(ApplyStatusReport(context(), status(5, 77, 88).left(10), u"[7/1]"_s));
    EXPECT_EQ(dati.settings.CHKMacro, -1) << "a truncated report teaches nothing";
    EXPECT_TRUE(diskLog().contains(u"[7/1] Rapporto di stato troppo corto (10 byte): checksum ignorati"_s));
}

TEST_F(TerminalUpdateTest, UpdateButtonForgetsTheLearnedChecksums)
{
    const QString crcListe = dati.settings.CRCListe;
    // Resetting both checksums to -1 makes the next power-on update even with the checksums that
    // matched before.
    cmdAggiornaPalmare(context());
    EXPECT_EQ(dati.settings.CHKListe, -1);
    EXPECT_EQ(dati.settings.CHKMacro, -1);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKListe"_s), u"-1"_s);
    EXPECT_EQ(host->GetConfigValue(u"2Ext_Palm_Qv_CHKMacro"_s), u"-1"_s);
    EXPECT_EQ(dati.settings.CRCListe, crcListe);
    EXPECT_TRUE(diskLog().contains(u"Azzerati CHKListe/CHKMacro"_s));
    powerOnWith(powerOn(0, 0x1234, 0xBEEF));
    EXPECT_EQ(qvo.telegrams.size(), 48u);
}

} // namespace
} // namespace quarvo::test
