#pragma once

#include <QByteArray>
#include <QImage>

namespace quarvo::web {

// The handheld's screen picture as PNG, made for a picture of few colours that is sent again at
// every key: a palette of the colours it has, packed at the fewest bits per pixel they need (a
// handheld screen has a handful: 4 bits), rows unfiltered, at zlib's fastest level. It decodes
// to exactly the pixels of `picture` (opaque: its alpha is not kept). A picture of more than 256
// colours is written as Qt writes it.
QByteArray screenPng(const QImage &picture);

} // namespace quarvo::web
