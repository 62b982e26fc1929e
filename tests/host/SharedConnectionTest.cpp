// The servers of one host's terminal sessions over the one connection its main server opened at
// start, as quarvohost runs them: a session opens no connection of its own (a hundred terminals
// opening their first tables would otherwise each wait for a database log-in on the event loop),
// yet each keeps its own table locks and renews them.
#include "HostFixture.h"

#include <QCoreApplication>
#include <QSqlDatabase>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

class SharedConnection : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shared = std::make_shared<HostDatabase>(database.url());
        hostMain = session();
        ASSERT_TRUE(hostMain->IsReady()) << hostMain->LastError().toStdString();
    }

    std::unique_ptr<SqlHostServer> session(int lockRefreshSecs = 30)
    {
        SqlHostServer::Options o;
        o.url = database.url();
        o.installation = u"aaaaaaaa00000001"_s;
        o.lockRefreshSecs = lockRefreshSecs;
        return std::make_unique<SqlHostServer>(clock, shared, o);
    }

    std::shared_ptr<HostDatabase> shared;
    std::unique_ptr<SqlHostServer> hostMain;
};

TEST_F(SharedConnection, SessionsOpenNoConnectionOfTheirOwnAndEachHoldsItsOwnTables)
{
    const qsizetype connections = QSqlDatabase::connectionNames().size();
    const QList<qint32> tables{1, 2, 4, 5};
    std::vector<std::unique_ptr<SqlHostServer>> sessions;
    std::vector<std::unique_ptr<TableHandle>> held;
    for (qint32 table : tables) {
        sessions.push_back(session());
        held.push_back(sessions.back()->OpenTable(table));
    }
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), connections);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(tables[i]);
        EXPECT_THROW(sessions[size_t(i + 1) % sessions.size()]->OpenTable(tables[i]), QvoError);
    }
    held[0]->AggiungiRiga(oneDish(101));
    EXPECT_TRUE(held[0]->Commit(NewBatchId()));
    held[0].reset();
    EXPECT_NO_THROW(sessions[1]->OpenTable(1)) << "given back by its session";
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = 1"_s).toLongLong(), 1);
    EXPECT_THROW(sessions[0]->OpenTable(2), QvoError) << "the others still held";
}

// A session whose first statement finds the connection already open still starts renewing its
// locks: otherwise another host would take its tables over once they expire.
TEST_F(SharedConnection, ASessionOnTheOpenConnectionRenewsItsLocks)
{
    auto waiter = session(0); // renewed at every turn of the event loop
    auto handle = waiter->OpenTable(1);
    ageLock(1, 200);
    QCoreApplication::processEvents();
    SqlHostServer::Options o;
    o.url = database.url();
    o.installation = u"bbbbbbbb00000002"_s;
    SqlHostServer otherHost(clock, o);
    EXPECT_THROW(otherHost.OpenTable(1), QvoError);
}

} // namespace
