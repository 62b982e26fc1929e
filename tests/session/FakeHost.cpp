/*
 * Implements the fake host's table handles and its few non-trivial server calls, all over one
 * shared FakeDatabase. OpenTable refuses a table that is in refuseOpen or already locked. A handle
 * locks its table when constructed and queues lines with AggiungiRiga; Commit stores them once per
 * batch name and then unlocks the table. Injected faults make Commit throw, either before storing
 * (failCommits) or after storing (loseCommitAnswers). Keep ends the handle but leaves the table
 * locked, so that OpenPendingTable can take it over.
 */
#include "FakeHost.h"

#include "common/QvoError.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {

// Each construction locks the table and counts an open, including when OpenPendingTable takes over
// a table that is already locked.
FakeTableHandle::FakeTableHandle(FakeDatabase &database, qint32 tableCode) : db(database), code(tableCode)
{
    db.table(code).locked = true;
    ++db.table(code).opens;
}

FakeTableHandle::~FakeTableHandle()
{
    // A handle dropped without Commit, Keep or Libera unlocks its table; after Keep, closed is
    // set, so the lock stays.
    if (!closed)
        db.table(code).locked = false;
}

void FakeTableHandle::requireOpen() const
{
    if (closed)
        throw QvoError(-1, u"Tavolo già chiuso"_s);
}

void FakeTableHandle::close()
{
    closed = true;
    db.table(code).locked = false;
}

void FakeTableHandle::AggiungiRiga(const OrderLineArgs &line)
{
    requireOpen();
    queued.append(line);
}

bool FakeTableHandle::Commit(const QString &batch)
{
    requireOpen();
    if (db.failCommits > 0) {
        --db.failCommits;
        throw QvoError(-2147467259, u"Connessione al database interrotta"_s);
    }
    // A repeated batch adds no lines and makes Commit return false. For example, Commit("b1")
    // stores and then throws through loseCommitAnswers; a retry of Commit("b1") finds b1 and just
    // closes.
    const bool storedNow = !db.batches.contains(batch);
    if (storedNow) {
        db.batches.insert(batch);
        FakeDatabase::Table &t = db.table(code);
        t.committed += queued;
        ++t.commits;
        // The sequence advances only for a new batch and only after AvanzaSequenza(true).
        if (advance)
            ++t.seqChiamata;
    }
    // This throw leaves the handle open with its queue, although the lines are already stored.
    if (db.loseCommitAnswers > 0) {
        --db.loseCommitAnswers;
        throw QvoError(-2147467259, u"Connessione al database interrotta durante il COMMIT"_s);
    }
    queued.clear();
    close();
    return storedNow;
}

void FakeTableHandle::Keep()
{
    requireOpen();
    queued.clear();
    // Sets closed without calling close(), so the table stays locked.
    closed = true;
}

void FakeTableHandle::Libera()
{
    requireOpen();
    queued.clear();
    ++db.table(code).frees;
    close();
}

RecordSet FakeHostServer::OpenQuery(const QString &sql, const QVariantList &)
{
    throw QvoError(-1, u"Unexpected query: "_s + sql);
}

RecordSet FakeHostServer::TableAmounts(qint32 table, qint32 priceList,
                                       const std::optional<QString> &subAccount)
{
    db.amountSubAccounts.append(subAccount);
    return answer(db.answers.tableAmounts, {table, priceList});
}

std::unique_ptr<TableHandle> FakeHostServer::OpenTable(qint32 code)
{
    if (db.refuseOpen.contains(code) || db.table(code).locked)
        throw QvoError(-2147221503, u"Tavolo in uso da un altro terminale"_s);
    return std::make_unique<FakeTableHandle>(db, code);
}

std::unique_ptr<TableHandle> FakeHostServer::OpenPendingTable(qint32 code)
{
    // Unlike OpenTable, this ignores the table's lock.
    if (db.refuseOpen.contains(code))
        throw QvoError(-2147221503, u"Tavolo in uso da un altro terminale"_s);
    return std::make_unique<FakeTableHandle>(db, code);
}

std::unique_ptr<HostBill> FakeHostServer::NewBill()
{
    throw QvoError(-1, u"Conti non disponibili"_s);
}

std::unique_ptr<HostSeparateBill> FakeHostServer::SeparateBill(qint32)
{
    throw QvoError(-1, u"Conti separati non disponibili"_s);
}

void PrintTo(const OrderLineArgs &a, std::ostream *os)
{
    const QString text = u"{%1, %2, \"%3\", %4, %5, \"%6\", %7, \"%8\", \"%9\"}"_s.arg(a.cancelledLineId)
                             .arg(a.piatto)
                             .arg(a.descrizione)
                             .arg(a.quant)
                             .arg(a.seq)
                             .arg(a.tcode)
                             .arg(a.idPoolMenu)
                             .arg(a.idContoSep)
                             .arg(QString::fromLatin1(a.faxMessage));
    *os << text.toStdString();
}

} // namespace quarvo::test
