#pragma once

#include "ManualClock.h"
#include "RecordingDriver.h"
#include "TestDatabase.h"

#include "content/Dati.h"
#include "host/HostDatabase.h"
#include "host/SqlHostServer.h"
#include "log/Logger.h"
#include "session/CQvo.h"
#include "session/SessionContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quarvo::test {

// Sessions on a real management database: SQLite, or PostgreSQL when QUARVO_TEST_ENGINE says so
// (the test skips when that engine is not there). SetUp seeds the small restaurant, checks the
// host's own server and loads the lists; the disk log is on. A derived SetUp returns at once when
// this one skipped or failed (IsSkipped() || HasFatalFailure()).
class SqlSessionFixture : public ::testing::Test
{
protected:
    // `server`: the options of every server the fixture makes (the url is the test database's);
    // `start`: where the clock stands.
    explicit SqlSessionFixture(SqlHostServer::Options server = {}, QDateTime start = ManualClock().now());

    void SetUp() override;
    // Runs after seeding and before the lists are loaded: settings the lists are read with.
    virtual void beforeLists() {}
    // The factory of the sessions' own servers; a test may wrap what it makes.
    virtual std::unique_ptr<HostServer> newServer() { return sqlServer(); }

    // A new server on the test database with the fixture's options.
    std::unique_ptr<SqlHostServer> sqlServer() const
    {
        return std::make_unique<SqlHostServer>(clock, options);
    }
    // The same for another host of installation `installation`.
    std::unique_ptr<SqlHostServer> sqlServer(const QString &installation) const;
    // A session of `terminal` (not in a registry) with waiter 1 logged in.
    std::unique_ptr<CQvo> makeSession(qint32 terminal = 3);
    // The list index of waiter `id` (one beyond the list when there is none).
    qint32 cameriere(qint32 id) const;
    qint32 piatto(qint32 codice) const { return dati.IndicePiatto(codice); }
    qint32 tavolo(qint32 codice) const;
    // The whole disk log so far.
    QString diskLog() const;

    TestDatabase database;
    SqlHostServer::Options options;
    HostDatabase seeding{database.url()};
    ManualClock clock;
    QTemporaryDir dir;
    Logger log{clock, dir.path()};
    RecordingDriver qvo;
    std::unique_ptr<SqlHostServer> host = sqlServer();
    Dati dati;
    ScreenMetrics schermo = ScreenMetrics::For(false);
    QString nomeGestionale = QStringLiteral("Pensio");
    SessionContext ctx{dati, schermo, log, qvo, clock, [this] { return newServer(); }, *host, nomeGestionale};
};

} // namespace quarvo::test
