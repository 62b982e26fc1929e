/*
 * Wraps a HostServer so tests can make host calls fail on demand. Each checked method first calls
 * HostFaults::check, which throws a QvoError while `down` is set or when `chaos` returns true, and
 * only then forwards to the inner server. OpenTable and OpenPendingTable wrap the handle they
 * return in a FaultyTableHandle that shares the same HostFaults. That handle's Commit adds two
 * counted faults: a failure before the inner commit and a lost answer after it. Every fault raised
 * adds one to `injected`, so a test can tell how many calls failed.
 */
#include "FaultyHost.h"

#include "common/QvoError.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

// Owns the inner handle and shares the server's HostFaults, so one struct controls faults for
// server calls and open tables alike. Reads of waiter, price list, sequence and code, plus
// AggiungiRiga, AvanzaSequenza and Keep, pass straight through and never fail. The other calls go
// through check first.
class FaultyTableHandle final : public TableHandle
{
public:
    FaultyTableHandle(std::unique_ptr<TableHandle> inner, HostFaults &faults)
        : in(std::move(inner)), f(faults)
    {
    }

    void Prepara() override
    {
        f.check("Prepara");
        in->Prepara();
    }
    qint32 Cameriere() const override { return in->Cameriere(); }
    void SetCameriere(qint32 waiterId) override
    {
        f.check("SetCameriere");
        in->SetCameriere(waiterId);
    }
    qint32 Listino() const override { return in->Listino(); }
    void SetListino(qint32 listino) override
    {
        f.check("SetListino");
        in->SetListino(listino);
    }
    qint32 SequenzaCorrente() const override { return in->SequenzaCorrente(); }
    qint32 SequenzaChiamata() const override { return in->SequenzaChiamata(); }
    void AvanzaSequenza(bool avanza) override { in->AvanzaSequenza(avanza); }
    void AggiungiRiga(const OrderLineArgs &line) override { in->AggiungiRiga(line); }
    // Faults are tested in this order: check (down or chaos), a failure before the inner commit,
    // then a lost answer after it. With failCommits = 2, the first two commits throw without
    // reaching the inner handle, taking the counter to 1 and then 0. The third commit reaches the
    // database.
    bool Commit(const QString &batch) override
    {
        f.check("Commit");
        // failCommits is tested first, so chaos is not asked while a counted failure is pending.
        if (f.failCommits > 0 || (f.chaos && f.chaos())) {
            // qMax keeps the counter at 0 when the failure came from chaos alone.
            f.failCommits = qMax(0, f.failCommits - 1);
            ++f.injected;
            throw QvoError(-2147467259, u"Commit non riuscito (guasto simulato)"_s);
        }
        // From here the batch is stored in the inner handle even if the lines below throw. The
        // caller then sees an error for a commit that did happen, and BatchStored is how it can
        // find out.
        const bool stored = in->Commit(batch);
        if (f.loseCommitAnswers > 0 || (f.chaos && f.chaos())) {
            f.loseCommitAnswers = qMax(0, f.loseCommitAnswers - 1);
            ++f.injected;
            throw QvoError(-2147467259, u"Connessione persa al COMMIT (guasto simulato)"_s);
        }
        return stored;
    }
    bool BatchStored(const QString &batch) override
    {
        f.check("BatchStored");
        return in->BatchStored(batch);
    }
    void Keep() override { in->Keep(); }
    void Libera() override
    {
        f.check("Libera");
        in->Libera();
    }
    qint32 Codice() const override { return in->Codice(); }

private:
    // Owned, and destroyed with this handle.
    std::unique_ptr<TableHandle> in;
    // Held by reference, so the HostFaults must outlive every handle opened through the server.
    HostFaults &f;
};

} // namespace

// Because of the short-circuit, chaos is asked only while `down` is false. Either cause counts one
// injected fault and throws a QvoError whose text names `call`, so a test log shows which host
// call failed.
void HostFaults::check(const char *call)
{
    if (!down && !(chaos && chaos()))
        return;
    ++injected;
    throw QvoError(-2147467259,
                   u"Database non raggiungibile (guasto simulato in %1)"_s.arg(QLatin1String(call)));
}

// Like every checked method below, this throws before forwarding, so a failing call never reaches
// `in` and leaves the inner host untouched.
QDateTime FaultyHostServer::DataCorrente()
{
    f.check("DataCorrente");
    return in->DataCorrente();
}

QString FaultyHostServer::GetConfigValue(const QString &key)
{
    f.check("GetConfigValue");
    return in->GetConfigValue(key);
}

void FaultyHostServer::SetConfigValue(const QString &key, const QString &value)
{
    f.check("SetConfigValue");
    in->SetConfigValue(key, value);
}

RecordSet FaultyHostServer::OpenQuery(const QString &sql)
{
    f.check("OpenQuery");
    return in->OpenQuery(sql);
}

RecordSet FaultyHostServer::OpenQuery(const QString &sql, const QVariantList &params)
{
    f.check("OpenQuery");
    return in->OpenQuery(sql, params);
}

void FaultyHostServer::MarkTableBillPrinted(qint32 code)
{
    f.check("MarkTableBillPrinted");
    in->MarkTableBillPrinted(code);
}

void FaultyHostServer::MarkTable(qint32 code)
{
    f.check("MarkTable");
    in->MarkTable(code);
}

qint32 FaultyHostServer::MainTableOf(qint32 code)
{
    f.check("MainTableOf");
    return in->MainTableOf(code);
}

TableLines FaultyHostServer::StoredTableLines(qint32 code)
{
    f.check("StoredTableLines");
    return in->StoredTableLines(code);
}

QList<qint32> FaultyHostServer::SoldOutDishes()
{
    f.check("SoldOutDishes");
    return in->SoldOutDishes();
}

