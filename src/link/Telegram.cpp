/*
 * Reads received terminal telegrams by 1-based position. The key-string readers split the data
 * after the header into scan codes and key codes. ParseQvoNumber and EstraiNumero walk those two
 * lists in step to rebuild what was typed on the keypad. GetScanCodes and GetKeyCodes first ask
 * QvoDriver whether the telegram is KEYBSTRINGINSTR, so both number parsers throw for any other
 * kind. NomeIstruzione names instruction codes for traces, and DecodeFax expands the zero runs of
 * a compressed fax payload.
 */
#include "link/Telegram.h"

#include "common/Bytes.h"
#include "common/QvoError.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

void requireKeyString(const QvoDriver &qvo, const QByteArray &tele, const QString &function)
{
    if (qvo.GetInstruction(tele) != KEYBSTRINGINSTR)
        throw QvoError(515, u"La funzione "_s + function +
                                u" può essere utilizzata solo con telegrammi di tipo KEYBSTRINGINSTR!"_s);
}

// Bytes at first, first + 2, ... up to `last` (1-based, inclusive).
QByteArray everyOther(const QByteArray &tele, qsizetype first, qsizetype last)
{
    QByteArray out;
    // Stops at `last` or at the first position the telegram does not have; for example, first 5
    // and last 9 on an 8-byte telegram give positions 5 and 7.
    for (qsizetype pos = first; pos <= last && hasByteAt(tele, pos); pos += 2)
        out += char(byteAt(tele, pos));
    return out;
}

QByteArray scanCodes(const QByteArray &tele)
{
    // Ends one before the last byte so a trailing scan code without its key code is dropped. A
    // 10-byte telegram gives scan positions 5, 7 and 9, matching key positions 6, 8 and 10, so
    // both lists always have the same length.
    return everyOther(tele, 5, tele.size() - 1);
}

QByteArray keyCodes(const QByteArray &tele)
{
    return everyOther(tele, 6, tele.size());
}

// The leading number of `text` ("12.5x" gives 12.5): optional sign, digits, one full stop.
double leadingNumber(const QByteArray &text)
{
    qsizetype end = 0;
    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;
    bool dot = false;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !dot))) {
        dot = dot || text[end] == '.';
        ++end;
    }
    bool ok = false;
    const double v = text.left(end).toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

QString NomeIstruzione(qint32 codice)
{
    // Built once, on the first call; the lookup is a linear scan of this table.
    static const struct
    {
        qint32 code;
        QString name;
    } names[] = {
        {DRIVERINSTR, u"DRIVERINSTR"_s},
        {ASCIISCREENINSTR, u"ASCIISCREENINSTR"_s},
        {KEYBINSTR, u"KEYBINSTR"_s},
        {KEYBSTRINGINSTR, u"KEYBSTRINGINSTR"_s},
        {TAGDATAINSTR, u"TAGDATAINSTR"_s},
        {SCANDATAINSTR, u"SCANDATAINSTR"_s},
        {BLUETOOTHINSTR, u"BLUETOOTHINSTR"_s},
        {COMDATAINSTR, u"COMDATAINSTR"_s},
        {COMSTATUSINSTR, u"COMSTATUSINSTR"_s},
        {COMREADYINSTR, u"COMREADYINSTR"_s},
        {COMTIMEOUTINSTR, u"COMTIMEOUTINSTR"_s},
        {DEFINEMACROINSTR, u"DEFINEMACROINSTR"_s},
        {PROGRAMKEYINSTR, u"PROGRAMKEYINSTR"_s},
        {QUARVOPOWERONINSTR, u"QUARVOPOWERONINSTR"_s},
        {BOOTPOWERONINSTR, u"BOOTPOWERONINSTR"_s},
        {QUARVOPOWEROFFINSTR, u"QUARVOPOWEROFFINSTR"_s},
        {REQFONTPROPERTIES, u"REQFONTPROPERTIES"_s},
        {XMTFONTPROPERTIES, u"XMTFONTPROPERTIES"_s},
        {HOSTLOGININSTR, u"HOSTLOGININSTR"_s},
        {RESETQUARVOINSTR, u"RESETQUARVOINSTR"_s},
        {FAXDATAINSTR, u"FAXDATAINSTR"_s},
        {QVSTATUSINSTR, u"QVSTATUSINSTR"_s},
        {XMTMACROCHECKSUMINSTR, u"XMTMACROCHECKSUMINSTR"_s},
    };
    for (const auto &n : names)
        if (n.code == codice)
            return n.name;
    return u"UNKNOWNINSTR!"_s;
}

