/*
 * Gives every driver the common reading of link status and telegram bytes, and a default text
 * conversion.
 */
#include "link/QvoDriver.h"

namespace quarvo {

LinkState QvoDriver::linkState() const
{
    const qint32 status = GetLinkStatus();
    if (status >= LinkConnected)
        return LinkState::Connected;
    if (status == LinkConnecting)
        return LinkState::Connecting;
    // Any status other than 1 or more, 0 and -1 reads as Down.
    return status == LinkSearching ? LinkState::Searching : LinkState::Down;
}

qint32 QvoDriver::GetTerminal(const QByteArray &telegram) const
{
    if (telegram.size() < 2)
        return 0;
    // Little-endian: the bytes 0x05, 0x01 give 1 * 256 + 5 = 261.
    return qint32(quint8(telegram[1])) * 256 + quint8(telegram[0]);
}

qint32 QvoDriver::GetInstruction(const QByteArray &telegram) const
{
    return telegram.size() < 3 ? -1 : qint32(quint8(telegram[2]));
}

QString QvoDriver::ConvertText(const QString &text) const
{
    QString out = text;
    // Each character outside Latin-1 (above 0xFF) becomes '?', and all others are kept.
    for (QChar &c : out)
        if (c.unicode() > 0xFF)
            c = QLatin1Char('?');
    return out;
}

} // namespace quarvo
