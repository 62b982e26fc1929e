/*
 * Formats a received telegram as one disk-log line, showing its terminal, its instruction name and
 * each data byte in decimal, and writes it only while disk logging is on.
 */
#include "link/TelegramTrace.h"

#include "common/Bytes.h"
#include "link/Telegram.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

QString teleTraceLine(const QByteArray &telegramma)
{
    // The terminal number is little-endian over bytes 1 and 2: low 5 and high 1 give 261.
    const qint32 terminal = qint32(byteAt(telegramma, 2)) * 256 + byteAt(telegramma, 1);
    const QString name =
        hasByteAt(telegramma, 3) ? NomeIstruzione(byteAt(telegramma, 3)) : u"UNKNOWNINSTR!"_s;
    QString line = u"<<< ["_s + QString::number(terminal) + u" - "_s + name + u']';
    line.reserve(line.size() + 4 * telegramma.size());
    // Digit by digit into the reserved line: this runs for every telegram while the disk log is on.
    for (qsizetype pos = 4; pos <= telegramma.size(); ++pos) {
        const int value = byteAt(telegramma, pos);
        line += u' ';
        // Leading zeros are left out: 205 writes 2, 0, 5 and 7 writes only 7. Together with the
        // space, that is at most four characters per byte, as reserved above.
        if (value >= 100)
            line += QChar(u'0' + value / 100);
        if (value >= 10)
            line += QChar(u'0' + value / 10 % 10);
        line += QChar(u'0' + value % 10);
    }
    return line;
}

void LogTele(Logger &log, const QByteArray &telegramma)
{
    if (log.DiskLog())
        log.AddDiskLog(teleTraceLine(telegramma), true, false);
}

} // namespace quarvo
