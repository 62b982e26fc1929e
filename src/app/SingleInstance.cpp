#include "app/SingleInstance.h"

#include "common/PrivateFiles.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace quarvo::app {

SingleInstance::SingleInstance(const QString &runtimeFolder)
    : folder(runtimeFolder), path(QDir(runtimeFolder).filePath(kLockName)), lock(path)
{
    // Age alone never makes the lock stale: a host runs for months. Only a dead holder does.
    lock.setStaleLockTime(0);
}

SingleInstance::Result SingleInstance::acquire()
{
    if (!makePrivateFolder(folder, &error))
        return Result::Failed;
    if (lock.tryLock(0))
        return Result::Acquired;
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return Result::AlreadyRunning;
    case QLockFile::PermissionError:
        error = u"no permission to write %1"_s.arg(path);
        return Result::Failed;
    default:
        error = u"cannot create %1"_s.arg(path);
        return Result::Failed;
    }
}

} // namespace quarvo::app
