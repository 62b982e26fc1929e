#pragma once

#include <QByteArrayView>

#include <array>

namespace quarvo {

// The 256-entry table of the common CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), built
// at compile time.
constexpr std::array<quint32, 256> makeCrc32Table()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
inline constexpr std::array<quint32, 256> kCrc32Table = makeCrc32Table();

// CRC-32 of `dati`, returned as the signed 32-bit value the system stores ("123456789" gives
// 0xCBF43926, that is -873187034).
qint32 CRC32(QByteArrayView dati);

} // namespace quarvo
