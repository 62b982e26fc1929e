#include "FaultyHost.h"

#include "common/QvoError.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {

namespace {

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
    long Cameriere() const override { return in->Cameriere(); }
    void SetCameriere(long waiterId) override
    {
        f.check("SetCameriere");
        in->SetCameriere(waiterId);
    }
    long Listino() const override { return in->Listino(); }
    void SetListino(long listino) override
    {
        f.check("SetListino");
        in->SetListino(listino);
    }
    long SequenzaCorrente() const override { return in->SequenzaCorrente(); }
    long SequenzaChiamata() const override { return in->SequenzaChiamata(); }
    void AvanzaSequenza(bool avanza) override { in->AvanzaSequenza(avanza); }
    void AggiungiRiga(const OrderLineArgs &line) override { in->AggiungiRiga(line); }
    bool Commit(const QString &batch) override
    {
        f.check("Commit");
        if (f.failCommits > 0 || (f.chaos && f.chaos())) {
            f.failCommits = qMax(0, f.failCommits - 1);
            ++f.injected;
            throw QvoError(-2147467259, u"Commit non riuscito (guasto simulato)"_s);
        }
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
    long Codice() const override { return in->Codice(); }

private:
    std::unique_ptr<TableHandle> in;
    HostFaults &f;
};

} // namespace

void HostFaults::check(const char *call)
{
    if (!down && !(chaos && chaos()))
        return;
    ++injected;
    throw QvoError(-2147467259,
                   u"Database non raggiungibile (guasto simulato in %1)"_s.arg(QLatin1String(call)));
}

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

void FaultyHostServer::MarkTableBillPrinted(long code)
{
    f.check("MarkTableBillPrinted");
    in->MarkTableBillPrinted(code);
}

void FaultyHostServer::MarkTable(long code)
{
    f.check("MarkTable");
    in->MarkTable(code);
}

long FaultyHostServer::MainTableOf(long code)
{
    f.check("MainTableOf");
    return in->MainTableOf(code);
}

RecordSet FaultyHostServer::StoredTableLines(long code)
{
    f.check("StoredTableLines");
    return in->StoredTableLines(code);
}

QList<long> FaultyHostServer::SoldOutDishes()
{
    f.check("SoldOutDishes");
    return in->SoldOutDishes();
}

QStringList FaultyHostServer::TableSubAccounts(long code)
{
    f.check("TableSubAccounts");
    return in->TableSubAccounts(code);
}

RecordSet FaultyHostServer::TableOccupancy(const QList<long> &hidden)
{
    f.check("TableOccupancy");
    return in->TableOccupancy(hidden);
}

RecordSet FaultyHostServer::RoomGuests(long room, const QDate &day)
{
    f.check("RoomGuests");
    return in->RoomGuests(room, day);
}

RecordSet FaultyHostServer::TableAmounts(long table, long priceList, const std::optional<QString> &subAccount)
{
    f.check("TableAmounts");
    return in->TableAmounts(table, priceList, subAccount);
}

RecordSet FaultyHostServer::DishPrice(long priceList, long dish)
{
    f.check("DishPrice");
    return in->DishPrice(priceList, dish);
}

std::optional<double> FaultyHostServer::ListPrice(long dish, long priceList)
{
    f.check("ListPrice");
    return in->ListPrice(dish, priceList);
}

QList<long> FaultyHostServer::MenuComponentLines(long table)
{
    f.check("MenuComponentLines");
    return in->MenuComponentLines(table);
}

RecordSet FaultyHostServer::CardHolder(long card)
{
    f.check("CardHolder");
    return in->CardHolder(card);
}

RecordSet FaultyHostServer::CardLimits(long card)
{
    f.check("CardLimits");
    return in->CardLimits(card);
}

RecordSet FaultyHostServer::CardPriceTerms(long card)
{
    f.check("CardPriceTerms");
    return in->CardPriceTerms(card);
}

RecordSet FaultyHostServer::CardBalance(long card)
{
    f.check("CardBalance");
    return in->CardBalance(card);
}

RecordSet FaultyHostServer::CardBillTerms(long card)
{
    f.check("CardBillTerms");
    return in->CardBillTerms(card);
}

double FaultyHostServer::CardCharged(long card)
{
    f.check("CardCharged");
    return in->CardCharged(card);
}

RecordSet FaultyHostServer::Waiters()
{
    f.check("Waiters");
    return in->Waiters();
}

RecordSet FaultyHostServer::TerminalTables(const QList<long> &hidden)
{
    f.check("TerminalTables");
    return in->TerminalTables(hidden);
}

RecordSet FaultyHostServer::Categories(const QList<long> &hiddenCategories)
{
    f.check("Categories");
    return in->Categories(hiddenCategories);
}

RecordSet FaultyHostServer::Dishes(const QList<long> &hiddenCategories)
{
    f.check("Dishes");
    return in->Dishes(hiddenCategories);
}

RecordSet FaultyHostServer::MenuPools(long menuDish, const QList<long> &hiddenCategories)
{
    f.check("MenuPools");
    return in->MenuPools(menuDish, hiddenCategories);
}

RecordSet FaultyHostServer::PoolDishes(long pool, const QList<long> &hiddenCategories)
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

void FaultyHostServer::AddMessageDestination(long terminal, const QString &name)
{
    f.check("AddMessageDestination");
    in->AddMessageDestination(terminal, name);
}

void FaultyHostServer::RemoveMessageDestination(long terminal)
{
    f.check("RemoveMessageDestination");
    in->RemoveMessageDestination(terminal);
}

void FaultyHostServer::ReturnMessage(long id)
{
    f.check("ReturnMessage");
    in->ReturnMessage(id);
}

void FaultyHostServer::MarkMessageRead(long id)
{
    f.check("MarkMessageRead");
    in->MarkMessageRead(id);
}

void FaultyHostServer::SendMessage(const QString &name, long id, long terminal, const QByteArray &drawing)
{
    f.check("SendMessage");
    in->SendMessage(name, id, terminal, drawing);
}

QList<FaxDestination> FaultyHostServer::FaxDestinations()
{
    f.check("FaxDestinations");
    return in->FaxDestinations();
}

void FaultyHostServer::MoveTable(long from, long to)
{
    f.check("MoveTable");
    in->MoveTable(from, to);
}

std::unique_ptr<TableHandle> FaultyHostServer::OpenTable(long code)
{
    f.check("OpenTable");
    return std::make_unique<FaultyTableHandle>(in->OpenTable(code), f);
}

std::unique_ptr<TableHandle> FaultyHostServer::OpenPendingTable(long code)
{
    f.check("OpenPendingTable");
    return std::make_unique<FaultyTableHandle>(in->OpenPendingTable(code), f);
}

std::unique_ptr<HostBill> FaultyHostServer::NewBill()
{
    f.check("NewBill");
    return in->NewBill();
}

std::unique_ptr<HostSeparateBill> FaultyHostServer::SeparateBill(long tableCode)
{
    f.check("SeparateBill");
    return in->SeparateBill(tableCode);
}

} // namespace quarvo::test
