#pragma once

#include "RecordingDriver.h"

#include <QString>

namespace quarvo::test {

// Short forms of the calls in the expected tables of the content tests.
inline DriverCall row(const QString &text)
{
    return {cmd::PrintText, {text + QLatin1Char('\r')}};
}
inline DriverCall call(int id, const QVariantList &args = {})
{
    return {id, args};
}
inline DriverCall beginList(const QString &id)
{
    return {cmd::BeginList, {id}};
}
inline DriverCall endList()
{
    return {cmd::EndList, {}};
}
inline QString chr(int code)
{
    return QString(QChar(char16_t(code)));
}

} // namespace quarvo::test
