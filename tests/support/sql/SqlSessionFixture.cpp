/*
 * Implements the fixture's setup and helpers. SetUp seeds the database, checks the host server and
 * loads the lists into dati, which cameriere and tavolo later search to turn codes into list
 * indices.
 */
#include "SqlSessionFixture.h"

#include "SmallRestaurant.h"

#include "common/Lookups.h"
#include "content/ListLoader.h"

#include <QFile>

namespace quarvo::test {

namespace {
// Used in the member initializers: database is declared before options, so its url already exists
// here.
SqlHostServer::Options on(const TestDatabase &database, SqlHostServer::Options o)
{
    o.url = database.url();
    return o;
}
} // namespace

SqlSessionFixture::SqlSessionFixture(SqlHostServer::Options server, QDateTime start)
    : options(on(database, std::move(server))), clock(std::move(start))
{
}

// Skips when the engine is missing. beforeLists runs after seeding and before CaricaListe, so its
// settings are in place when the lists are read.
void SqlSessionFixture::SetUp()
{
    QUARVO_REQUIRE_DATABASE(database);
    log.SetDiskLog(true);
    ASSERT_TRUE(seeding.open()) << seeding.lastError().toStdString();
    seedSmallRestaurant(seeding);
    ASSERT_TRUE(host->IsReady()) << host->LastError().toStdString();
    beforeLists();
    ASSERT_TRUE(CaricaListe(dati, *host, log));
}

std::unique_ptr<SqlHostServer> SqlSessionFixture::sqlServer(const QString &installation) const
{
    SqlHostServer::Options o = options;
    o.installation = installation;
    return std::make_unique<SqlHostServer>(clock, o);
}

std::unique_ptr<CQvo> SqlSessionFixture::makeSession(qint32 terminal)
{
    auto s = std::make_unique<CQvo>(ctx);
    s->setSnr(terminal);
    s->selectWaiter(cameriere(1));
    return s;
}

qint32 SqlSessionFixture::cameriere(qint32 id) const
{
    // Indices start at 1; with no match, the scan ends at Count() + 1.
    qint32 waiter = 1;
    while (waiter <= dati.Camerieri.Count() && dati.Camerieri(waiter).Id != id)
        ++waiter;
    return waiter;
}

qint32 SqlSessionFixture::tavolo(qint32 codice) const
{
    return indexOfCodice(dati.Tavoli, codice);
}

QString SqlSessionFixture::diskLog() const
{
    QFile f(log.diskLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace quarvo::test
