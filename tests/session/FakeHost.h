#pragma once

#include "host/HostServer.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <ostream>

namespace quarvo::test {

// What every FakeHostServer of a test shares: the tables' stored state, canned query answers and
// the faults to inject.
struct FakeDatabase
{
    struct Table
    {
        long listino = 1;
        long cameriere = 0;
        long seqCorrente = 0;
        long seqChiamata = 0;
        bool locked = false;
        // Every line committed for the table, in commit order.
        QList<OrderLineArgs> committed;
        int commits = 0;
        int frees = 0;
        int opens = 0;
        // The table plan's mark: 1 = bill printed, 2 = marked by a waiter.
        long stato = 0;
    };
    std::map<long, Table> tables;
    // The sub-account of every TableAmounts call, in order.
    QList<std::optional<QString>> amountSubAccounts;
    // Canned answers of the reads, by their arguments; a read not answered gives no rows.
    struct Answers
    {
        std::map<long, QVariant> mainTables; // table -> TAVPRINC as stored, null = not joined
        std::map<long, RecordSet> storedLines;
        std::map<long, QStringList> subAccounts;
        QList<long> soldOut;
        std::map<std::pair<long, long>, RecordSet> tableAmounts; // (table, price list 0 = stored)
        std::map<std::pair<long, long>, RecordSet> dishPrices;   // (price list, dish)
        std::map<long, RecordSet> cardLimits;
        std::map<long, RecordSet> cardBalances;
        std::map<long, double> cardCharged;

        void clear() { *this = {}; }
    } answers;
    // The next `failCommits` commits throw, leaving the handle open with its queue, as a
    // database transaction that rolled back does.
    int failCommits = 0;
    // The next `loseCommitAnswers` commits store their lines and then throw, as a connection lost
    // at COMMIT does.
    int loseCommitAnswers = 0;
    // Every batch stored.
    QSet<QString> batches;
    QSet<long> refuseOpen;
    QList<long> removedDestinations;
    QList<long> returnedMessages;
    QList<long> readMessages;

    Table &table(long code) { return tables[code]; }
};

// A table handle over FakeDatabase: lines are queued and stored only by Commit.
class FakeTableHandle final : public TableHandle
{
public:
    FakeTableHandle(FakeDatabase &db, long code);
    ~FakeTableHandle() override;

    void Prepara() override { ++prepared; }
    long Cameriere() const override { return db.table(code).cameriere; }
    void SetCameriere(long waiterId) override { db.table(code).cameriere = waiterId; }
    long Listino() const override { return db.table(code).listino; }
    void SetListino(long listino) override { db.table(code).listino = listino; }
    long SequenzaCorrente() const override { return db.table(code).seqCorrente; }
    long SequenzaChiamata() const override { return db.table(code).seqChiamata; }
    void AvanzaSequenza(bool avanza) override { advance = avanza; }
    void AggiungiRiga(const OrderLineArgs &line) override;
    bool Commit(const QString &batch) override;
    bool BatchStored(const QString &batch) override { return db.batches.contains(batch); }
    void Keep() override;
    void Libera() override;
    long Codice() const override { return code; }

    QList<OrderLineArgs> queued;
    int prepared = 0;

private:
    void requireOpen() const;
    void close();

    FakeDatabase &db;
    long code;
    bool advance = false;
    bool closed = false;
};

class FakeHostServer final : public HostServer
{
public:
    explicit FakeHostServer(FakeDatabase &database) : db(database) {}

