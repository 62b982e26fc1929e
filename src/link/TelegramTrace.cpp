#include "link/TelegramTrace.h"

#include "common/Bytes.h"
#include "link/Telegram.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

QString teleTraceLine(const QByteArray &telegramma)
{
    const long terminal = long(byteAt(telegramma, 2)) * 256 + byteAt(telegramma, 1);
    const QString name =
        hasByteAt(telegramma, 3) ? NomeIstruzione(byteAt(telegramma, 3)) : u"UNKNOWNINSTR!"_s;
    QString line = u"<<< ["_s + QString::number(terminal) + u" - "_s + name + u']';
    line.reserve(line.size() + 4 * telegramma.size());
    for (qsizetype pos = 4; pos <= telegramma.size(); ++pos)
        line += u' ' + QString::number(byteAt(telegramma, pos));
    return line;
}

void LogTele(Logger &log, const QByteArray &telegramma)
{
    if (log.DiskLog())
        log.AddDiskLog(teleTraceLine(telegramma), true, false);
}

} // namespace quarvo
