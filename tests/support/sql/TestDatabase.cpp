/*
 * Creates the per-test database: SQLite as a file in a temporary folder, or a newly named
 * PostgreSQL database made through onServer. It then builds the schema with HostDatabase unless
 * the version is 0. Any failure ends in reason, which QUARVO_REQUIRE_DATABASE turns into a skip;
 * the destructor drops only a PostgreSQL database that was actually created.
 */
#include "TestDatabase.h"

#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

// Runs one statement on the server's maintenance database; the error text, "" on success.
QString onServer(const DatabaseUrl &server, const QString &sql)
{
    // A unique connection name keeps each call apart in Qt's connection registry.
    const QString name = u"quarvo-test-admin-"_s + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(server.database);
        db.setUserName(server.user);
        db.setPassword(server.password);
        if (!db.open())
            error = db.lastError().text();
        else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

bool TestDatabase::postgres() { return qEnvironmentVariable("QUARVO_TEST_ENGINE") == u"postgres"_s; }

TestDatabase::TestDatabase(int schemaVersion)
{
    if (postgres())
        createOnServer();
    else
        dbUrl = u"sqlite:"_s + dir.filePath(u"gestionale.db"_s);
    // Stops when the engine is unavailable or version 0 asks for an empty database.
    if (!reason.isEmpty() || schemaVersion == 0)
        return;
    HostDatabase schema(dbUrl, HostDatabase::kDefaultBusyTimeoutMs, schemaVersion);
    if (!schema.create()) {
        ADD_FAILURE() << "cannot create the schema: " << schema.lastError().toStdString();
        reason = u"no schema"_s;
    }
}

void TestDatabase::createOnServer()
{
    const QString serverUrl = qEnvironmentVariable("QUARVO_PG_URL");
    if (serverUrl.isEmpty()) {
        reason = u"QUARVO_PG_URL is not set: no PostgreSQL server to test against"_s;
        return;
    }
    const DatabaseUrl server = DatabaseUrl::parse(serverUrl);
    pgName = u"quarvo_t_"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QString error = onServer(server, u"CREATE DATABASE "_s + pgName);
    if (!error.isEmpty()) {
        reason = u"cannot create a test database: "_s + error;
        // Cleared so the destructor does not try to drop a database that was never made.
        pgName.clear();
        return;
    }
    dbUrl = u"postgresql://%1@%2:%3/%4"_s.arg(server.user, server.host).arg(server.port).arg(pgName);
    // A host beginning with '/' is a socket directory, so it is passed as a query parameter
    // instead.
    if (server.host.startsWith(u'/'))
        dbUrl = u"postgresql://%1@/%2?host=%3&port=%4"_s.arg(server.user, pgName, server.host).arg(server.port);
}

TestDatabase::~TestDatabase()
{
    if (pgName.isEmpty())
        return;
    // FORCE ends any connections still open; the error text is discarded.
    onServer(DatabaseUrl::parse(qEnvironmentVariable("QUARVO_PG_URL")),
             u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(pgName));
}

} // namespace quarvo::test
