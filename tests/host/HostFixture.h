#pragma once

#include "ManualClock.h"
#include "QtPrinters.h"
#include "SmallRestaurant.h"
#include "TestDatabase.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"
#include "host/SqlHostServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace quarvo::test {

// One portion of dish `code` for the order line the table handles store.
inline OrderLineArgs oneDish(qint32 code)
{
    OrderLineArgs a;
    a.piatto = code;
    a.quant = 1;
    a.tcode = QStringLiteral("-1");
    return a;
}

// A fresh database with the small restaurant and a server on it; more servers (other "terminals"
// or another host) on the same database come from newServer().
class HostFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUARVO_REQUIRE_DATABASE(database);
        server = newServer();
        ASSERT_TRUE(server->IsReady()) << server->LastError().toStdString();
        HostDatabase seeding(database.url());
        ASSERT_TRUE(seeding.open());
        seedSmallRestaurant(seeding);
    }

    std::unique_ptr<SqlHostServer> newServer()
    {
        SqlHostServer::Options o;
        o.url = database.url();
        o.textFolder = database.folder();
        return std::make_unique<SqlHostServer>(clock, o);
    }

    // The heartbeat of table `table`'s lock put `secs` seconds into the database server's past:
    // its holder stopped renewing it that long ago.
    void ageLock(qint32 table, int secs)
    {
        using namespace Qt::StringLiterals;
        HostDatabase d(database.url());
        ASSERT_TRUE(d.open());
        d.execute(u"UPDATE BLOCCHITAVOLI SET BATTITO = "_s + d.serverTimePlus() + u" WHERE TAVOLO = ?"_s,
                  {qlonglong(-secs), qlonglong(table)});
    }

    // One column of the first row of a query, null when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        RecordSet rs = server->OpenQuery(sql, params);
        rs.MoveFirst();
        return rs.Eof() ? QVariant() : rs.Field(rs.Columns().first());
    }

    TestDatabase database;
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(12, 30, 5))};
    std::unique_ptr<SqlHostServer> server;
};

} // namespace quarvo::test
