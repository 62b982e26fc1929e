#pragma once

#include "common/KeyCodes.h"

#include <QByteArray>
#include <QString>

namespace quarvo {

class Logger;
class QvoDriver;

// A received telegram: byte 1 terminal low, byte 2 terminal high, byte 3 instruction, data from
// byte 4 on (positions count from 1). Every reader below accepts telegrams of any length and
// content and never reads past the end.

// Instruction codes of telegrams.
enum TelegramInstruction : qint32 {
    DRIVERINSTR = 0,
    ASCIISCREENINSTR = 16,
    KEYBINSTR = 32,
    KEYBSTRINGINSTR = 33,
    TAGDATAINSTR = 34,
    SCANDATAINSTR = 35,
    BLUETOOTHINSTR = 36,
    COMDATAINSTR = 40,
    COMSTATUSINSTR = 41,
    COMREADYINSTR = 42,
    COMTIMEOUTINSTR = 43,
    DEFINEMACROINSTR = 44,
    PROGRAMKEYINSTR = 45,
    QUARVOPOWERONINSTR = 48,
    BOOTPOWERONINSTR = 49,
    QUARVOPOWEROFFINSTR = 52,
    REQFONTPROPERTIES = 80,
    XMTFONTPROPERTIES = 81,
    HOSTLOGININSTR = 96,
    RESETQUARVOINSTR = 101,
    FAXDATAINSTR = 144,
    QVSTATUSINSTR = 145,
    XMTMACROCHECKSUMINSTR = 252,
};

// Scan and key code of the first pair (positions 5 and 6); 0 when the telegram is shorter.
quint8 firstScanCode(const QByteArray &tele);
quint8 firstKeyCode(const QByteArray &tele);

// The name of an instruction code ("KEYBSTRINGINSTR"); "UNKNOWNINSTR!" for any other code.
QString NomeIstruzione(qint32 codice);

// Scan codes of a key-string telegram: the bytes at positions 5, 7, 9, ... that have a key code
// after them. Throws QvoError 515 when `qvo` does not read the telegram as KEYBSTRINGINSTR.
QByteArray GetScanCodes(const QvoDriver &qvo, const QByteArray &tele);
// Key codes of a key-string telegram: the bytes at positions 6, 8, 10, ... Throws as above.
QByteArray GetKeyCodes(const QvoDriver &qvo, const QByteArray &tele);

// The number typed on the keypad, as text, reading key pairs from pair (fromIndex + 1) / 2 on
// (at least the first): digits and commas (commas skipped when `ignoreDot`) up to confirm;
// keys before the first keypad key are skipped, any other key after it ends the number.
// `defValue` when no digit was typed or the input was cancelled. Throws as GetScanCodes.
QString ParseQvoNumber(const QvoDriver &qvo, const QByteArray &telegram, qint32 fromIndex, bool ignoreDot,
                       const QString &defValue);

// The number confirmed on the keypad (comma as decimal separator), with its disk-log lines; a
// key that is not on the keypad clears what was typed before it. -1 when nothing was confirmed.
// Throws as GetScanCodes.
double EstraiNumero(const QvoDriver &qvo, Logger &log, const QByteArray &telegram);

// The payload of a fax telegram, from position 9. With compression flag 1 (position 6) a 0 byte
// followed by a count n stands for n + 1 zero bytes; a 0 with its count missing at the end gives
// one zero byte.
QByteArray DecodeFax(const QByteArray &telegram);

} // namespace quarvo
