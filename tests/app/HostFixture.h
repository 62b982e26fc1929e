#pragma once

#include "ManualClock.h"
#include "FakeOperatorUi.h"
#include "RecordingDriver.h"
#include "TestDatabase.h"
#include "app/QvoHost.h"
#include "host/SqlHostServer.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quarvo::test {

// A host on a fresh management database (a TestDatabase: SQLite unless the test runs for
// PostgreSQL), with a recording driver, a recording operator interface and a clock that stands
// still. The database is there before the host: a test writes its settings, destinations and rows
// through `admin`, then calls makeHost().
class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    // The small restaurant's first rows (seedFirstRows): enough for the lists to load.
    void addRestaurant();
    void setConfig(const QString &key, const QString &value) { admin->SetConfigValue(key, value); }
    QString config(const QString &key) { return admin->GetConfigValue(key); }
    void addDestination(qint32 kind, qint32 number, const QString &name);
    QList<MessageDestination> destinations() { return admin->MessageDestinations(); }

    // The host (a new one each call); `otherInstanceRunning` makes the single-instance check
    // fail; `view` replaces the recording operator interface, `driver` the recording driver (qvo
    // is then null).
    app::QvoHost &makeHost(bool autoConnect = false, bool otherInstanceRunning = false,
                           OperatorUi *view = nullptr, std::unique_ptr<QvoDriver> driver = nullptr);

    // Window-log texts in the order written, without their time and separators.
    QStringList windowLog() const;
    // Disk-log lines in the order written, without their time stamps.
    QStringList diskLog() const;

    TestDatabase database;
    // The host's data folder (its logs and files): the database's own.
    const QDir dir{database.folder()};
    QString url = database.url();
    ManualClock clock;
    FakeOperatorUi ui;
    std::unique_ptr<SqlHostServer> admin;
    RecordingDriver *qvo = nullptr; // owned by the host
    std::unique_ptr<app::QvoHost> host;
    std::optional<int> exitCode;
};

// True when `expected` appear in `lines` in this order (other lines may come between); otherwise
// a failure that shows the first one missing.
::testing::AssertionResult inOrder(const QStringList &lines, const QStringList &expected);

} // namespace quarvo::test
