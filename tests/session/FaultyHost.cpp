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
    void Libera(bool a, long b, bool c, const QString &d, long e, const QString &g) override
    {
        f.check("Libera");
        in->Libera(a, b, c, d, e, g);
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

void FaultyHostServer::SendMessage(const QString &name, long id, long terminal, const QByteArray &drawing,
                                   bool a, bool b)
{
    f.check("SendMessage");
    in->SendMessage(name, id, terminal, drawing, a, b);
}

QList<FaxDestination> FaultyHostServer::FaxDestinations()
{
    f.check("FaxDestinations");
    return in->FaxDestinations();
}

void FaultyHostServer::MoveTable(long from, long to, long a, const QString &b)
{
    f.check("MoveTable");
    in->MoveTable(from, to, a, b);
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
