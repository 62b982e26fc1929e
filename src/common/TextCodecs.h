#pragma once

#include <QString>

namespace quarvo {

// The program's own text codings. A "character" here carries one byte: decoders return texts of
// characters 0-255; encoders read a character beyond 255 as "?".

// Each character's code as eight "0"/"1", most significant bit first.
QString EncodeBase2(const QString &testo);
// Eight characters per decoded character, weights 128 down to 1; a position counts when it is
// "1". Throws QvoError 0x80040205 "DecodeBase2(<bit>): parametro non valido!" when the length is
// not a multiple of 8.
QString DecodeBase2(const QString &bit);
// One 6-bit digit per character ("0"-"9", "A"-"Z", "a"-"z", "$", "%"), bits joined and cut to
// whole bytes. Throws QvoError 0x80040205 "DecodeBase64(<testo>): parametro non valido!" for any
// other character.
QString DecodeBase64(const QString &testo);
// "0"-"9" and "A"-"F" as 0-15; anything else (lower case included) as 0.
qint32 HexDigit(QChar c);
// One character per pair of hex digits; an odd last character is ignored.
QString DecodeHex(const QString &testo);

} // namespace quarvo
