/*
 * Handles a terminal's power-on and status reports to keep its lists and macros in step with the
 * host. At power-on the two 16-bit checksums in the telegram are compared with CHKListe and
 * CHKMacro. When both match, the start macros run and the dialogue state becomes 1; otherwise the
 * update screen is shown, lists and macros are sent, and a screen telegram carrying UpdateDone is
 * left open. Status telegrams with code 5 fill in a checksum only while it is -1, in memory and in
 * the configuration. cmdAggiornaPalmare puts both back to -1, so the next power-on updates each
 * terminal and a later report relearns the values.
 */
#include "content/TerminalUpdate.h"

#include "common/Bytes.h"
#include "common/Macros.h"
#include "common/QvoError.h"
#include "content/Dati.h"
#include "content/ListDownload.h"
#include "content/MacroCatalogue.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Positions in the power-on telegram.
constexpr qsizetype kPowerOnFlags = 6;
constexpr qsizetype kPowerOnListChecksum = 7;
constexpr qsizetype kPowerOnMacroChecksum = 10;
// Position 11 is the macro checksum's high byte, so a shorter telegram lacks a complete macro
// checksum.
constexpr qsizetype kPowerOnLength = 11;
// Positions in the status telegram.
constexpr qsizetype kStatusCode = 4;
constexpr int kStatusChecksums = 5;
constexpr qsizetype kStatusListChecksum = 8;
constexpr qsizetype kStatusMacroChecksum = 11;
// Position 12 is the high byte of the macro checksum at 11..12.
constexpr qsizetype kStatusLength = 12;

// The 16-bit value whose low byte is at `lowPosition` (1-based) and high byte right after it.
qint32 telegramWord(const QByteArray &telegram, qsizetype lowPosition)
{
    // Low byte first: a low byte of 0x34 and a high byte of 0x12 give 18*256+52 = 4660.
    return qint32(byteAt(telegram, lowPosition + 1)) * 256 + byteAt(telegram, lowPosition);
}

QString hexBytes(const QByteArray &telegram)
{
    return QString::fromLatin1(telegram.toHex(' ').toUpper());
}

void showUpdateScreen(QvoDriver &qvo)
{
    qvo.Cmd(cmd::DisplayMode, {4});
    qvo.DefineWindow(0, 0, 0, 160, 160);
    qvo.ClearWindow();
    qvo.Cmd(cmd::TextScreen);
    qvo.Cmd(cmd::TextCursor);
    qvo.SetTextStyle(65, 65, 0);
    qvo.GotoXY(1, 3);
    qvo.PrintText(u"AGGIORNAMENTO DATI"_s);
    qvo.GotoXY(1, 5);
    qvo.SetTextStyle(65, 1, 0);
    qvo.PrintText(u"Attendere prego..."_s);
}

void powerOn(const ContentContext &ctx, PowerOnSession &session, const QByteArray &telegram)
{
    // A terminal that powers on while its session is in a dialogue (state not 0) gets a fresh
    // session for the number in the telegram; a session at state 0 is kept.
    if (session.DialogueState() != 0)
        session.Renew(ctx.qvo.GetTerminal(telegram));
    const qint32 n = session.TerminalNumber();
    if (telegram.size() < kPowerOnLength)
        ctx.log.AddDiskLog(
            u"Telegramma di accensione del palmare %1 troppo corto (%2 byte): liste e macro verranno "
            u"aggiornate"_s.arg(QString::number(n), QString::number(telegram.size())));
    // Bit 0 of the flags byte tells whether a card reader is fitted.
    const bool cardReader = (byteAt(telegram, kPowerOnFlags) & 1) != 0;
    ctx.log.AddDiskLog(
        cardReader ? u"CardReader rilevato sul palmare %1"_s.arg(n)
                   : u"CardReader non rilevato sul palmare %1: funzioni transponder disattivate"_s.arg(n));
    session.SetCardReader(cardReader);

    const Settings &s = ctx.dati.settings;
    // A short telegram is never up to date, so it forces a full update even when its partial bytes
    // match.
    const bool upToDate = telegram.size() >= kPowerOnLength &&
                          telegramWord(telegram, kPowerOnListChecksum) == s.CHKListe &&
                          telegramWord(telegram, kPowerOnMacroChecksum) == s.CHKMacro;
    if (upToDate) {
        ctx.log.AddDiskLog(u"Liste e macro del palmare %1 già aggiornate"_s.arg(n));
        ctx.qvo.CallMacro(macro::INITQUARVO);
        ctx.qvo.CallMacro(macro::SELCAMERIERE);
        session.SetDialogueState(1);
        return;
    }
    ctx.log.AddDiskLog(u"Aggiornamento liste e/o macro del palmare %1"_s.arg(n));
    showUpdateScreen(ctx.qvo);
    InviaListe(ctx, n);
    // The update waits behind other terminals' replies: their waiters are at work.
    ctx.qvo.SendBulkTelegram(n);
    // Macros follow only after the list telegrams have been flushed.
    InviaMacro(ctx, n);
    // The new screen telegram is not sent here; it stays open carrying UpdateDone.
    ctx.qvo.BeginTelegram(n, InstrScreen);
    ctx.qvo.Cmd(cmd::UpdateDone, {0});
}

