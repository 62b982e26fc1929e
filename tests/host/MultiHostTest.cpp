// Two hosts (two restaurants of one hotel) on one database: each with its own identity, its own
// clock and its own servers, as two quarvohost programs on two machines would be.
#include "HostFixture.h"

#include "host/HostRequests.h"

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

const QString kIdentityA = u"aaaaaaaa00000001"_s;
const QString kIdentityB = u"bbbbbbbb00000002"_s;

class MultiHost : public HostFixture
{
protected:
    std::unique_ptr<SqlHostServer> hostServer(const QString &identity, const Clock &c, bool main = false)
    {
        SqlHostServer::Options o;
        o.url = database.url();
        o.installation = identity;
        o.takeOverEarlierLocks = main;
        auto s = std::make_unique<SqlHostServer>(c, o);
        EXPECT_TRUE(s->IsReady()) << s->LastError().toStdString();
        return s;
    }

    qint32 lines(qint32 table)
    {
        return qint32(
            scalar(u"SELECT COUNT(*) FROM MOVTAV WHERE TAVOLO = ?"_s, {qlonglong(table)}).toLongLong());
    }

    // Answers every offer of `s` with `take`, recording the terminal offered.
    void listen(SqlHostServer &s, QList<qint32> &offered, bool take = true)
    {
        QObject::connect(
            &s, &HostServer::OnMessage, &s,
            [&s, &offered, take](const QDateTime &, qint32 terminal, const QString &, const QString &) {
                offered.append(terminal);
                s.SetMessageHandled(take);
            });
    }

    void post(qint32 terminal, const QString &host = {})
    {
        HostDatabase writer(database.url());
        ASSERT_TRUE(writer.open());
        postMessage(writer, terminal, u"Cassa"_s, u"Il tavolo 4 chiede il conto"_s, clock.now(), host);
    }
};

// Each host's lock times come from the database server, so a host whose clock is an hour ahead or
// behind neither takes over the other's live lock nor loses its own.
TEST_F(MultiHost, ClocksAnHourApartNeitherStealNorLoseALock)
{
    for (const int skewSecs : {3600, -3600}) {
        SCOPED_TRACE(skewSecs);
        ManualClock skewed(clock.now().addSecs(skewSecs));
        auto a = hostServer(kIdentityA, clock);
        auto b = hostServer(kIdentityB, skewed);
        auto heldByA = a->OpenTable(1);
        auto heldByB = b->OpenTable(2);
        EXPECT_THROW(b->OpenTable(1), QvoError);
        EXPECT_THROW(a->OpenTable(2), QvoError);
        a->RefreshLocks();
        b->RefreshLocks();
        EXPECT_THROW(b->OpenTable(1), QvoError);
        EXPECT_THROW(a->OpenTable(2), QvoError);
        heldByA->AggiungiRiga(oneDish(101));
        heldByB->AggiungiRiga(oneDish(101));
        EXPECT_TRUE(heldByA->Commit(NewBatchId()));
        EXPECT_TRUE(heldByB->Commit(NewBatchId()));
        EXPECT_NO_THROW(b->OpenTable(1)) << "given back by the commit";
    }
}

// A lock is taken over only when its heartbeat is older than the expiry on the server's clock,
// whatever the clocks of the hosts say; a renewed lock is alive again.
TEST_F(MultiHost, OnlyAHeartbeatOlderThanTheExpiryIsTakenOver)
{
    auto a = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    auto handle = a->OpenTable(1);
    ageLock(1, 100);
    EXPECT_THROW(b->OpenTable(1), QvoError);
    ageLock(1, 200);
    a->RefreshLocks();
    EXPECT_THROW(b->OpenTable(1), QvoError) << "renewed by its holder";
    ageLock(1, 121);
    EXPECT_NO_THROW(b->OpenTable(1)) << "its holder stopped renewing it";
}

