/*
 * Writes a PNG by hand in three passes: each pixel becomes an index into a palette built as
 * colours appear, the indices are packed into rows at the fewest bits per pixel the palette needs,
 * and the rows are deflated with zlib. The result is wrapped in the IHDR, PLTE, IDAT and IEND
 * chunks, each with its length and CRC. When the picture has more than 256 colours or compression
 * fails, Qt's own PNG writer is used instead.
 */
#include "ScreenPng.h"

#include "common/Crc32.h"

#include <QBuffer>
#include <QList>
#include <QtEndian>

#include <zlib.h>

#include <utility>

namespace quarvo::web {

namespace {

// PNG stores every integer most significant byte first.
void appendBigEndian(QByteArray &out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

// The length counts the data only, while the CRC covers the type and the data but not the length,
// hence typeAt. The type array holds a terminating NUL, and only its 4 letters are written.
void appendChunk(QByteArray &out, const char (&type)[5], const QByteArray &data)
{
    appendBigEndian(out, quint32(data.size()));
    const qsizetype typeAt = out.size();
    out.append(type, 4).append(data);
    appendBigEndian(out, quint32(CRC32(QByteArrayView(out).sliced(typeAt))));
}

QByteArray qtPng(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

QByteArray screenPng(const QImage &image)
{
    // RGB32 lets each scan line be read as an array of QRgb; a picture already in it is used as it
    // is.
    const QImage picture =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const int width = picture.width();
    const int height = picture.height();
    // Each pixel's palette index. Text and lines alternate between two colours: the colours of
    // the last two runs are looked at before the palette (0 is none: every colour is opaque).
    QByteArray indices(qsizetype(width) * height, Qt::Uninitialized);
    QList<QRgb> colours;
    QRgb recent[2] = {0, 0};
    uchar recentIndex[2] = {0, 0};
    auto *index = reinterpret_cast<uchar *>(indices.data());
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alpha is forced to 0xFF, so the 0 that starts in recent never matches a real pixel.
            const QRgb colour = row[x] | 0xFF000000u;
            // Black text on white: white gets index 0, black index 1 and recent becomes {black,
            // white}; the next white is a swap with no palette search. Only a third colour
            // searches.
            if (colour != recent[0]) {
                if (colour == recent[1]) {
                    std::swap(recent[0], recent[1]);
                    std::swap(recentIndex[0], recentIndex[1]);
                } else {
                    qsizetype i = colours.indexOf(colour);
                    if (i < 0) {
                        // A 257th colour does not fit in 8 bits.
                        if (colours.size() == 256)
                            return qtPng(picture);
                        colours.append(colour);
                        i = colours.size() - 1;
                    }
                    recent[1] = recent[0];
                    recentIndex[1] = recentIndex[0];
                    recent[0] = colour;
                    recentIndex[0] = uchar(i);
                }
            }
            *index++ = recentIndex[0];
        }
    }
    // 2 colours take 1 bit, 3 or 4 take 2, 5 to 16 take 4, 17 to 256 take 8.
    const int depth = colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
    // Rounded up to whole bytes: a width of 131 at 4 bits is 524 bits, so 66 bytes.
    const qsizetype rowBytes = (qsizetype(width) * depth + 7) / 8;
    // Each row: filter type 0 (none), then the indices packed from the byte's highest bit.
    QByteArray raw(height * (rowBytes + 1), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(raw.data());
    const auto *in = reinterpret_cast<const uchar *>(indices.constData());
    for (int y = 0; y < height; ++y) {
        *out++ = 0;
        uint bits = 0;
        int used = 0;
        for (int x = 0; x < width; ++x) {
            // Since depth divides 8, used reaches exactly 8 at each full byte. Bits left at a
            // row's end are moved to the byte's top with zeros below: a width of 3 at 2 bits
            // leaves 6 bits, shifted by 2.
            bits = (bits << depth) | *in++;
            used += depth;
            if (used == 8) {
                *out++ = uchar(bits);
                bits = 0;
                used = 0;
            }
        }
        if (used > 0)
            *out++ = uchar(bits << (8 - used));
    }
    // compressBound is the largest output zlib can produce; compress2 sets packedSize to the real
    // length, which the truncate keeps.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), Z_BEST_SPEED) != Z_OK)
        return qtPng(picture);
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    // Bit depth, colour type 3 (palette), deflate, no filter method but the standard, no interlace.
    header.append(char(depth)).append(char(3)).append(char(0)).append(char(0)).append(char(0));
    QByteArray palette;
    // Palette entries follow index order, 3 bytes (red, green, blue) each; alpha is not kept.
    for (QRgb c : std::as_const(colours))
        palette.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "PLTE", palette);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace quarvo::web
