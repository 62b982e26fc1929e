/*
 * Reads the pending orders from the SQLite journal that older hosts kept, so that OrderJournal can
 * take them over, and deletes that file with its companions. read selects every row of `pending`,
 * oldest first and then by table, and turns each into a PendingOrder, decoding both line columns
 * with linesFrom. A SQLite failure or a damaged line blob yields nullopt, with the file name and
 * the reason in `error`.
 */
#include "host/LegacyOrderJournal.h"

#include "common/QvoError.h"
#include "host/JournalLines.h"

#include <QDir>
#include <QFile>

#include <memory>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

QString columnText(sqlite3_stmt *s, int i)
{
    // A NULL column gives a null pointer and so a null QString; the byte count over two is the
    // number of UTF-16 units.
    const void *text = sqlite3_column_text16(s, i);
    if (!text)
        return {};
    return QString::fromUtf16(static_cast<const char16_t *>(text), sqlite3_column_bytes16(s, i) / 2);
}

QByteArray columnBlob(sqlite3_stmt *s, int i)
{
    const void *bytes = sqlite3_column_blob(s, i);
    // A NULL blob gives a null pointer with zero length and so an empty array, which linesFrom
    // refuses.
    return QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(s, i));
}

} // namespace

QString LegacyOrderJournal::fileIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"orders-journal.sqlite"_s);
}

std::optional<QList<PendingOrder>> LegacyOrderJournal::read(const QString &file, bool readOnly, QString &error)
{
    sqlite3 *raw = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int opened = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    // The handle is closed on every return, even after a failed open; only a null handle means
    // SQLite could not allocate one, which `failed` reports as memory exhausted.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    const auto failed = [&] {
        error = u"%1: %2"_s.arg(file, db ? QString::fromUtf8(sqlite3_errmsg(db.get())) : u"memoria esaurita"_s);
        return std::nullopt;
    };
    if (opened != SQLITE_OK)
        return failed();
    // Waits up to two seconds for a lock held by another connection before a step fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db.get(), 2000);
    sqlite3_stmt *rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT table_code, terminal, waiter, price_list, advance, batch, lines, "
                           "doubtful_batch, doubtful_lines, held_by_host, attempts, last_error, since "
                           "FROM pending ORDER BY since, table_code",
                           -1, &rawStatement, nullptr) != SQLITE_OK)
        return failed();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> s(rawStatement, sqlite3_finalize);
    QList<PendingOrder> rows;
    int rc = SQLITE_ROW;
    // linesFrom throws QvoError on a damaged blob; it is caught so that the caller gets nullopt
    // just as for SQLite errors.
    try {
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            PendingOrder o;
            o.table = qint32(sqlite3_column_int64(s.get(), 0));
            o.terminal = qint32(sqlite3_column_int64(s.get(), 1));
            o.waiter = qint32(sqlite3_column_int64(s.get(), 2));
            o.priceList = qint32(sqlite3_column_int64(s.get(), 3));
            o.advance = sqlite3_column_int64(s.get(), 4) != 0;
            o.batch = columnText(s.get(), 5);
            o.lines = linesFrom(columnBlob(s.get(), 6));
            o.doubtfulBatch = columnText(s.get(), 7);
            o.doubtfulLines = linesFrom(columnBlob(s.get(), 8));
            o.heldByHost = sqlite3_column_int64(s.get(), 9) != 0;
            o.attempts = int(sqlite3_column_int64(s.get(), 10));
            o.lastError = columnText(s.get(), 11);
            // The stored time is ISO text; text that does not parse gives an invalid QDateTime.
            o.since = QDateTime::fromString(columnText(s.get(), 12), Qt::ISODate);
            rows.append(o);
        }
    } catch (const QvoError &e) {
        error = u"%1: %2"_s.arg(file, e.text);
        return std::nullopt;
    }
    // The loop also ends on a failing step; only SQLITE_DONE means every row was read.
    if (rc != SQLITE_DONE)
        return failed();
    return rows;
}

bool LegacyOrderJournal::remove(const QString &file)
{
    bool removed = true;
    // Each file that exists is removed; a missing one counts as removed, and one failure does not
    // stop the others.
    for (const QString &f : {file + u"-wal"_s, file + u"-shm"_s, file}) {
        if (QFile::exists(f) && !QFile::remove(f))
            removed = false;
    }
    return removed;
}

} // namespace quarvo