// A host whose lock expired and was taken over must not write to the table any more: its commit
// is refused whole, and the table's new holder commits.
TEST_F(MultiHost, ACommitAfterATakeOverIsRefusedAndStoresNothing)
{
    auto a = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    auto stale = a->OpenTable(1);
    stale->AggiungiRiga(oneDish(101));
    stale->AggiungiRiga(oneDish(201));
    ageLock(1, 500);
    auto fresh = b->OpenTable(1);
    const QString batch = NewBatchId();
    try {
        stale->Commit(batch);
        ADD_FAILURE() << "the commit went through without the lock";
    } catch (const QvoError &e) {
        EXPECT_EQ(e.number, kLockLost) << e.text.toStdString();
    }
    EXPECT_EQ(lines(1), 0);
    EXPECT_FALSE(stale->BatchStored(batch));
    fresh->AggiungiRiga(oneDish(301));
    EXPECT_TRUE(fresh->Commit(NewBatchId()));
    EXPECT_EQ(lines(1), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM BLOCCHITAVOLI"_s).toLongLong(), 0)
        << "the refused handle does not remove the new holder's lock";
}

// Start-up clean-up: the main server of a starting host removes its own earlier runs' locks only,
// never those of another host.
TEST_F(MultiHost, AStartingHostRemovesOnlyItsOwnEarlierLocks)
{
    auto killedA = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    killedA->OpenTable(1)->Keep();
    b->OpenTable(2)->Keep();
    auto restartedA = hostServer(kIdentityA, clock, true);
    auto sessionA = hostServer(kIdentityA, clock);
    EXPECT_NO_THROW(sessionA->OpenTable(1));
    EXPECT_THROW(sessionA->OpenTable(2), QvoError);
}

// Terminal numbers repeat between restaurants: each host lists, adds and removes its own handhelds
// only, and leaves the management system's other destinations alone.
TEST_F(MultiHost, EachHostKeepsItsOwnHandheldDestinations)
{
    auto a = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    server->OpenQuery(u"INSERT INTO DESTMESSAGGI (TIPO, NUMERO, NOME) VALUES (0, 1, 'Reception')"_s);
    a->AddMessageDestination(1, u"Giulia"_s);
    b->AddMessageDestination(1, u"Marco"_s);
    b->AddMessageDestination(2, u"Anna"_s);
    const auto names = [](SqlHostServer &s) {
        QStringList n;
        for (const MessageDestination &d : s.MessageDestinations())
            n << u"%1/%2 %3"_s.arg(d.Kind).arg(d.Number).arg(d.Name);
        return n;
    };
    EXPECT_EQ(names(*a), (QStringList{u"0/1 Reception"_s, u"1/1 Giulia"_s}));
    a->RemoveMessageDestination(1);
    a->RemoveMessageDestination(2);
    EXPECT_EQ(names(*a), (QStringList{u"0/1 Reception"_s}));
    EXPECT_EQ(names(*b), (QStringList{u"0/1 Reception"_s, u"1/1 Marco"_s, u"1/2 Anna"_s}));
    HostDatabase ctl(database.url());
    ASSERT_TRUE(ctl.open());
    EXPECT_EQ(hostsOfTerminal(ctl, 2), QStringList{kIdentityB});
}

// A message is taken by one host only: a host that polls while another one holds the message
// (inside its handler) is not offered it, and a message addressed to a host reaches that one.
TEST_F(MultiHost, AMessageIsTakenByOneHostOnly)
{
    auto a = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    QList<qint32> byA, byB;
    listen(*b, byB);
    QObject::connect(a.get(), &HostServer::OnMessage, a.get(),
                     [&](const QDateTime &, qint32 terminal, const QString &, const QString &) {
                         byA.append(terminal);
                         b->PollEvents(); // the other host's poll comes while this one decides
                         a->SetMessageHandled(true);
                     });
    post(1);
    a->PollEvents();
    b->PollEvents();
    EXPECT_EQ(byA, QList<qint32>{1});
    EXPECT_TRUE(byB.isEmpty());

    post(2, kIdentityB);
    post(3, kIdentityA);
    a->PollEvents();
    b->PollEvents();
    EXPECT_EQ(byA, (QList<qint32>{1, 3}));
    EXPECT_EQ(byB, QList<qint32>{2});
}

// A message one host declined is free again, and the other host may take it.
TEST_F(MultiHost, AMessageDeclinedByOneHostIsFreeForTheOther)
{
    auto a = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    QList<qint32> byA, byB;
    listen(*a, byA, false);
    listen(*b, byB);
    post(4);
    a->PollEvents();
    clock.advanceSecs(10);
    b->PollEvents();
    EXPECT_EQ(byA, QList<qint32>{4});
    EXPECT_EQ(byB, QList<qint32>{4});
    EXPECT_EQ(scalar(u"SELECT PRESODA FROM MESSAGGI"_s).toString(), kIdentityB);
}

// A host killed after taking a message, before its waiter read it, hands it back at its next
// start; a message read, or taken by another host, stays where it is.
TEST_F(MultiHost, AStartingHostHandsBackTheMessagesItsKilledRunTookAndNobodyRead)
{
    auto killedA = hostServer(kIdentityA, clock);
    auto b = hostServer(kIdentityB, clock);
    QList<qint32> offered;
    QList<qint32> ids;
    QObject::connect(killedA.get(), &HostServer::OnMessage, killedA.get(),
                     [&](const QDateTime &, qint32 terminal) {
                         offered.append(terminal);
                         ids.append(killedA->OfferedMessageId());
                         killedA->SetMessageHandled(true);
                     });
    QList<qint32> byB;
    listen(*b, byB);
    post(1, kIdentityA);
    post(2, kIdentityA);
    post(3, kIdentityB);
    killedA->PollEvents();
    b->PollEvents();
    ASSERT_EQ(ids.size(), 2);
    killedA->MarkMessageRead(ids[1]);
    b->MarkMessageRead(ids[0]); // not b's: left alone
    killedA.reset();

    auto restartedA = hostServer(kIdentityA, clock, true);
    QList<qint32> again;
    listen(*restartedA, again);
    restartedA->PollEvents();
    EXPECT_EQ(again, QList<qint32>{1});
    restartedA.reset();
    auto restartedTwice = hostServer(kIdentityA, clock, true);
    QList<qint32> none;
    listen(*restartedTwice, none);
    restartedTwice->PollEvents();
    EXPECT_EQ(none, QList<qint32>{1}) << "taken again and never read: handed back again";
    EXPECT_EQ(byB, QList<qint32>{3});
}

// A database of the version before several hosts gets the columns when opened: messages taken
// earlier count as read (no host hands them back), pending ones stay pending for any host, and
// the management system's own destinations are kept.
TEST(MultiHostUpgrade, AnOlderDatabaseGetsHostColumnsAndKeepsItsRows)
{
    TestDatabase database(3);
    QUARVO_REQUIRE_DATABASE(database);
    {
        HostDatabase older(database.url(), HostDatabase::kDefaultBusyTimeoutMs, 3);
        ASSERT_TRUE(older.open()) << older.lastError().toStdString();
        const QDateTime t(QDate(2026, 3, 14), QTime(12, 0));
        older.execute(u"INSERT INTO MESSAGGI (TERMINALE, MITTENTE, TESTO, DATA, PROSSIMAOFFERTA, PRESO) "
                      "VALUES (1, 'Cassa', 'letto', ?, ?, 'S'), (2, 'Cassa', 'in attesa', ?, ?, 'N')"_s,
                      {t, t, t, t});
        older.execute(
            u"INSERT INTO DESTMESSAGGI (TIPO, NUMERO, NOME) VALUES (0, 1, 'Reception'), (1, 5, 'Anna')"_s);
    }
    ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(13, 0)));
    SqlHostServer::Options o;
    o.url = database.url();
    o.installation = kIdentityA;
    o.takeOverEarlierLocks = true;
    SqlHostServer host(clock, o);
    ASSERT_TRUE(host.IsReady()) << host.LastError().toStdString();
    QStringList offered;
    QObject::connect(&host, &HostServer::OnMessage, &host,
                     [&](const QDateTime &, qint32, const QString &, const QString &text) {
                         offered << text;
                         host.SetMessageHandled(true);
                     });
    host.PollEvents();
    EXPECT_EQ(offered, QStringList{u"in attesa"_s});
    const QList<MessageDestination> destinations = host.MessageDestinations();
    ASSERT_EQ(destinations.size(), 1);
    EXPECT_EQ(destinations[0].Name, u"Reception"_s);
}

} // namespace
