#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace quarvo::test {

// The permission bits of `path` (0600, 0755, ...); -1 when it does not exist.
inline int fileMode(const QString &path)
{
    using StatBuffer = struct stat;
    StatBuffer st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace quarvo::test
