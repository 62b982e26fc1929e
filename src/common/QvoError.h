#pragma once

#include <QString>

#include <exception>

namespace quarvo {

// The system's run-time error: where a routine "raises error N with text T".
// Caught at the boundary of the routine that traps errors and reported there.
struct QvoError : std::exception
{
    QvoError(qint32 n, QString t) : number(n), text(std::move(t)) {}
    const char *what() const noexcept override { return "QvoError"; }

    qint32 number;
    QString text;
};

} // namespace quarvo
