#include "host/OrderJournal.h"

#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr int kFormat = 1; // of the serialised lines

const char *const kColumns =
    "table_code, terminal, waiter, price_list, advance, batch, lines, doubtful_batch, "
    "doubtful_lines, held_by_host, attempts, last_error, since";

// Every field of every line, so that any byte value of a drawing survives.
QByteArray serialised(const QList<OrderLineArgs> &lines)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << qint32(kFormat) << qint32(lines.size());
    for (const OrderLineArgs &l : lines)
        out << qint64(l.a1) << qint64(l.piatto) << l.descrizione << l.quant << qint64(l.seq) << qint64(l.a6)
            << qint64(l.a7) << qint64(l.a8) << l.tcode << qint64(l.idPoolMenu) << qint64(l.a11)
            << l.idContoSep << l.faxMessage << qint64(l.a14) << qint64(l.a15) << qint64(l.a16) << l.a17
            << qint64(l.a18) << qint64(l.a19) << qint64(l.a20);
    return bytes;
}

QList<OrderLineArgs> deserialised(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 format = 0;
    qint32 count = 0;
    in >> format >> count;
    if (in.status() != QDataStream::Ok || format != kFormat || count < 0)
        throw QvoError(kDatabaseError, u"righe del giornale illeggibili (formato %1)"_s.arg(format));
    QList<OrderLineArgs> lines;
    const auto number = [&in](long &field) {
        qint64 v = 0;
        in >> v;
        field = long(v);
    };
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        OrderLineArgs l;
        number(l.a1);
        number(l.piatto);
        in >> l.descrizione >> l.quant;
        number(l.seq);
        number(l.a6);
        number(l.a7);
        number(l.a8);
        in >> l.tcode;
        number(l.idPoolMenu);
        number(l.a11);
        in >> l.idContoSep >> l.faxMessage;
        number(l.a14);
        number(l.a15);
        number(l.a16);
        in >> l.a17;
        number(l.a18);
        number(l.a19);
        number(l.a20);
        lines.append(l);
    }
    if (in.status() != QDataStream::Ok)
        throw QvoError(kDatabaseError, u"righe del giornale troncate"_s);
    return lines;
}

} // namespace

QString OrderJournal::fileIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"orders-journal.sqlite"_s);
}

OrderJournal::OrderJournal(QString path, bool ro)
    : file(std::move(path)), readOnly(ro), name(u"quarvo-journal-"_s + NewBatchId())
{
}

