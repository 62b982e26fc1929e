#pragma once

#include "host/Schema.h"

#include <QString>
#include <QTemporaryDir>

namespace quarvo::test {

// A fresh management database for one test, holding our schema of `schemaVersion` and no rows
// (0: no schema, the database of another program). The engine comes from QUARVO_TEST_ENGINE
// ("postgres" or SQLite otherwise); a PostgreSQL database is created on the server named by
// QUARVO_PG_URL and dropped afterwards. Declare it before the servers that use it.
class TestDatabase
{
public:
    explicit TestDatabase(int schemaVersion = kSchemaVersion);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    static bool postgres();
    // Empty when the database is usable; otherwise why not (the test skips).
    const QString &unavailable() const { return reason; }
    const QString &url() const { return dbUrl; }
    // A folder that lives as long as the database (text files, exported data).
    QString folder() const { return dir.path(); }

private:
    void createOnServer();

    QTemporaryDir dir;
    QString dbUrl;
    QString pgName;
    QString reason;
};

} // namespace quarvo::test

// Skips the running test when its engine is not there (no PostgreSQL server configured).
#define QUARVO_REQUIRE_DATABASE(db)                                                                                    \
    do {                                                                                                               \
        if (!(db).unavailable().isEmpty())                                                                             \
            GTEST_SKIP() << (db).unavailable().toStdString();                                                          \
    } while (0)
