#include "host/HostDatabase.h"

#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUuid>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

bool readsOnly(const QString &sql)
{
    return QStringView(sql).trimmed().startsWith(u"SELECT"_s, Qt::CaseInsensitive);
}

constexpr int kSqliteCacheKiB = 256;
// SQLite's SQLITE_NOTADB: the file is something else than a database.
const QString kSqliteNotADatabase = u"26"_s;

// Values as they are stored: dates and times as ISO text, which PostgreSQL also accepts for its
// DATE, TIME and TIMESTAMP columns.
QVariant storedForm(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QTime:
        return v.toTime().toString(u"HH:mm:ss"_s);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    default:
        return v;
    }
}

// SQLite keeps dates, times and timestamps as the text they were stored as: a column declared as
// one of them gives back a text that is exactly such a value as the value it stands for. Any other
// column, and any expression, keeps its text as it is ("12:30:00" in a description stays text).
QVariant sqliteDateValue(const QString &s)
{
    static const QRegularExpression date(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    static const QRegularExpression time(u"^\\d{2}:\\d{2}:\\d{2}$"_s);
    static const QRegularExpression stamp(u"^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?$"_s);
    if (s.size() == 10 && date.match(s).hasMatch()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            return d;
    } else if (s.size() == 8 && time.match(s).hasMatch()) {
        const QTime t = QTime::fromString(s, Qt::ISODate);
        if (t.isValid())
            return t;
    } else if (s.size() >= 19 && stamp.match(s).hasMatch()) {
        QString iso = s;
        iso[10] = u'T';
        const QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
    }
    return s;
}

bool isDateType(const char *declared)
{
    if (!declared)
        return false;
    const QByteArray type = QByteArray(declared).trimmed().toUpper();
    return type == "DATE" || type == "TIME" || type == "TIMESTAMP" || type == "DATETIME";
}

// Which result columns the tables declare as dates, times or timestamps. Asked of the SQLite
// statement itself: Qt reports such columns as plain text.
QList<bool> sqliteDateColumns(const QSqlQuery &q, int count)
{
    QList<bool> dates(count, false);
    const QVariant handle = q.result()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return dates;
    sqlite3_stmt *statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!statement)
        return dates;
    for (int i = 0; i < count; ++i)
        dates[i] = isDateType(sqlite3_column_decltype(statement, i));
    return dates;
}

QVariant uniformValue(const QVariant &v, bool dateColumn)
{
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        if (dateColumn)
            return sqliteDateValue(v.toString());
        return v;
    default:
        return v;
    }
}

// Asked of the system, not of the file's mode bits: an administrator's account may write any file
// whose bits say read-only, but no account may write an immutable one.
bool writable(const QFileInfo &file)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(file.absoluteFilePath()).constData(), W_OK) == 0;
#else
    return file.isWritable();
#endif
}

} // namespace