OrderJournal::~OrderJournal()
{
    putQuery.reset();
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool OrderJournal::open()
{
    if (opened)
        return true;
    if (readOnly && !QFileInfo::exists(file)) {
        opened = empty = true;
        return true;
    }
    if (!readOnly && !QFileInfo::exists(file)) {
        // Created before SQLite opens it, so that the file and its WAL companions are the host
        // account's alone: the waiters' orders are nobody else's business.
        QFile f(file);
        if (!openPrivateFile(f, QIODevice::WriteOnly)) {
            error = u"impossibile creare il giornale delle ordinazioni %1: %2"_s.arg(file, f.errorString());
            return false;
        }
    }
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    db.setDatabaseName(file);
    db.setConnectOptions(readOnly ? u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"_s
                                  : u"QSQLITE_BUSY_TIMEOUT=2000"_s);
    if (!db.open()) {
        error = u"impossibile aprire il giornale delle ordinazioni %1: %2"_s.arg(file, db.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    const QStringList setup =
        readOnly
            ? QStringList{}
            : QStringList{
                  u"PRAGMA journal_mode=WAL"_s, u"PRAGMA synchronous=NORMAL"_s,
                  u"CREATE TABLE IF NOT EXISTS pending (table_code INTEGER PRIMARY KEY, terminal INTEGER "
                  "NOT NULL, waiter INTEGER NOT NULL, price_list INTEGER NOT NULL, advance INTEGER NOT "
                  "NULL, batch TEXT NOT NULL, lines BLOB NOT NULL, doubtful_batch TEXT, "
                  "doubtful_lines BLOB NOT NULL, held_by_host INTEGER NOT NULL, attempts INTEGER NOT "
                  "NULL DEFAULT 0, last_error TEXT, since TEXT NOT NULL)"_s};
    for (const QString &statement : setup) {
        if (!q.exec(statement)) {
            error = u"giornale delle ordinazioni %1: %2"_s.arg(file, q.lastError().text());
            db.close();
            return false;
        }
    }
    opened = true;
    error.clear();
    return true;
}

void OrderJournal::requireOpen() const
{
    if (!opened)
        throw QvoError(kNotReady, u"giornale delle ordinazioni non aperto: %1"_s.arg(error));
}

void OrderJournal::run(QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw QvoError(kDatabaseError,
                       u"giornale delle ordinazioni (%1): %2"_s.arg(what, q.lastError().text()));
}

void OrderJournal::put(const PendingOrder &o, const QDateTime &now)
{
    requireOpen();
    if (readOnly)
        throw QvoError(kRefused, u"giornale delle ordinazioni aperto in sola lettura"_s);
    if (!putQuery) {
        // Prepared once: a write happens on every telegram that changes a table's lines.
        putQuery = std::make_unique<QSqlQuery>(QSqlDatabase::database(name, false));
        if (!putQuery->prepare(
                u"INSERT INTO pending (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (table_code) "
                "DO UPDATE SET terminal = excluded.terminal, waiter = excluded.waiter, price_list = "
                "excluded.price_list, advance = excluded.advance, batch = excluded.batch, lines = "
                "excluded.lines, "
                "doubtful_batch = excluded.doubtful_batch, doubtful_lines = excluded.doubtful_lines, "
                "held_by_host "
                "= excluded.held_by_host"_s.arg(
                    QString::fromLatin1(kColumns).remove(u", attempts, last_error"_s)))) {
            const QString reason = putQuery->lastError().text();
            putQuery.reset();
            throw QvoError(kDatabaseError, u"giornale delle ordinazioni: %1"_s.arg(reason));
        }
    }
    QSqlQuery &q = *putQuery;
    q.bindValue(0, qlonglong(o.table));
    q.bindValue(1, qlonglong(o.terminal));
    q.bindValue(2, qlonglong(o.waiter));
    q.bindValue(3, qlonglong(o.priceList));
    q.bindValue(4, o.advance ? 1 : 0);
    q.bindValue(5, o.batch);
    q.bindValue(6, serialised(o.lines));
    q.bindValue(7, o.doubtfulBatch);
    q.bindValue(8, serialised(o.doubtfulLines));
    q.bindValue(9, o.heldByHost ? 1 : 0);
    q.bindValue(10, now.toString(Qt::ISODate));
    run(q, u"scrittura"_s);
}

void OrderJournal::remove(long table)
{
    requireOpen();
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.prepare(u"DELETE FROM pending WHERE table_code = ?"_s);
    q.addBindValue(qlonglong(table));
    run(q, u"rimozione"_s);
}

void OrderJournal::passToHost(long table, const QString &reason)
{
    requireOpen();
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.prepare(u"UPDATE pending SET held_by_host = 1, last_error = ? WHERE table_code = ?"_s);
    q.addBindValue(reason);
    q.addBindValue(qlonglong(table));
    run(q, u"passaggio all'host"_s);
}

void OrderJournal::recordAttempt(long table, const QString &reason)
{
    requireOpen();
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.prepare(u"UPDATE pending SET attempts = attempts + 1, last_error = ? WHERE table_code = ?"_s);
    q.addBindValue(reason);
    q.addBindValue(qlonglong(table));
    run(q, u"tentativo"_s);
}

std::optional<PendingOrder> OrderJournal::find(long table)
{
    const QList<PendingOrder> rows = select(u"WHERE table_code = ?"_s, {qlonglong(table)});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<PendingOrder> OrderJournal::all()
{
    return select(u"ORDER BY since, table_code"_s, {});
}

QList<PendingOrder> OrderJournal::select(const QString &where, const QVariantList &params)
{
    requireOpen();
    if (empty)
        return {};
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT %1 FROM pending "_s.arg(QString::fromLatin1(kColumns)) + where))
        throw QvoError(kDatabaseError,
                       u"giornale delle ordinazioni (lettura): %1"_s.arg(q.lastError().text()));
    for (const QVariant &p : params)
        q.addBindValue(p);
    run(q, u"lettura"_s);
    QList<PendingOrder> rows;
    while (q.next()) {
        PendingOrder o;
        o.table = long(q.value(0).toLongLong());
        o.terminal = long(q.value(1).toLongLong());
        o.waiter = long(q.value(2).toLongLong());
        o.priceList = long(q.value(3).toLongLong());
        o.advance = q.value(4).toLongLong() != 0;
        o.batch = q.value(5).toString();
        o.lines = deserialised(q.value(6).toByteArray());
        o.doubtfulBatch = q.value(7).toString();
        o.doubtfulLines = deserialised(q.value(8).toByteArray());
        o.heldByHost = q.value(9).toLongLong() != 0;
        o.attempts = int(q.value(10).toLongLong());
        o.lastError = q.value(11).toString();
        o.since = QDateTime::fromString(q.value(12).toString(), Qt::ISODate);
        rows.append(o);
    }
    return rows;
}

} // namespace quarvo
