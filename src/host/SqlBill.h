/*
 * Declares SqlBill, the HostBill that keeps its document in memory and writes it through
 * HostDatabase when it is numbered or confirmed. It holds references to the database and the clock
 * it was built with.
 */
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

    void LoadTable(qint32 tableCode) override;
    void RestrictToSubAccount(const QString &id) override;
    qint32 LineCount() const override { return qint32(doc.lines.size()); }
    BillLine Line(qint32 index) const override;
    void SetLineAmount(qint32 index, double importo) override;
    void AddLine(const QString &descrizione, double quant, double importo) override;
    void SetDocumentType(qint32 tipo) override;
    qint32 DocumentType() const override { return doc.type; }
    void SetDestination(qint32 id) override;
    void SetDate(const QDateTime &data) override;
    void SetAdvance(double acconto) override;
    void SetCardCode(const QString &card) override;
    void ChargeToRoom(qint32 camera, qint32 codPre, const QString &descrizione) override;
    double Total() const override;
    qint32 DocumentNumber() override;
    void Confirm(bool definitivo) override;
    QString Text() const override;

private:
    void requireEditable() const;
    void requireIndex(qint32 index) const;
    void store(char state);
    void settle();

    HostDatabase &db;
    const Clock &clock;
    DocumentRecord doc;
    // -1 until the document is stored; restored to its earlier value when a store fails.
    qlonglong docId = -1;
    // True after a successful Confirm, definitive or not; from then on no change and no second
    // confirmation is allowed.
    bool confirmed = false;
    // -1 means no room charge; ChargeToRoom accepts only rooms from 1 up.
    qint32 room = -1;
    qint32 reservation = -1;
    QString roomText;
};

} // namespace quarvo
