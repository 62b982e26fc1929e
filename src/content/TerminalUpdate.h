#pragma once

#include "content/ContentContext.h"

#include <QByteArray>

namespace quarvo {

// The session of the terminal that powered on, as the power-on needs it. The session registry
// provides it for one slot of Palmari.
class PowerOnSession
{
public:
    virtual ~PowerOnSession() = default;
    // The session's dialogue state (statoCor).
    virtual qint32 DialogueState() const = 0;
    // Puts a new session for terminal `snr` in the slot, in place of the current one.
    virtual void Renew(qint32 snr) = 0;
    // The terminal number (snr) of the session in the slot.
    virtual qint32 TerminalNumber() const = 0;
    virtual void SetCardReader(bool present) = 0;
    virtual void SetDialogueState(qint32 state) = 0;
};

// Power-on of a terminal (QvPowerOn), into the telegram the dispatcher opened for it: renews a
// session left in a dialogue, records the card reader, and either starts the waiter choice
// (checksums equal to CHKListe and CHKMacro) or shows the update screen and sends the lists and
// macros as bulk telegrams (SendBulkTelegram: other terminals' replies may go first), leaving a
// new screen telegram open. Errors go to the central error report as
// "formMain.QvPowerOn(index, telegram)". Never throws.
void QvPowerOn(const ContentContext &ctx, PowerOnSession &session, qint32 index, const QByteArray &telegram);

// A status telegram: when it carries code 5 at position 4, an unknown CHKListe or CHKMacro
// learns the checksum the terminal reports, in the settings, the configuration and the disk log
// (lines start with `logPrefix`). Returns whether it was a checksum report. A configuration write
// failure throws QvoError after the settings changed.
bool ApplyStatusReport(const ContentContext &ctx, const QByteArray &telegram, const QString &logPrefix);

// The "update terminals" button (cmdAggiornaPalmare): forgets the learned checksums, so every
// terminal is updated at its next power-on. Throws the host server's QvoError.
void cmdAggiornaPalmare(const ContentContext &ctx);

} // namespace quarvo
