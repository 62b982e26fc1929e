#pragma once

#include <QByteArrayView>

#include <array>

namespace quarvo {

// The tables of the common CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), built at compile
// time. Table 0 is the classic byte-at-a-time table; table k gives the CRC of a byte followed by k
// zero bytes, so that eight bytes are folded in at once (slicing by eight).
constexpr std::array<std::array<quint32, 256>, 8> makeCrc32Tables()
{
    std::array<std::array<quint32, 256>, 8> tables{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (quint32 n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}
inline constexpr std::array<std::array<quint32, 256>, 8> kCrc32Tables = makeCrc32Tables();

// CRC-32 of `dati`, returned as the signed 32-bit value the system stores ("123456789" gives
// 0xCBF43926, that is -873187034).
qint32 CRC32(QByteArrayView dati);

} // namespace quarvo