HostDatabase::HostDatabase(QString u, int busyMs, int version)
    : url(std::move(u)), busyTimeoutMs(busyMs), schemaVersion(version), name(u"quarvo-host-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

HostDatabase::~HostDatabase()
{
    if (!added)
        return;
    prepared.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString HostDatabase::serverTimePlus() const
{
    // Second resolution on SQLite, as the bound timestamps are stored.
    return parsed.engine == DatabaseUrl::Engine::Sqlite
               ? u"datetime('now', 'localtime', CAST(? AS TEXT) || ' seconds')"_s
               : u"(LOCALTIMESTAMP + CAST(? AS INTEGER) * INTERVAL '1 second')"_s;
}

QString HostDatabase::describe() const
{
    try {
        return DatabaseUrl::parse(url).describe();
    } catch (const QvoError &) {
        return u"(URL not valid)"_s;
    }
}

QSqlDatabase HostDatabase::connection() const { return QSqlDatabase::database(name, false); }

bool HostDatabase::connect(bool creating)
{
    try {
        parsed = DatabaseUrl::parse(url);
    } catch (const QvoError &e) {
        refusedDatabase = true;
        error = e.text;
        return false;
    }
    const bool sqlite = parsed.engine == DatabaseUrl::Engine::Sqlite;
    if (!added) {
        const QString driver = sqlite ? u"QSQLITE"_s : u"QPSQL"_s;
        if (!QSqlDatabase::isDriverAvailable(driver)) {
            refusedDatabase = true;
            error = u"database driver %1 is not available"_s.arg(driver);
            return false;
        }
        QSqlDatabase::addDatabase(driver, name);
        added = true;
    }
    QSqlDatabase db = connection();
    if (sqlite) {
        const QFileInfo file(parsed.path);
        if (!file.absoluteDir().exists()) {
            refusedDatabase = true;
            error = u"the database folder %1 does not exist"_s.arg(file.absolutePath());
            return false;
        }
        if (!file.exists()) {
            if (!creating) {
                refusedDatabase = true;
                error = u"the database %1 does not exist: create it with \"quarvoctl init\""_s.arg(parsed.describe());
                return false;
            }
            // An empty file is an empty database; SQLite gives its journals the file's permissions.
            QFile empty(parsed.path);
            if (!openPrivateFile(empty, QIODevice::WriteOnly | QIODevice::NewOnly) && !file.exists()) {
                error = u"cannot create the database %1: %2"_s.arg(parsed.path, empty.errorString());
                return false;
            }
        }
        if (!writable(file)) {
            error = u"the database file %1 is read-only"_s.arg(parsed.path);
            return false;
        }
        db.setDatabaseName(parsed.path);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(busyTimeoutMs));
    } else {
        db.setHostName(parsed.host);
        db.setPort(parsed.port);
        db.setDatabaseName(parsed.database);
        db.setUserName(parsed.user);
        db.setPassword(parsed.password);
        db.setConnectOptions(u"connect_timeout=5"_s);
    }
    if (!db.open()) {
        error = u"connection to %1 failed: %2"_s.arg(parsed.describe(), db.lastError().text());
        return false;
    }
    return true;
}

bool HostDatabase::open()
{
    return openDatabase(false);
}

bool HostDatabase::create()
{
    return openDatabase(true);
}

bool HostDatabase::openDatabase(bool creating)
{
    if (opened)
        return true;
    refusedDatabase = false;
    lastFailure = QSqlError();
    if (!connect(creating))
        return false;
    opened = true;
    lines.clear();
    try {
        // Before anything that writes (the WAL switch included): another program's database is
        // left exactly as it was.
        if (!creating && !hasSchema(*this))
            throw QvoError(kNotOurDatabase,
                           u"the database %1 does not hold the QuarvoHost schema: create it with "
                           u"\"quarvoctl init\""_s.arg(parsed.describe()));
        if (parsed.engine == DatabaseUrl::Engine::Sqlite) {
            execute(u"PRAGMA journal_mode=WAL"_s);
            // Every commit waits for the disk, unless a transaction asks for less
            // (Durability::MayBeLost).
            execute(u"PRAGMA synchronous=FULL"_s);
            execute(u"PRAGMA busy_timeout=%1"_s.arg(busyTimeoutMs));
            // Programs and tests may hold many connections at once: a small page cache each keeps
            // them within bounds, and the file stays in the system's cache anyway.
            execute(u"PRAGMA cache_size=-%1"_s.arg(kSqliteCacheKiB));
        }
        ensureSchema(*this, schemaVersion);
        // Statements prepared before an upgrade may describe tables it changed.
        prepared.clear();
    } catch (const QvoError &e) {
        opened = false;
        error = e.text;
        refusedDatabase = e.number == kNotOurDatabase || lastFailure.nativeErrorCode() == kSqliteNotADatabase;
        if (lastFailure.nativeErrorCode() == kSqliteNotADatabase)
            error = u"%1 is not an SQLite database"_s.arg(parsed.path);
        closeConnection();
        return false;
    }
    error.clear();
    lost = false;
    return true;
}

void HostDatabase::requireOpen()
{
    if (!opened && lost)
        open();
    if (!opened)
        throw QvoError(kNotReady, u"database not available: %1"_s.arg(error.isEmpty() ? describe() : error));
}

void HostDatabase::checkConnection(const QSqlError &failure)
{
    if (!opened)
        return;
    // A busy or refused statement leaves a working connection; a server that went away does not.
    if (connection().isOpen()) {
        QSqlQuery probe(connection());
        if (probe.exec(u"SELECT 1"_s))
            return;
    }
    opened = false;
    lost = true;
    error = u"connessione a %1 persa: %2"_s.arg(describe(), failure.text());
    closeConnection();
}

QSqlQuery *HostDatabase::statement(const QString &sql, bool keep, QSqlQuery &scratch)
{
    if (keep) {
        if (const auto kept = prepared.find(sql); kept != prepared.end())
            return kept->second.get();
    }
    auto q = std::make_unique<QSqlQuery>(connection());
    q->setForwardOnly(true);
    // PostgreSQL's NUMERIC would otherwise come back as text.
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!keep) {
        scratch = std::move(*q);
        return &scratch;
    }
    if (!q->prepare(sql)) {
        lastFailure = q->lastError();
        return nullptr;
    }
    // Statements whose text is made at run time could fill the cache without bound.
    if (prepared.size() >= kPreparedStatements)
        prepared.clear();
    return prepared.emplace(sql, std::move(q)).first->second.get();
}

void HostDatabase::closeConnection()
{
    // Kept statements belong to the connection and must go before it.
    prepared.clear();
    connection().close();
}

