#pragma once

#include "host/HostDatabase.h"
#include "host/HostServer.h"
#include "host/TableLocks.h"

#include <QTimer>

#include <memory>

namespace quarvo {

class Clock;

// The management-system side over a real database (see docs/database.md). An instance has a
// connection of its own, or shares one with the other instances of its host: a host's terminal
// sessions share the connection its main instance opened at start, so a session never waits for a
// database server's log-in on the event loop, and a hundred terminals need one server connection.
// Sharing is safe because a transaction runs inside one call on the one event-loop thread; each
// instance still has its own owner id in the table locks. Events come from rows that the
// management software (or quarvoctl) writes: pending messages and forced-refresh/quit requests are
// polled while anything is connected to the event signals.
class SqlHostServer final : public HostServer
{
    Q_OBJECT
public:
    struct Options
    {
        QString url;              // see DatabaseUrl
        QString textFolder;       // where ReadTextFile and ReadLayoutFile look; "" = no files
        int pollIntervalMs = 1000;
        int lockExpirySecs = 120; // a table lock without heartbeat for this long is taken over
        int lockRefreshSecs = 30;
        int messageRetrySecs = 10; // a declined message is offered again after this long
        int busyTimeoutMs = HostDatabase::kDefaultBusyTimeoutMs; // SQLite: wait for another writer
        // The identity of the host this instance belongs to (HostIdentity); "" = none. Only one run
        // of a host identity is alive at a time, so the table locks and the taken messages of its
        // earlier runs have no owner left.
        QString installation{};
        // On becoming ready, removes the table locks of earlier runs of the same host identity and
        // hands back the messages they took and never marked read (a kill -9): the host's main
        // instance, before any terminal opens a table. Each hand-back is told by a Notice.
        bool takeOverEarlierLocks = false;
    };

    // Connects lazily: IsReady makes the first attempt.
    SqlHostServer(const Clock &clock, Options options, QObject *parent = nullptr);
    // Over `shared`, which other instances use too (options.url and busyTimeoutMs are its own);
    // whichever instance needs it first connects it, and a lost one is connected again by the
    // next that needs it.
    SqlHostServer(const Clock &clock, std::shared_ptr<HostDatabase> shared, Options options,
                  QObject *parent = nullptr);
    ~SqlHostServer() override;

    // The reason the database has not answered, "" once it has.
    QString LastError() const { return database.lastError(); }
    // True when the database was refused for a reason that waiting does not mend (see
    // HostDatabase::refused): a program should say so and end rather than wait.
    bool DatabaseRefused() const { return database.refused(); }
    // True while the poll timer runs: the database answered and something listens to the events.
    bool IsPolling() const { return pollTimer.isActive(); }
    // This instance's identity in the table locks.
    const QString &InstanceId() const { return locks.owner(); }

    // Handler of the poll timer: raises OnForceRefresh / OnQuit for each request written since the
    // last poll, then OnMessage for each pending message due to be offered; a lost database is
    // connected again every kReconnectTicks ticks. Never throws.
    void PollEvents();
    static constexpr int kReconnectTicks = 5;
    // Handler of the lock timer: renews the heartbeat of the tables this instance holds.
    void RefreshLocks();

    bool IsReady() override;
    bool HasPlusFeatures() override;
    bool IsTopEdition() override;
    QDateTime DataCorrente() override;
    QString GetConfigValue(const QString &key) override;
    void SetConfigValue(const QString &key, const QString &value) override;
    QString ReadTextFile(const QString &name) override;
    QString ReadLayoutFile(const QString &name) override;
    RecordSet OpenQuery(const QString &sql) override;
    RecordSet OpenQuery(const QString &sql, const QVariantList &params) override;
    QList<MessageDestination> MessageDestinations() override;
    void AddMessageDestination(long terminal, const QString &name) override;
    void RemoveMessageDestination(long terminal) override;
    void SetMessageOption(long option) override;
    void SendMessage(const QString &name, long id, long terminal, const QByteArray &drawing) override;
    void SetMessageHandled(bool handled) override;
    long OfferedMessageId() const override { return insideOnMessage ? offeredMessage : -1; }
    void ReturnMessage(long id) override;
    void MarkMessageRead(long id) override;
    QList<FaxDestination> FaxDestinations() override;
    // The typed statements of the table sessions, the dialogue and the list loading (SqlQueries.cpp).
    void MarkTableBillPrinted(long code) override;
    void MarkTable(long code) override;
    long MainTableOf(long code) override;
    RecordSet StoredTableLines(long code) override;
    QList<long> SoldOutDishes() override;
    QStringList TableSubAccounts(long code) override;
    RecordSet TableOccupancy(const QList<long> &hidden) override;
    RecordSet RoomGuests(long room, const QDate &day) override;
    RecordSet TableAmounts(long table, long priceList, const std::optional<QString> &subAccount) override;
    RecordSet DishPrice(long priceList, long dish) override;
    std::optional<double> ListPrice(long dish, long priceList) override;
    QList<long> MenuComponentLines(long table) override;
    RecordSet CardHolder(long card) override;
    RecordSet CardLimits(long card) override;
    RecordSet CardPriceTerms(long card) override;
    RecordSet CardBalance(long card) override;
    RecordSet CardBillTerms(long card) override;
    double CardCharged(long card) override;
    RecordSet Waiters() override;
    RecordSet TerminalTables(const QList<long> &hidden) override;
    RecordSet Categories(const QList<long> &hiddenCategories) override;
    RecordSet Dishes(const QList<long> &hiddenCategories) override;
    RecordSet MenuPools(long menuDish, const QList<long> &hiddenCategories) override;
    RecordSet PoolDishes(long pool, const QList<long> &hiddenCategories) override;
    QStringList MissingRestaurantData() override;
    void MoveTable(long from, long to) override;
    std::unique_ptr<TableHandle> OpenTable(long code) override;
    std::unique_ptr<TableHandle> OpenPendingTable(long code) override;
    std::unique_ptr<HostBill> NewBill() override;
    std::unique_ptr<HostSeparateBill> SeparateBill(long tableCode) override;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    HostDatabase &db();
    // A handle on table `code`, whose lock this instance holds; its notices become Notice signals.
    std::unique_ptr<TableHandle> newTableHandle(HostDatabase &d, long code);
    QString edition();
    void pollRequests();
    void pollMessages();
    // Frees a message this host took and did not keep, to be offered again after the retry delay.
    void declineMessage(qlonglong id, const QDateTime &now);
    // Hands back the messages this host identity took and never marked read; their count.
    qlonglong handBackUnreadMessages();
    void startPolling();

    const Clock &clock;
    Options options;
    std::shared_ptr<HostDatabase> connection;
    HostDatabase &database;
    TableLocks locks;
    QTimer pollTimer;
    QTimer lockTimer;
    qlonglong lastEventId = -1;
    int ticksWithoutDatabase = 0;
    bool pollWanted = false;
    // This instance's start on an open database is done: its locks renewed, its events followed.
    bool prepared = false;
    bool insideOnMessage = false;
    bool messageHandled = false;
    long offeredMessage = -1;
    // Messages declined while the database failed: freed at the next poll.
    QList<qlonglong> declineLater;
};

} // namespace quarvo
