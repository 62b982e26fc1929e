#pragma once

#include "host/HostServer.h"

#include <functional>
#include <memory>

namespace quarvo::test {

// The faults a FaultyHostServer injects, shared by every instance of a test.
struct HostFaults
{
    // Every call fails, as with the management database unreachable or locked.
    bool down = false;
    // The next `failCommits` commits fail before storing anything.
    int failCommits = 0;
    // The next `loseCommitAnswers` commits store and then fail, as a connection lost at COMMIT.
    int loseCommitAnswers = 0;
    // Asked at every call (and twice at a commit: before and after storing) when set: true fails
    // that call, as a database that fails now and then.
    std::function<bool()> chaos;
    // Calls that failed because of the faults.
    int injected = 0;

    // Throws when the database is down.
    void check(const char *call);
};

// A host server that passes every call to `inner`, failing where `faults` say.
class FaultyHostServer final : public HostServer
{
public:
    FaultyHostServer(std::unique_ptr<HostServer> inner, HostFaults &faults) : in(std::move(inner)), f(faults)
    {
    }

    bool IsReady() override { return !f.down && in->IsReady(); }
    bool HasPlusFeatures() override { return in->HasPlusFeatures(); }
    bool IsTopEdition() override { return in->IsTopEdition(); }
    QDateTime DataCorrente() override;
    QString GetConfigValue(const QString &key) override;
    void SetConfigValue(const QString &key, const QString &value) override;
    QString ReadTextFile(const QString &name) override { return in->ReadTextFile(name); }
    QString ReadLayoutFile(const QString &name) override { return in->ReadLayoutFile(name); }
    RecordSet OpenQuery(const QString &sql) override;
    RecordSet OpenQuery(const QString &sql, const QVariantList &params) override;
    QList<MessageDestination> MessageDestinations() override;
    void AddMessageDestination(long terminal, const QString &name) override;
    void RemoveMessageDestination(long terminal) override;
    void SetMessageOption(long option) override { in->SetMessageOption(option); }
    void SendMessage(const QString &name, long id, long terminal, const QByteArray &drawing) override;
    void SetMessageHandled(bool handled) override { in->SetMessageHandled(handled); }
    long OfferedMessageId() const override { return in->OfferedMessageId(); }
    void ReturnMessage(long id) override;
    void MarkMessageRead(long id) override;
    QList<FaxDestination> FaxDestinations() override;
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

private:
    std::unique_ptr<HostServer> in;
    HostFaults &f;
};

} // namespace quarvo::test
