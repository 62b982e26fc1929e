#include "host/OrderJournal.h"

#include "common/Clock.h"
#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include <bit>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr int kFormat = 1; // of the serialised lines
// A line is stored with the twenty arguments of the management system's add-order-line operation;
// those the host does not use are written as the constants they always held (the sixth 10, the
// others 0 or a null text) and skipped when read.
constexpr qint64 kUnusedSixth = 10;

constexpr const char *kSelect =
    "SELECT table_code, terminal, waiter, price_list, advance, batch, lines, doubtful_batch, "
    "doubtful_lines, held_by_host, attempts, last_error, since FROM pending ";

// Exactly the bytes QDataStream (Qt_6_0, big-endian, double precision) writes for the same values,
// without a stream device per call: this runs on every telegram that changes a table's lines, and
// journals written before are read by the same QDataStream reader.
class LineWriter
{
public:
    explicit LineWriter(QByteArray &b) : bytes(b) {}
    void number(qint64 v) { append(v); }
    void count(qint32 v) { append(v); }
    void real(double v) { append(std::bit_cast<quint64>(v)); }
    void text(const QString &s)
    {
        if (s.isNull()) {
            append(quint32(0xffffffff));
            return;
        }
        append(quint32(s.size() * 2));
        const qsizetype at = bytes.size();
        bytes.resize(at + s.size() * 2);
        qToBigEndian<quint16>(s.utf16(), s.size(), bytes.data() + at);
    }
    void raw(const QByteArray &a)
    {
        if (a.isNull()) {
            append(quint32(0xffffffff));
            return;
        }
        append(quint32(a.size()));
        bytes.append(a);
    }

private:
    template <typename T> void append(T v)
    {
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(sizeof v));
        qToBigEndian(v, bytes.data() + at);
    }
    QByteArray &bytes;
};

// Every field of every line, so that any byte value of a drawing survives.
QByteArray serialised(const QList<OrderLineArgs> &lines)
{
    QByteArray bytes;
    bytes.reserve(8 + lines.size() * 200);
    LineWriter out(bytes);
    out.count(kFormat);
    out.count(qint32(lines.size()));
    for (const OrderLineArgs &l : lines) {
        out.number(l.cancelledLineId);
        out.number(l.piatto);
        out.text(l.descrizione);
        out.real(l.quant);
        out.number(l.seq);
        out.number(kUnusedSixth);
        out.number(0);
        out.number(0);
        out.text(l.tcode);
        out.number(l.idPoolMenu);
        out.number(0);
        out.text(l.idContoSep);
        out.raw(l.faxMessage);
        for (int i = 0; i < 3; ++i)
            out.number(0);
        out.text(QString());
        for (int i = 0; i < 3; ++i)
            out.number(0);
    }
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
    const auto number = [&in](qint32 &field) {
        qint64 v = 0;
        in >> v;
        field = qint32(v);
    };
    const auto skipNumbers = [&in](int n) {
        for (qint64 unused = 0; n > 0; --n)
            in >> unused;
    };
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        OrderLineArgs l;
        number(l.cancelledLineId);
        number(l.piatto);
        in >> l.descrizione >> l.quant;
        number(l.seq);
        skipNumbers(3);
        in >> l.tcode;
        number(l.idPoolMenu);
        skipNumbers(1);
        in >> l.idContoSep >> l.faxMessage;
        skipNumbers(3);
        QString unusedText;
        in >> unusedText;
        skipNumbers(3);
        lines.append(l);
    }
    if (in.status() != QDataStream::Ok)
        throw QvoError(kDatabaseError, u"righe del giornale troncate"_s);
    return lines;
}

// Parameters point into the caller's values (SQLITE_STATIC): run() clears them before they go.
void bindText(sqlite3_stmt *s, int i, const QString &text)
{
    if (text.isNull())
        sqlite3_bind_null(s, i);
    else
        sqlite3_bind_text16(s, i, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

void bindBlob(sqlite3_stmt *s, int i, const QByteArray &bytes)
{
    sqlite3_bind_blob(s, i, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
}

QString columnText(sqlite3_stmt *s, int i)
{
    const void *text = sqlite3_column_text16(s, i);
    if (!text)
        return {};
    return QString::fromUtf16(static_cast<const char16_t *>(text), sqlite3_column_bytes16(s, i) / 2);
}

QByteArray columnBlob(sqlite3_stmt *s, int i)
{
    const void *bytes = sqlite3_column_blob(s, i);
    return QByteArray(static_cast<const char *>(bytes), sqlite3_column_bytes(s, i));
}

} // namespace

QString OrderJournal::fileIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"orders-journal.sqlite"_s);
}

OrderJournal::OrderJournal(QString path, bool ro) : file(std::move(path)), readOnly(ro) {}

