#include "common/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace quarvo {

bool makePrivateFolder(const QString &folder, QString *why)
{
    constexpr QFileDevice::Permissions kPrivateFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The missing folders, outermost first.
    QStringList missing;
    for (QString at = QFileInfo(folder).absoluteFilePath(); !QFileInfo::exists(at);
         at = QFileInfo(at).absolutePath()) {
        if (missing.contains(at))
            break; // the root itself is missing: nothing to create
        missing.prepend(at);
    }
    for (const QString &path : std::as_const(missing)) {
        // Made with its permissions at once: no moment in which others could open it.
        if (!QDir().mkdir(path, kPrivateFolder) && !QFileInfo(path).isDir()) {
            if (why)
                *why = u"cannot create the folder %1"_s.arg(QDir::toNativeSeparators(path));
            return false;
        }
    }
    if (QFileInfo(folder).isDir())
        return true;
    if (why)
        *why = u"%1 is not a folder"_s.arg(QDir::toNativeSeparators(folder));
    return false;
}

bool openPrivateFile(QFile &file, QIODevice::OpenMode mode)
{
    return file.open(mode, kPrivateFile);
}

} // namespace quarvo
