#include "host/HostDatabase.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"
#include "host/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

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

// SQLite gives dates back as the text they were stored as (also through MAX and the like); a text
// that is exactly such a value is turned back into the date it stands for. Its text form stays the
// same, so a description that happens to look like a date reads as before.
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

QVariant uniformValue(const QVariant &v, bool sqlite)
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
        if (sqlite)
            return sqliteDateValue(v.toString());
        return v;
    default:
        return v;
    }
}

} // namespace

HostDatabase::HostDatabase(QString u, int busyMs)
    : url(std::move(u)), busyTimeoutMs(busyMs), name(u"quarvo-host-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

HostDatabase::~HostDatabase()
{
    if (!added)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString HostDatabase::describe() const
{
    try {
        return DatabaseUrl::parse(url).describe();
    } catch (const QvoError &) {
        return u"(URL non valido)"_s;
    }
}

QSqlDatabase HostDatabase::connection() const { return QSqlDatabase::database(name, false); }

bool HostDatabase::connect()
{
    try {
        parsed = DatabaseUrl::parse(url);
    } catch (const QvoError &e) {
        error = e.text;
        return false;
    }
    const bool sqlite = parsed.engine == DatabaseUrl::Engine::Sqlite;
    if (!added) {
        const QString driver = sqlite ? u"QSQLITE"_s : u"QPSQL"_s;
        if (!QSqlDatabase::isDriverAvailable(driver)) {
            error = u"driver %1 non disponibile"_s.arg(driver);
            return false;
        }
        QSqlDatabase::addDatabase(driver, name);
        added = true;
    }
    QSqlDatabase db = connection();
    if (sqlite) {
        const QFileInfo file(parsed.path);
        if (!file.absoluteDir().exists()) {
            error = u"la cartella del database %1 non esiste"_s.arg(file.absolutePath());
            return false;
        }
        if (file.exists() && !file.isWritable()) {
            error = u"il file del database %1 è di sola lettura"_s.arg(parsed.path);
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
        error = u"connessione a %1 fallita: %2"_s.arg(parsed.describe(), db.lastError().text());
        return false;
    }
    return true;
}

bool HostDatabase::open()
{
    if (opened)
        return true;
    if (!connect())
        return false;
    opened = true;
    try {
        if (parsed.engine == DatabaseUrl::Engine::Sqlite) {
            run(u"PRAGMA journal_mode=WAL"_s, {});
            run(u"PRAGMA busy_timeout=%1"_s.arg(busyTimeoutMs), {});
        }
        ensureSchema(*this);
    } catch (const QvoError &e) {
        opened = false;
        error = e.text;
        connection().close();
        return false;
    }
    error.clear();
    return true;
}

QSqlQuery HostDatabase::run(const QString &sql, const QVariantList &params)
{
    if (!opened)
        throw QvoError(kNotReady, u"database non disponibile: %1"_s.arg(error.isEmpty() ? describe() : error));
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    // PostgreSQL's NUMERIC would otherwise come back as text.
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // PostgreSQL prepares only plain data statements; a statement without values runs as it is.
    bool ok = false;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (const QVariant &p : params)
            q.addBindValue(storedForm(p));
        ok = q.exec();
    }
    if (!ok)
        throw QvoError(kDatabaseError, u"%1 [%2]"_s.arg(q.lastError().text(), sql));
    return q;
}

RecordSet HostDatabase::query(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = run(sql, params);
    if (!q.isSelect())
        return {};
    const QSqlRecord record = q.record();
    const bool sqlite = parsed.engine == DatabaseUrl::Engine::Sqlite;
    QStringList columns;
    columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QVector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << uniformValue(q.value(i), sqlite);
        rows << std::move(row);
    }
    if (q.lastError().isValid())
        throw QvoError(kDatabaseError, u"%1 [%2]"_s.arg(q.lastError().text(), sql));
    return RecordSet(std::move(columns), std::move(rows));
}

qlonglong HostDatabase::execute(const QString &sql, const QVariantList &params)
{
    const QSqlQuery q = run(sql, params);
    return q.numRowsAffected();
}

void HostDatabase::command(const QString &sql)
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw QvoError(kDatabaseError, u"%1 [%2]"_s.arg(q.lastError().text(), sql));
}

void HostDatabase::transaction(const std::function<void()> &work)
{
    if (!opened)
        throw QvoError(kNotReady, u"database non disponibile: %1"_s.arg(error));
    if (transactionDepth > 0) {
        // Nested use joins the transaction already open: all or none still holds for the outer one.
        work();
        return;
    }
    const bool sqlite = parsed.engine == DatabaseUrl::Engine::Sqlite;
    command(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
    ++transactionDepth;
    try {
        work();
        command(u"COMMIT"_s);
        --transactionDepth;
    } catch (...) {
        --transactionDepth;
        QSqlQuery rollback(connection());
        rollback.exec(u"ROLLBACK"_s);
        throw;
    }
}

} // namespace quarvo
