#pragma once

#include <QLockFile>
#include <QString>

namespace quarvo::app {

// One running host per installation: a lock file in the installation's runtime folder, held for
// the life of the object. The lock records the holder's process id, so the lock of a host that
// crashed is recognised as stale and taken over instead of blocking the next start.
class SingleInstance
{
public:
    enum class Result { Acquired, AlreadyRunning, Failed };
    static constexpr QLatin1String kLockName{"quarvohost.lock"};

    // Nothing is touched until acquire().
    explicit SingleInstance(const QString &runtimeFolder);

    // Creates the folder when missing (owner-only) and takes the lock. AlreadyRunning when a live process
    // holds it; Failed (see errorText) when the folder or the lock file cannot be written.
    Result acquire();
    QString errorText() const { return error; }
    QString lockPath() const { return path; }

private:
    QString folder;
    QString path;
    QLockFile lock;
    QString error;
};

} // namespace quarvo::app
