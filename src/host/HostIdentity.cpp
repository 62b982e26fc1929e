/*
 * Reads this installation's host identity from the data folder, or on the first run makes the
 * folder and writes a new random one. An existing file is read, trimmed and checked with
 * isValid(), and is never rewritten when damaged; the caller gets "" and the reason instead.
 */
#include "host/HostIdentity.h"

#include "common/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

QString HostIdentity::fileIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"host-id"_s);
}

bool HostIdentity::isValid(const QString &identity)
{
    // Only lower-case digits count, so "0A1B…" is refused even though it is hexadecimal.
    return identity.size() == kLength && std::all_of(identity.cbegin(), identity.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString HostIdentity::loadOrCreate(const QString &dataDir, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    QFile file(fileIn(dataDir));
    if (!file.exists()) {
        if (!makePrivateFolder(dataDir, why))
            return {};
        // Id128 gives 32 lower-case hex digits without braces or dashes; the first 16 are kept.
        const QString identity = QUuid::createUuid().toString(QUuid::Id128).left(kLength);
        // NewOnly makes the open fail rather than overwrite a file that appeared meanwhile.
        if (!openPrivateFile(file, QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(identity.toLatin1() + '\n') < 0 || !file.flush())
            return fail(u"cannot write the host identity %1: %2"_s.arg(file.fileName(), file.errorString()));
        return identity;
    }
    if (!file.open(QIODevice::ReadOnly))
        return fail(u"cannot read the host identity %1: %2"_s.arg(file.fileName(), file.errorString()));
    // A changed identity would orphan this host's locks and messages: a damaged file is not replaced.
    const QString identity = QString::fromLatin1(file.read(kLength + 2)).trimmed();
    // Reading 18 bytes covers the 16 digits plus "\n" or "\r\n"; longer content keeps extra
    // characters after trimming and fails the length check.
    if (!isValid(identity))
        return fail(u"%1 does not hold a host identity (%2 hexadecimal digits); remove it to make a new one"_s
                        .arg(file.fileName())
                        .arg(kLength));
    return identity;
}

} // namespace quarvo
