// The screen's PNG decodes to exactly the picture drawn, at every packing of its palette.
#include "ScreenPng.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct Case
{
    int colours;
    int width;
    int height;
    int bitDepth; // of the PNG written; 8 with more than 256 colours too (Qt's own 32-bit PNG)
};

// Colours in a pattern that uses each of them and changes along rows and columns.
QImage picture(const Case &c)
{
    QImage image(c.width, c.height, QImage::Format_RGB32);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int i = (x * 7 + y * 3 + (x / 5) * (y / 4)) % c.colours;
            image.setPixel(x, y, qRgb(i & 0xFF, (i >> 8) * 40, (i * 13) & 0xFF));
        }
    return image;
}

TEST(ScreenPngTest, DecodesToThePixelsDrawn)
{
    // Widths that leave a row's last byte partly filled at 1, 2 and 4 bits per pixel.
    const Case cases[] = {{1, 160, 160, 1},  {2, 13, 5, 1},    {3, 7, 9, 2},
                          {4, 160, 160, 2},  {5, 160, 160, 4}, {16, 3, 40, 4},
                          {17, 160, 160, 8}, {256, 40, 40, 8}, {300, 40, 40, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, " << c.width << " x " << c.height);
        const QImage drawn = picture(c);
        const QByteArray png = quarvo::web::screenPng(drawn);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), drawn);
        // IHDR's bit depth: the fewest bits the palette needs.
        EXPECT_EQ(int(quint8(png.at(24))), c.bitDepth);
    }
}

} // namespace
