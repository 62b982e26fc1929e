#pragma once

#include "host/HostDocuments.h"

namespace quarvo {

class Clock;
class HostDatabase;
class TableLocks;

// A separate bill over MOVTAV and DOCUMENTI; see HostSeparateBill. Made by
// SqlHostServer::SeparateBill, which has taken the table's lock; the destructor gives it back.
class SqlSeparateBill final : public HostSeparateBill
{
public:
    SqlSeparateBill(HostDatabase &db, TableLocks &locks, const Clock &clock, long table);
    ~SqlSeparateBill() override;

    QList<SeparateBillItem> Items() const override { return items; }
    void SetDocumentType(long tipo) override { type = tipo; }
    void AddLine(const QString &descrizione, double quant, double importo) override;
    long Print(const QList<SeparateBillChoice> &choices, double totale, const QString &card) override;
    QString LastText() const override { return lastText; }

private:
    void load();
    void takeOff(const SeparateBillItem &item, double quant);

    HostDatabase &db;
    TableLocks &locks;
    const Clock &clock;
    long table;
    long type = kDocProforma;
    QList<SeparateBillItem> items;
    QList<BillLine> added;
    QString lastText;
};

} // namespace quarvo
