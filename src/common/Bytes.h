#pragma once

#include <QByteArray>

namespace quarvo {

// Telegram and printer data count positions from 1. These read byte `pos1` (1-based) and answer
// 0 / false for a position outside the data, so no reader ever steps past the end.
inline bool hasByteAt(const QByteArray &bytes, qsizetype pos1)
{
    return pos1 >= 1 && pos1 <= bytes.size();
}

inline quint8 byteAt(const QByteArray &bytes, qsizetype pos1)
{
    return hasByteAt(bytes, pos1) ? quint8(bytes[pos1 - 1]) : quint8(0);
}

} // namespace quarvo
