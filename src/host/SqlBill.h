#pragma once

#include "host/Documents.h"

namespace quarvo {

class Clock;
class HostDatabase;

// A bill over MOVTAV and DOCUMENTI; see HostBill. Must not outlive its server.
class SqlBill final : public HostBill
{
public:
    SqlBill(HostDatabase &db, const Clock &clock);

    void LoadTable(long tableCode) override;
    void RestrictToSubAccount(const QString &id) override;
    long LineCount() const override { return long(doc.lines.size()); }
    BillLine Line(long index) const override;
    void SetLineAmount(long index, double importo) override;
    void AddLine(const QString &descrizione, double quant, double importo) override;
    void SetDocumentType(long tipo) override;
    long DocumentType() const override { return doc.type; }
    void SetDestination(long id) override;
    void SetDate(const QDateTime &data) override;
    void SetAdvance(double acconto) override;
    void SetCardCode(const QString &card) override;
    void ChargeToRoom(long camera, long codPre, const QString &descrizione) override;
    double Total() const override;
    long DocumentNumber() override;
    void Confirm(bool definitivo) override;
    QString Text() const override;

private:
    void requireEditable() const;
    void requireIndex(long index) const;
    void store(char state);
    void settle();

    HostDatabase &db;
    const Clock &clock;
    DocumentRecord doc;
    qlonglong docId = -1;
    bool confirmed = false;
    long room = -1;
    long reservation = -1;
    QString roomText;
};

} // namespace quarvo