    bool IsReady() override { return true; }
    bool HasPlusFeatures() override { return false; }
    bool IsTopEdition() override { return false; }
    QDateTime DataCorrente() override { return {}; }
    QString GetConfigValue(const QString &) override { return {}; }
    void SetConfigValue(const QString &, const QString &) override {}
    QString ReadTextFile(const QString &) override { return {}; }
    QString ReadLayoutFile(const QString &) override { return {}; }
    // The session reaches the database through the typed reads only.
    RecordSet OpenQuery(const QString &sql) override { return OpenQuery(sql, {}); }
    RecordSet OpenQuery(const QString &sql, const QVariantList &params) override;
    QList<MessageDestination> MessageDestinations() override { return {}; }
    void AddMessageDestination(long, const QString &) override {}
    void RemoveMessageDestination(long terminal) override { db.removedDestinations.append(terminal); }
    void SetMessageOption(long) override {}
    void SendMessage(const QString &, long, long, const QByteArray &) override {}
    void SetMessageHandled(bool) override {}
    long OfferedMessageId() const override { return -1; }
    void ReturnMessage(long id) override { db.returnedMessages.append(id); }
    void MarkMessageRead(long id) override { db.readMessages.append(id); }
    QList<FaxDestination> FaxDestinations() override { return {}; }
    void MarkTableBillPrinted(long code) override { db.table(code).stato = 1; }
    void MarkTable(long code) override { db.table(code).stato = 2; }
    long MainTableOf(long code) override { return long(answer(db.answers.mainTables, code).toLongLong()); }
    RecordSet StoredTableLines(long code) override { return answer(db.answers.storedLines, code); }
    QList<long> SoldOutDishes() override { return db.answers.soldOut; }
    QStringList TableSubAccounts(long code) override { return answer(db.answers.subAccounts, code); }
    // The session's tests do not ask for the table plan.
    RecordSet TableOccupancy(const QList<long> &) override { return {}; }
    // No guest is in any room: the tests of room charges run on a real database.
    RecordSet RoomGuests(long, const QDate &) override { return {}; }
    RecordSet TableAmounts(long table, long priceList, const std::optional<QString> &subAccount) override;
    RecordSet DishPrice(long priceList, long dish) override
    {
        return answer(db.answers.dishPrices, {priceList, dish});
    }
    RecordSet CardLimits(long card) override { return answer(db.answers.cardLimits, card); }
    RecordSet CardBalance(long card) override { return answer(db.answers.cardBalances, card); }
    double CardCharged(long card) override { return answer(db.answers.cardCharged, card); }
    // The card and bill reads that only the SQL-backed tests reason about: unknown cards, no prices.
    RecordSet CardHolder(long) override { return {}; }
    RecordSet CardPriceTerms(long) override { return {}; }
    RecordSet CardBillTerms(long) override { return {}; }
    std::optional<double> ListPrice(long, long) override { return {}; }
    QList<long> MenuComponentLines(long) override { return {}; }
    // The lists are loaded by the content tests, against a real database.
    RecordSet Waiters() override { return {}; }
    RecordSet TerminalTables(const QList<long> &) override { return {}; }
    RecordSet Categories(const QList<long> &) override { return {}; }
    RecordSet Dishes(const QList<long> &) override { return {}; }
    RecordSet MenuPools(long, const QList<long> &) override { return {}; }
    RecordSet PoolDishes(long, const QList<long> &) override { return {}; }
    QStringList MissingRestaurantData() override { return {}; }
    void MoveTable(long, long) override {}
    std::unique_ptr<TableHandle> OpenTable(long code) override;
    // Takes over a locked table (kept by a session that ended).
    std::unique_ptr<TableHandle> OpenPendingTable(long code) override;
    // Bills are not part of what the session's tests reason about.
    std::unique_ptr<HostBill> NewBill() override;
    std::unique_ptr<HostSeparateBill> SeparateBill(long tableCode) override;

private:
    template <typename Key, typename Value>
    static Value answer(const std::map<Key, Value> &answers, const Key &key)
    {
        const auto it = answers.find(key);
        return it == answers.end() ? Value{} : it->second;
    }

    FakeDatabase &db;
};

// "{0, 101, "", 2, 1, 10, 0, 0, "-1", 0, 0, "", "", ...}" in failure messages.
void PrintTo(const OrderLineArgs &line, std::ostream *os);

} // namespace quarvo::test

namespace quarvo {
using test::PrintTo;
}
