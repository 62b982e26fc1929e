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
    void AddMessageDestination(qint32 terminal, const QString &name) override;
    void RemoveMessageDestination(qint32 terminal) override;
    void SetMessageOption(qint32 option) override;
    void SendMessage(const QString &name, qint32 id, qint32 terminal, const QByteArray &drawing) override;
    void SetMessageHandled(bool handled) override;
    qint32 OfferedMessageId() const override { return insideOnMessage ? offeredMessage : -1; }
    void ReturnMessage(qint32 id) override;
    void MarkMessageRead(qint32 id) override;
    QList<FaxDestination> FaxDestinations() override;
    // The typed statements of the table sessions, the dialogue and the list loading (SqlQueries.cpp).
    void MarkTableBillPrinted(qint32 code) override;
    void MarkTable(qint32 code) override;
    qint32 MainTableOf(qint32 code) override;
    TableLines StoredTableLines(qint32 code) override;
    QList<qint32> SoldOutDishes() override;
    QStringList TableSubAccounts(qint32 code) override;
    RecordSet TableOccupancy(const QList<qint32> &hidden) override;
    RecordSet RoomGuests(qint32 room, const QDate &day) override;
    RecordSet TableAmounts(qint32 table, qint32 priceList, const std::optional<QString> &subAccount) override;
    RecordSet DishPrice(qint32 priceList, qint32 dish) override;
    std::optional<double> ListPrice(qint32 dish, qint32 priceList) override;
    QList<qint32> MenuComponentLines(qint32 table) override;
    RecordSet CardHolder(qint32 card) override;
    RecordSet CardLimits(qint32 card) override;
    RecordSet CardPriceTerms(qint32 card) override;
    RecordSet CardBalance(qint32 card) override;
    RecordSet CardBillTerms(qint32 card) override;
    double CardCharged(qint32 card) override;
    RecordSet Waiters() override;
    RecordSet TerminalTables(const QList<qint32> &hidden) override;
    RecordSet Categories(const QList<qint32> &hiddenCategories) override;
    RecordSet Dishes(const QList<qint32> &hiddenCategories) override;
    RecordSet MenuPools(qint32 menuDish, const QList<qint32> &hiddenCategories) override;
    RecordSet PoolDishes(qint32 pool, const QList<qint32> &hiddenCategories) override;
    QStringList MissingRestaurantData() override;
    void MoveTable(qint32 from, qint32 to) override;
    std::unique_ptr<TableHandle> OpenTable(qint32 code) override;
    std::unique_ptr<TableHandle> OpenPendingTable(qint32 code) override;
    std::unique_ptr<HostBill> NewBill() override;
    std::unique_ptr<HostSeparateBill> SeparateBill(qint32 tableCode) override;

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    HostDatabase &db();
    // A handle on table `code`, whose lock this instance holds; its notices become Notice signals.
    std::unique_ptr<TableHandle> newTableHandle(HostDatabase &d, qint32 code);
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
    qint32 offeredMessage = -1;
    // Messages declined while the database failed: freed at the next poll.
    QList<qlonglong> declineLater;
};

} // namespace quarvo
