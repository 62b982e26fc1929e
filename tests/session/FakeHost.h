#pragma once

#include "host/HostServer.h"
#include "host/StoredLines.h"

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
        qint32 listino = 1;
        qint32 cameriere = 0;
        qint32 seqCorrente = 0;
        qint32 seqChiamata = 0;
        bool locked = false;
        // Every line committed for the table, in commit order.
        QList<OrderLineArgs> committed;
        int commits = 0;
        int frees = 0;
        int opens = 0;
        // The table plan's mark: 1 = bill printed, 2 = marked by a waiter.
        qint32 stato = 0;
    };
    std::map<qint32, Table> tables;
    // The sub-account of every TableAmounts call, in order.
    QList<std::optional<QString>> amountSubAccounts;
    // Canned answers of the reads, by their arguments; a read not answered gives no rows.
    struct Answers
    {
        std::map<qint32, QVariant> mainTables; // table -> TAVPRINC as stored, null = not joined
        std::map<qint32, RecordSet> storedLines;
        std::map<qint32, QStringList> subAccounts;
        QList<qint32> soldOut;
        std::map<std::pair<qint32, qint32>, RecordSet> tableAmounts; // (table, price list 0 = stored)
        std::map<std::pair<qint32, qint32>, RecordSet> dishPrices;   // (price list, dish)
        std::map<qint32, RecordSet> cardLimits;
        std::map<qint32, RecordSet> cardBalances;
        std::map<qint32, double> cardCharged;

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
    QSet<qint32> refuseOpen;
    QList<qint32> removedDestinations;
    QList<qint32> returnedMessages;
    QList<qint32> readMessages;

    Table &table(qint32 code) { return tables[code]; }
};

// A table handle over FakeDatabase: lines are queued and stored only by Commit.
class FakeTableHandle final : public TableHandle
{
public:
    FakeTableHandle(FakeDatabase &db, qint32 code);
    ~FakeTableHandle() override;

    void Prepara() override { ++prepared; }
    qint32 Cameriere() const override { return db.table(code).cameriere; }
    void SetCameriere(qint32 waiterId) override { db.table(code).cameriere = waiterId; }
    qint32 Listino() const override { return db.table(code).listino; }
    void SetListino(qint32 listino) override { db.table(code).listino = listino; }
    qint32 SequenzaCorrente() const override { return db.table(code).seqCorrente; }
    qint32 SequenzaChiamata() const override { return db.table(code).seqChiamata; }
    void AvanzaSequenza(bool avanza) override { advance = avanza; }
    void AggiungiRiga(const OrderLineArgs &line) override;
    bool Commit(const QString &batch) override;
    bool BatchStored(const QString &batch) override { return db.batches.contains(batch); }
    void Keep() override;
    void Libera() override;
    qint32 Codice() const override { return code; }

    QList<OrderLineArgs> queued;
    int prepared = 0;

private:
    void requireOpen() const;
    void close();

    FakeDatabase &db;
    qint32 code;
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
    void AddMessageDestination(qint32, const QString &) override {}
    void RemoveMessageDestination(qint32 terminal) override { db.removedDestinations.append(terminal); }
    void SetMessageOption(qint32) override {}
    void SendMessage(const QString &, qint32, qint32, const QByteArray &) override {}
    void SetMessageHandled(bool) override {}
    qint32 OfferedMessageId() const override { return -1; }
    void ReturnMessage(qint32 id) override { db.returnedMessages.append(id); }
    void MarkMessageRead(qint32 id) override { db.readMessages.append(id); }
    QList<FaxDestination> FaxDestinations() override { return {}; }
    void MarkTableBillPrinted(qint32 code) override { db.table(code).stato = 1; }
    void MarkTable(qint32 code) override { db.table(code).stato = 2; }
    qint32 MainTableOf(qint32 code) override
    {
        return qint32(answer(db.answers.mainTables, code).toLongLong());
    }
    TableLines StoredTableLines(qint32 code) override
    {
        return StoredLines::convert(answer(db.answers.storedLines, code));
    }
    QList<qint32> SoldOutDishes() override { return db.answers.soldOut; }
    QStringList TableSubAccounts(qint32 code) override { return answer(db.answers.subAccounts, code); }
    // The session's tests do not ask for the table plan.
    RecordSet TableOccupancy(const QList<qint32> &) override { return {}; }
    // No guest is in any room: the tests of room charges run on a real database.
    RecordSet RoomGuests(qint32, const QDate &) override { return {}; }
    RecordSet TableAmounts(qint32 table, qint32 priceList, const std::optional<QString> &subAccount) override;
    RecordSet DishPrice(qint32 priceList, qint32 dish) override
    {
        return answer(db.answers.dishPrices, {priceList, dish});
    }
    RecordSet CardLimits(qint32 card) override { return answer(db.answers.cardLimits, card); }
    RecordSet CardBalance(qint32 card) override { return answer(db.answers.cardBalances, card); }
    double CardCharged(qint32 card) override { return answer(db.answers.cardCharged, card); }
    // The card and bill reads that only the SQL-backed tests reason about: unknown cards, no prices.
    RecordSet CardHolder(qint32) override { return {}; }
    RecordSet CardPriceTerms(qint32) override { return {}; }
    RecordSet CardBillTerms(qint32) override { return {}; }
    std::optional<double> ListPrice(qint32, qint32) override { return {}; }
    QList<qint32> MenuComponentLines(qint32) override { return {}; }
    // The lists are loaded by the content tests, against a real database.
    RecordSet Waiters() override { return {}; }
    RecordSet TerminalTables(const QList<qint32> &) override { return {}; }
    RecordSet Categories(const QList<qint32> &) override { return {}; }
    RecordSet Dishes(const QList<qint32> &) override { return {}; }
    RecordSet MenuPools(qint32, const QList<qint32> &) override { return {}; }
    RecordSet PoolDishes(qint32, const QList<qint32> &) override { return {}; }
    QStringList MissingRestaurantData() override { return {}; }
    void MoveTable(qint32, qint32) override {}
    std::unique_ptr<TableHandle> OpenTable(qint32 code) override;
    // Takes over a locked table (kept by a session that ended).
    std::unique_ptr<TableHandle> OpenPendingTable(qint32 code) override;
    // Bills are not part of what the session's tests reason about.
    std::unique_ptr<HostBill> NewBill() override;
    std::unique_ptr<HostSeparateBill> SeparateBill(qint32 tableCode) override;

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