void learn(const ContentContext &ctx, qint32 &checksum, qint32 reported, const QString &key,
           const QString &logText)
{
    // Learns only once: a known checksum (not -1) is kept even if the terminal reports another
    // value, until cmdAggiornaPalmare resets it.
    if (checksum != -1)
        return;
    // Memory changes before the configuration write, so if SetConfigValue throws, the value is
    // learned for this run only.
    checksum = reported;
    ctx.log.AddDiskLog(logText.arg(reported));
    ctx.host.SetConfigValue(key, QString::number(reported));
}

} // namespace

void QvPowerOn(const ContentContext &ctx, PowerOnSession &session, qint32 index, const QByteArray &telegram)
{
    try {
        powerOn(ctx, session, telegram);
    } catch (const QvoError &e) {
        // Both error kinds report the index and the telegram in hex; bytes 0x0a 0xff appear as "0A
        // FF".
        ctx.reportError(u"formMain.QvPowerOn(%1, %2)"_s.arg(QString::number(index), hexBytes(telegram)),
                        e.number, e.text);
    } catch (const std::exception &e) {
        ctx.reportError(u"formMain.QvPowerOn(%1, %2)"_s.arg(QString::number(index), hexBytes(telegram)), 0,
                        QString::fromLocal8Bit(e.what()));
    }
}

bool ApplyStatusReport(const ContentContext &ctx, const QByteArray &telegram, const QString &logPrefix)
{
    // Any status code other than 5 is not a checksum report, and the function returns false
    // without changing anything.
    if (byteAt(telegram, kStatusCode) != kStatusChecksums)
        return false;
    if (telegram.size() < kStatusLength) {
        ctx.log.AddDiskLog(logPrefix + u" Rapporto di stato troppo corto (%1 byte): checksum ignorati"_s.arg(
                                           telegram.size()));
        // A short code-5 report still counts as a checksum report (true) but learns nothing.
        return true;
    }
    Settings &s = ctx.dati.settings;
    // The list checksum is at 8..9 and the macro checksum at 11..12. If the first configuration
    // write throws, CHKMacro is not learned.
    learn(ctx, s.CHKListe, telegramWord(telegram, kStatusListChecksum), settingkey::CHKListe,
          logPrefix + u" Aggiornato CHKListe (%1)"_s);
    learn(ctx, s.CHKMacro, telegramWord(telegram, kStatusMacroChecksum), settingkey::CHKMacro,
          logPrefix + u" Aggiornato CHKMacro (%1)"_s);
    return true;
}

void cmdAggiornaPalmare(const ContentContext &ctx)
{
    Settings &s = ctx.dati.settings;
    // Memory and configuration are both reset, so the reset survives a restart. A failing first
    // write leaves CHKMacro as it was.
    s.CHKListe = -1;
    ctx.host.SetConfigValue(settingkey::CHKListe, u"-1"_s);
    s.CHKMacro = -1;
    ctx.host.SetConfigValue(settingkey::CHKMacro, u"-1"_s);
    ctx.log.AddDiskLog(u"Azzerati CHKListe/CHKMacro"_s);
}

} // namespace quarvo
