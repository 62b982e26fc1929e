#pragma once

// Lets GoogleTest print texts and byte strings readably in failure messages (without these it
// prints them as lists of raw elements). Include it in a test or fixture header that compares them.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Bytes in hexadecimal: a drawing or telegram is rarely printable text.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << bytes.size() << " bytes [" << bytes.toHex(' ').toStdString() << ']';
}
