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
    SqlSeparateBill(HostDatabase &db, TableLocks &locks, const Clock &clock, qint32 table);
    ~SqlSeparateBill() override;

    // Refused (QvoError) after a Print whose document was stored but whose items could not be
    // read back: nothing of them may be billed again.
    QList<SeparateBillItem> Items() const override;
    void SetDocumentType(qint32 tipo) override { type = tipo; }
    void AddLine(const QString &descrizione, double quant, double importo) override;
    qint32 Print(const QList<SeparateBillChoice> &choices, double totale, const QString &card) override;
    QString LastText() const override { return lastText; }

private:
    void load();
    void takeOff(const SeparateBillItem &item, double quant);

    HostDatabase &db;
    TableLocks &locks;
    const Clock &clock;
    qint32 table;
    qint32 type = kDocProforma;
    QList<SeparateBillItem> items;
    QList<BillLine> added;
    QString lastText;
    QString unread; // why the items could not be read after the last Print; "" when they were
};

} // namespace quarvo
