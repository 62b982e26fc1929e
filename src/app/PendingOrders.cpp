/*
 * Retries, in the background, the journal's orders that the host holds: start adopts rows left by
 * sessions of earlier runs, then each timer tick walks the journal and gives every held table a
 * Retry entry with its next due time and current delay. A due table goes to attempt, which stores
 * its lines through the host server and deletes the row, or on failure writes the row back,
 * records the error and doubles the delay. Retry entries of tables no longer held are dropped at
 * the end of each pass.
 */
#include "app/PendingOrders.h"

#include "common/Clock.h"
#include "common/QvoError.h"
#include "host/PendingCommit.h"
#include "log/Logger.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace quarvo::app {

PendingOrders::PendingOrders(OrderJournal &j, std::unique_ptr<HostServer> s, const Clock &c, Logger &l,
                             const QString &nome, QObject *parent)
    : QObject(parent), journal(j), server(std::move(s)), clock(c), log(l), nomeGestionale(nome)
{
    // The timer only polls; each table's back-off lives in its Retry, so a 2 s tick just checks
    // which tables are due.
    timer.setInterval(kFirstDelaySecs * 1000);
    connect(&timer, &QTimer::timeout, this, &PendingOrders::tick);
}

void PendingOrders::start()
{
    try {
        int adopted = 0;
        for (const PendingOrder &row : journal.all()) {
            if (!row.heldByHost) {
                // Its session belonged to a run that ended without handing it over.
                journal.passToHost(row.table, row.lastError);
                ++adopted;
            }
        }
        // Read again after the hand-overs, so the count includes the adopted rows.
        const qsizetype rows = journal.all().size();
        if (rows > 0)
            log.AddLog(
                u"Ordinazioni in attesa per %1 tavoli (%2 da un'esecuzione precedente): verranno trasmesse a "
                "%3 appena possibile."_s.arg(rows)
                    .arg(adopted)
                    .arg(nomeGestionale));
    } catch (const QvoError &e) {
        log.AddLog(u"ERRORE: giornale delle ordinazioni illeggibile (%1)!"_s.arg(e.text));
    }
    // A first pass now tries every held row at once instead of after the first interval.
    tick();
    timer.start();
}

void PendingOrders::tick()
{
    try {
        const QDateTime now = clock.now();
        const QList<PendingOrder> rows = journal.all();
        // Cleared only after a successful read, so a journal error is logged once per run of
        // failures.
        journalFailing = false;
        QSet<qint32> held;
        for (const PendingOrder &row : rows) {
            if (!row.heldByHost)
                continue;
            held.insert(row.table);
            auto found = retries.find(row.table);
            if (found == retries.end())
                found = retries.insert(row.table, Retry{now, kFirstDelaySecs});
            if (found->next <= now)
                attempt(row, *found, now);
        }
        for (auto it = retries.begin(); it != retries.end();)
            it = held.contains(it.key()) ? std::next(it) : retries.erase(it);
    } catch (const QvoError &e) {
        if (!journalFailing)
            log.AddLog(u"ERRORE: giornale delle ordinazioni illeggibile (%1)!"_s.arg(e.text));
        journalFailing = true;
    } catch (...) {
        log.AddDiskLog(u"ERRORE [PendingOrders.tick]: errore sconosciuto"_s);
    }
}

void PendingOrders::attempt(PendingOrder row, Retry &retry, const QDateTime &now)
{
    const qint32 table = row.table;
    std::unique_ptr<TableHandle> h;
    QStringList notes;
    try {
        h = server->OpenPendingTable(table);
        h->Prepara();
        const bool storedNow = storePending(*h, row, notes);
        for (const QString &n : std::as_const(notes))
            log.AddLog(u"Tavolo %1: %2"_s.arg(table).arg(n));
        journal.remove(table);
        // The return below keeps `retry`, an entry of the hash just erased, from being touched.
        retries.remove(table);
        log.AddLog(storedNow ? u"Ordinazioni in attesa del tavolo %1 trasmesse a %2 (%3 righe)."_s.arg(table)
                                   .arg(nomeGestionale)
                                   .arg(row.lines.size())
                             : u"Ordinazioni in attesa del tavolo %1 già presenti in %2."_s.arg(table).arg(
                                   nomeGestionale));
        return;
    } catch (const QvoError &e) {
        if (h) {
            try {
                h->Keep();
            } catch (const QvoError &) {
                // Closed already.
            }
        }
        log.AddDiskLog(
            u"Invio delle ordinazioni in attesa del tavolo %1 non riuscito (%2)"_s.arg(table).arg(e.text));
        // A settled doubtful batch changed the row: what is left is what stays pending.
        journal.put(row, clock);
        journal.recordAttempt(table, e.text);
    }
    // Delays run 2, 4, 8, 16, 32 s, then 64 is capped to 60 and stays there.
    retry.next = now.addSecs(retry.delaySecs);
    retry.delaySecs = qMin(retry.delaySecs * 2, kMaxDelaySecs);
}

} // namespace quarvo::app
