#pragma once

#include <QFile>
#include <QString>

namespace quarvo {

// What holds the restaurant's data (waiters' passwords, orders, logs) is for the user running the
// program alone: folders and files this program creates are owner-only. Folders and files that
// already exist keep the permissions they have (an administrator chose them).

// Owner read and write (0600).
inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates `folder` with every missing parent, each owner-only (0700); true when it exists
// afterwards. On failure `why` (when given) says which folder could not be made and why.
bool makePrivateFolder(const QString &folder, QString *why = nullptr);

// Opens `file` (its name set) with `mode`; a file this call creates is owner-only (0600). The
// result and the reason of a failure are QFile's.
bool openPrivateFile(QFile &file, QIODevice::OpenMode mode);

} // namespace quarvo