QStringList FaultyHostServer::TableSubAccounts(qint32 code)
{
    f.check("TableSubAccounts");
    return in->TableSubAccounts(code);
}

RecordSet FaultyHostServer::TableOccupancy(const QList<qint32> &hidden)
{
    f.check("TableOccupancy");
    return in->TableOccupancy(hidden);
}

RecordSet FaultyHostServer::RoomGuests(qint32 room, const QDate &day)
{
    f.check("RoomGuests");
    return in->RoomGuests(room, day);
}

RecordSet FaultyHostServer::TableAmounts(qint32 table, qint32 priceList,
                                         const std::optional<QString> &subAccount)
{
    f.check("TableAmounts");
    return in->TableAmounts(table, priceList, subAccount);
}

RecordSet FaultyHostServer::DishPrice(qint32 priceList, qint32 dish)
{
    f.check("DishPrice");
    return in->DishPrice(priceList, dish);
}

std::optional<double> FaultyHostServer::ListPrice(qint32 dish, qint32 priceList)
{
    f.check("ListPrice");
    return in->ListPrice(dish, priceList);
}

QList<qint32> FaultyHostServer::MenuComponentLines(qint32 table)
{
    f.check("MenuComponentLines");
    return in->MenuComponentLines(table);
}

RecordSet FaultyHostServer::CardHolder(qint32 card)
{
    f.check("CardHolder");
    return in->CardHolder(card);
}

RecordSet FaultyHostServer::CardLimits(qint32 card)
{
    f.check("CardLimits");
    return in->CardLimits(card);
}

RecordSet FaultyHostServer::CardPriceTerms(qint32 card)
{
    f.check("CardPriceTerms");
    return in->CardPriceTerms(card);
}

RecordSet FaultyHostServer::CardBalance(qint32 card)
{
    f.check("CardBalance");
    return in->CardBalance(card);
}

RecordSet FaultyHostServer::CardBillTerms(qint32 card)
{
    f.check("CardBillTerms");
    return in->CardBillTerms(card);
}

double FaultyHostServer::CardCharged(qint32 card)
{
    f.check("CardCharged");
    return in->CardCharged(card);
}

RecordSet FaultyHostServer::Waiters()
{
    f.check("Waiters");
    return in->Waiters();
}

RecordSet FaultyHostServer::TerminalTables(const QList<qint32> &hidden)
{
    f.check("TerminalTables");
    return in->TerminalTables(hidden);
}

RecordSet FaultyHostServer::Categories(const QList<qint32> &hiddenCategories)
{
    f.check("Categories");
    return in->Categories(hiddenCategories);
}

RecordSet FaultyHostServer::Dishes(const QList<qint32> &hiddenCategories)
{
    f.check("Dishes");
    return in->Dishes(hiddenCategories);
}

RecordSet FaultyHostServer::MenuPools(qint32 menuDish, const QList<qint32> &hiddenCategories)
{
    f.check("MenuPools");
    return in->MenuPools(menuDish, hiddenCategories);
}

RecordSet FaultyHostServer::PoolDishes(qint32 pool, const QList<qint32> &hiddenCategories)
{
    f.check("PoolDishes");
    return in->PoolDishes(pool, hiddenCategories);
}

QStringList FaultyHostServer::MissingRestaurantData()
{
    f.check("MissingRestaurantData");
    return in->MissingRestaurantData();
}

QList<MessageDestination> FaultyHostServer::MessageDestinations()
{
    f.check("MessageDestinations");
    return in->MessageDestinations();
}

void FaultyHostServer::AddMessageDestination(qint32 terminal, const QString &name)
{
    f.check("AddMessageDestination");
    in->AddMessageDestination(terminal, name);
}

void FaultyHostServer::RemoveMessageDestination(qint32 terminal)
{
    f.check("RemoveMessageDestination");
    in->RemoveMessageDestination(terminal);
}

void FaultyHostServer::ReturnMessage(qint32 id)
{
    f.check("ReturnMessage");
    in->ReturnMessage(id);
}

void FaultyHostServer::MarkMessageRead(qint32 id)
{
    f.check("MarkMessageRead");
    in->MarkMessageRead(id);
}

void FaultyHostServer::SendMessage(const QString &name, qint32 id, qint32 terminal, const QByteArray &drawing)
{
    f.check("SendMessage");
    in->SendMessage(name, id, terminal, drawing);
}

QList<FaxDestination> FaultyHostServer::FaxDestinations()
{
    f.check("FaxDestinations");
    return in->FaxDestinations();
}

void FaultyHostServer::MoveTable(qint32 from, qint32 to)
{
    f.check("MoveTable");
    in->MoveTable(from, to);
}

std::unique_ptr<TableHandle> FaultyHostServer::OpenTable(qint32 code)
{
    f.check("OpenTable");
    // The inner table is opened only after check passes. It is then wrapped with the same faults,
    // so its commits see failCommits and loseCommitAnswers.
    return std::make_unique<FaultyTableHandle>(in->OpenTable(code), f);
}

std::unique_ptr<TableHandle> FaultyHostServer::OpenPendingTable(qint32 code)
{
    f.check("OpenPendingTable");
    return std::make_unique<FaultyTableHandle>(in->OpenPendingTable(code), f);
}

std::unique_ptr<HostBill> FaultyHostServer::NewBill()
{
    f.check("NewBill");
    // The bill is returned as the inner host made it; only its creation is subject to faults.
    return in->NewBill();
}

std::unique_ptr<HostSeparateBill> FaultyHostServer::SeparateBill(qint32 tableCode)
{
    f.check("SeparateBill");
    return in->SeparateBill(tableCode);
}

} // namespace quarvo::test
