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
    void AddMessageDestination(qint32 terminal, const QString &name) override;
    void RemoveMessageDestination(qint32 terminal) override;
    void SetMessageOption(qint32 option) override { in->SetMessageOption(option); }
    void SendMessage(const QString &name, qint32 id, qint32 terminal, const QByteArray &drawing) override;
    void SetMessageHandled(bool handled) override { in->SetMessageHandled(handled); }
    qint32 OfferedMessageId() const override { return in->OfferedMessageId(); }
    void ReturnMessage(qint32 id) override;
    void MarkMessageRead(qint32 id) override;
    QList<FaxDestination> FaxDestinations() override;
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

private:
    std::unique_ptr<HostServer> in;
    HostFaults &f;
};

} // namespace quarvo::test
