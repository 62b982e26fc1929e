#pragma once

#include "common/QvoError.h"

#include <QString>

namespace quarvo {

// The system's own run-time errors that the shared conversions raise.
inline QvoError overflowError()
{
    return QvoError(6, QStringLiteral("Overflow"));
}

inline QvoError typeMismatchError()
{
    return QvoError(13, QStringLiteral("Tipo non corrispondente"));
}

// Error 0x80040205 of the decoders, as the signed 32-bit number the system reports.
constexpr qint32 kErrInvalidParameter = qint32(0x80040205u);

} // namespace quarvo