QSqlQuery *HostDatabase::exec(const QString &sql, const QVariantList &params, QSqlQuery &scratch)
{
    // Kept: a statement with values, and a query without (an opening reads the sold-out dishes).
    // Any other runs as it is: PostgreSQL prepares only plain data statements, not a PRAGMA or SET.
    const bool keep = !params.isEmpty() || readsOnly(sql);
    QSqlQuery *q = statement(sql, keep, scratch);
    if (!q)
        return nullptr;
    bool ok = false;
    if (!keep) {
        ok = q->exec(sql);
    } else {
        for (qsizetype i = 0; i < params.size(); ++i)
            q->bindValue(int(i), storedForm(params[i]));
        ok = q->exec();
    }
    if (ok)
        return q;
    lastFailure = q->lastError();
    // Prepared afresh next time: a failure may have left the statement unusable.
    prepared.erase(sql);
    return nullptr;
}

QSqlQuery &HostDatabase::run(const QString &sql, const QVariantList &params, QSqlQuery &scratch)
{
    requireOpen();
    if (QSqlQuery *q = exec(sql, params, scratch))
        return *q;
    if (transactionDepth == 0) {
        checkConnection(lastFailure);
        // A statement that only reads runs again on a fresh connection; any other may have been
        // carried out just before the connection broke, and is left to the caller.
        if (lost && readsOnly(sql) && open()) {
            if (QSqlQuery *again = exec(sql, params, scratch))
                return *again;
            checkConnection(lastFailure);
        }
    }
    throw QvoError(kDatabaseError, u"%1 [%2]"_s.arg(lastFailure.text(), sql));
}

RecordSet HostDatabase::query(const QString &sql, const QVariantList &params)
{
    QSqlQuery scratch;
    QSqlQuery &q = run(sql, params, scratch);
    if (!q.isSelect()) {
        q.finish();
        return {};
    }
    const QSqlRecord record = q.record();
    const QList<bool> dateColumns = parsed.engine == DatabaseUrl::Engine::Sqlite
                                        ? sqliteDateColumns(q, int(record.count()))
                                        : QList<bool>(record.count(), false);
    QStringList columns;
    columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QVector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << uniformValue(q.value(i), dateColumns[i]);
        rows << std::move(row);
    }
    const QSqlError failure = q.lastError();
    // A kept statement is reset for its next use: on SQLite one left stepping would hold on to
    // its read snapshot, and the connection would not see other programs' writes.
    q.finish();
    if (failure.isValid())
        throw QvoError(kDatabaseError, u"%1 [%2]"_s.arg(failure.text(), sql));
    return RecordSet(std::move(columns), std::move(rows));
}

qlonglong HostDatabase::execute(const QString &sql, const QVariantList &params)
{
    QSqlQuery scratch;
    QSqlQuery &q = run(sql, params, scratch);
    const qlonglong changed = q.numRowsAffected();
    q.finish();
    return changed;
}

bool HostDatabase::command(const QString &sql)
{
    QSqlQuery q(connection());
    if (q.exec(sql))
        return true;
    lastFailure = q.lastError();
    return false;
}

void HostDatabase::begin(const QString &sql)
{
    lastFailure = QSqlError();
    if (command(sql))
        return;
    checkConnection(lastFailure);
    // Nothing has run yet: a broken connection is replaced and the transaction begun anew.
    if (!lost || !open() || !command(sql)) {
        checkConnection(lastFailure);
        throw QvoError(kDatabaseError, u"%1 [%2]"_s.arg(lastFailure.text(), sql));
    }
}

void HostDatabase::transaction(const std::function<void()> &work, Durability durability)
{
    requireOpen();
    if (transactionDepth > 0) {
        // Nested use joins the transaction already open: all or none still holds for the outer one.
        work();
        return;
    }
    const bool sqlite = parsed.engine == DatabaseUrl::Engine::Sqlite;
    const bool mayBeLost = durability == Durability::MayBeLost;
    // On SQLite a commit without the wait leaves its part of the write-ahead log to the system;
    // the next commit that waits puts it on the disk together with its own. A fresh connection
    // (after a broken one) waits again from the start.
    const bool relaxed = sqlite && mayBeLost && command(u"PRAGMA synchronous=NORMAL"_s);
    const auto waitAgain = qScopeGuard([&] {
        if (relaxed && connection().isOpen())
            command(u"PRAGMA synchronous=FULL"_s);
    });
    begin(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
    ++transactionDepth;
    try {
        // On PostgreSQL the setting ends with the transaction.
        if (!sqlite && mayBeLost && !command(u"SET LOCAL synchronous_commit TO OFF"_s))
            throw QvoError(kDatabaseError, u"%1 [SET LOCAL synchronous_commit]"_s.arg(lastFailure.text()));
        work();
        if (!command(u"COMMIT"_s))
            throw QvoError(kDatabaseError, u"%1 [COMMIT]"_s.arg(lastFailure.text()));
        --transactionDepth;
    } catch (...) {
        --transactionDepth;
        if (connection().isOpen()) {
            QSqlQuery rollback(connection());
            rollback.exec(u"ROLLBACK"_s);
        }
        checkConnection(lastFailure);
        throw;
    }
}

} // namespace quarvo
