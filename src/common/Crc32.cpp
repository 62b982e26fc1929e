#include "common/Crc32.h"

namespace quarvo {

qint32 CRC32(QByteArrayView dati)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : dati)
        crc = kCrc32Table[(crc ^ quint8(c)) & 0xFF] ^ (crc >> 8);
    return qint32(~crc);
}

} // namespace quarvo
