/*
 * Computes the standard CRC-32, eight bytes per step with the sliced tables, then the remaining
 * bytes one at a time, and finally inverts the result.
 */
#include "common/Crc32.h"

#include <QtEndian>

namespace quarvo {

qint32 CRC32(QByteArrayView dati)
{
    const auto &t = kCrc32Tables;
    quint32 crc = 0xFFFFFFFFu;
    const char *p = dati.data();
    qsizetype left = dati.size();
    for (; left >= 8; left -= 8, p += 8) {
        // The running CRC is folded into the first four bytes; the earliest byte has the most
        // bytes after it, so it uses t[7].
        const quint32 lo = qFromLittleEndian<quint32>(p) ^ crc;
        const quint32 hi = qFromLittleEndian<quint32>(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // This handles the 0 to 7 bytes left after the eight-byte steps, with the classic table.
    for (; left > 0; --left, ++p)
        crc = t[0][(crc ^ quint8(*p)) & 0xFF] ^ (crc >> 8);
    return qint32(~crc);
}

} // namespace quarvo
