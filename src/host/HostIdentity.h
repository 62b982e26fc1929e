#pragma once

#include <QString>

namespace quarvo {

// The random identity of one host installation, kept in its data folder: the owner tag of its
// table locks, its handheld message destinations, the messages it takes and the ones it is sent.
// Two machines cloned with the same name and folder still get identities of their own, while a
// restarted host keeps its identity and so finds its earlier runs' locks and messages.
class HostIdentity
{
public:
    static constexpr qsizetype kLength = 16; // hexadecimal digits

    // The file in `dataDir` that holds the identity.
    static QString fileIn(const QString &dataDir);
    // Reads the identity of the host whose data folder is `dataDir`, creating it (owner-only, 0600)
    // on the first run. "" when the file cannot be made or read or does not hold an identity;
    // `why` (when given) then says which and why. The caller holds the installation's single-
    // instance lock, so no other run creates the file at the same time.
    static QString loadOrCreate(const QString &dataDir, QString *why = nullptr);
    // True for a text of kLength lower-case hexadecimal digits.
    static bool isValid(const QString &identity);
};

} // namespace quarvo
