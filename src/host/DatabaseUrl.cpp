#include "host/DatabaseUrl.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// A URL as messages may show it: a password between "//USER:" and "@" becomes "***".
QString withoutPassword(const QString &url)
{
    static const QRegularExpression password(u"^([a-z]+://[^/:@]*:)[^@/]*@"_s);
    return QString(url).replace(password, u"\\1***@"_s);
}

[[noreturn]] void refuse(const QString &url, const QString &why)
{
    throw QvoError(kBadUrl, u"database URL not valid (%1): %2"_s.arg(withoutPassword(url), why));
}

} // namespace

DatabaseUrl DatabaseUrl::parse(const QString &url)
{
    DatabaseUrl result;
    if (url.startsWith(u"sqlite:"_s)) {
        result.engine = Engine::Sqlite;
        result.path = url.mid(7);
        if (result.path.startsWith(u"//"_s))
            result.path = result.path.mid(2);
        if (result.path.isEmpty())
            refuse(url, u"the file path is missing"_s);
        return result;
    }
    if (!url.startsWith(u"postgresql://"_s) && !url.startsWith(u"postgres://"_s))
        refuse(url, u"expected sqlite:PATH or postgresql://USER@HOST:PORT/DATABASE"_s);

    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        refuse(url, parsed.errorString());
    result.engine = Engine::Postgres;
    result.user = parsed.userName();
    result.password = parsed.password();
    result.host = parsed.host();
    result.port = parsed.port(5432);
    result.database = parsed.path().mid(1);
    const QUrlQuery query(parsed);
    if (query.hasQueryItem(u"host"_s))
        result.host = query.queryItemValue(u"host"_s, QUrl::FullyDecoded);
    if (query.hasQueryItem(u"port"_s)) {
        bool ok = false;
        result.port = query.queryItemValue(u"port"_s).toInt(&ok);
        if (!ok || result.port <= 0)
            refuse(url, u"the port is not a number from 1 to 65535"_s);
    }
    if (result.user.isEmpty())
        refuse(url, u"the user is missing"_s);
    if (result.database.isEmpty() || result.database.contains(u'/'))
        refuse(url, u"the database name is missing"_s);
    if (result.host.isEmpty())
        refuse(url, u"the host or the socket folder is missing"_s);
    return result;
}

bool DatabaseUrl::hasPassword(const QString &url)
{
    try {
        return !parse(url).password.isEmpty();
    } catch (const QvoError &) {
        return false;
    }
}

QString DatabaseUrl::describe() const
{
    if (engine == Engine::Sqlite)
        return u"sqlite:"_s + path;
    return u"postgresql://%1@%2:%3/%4"_s.arg(user, host).arg(port).arg(database);
}

} // namespace quarvo
