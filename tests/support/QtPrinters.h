#pragma once

// GoogleTest prints these Qt values as readable text in failure messages instead of raw bytes.
// Every test program gets this header through quarvo_testsupport's compile options.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "bytes[" << b.toHex(' ').toStdString() << ']';
}

inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