OrderJournal::~OrderJournal()
{
    for (const auto &[sql, s] : prepared)
        sqlite3_finalize(s);
    sqlite3_close(db);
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
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) != SQLITE_OK) {
        error = u"impossibile aprire il giornale delle ordinazioni %1: %2"_s.arg(
            file, db ? QString::fromUtf8(sqlite3_errmsg(db)) : u"memoria esaurita"_s);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    const char *const setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
        "CREATE TABLE IF NOT EXISTS pending (table_code INTEGER PRIMARY KEY, terminal INTEGER NOT NULL, "
        "waiter INTEGER NOT NULL, price_list INTEGER NOT NULL, advance INTEGER NOT NULL, batch TEXT NOT "
        "NULL, lines BLOB NOT NULL, doubtful_batch TEXT, doubtful_lines BLOB NOT NULL, held_by_host "
        "INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, since TEXT NOT NULL)";
    if (!readOnly && sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = u"giornale delle ordinazioni %1: %2"_s.arg(file, QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        db = nullptr;
        return false;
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

void OrderJournal::fail(const char *what) const
{
    throw QvoError(kDatabaseError, u"giornale delle ordinazioni (%1): %2"_s.arg(
                                       QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

sqlite3_stmt *OrderJournal::statement(const char *sql)
{
    for (const auto &[known, s] : prepared) {
        if (known == sql)
            return s;
    }
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        fail("preparazione");
    prepared.emplace_back(sql, s);
    return s;
}

void OrderJournal::run(sqlite3_stmt *s, const char *what, const std::function<void(sqlite3_stmt *)> &row)
{
    // Reset however it ends (a row that cannot be read throws): a statement left running would
    // hold its read transaction and go on where it stopped on its next use.
    struct Reset
    {
        sqlite3_stmt *s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{s};
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (row)
            row(s);
    }
    if (rc != SQLITE_DONE)
        fail(what);
}

void OrderJournal::put(const PendingOrder &o, const Clock &clock)
{
    requireOpen();
    if (readOnly)
        throw QvoError(kRefused, u"giornale delle ordinazioni aperto in sola lettura"_s);
    sqlite3_stmt *s = statement(
        "INSERT INTO pending (table_code, terminal, waiter, price_list, advance, batch, lines, "
        "doubtful_batch, "
        "doubtful_lines, held_by_host, since) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
        "(table_code) "
        "DO UPDATE SET terminal = excluded.terminal, waiter = excluded.waiter, price_list = "
        "excluded.price_list, "
        "advance = excluded.advance, batch = excluded.batch, lines = excluded.lines, doubtful_batch = "
        "excluded.doubtful_batch, doubtful_lines = excluded.doubtful_lines, held_by_host = "
        "excluded.held_by_host");
    const QByteArray lines = serialised(o.lines);
    const QByteArray doubtfulLines = serialised(o.doubtfulLines);
    sqlite3_bind_int64(s, 1, o.table);
    sqlite3_bind_int64(s, 2, o.terminal);
    sqlite3_bind_int64(s, 3, o.waiter);
    sqlite3_bind_int64(s, 4, o.priceList);
    sqlite3_bind_int(s, 5, o.advance ? 1 : 0);
    bindText(s, 6, o.batch);
    bindBlob(s, 7, lines);
    bindText(s, 8, o.doubtfulBatch);
    bindBlob(s, 9, doubtfulLines);
    sqlite3_bind_int(s, 10, o.heldByHost ? 1 : 0);
    bindText(s, 11, stamp(clock));
    run(s, "scrittura");
}

const QString &OrderJournal::stamp(const Clock &clock)
{
    const qint64 secs = clock.msecsSinceEpoch() / 1000;
    if (stampText.isNull() || secs != stampSecs) {
        stampText = clock.now().toString(Qt::ISODate);
        stampSecs = secs;
    }
    return stampText;
}

void OrderJournal::changeRow(const char *sql, const char *what, qint32 table, const QString *reason)
{
    requireOpen();
    sqlite3_stmt *s = statement(sql);
    sqlite3_bind_int64(s, 1, table);
    if (reason)
        bindText(s, 2, *reason);
    run(s, what);
}

void OrderJournal::remove(qint32 table)
{
    changeRow("DELETE FROM pending WHERE table_code = ?1", "rimozione", table);
}

void OrderJournal::passToHost(qint32 table, const QString &reason)
{
    changeRow("UPDATE pending SET held_by_host = 1, last_error = ?2 WHERE table_code = ?1",
              "passaggio all'host", table, &reason);
}

void OrderJournal::recordAttempt(qint32 table, const QString &reason)
{
    changeRow("UPDATE pending SET attempts = attempts + 1, last_error = ?2 WHERE table_code = ?1",
              "tentativo", table, &reason);
}

std::optional<PendingOrder> OrderJournal::find(qint32 table)
{
    static const std::string sql = std::string(kSelect) + "WHERE table_code = ?1";
    const QList<PendingOrder> rows = select(sql.c_str(), table);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<PendingOrder> OrderJournal::all()
{
    static const std::string sql = std::string(kSelect) + "ORDER BY since, table_code";
    return select(sql.c_str(), std::nullopt);
}

QList<PendingOrder> OrderJournal::select(const char *sql, std::optional<qint32> table)
{
    requireOpen();
    if (empty)
        return {};
    sqlite3_stmt *s = statement(sql);
    if (table)
        sqlite3_bind_int64(s, 1, *table);
    QList<PendingOrder> rows;
    run(s, "lettura", [&rows](sqlite3_stmt *r) {
        PendingOrder o;
        o.table = qint32(sqlite3_column_int64(r, 0));
        o.terminal = qint32(sqlite3_column_int64(r, 1));
        o.waiter = qint32(sqlite3_column_int64(r, 2));
        o.priceList = qint32(sqlite3_column_int64(r, 3));
        o.advance = sqlite3_column_int64(r, 4) != 0;
        o.batch = columnText(r, 5);
        o.lines = deserialised(columnBlob(r, 6));
        o.doubtfulBatch = columnText(r, 7);
        o.doubtfulLines = deserialised(columnBlob(r, 8));
        o.heldByHost = sqlite3_column_int64(r, 9) != 0;
        o.attempts = int(sqlite3_column_int64(r, 10));
        o.lastError = columnText(r, 11);
        o.since = QDateTime::fromString(columnText(r, 12), Qt::ISODate);
        rows.append(o);
    });
    return rows;
}

} // namespace quarvo
