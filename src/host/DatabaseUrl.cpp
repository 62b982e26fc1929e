#include "host/DatabaseUrl.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

[[noreturn]] void refuse(const QString &url, const QString &why)
{
    throw QvoError(kBadUrl, u"URL del database non valido (%1): %2"_s.arg(url, why));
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
            refuse(url, u"manca il percorso del file"_s);
        return result;
    }
    if (!url.startsWith(u"postgresql://"_s) && !url.startsWith(u"postgres://"_s))
        refuse(url, u"si attende sqlite:PERCORSO oppure postgresql://utente@host:porta/database"_s);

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
            refuse(url, u"porta non valida"_s);
    }
    if (result.user.isEmpty())
        refuse(url, u"manca l'utente"_s);
    if (result.database.isEmpty() || result.database.contains(u'/'))
        refuse(url, u"manca il nome del database"_s);
    if (result.host.isEmpty())
        refuse(url, u"manca l'host o la cartella del socket"_s);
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