quint8 firstScanCode(const QByteArray &tele)
{
    return byteAt(tele, 5);
}

quint8 firstKeyCode(const QByteArray &tele)
{
    return byteAt(tele, 6);
}

QByteArray GetScanCodes(const QvoDriver &qvo, const QByteArray &tele)
{
    requireKeyString(qvo, tele, u"GetScanCodes"_s);
    return scanCodes(tele);
}

QByteArray GetKeyCodes(const QvoDriver &qvo, const QByteArray &tele)
{
    requireKeyString(qvo, tele, u"GetKeyCodes"_s);
    return keyCodes(tele);
}

QString ParseQvoNumber(const QvoDriver &qvo, const QByteArray &telegram, qint32 fromIndex, bool ignoreDot,
                       const QString &defValue)
{
    const QByteArray s = GetScanCodes(qvo, telegram);
    const QByteArray k = GetKeyCodes(qvo, telegram);
    QString typed;
    bool started = false;
    // The first pair read is (fromIndex + 1) \ 2, without overflow; none before the first pair.
    const qsizetype start = fromIndex < 1 ? 1 : qsizetype(fromIndex / 2 + fromIndex % 2);
    // Pair i of the scan codes lines up with pair i of the key codes; for example, fromIndex 5
    // starts at pair 3, which is positions 9 and 10.
    for (qsizetype i = start; i <= s.size(); ++i) {
        if (byteAt(s, i) != scan::Keypad) {
            if (started)
                break;
            continue;
        }
        started = true;
        const quint8 key = byteAt(k, i);
        if (key == key::Comma && ignoreDot)
            continue;
        // Keypad keys other than digits, comma, confirm and cancel are passed over. For example,
        // 1, 2, comma, 5, confirm with ignoreDot gives "125".
        if (key == key::Comma || (key >= '0' && key <= '9')) {
            typed += QLatin1Char(char(key));
        } else if (key == key::Confirm) {
            break;
        } else if (key == key::Cancel || key == key::Cancel2) {
            // Cancel throws away everything typed, so the caller gets defValue.
            typed.clear();
            break;
        }
    }
    return typed.isEmpty() ? defValue : typed;
}

double EstraiNumero(const QvoDriver &qvo, Logger &log, const QByteArray &telegram)
{
    log.AddDiskLog(u"Estrazione numero..."_s);
    const QByteArray s = GetScanCodes(qvo, telegram);
    const QByteArray k = GetKeyCodes(qvo, telegram);
    QByteArray typed;
    // Unlike ParseQvoNumber, this scans from the first pair, only a confirm returns, and each
    // non-keypad pair restarts the input.
    for (qsizetype i = 1; i <= s.size(); ++i) {
        if (byteAt(s, i) != scan::Keypad) {
            typed.clear();
            continue;
        }
        const quint8 key = byteAt(k, i);
        if (key == key::Confirm) {
            // A confirm with nothing before it is ignored, and scanning goes on to a later
            // confirm.
            if (typed.isEmpty())
                continue;
            // For example, 1, 2, comma, 5, confirm builds "12.5" and returns 12.5. Any other
            // keypad key stays in the text and ends the number that leadingNumber reads.
            const double value = leadingNumber(typed);
            log.AddDiskLog(u"Estratto numero "_s + QString::fromLatin1(typed) + u" -> "_s +
                           QString::number(value, 'g', 15));
            return value;
        }
        typed += key == key::Comma ? '.' : char(key);
    }
    log.AddDiskLog(u"Nessun numero estratto"_s);
    // Also reached when digits were typed but never confirmed.
    return -1;
}

QByteArray DecodeFax(const QByteArray &telegram)
{
    constexpr qsizetype kPayload = 9;
    // With a flag other than 1, the payload is copied as it is from position 9; it is empty for a
    // telegram under 9 bytes.
    if (byteAt(telegram, 6) != 1)
        return telegram.size() >= kPayload ? telegram.mid(kPayload - 1) : QByteArray();
    QByteArray out;
    out.reserve(telegram.size());
    for (qsizetype pos = kPayload; pos <= telegram.size(); ++pos) {
        const quint8 b = byteAt(telegram, pos);
        if (b != 0) {
            out += char(b);
            continue;
        }
        // Steps to the count byte; for example, 41 00 03 decodes to 41 followed by four zero
        // bytes.
        ++pos;
        out.append(qsizetype(byteAt(telegram, pos)) + 1, '\0');
    }
    return out;
}

} // namespace quarvo
