#pragma once

#include "host/DatabaseUrl.h"
#include "host/RecordSet.h"
#include "host/Schema.h"
#include "host/StoredLines.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <unordered_map>

class QSqlDatabase;

namespace quarvo {

// One connection to the management database (SQLite file or PostgreSQL server) under a connection
// name of its own. Statements run with "?" placeholders and bound values; dates, times and
// timestamps are bound and stored as ISO text on SQLite. A column declared as DATE, TIME or
// TIMESTAMP comes back as QDate, QTime and QDateTime on both engines (on SQLite an expression over
// one, MAX(...) for instance, stays text); integers come back as qlonglong and NULL as a null
// QVariant. Not copyable.
class HostDatabase
{
public:
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // Nothing is opened yet; a malformed URL is reported by open(). On SQLite a statement waits up
    // to `busyTimeoutMs` for another program's write lock before it fails. open() brings the schema
    // to `schemaVersion` (an older one only to test upgrades).
    explicit HostDatabase(QString url, int busyTimeoutMs = kDefaultBusyTimeoutMs, int schemaVersion = kSchemaVersion);
    ~HostDatabase();
    HostDatabase(const HostDatabase &) = delete;
    HostDatabase &operator=(const HostDatabase &) = delete;

    // Connects and brings an older version of our schema up to date. False, with the reason in
    // lastError(), when that fails; a later call tries again. A database without our schema (an
    // SQLite file that does not exist included) is refused and left exactly as it was: nothing is
    // created and no setting of the file is changed.
    bool open();
    // The explicit creation (quarvoctl init, init-demo): as open(), but a missing SQLite file is
    // created (owner-only) and a database without our schema gets it.
    bool create();
    // True when the last open() or create() failed for a reason that waiting does not mend: a URL
    // that cannot be understood, no such SQLite file or folder, no QuarvoHost schema, a schema of
    // a newer program, a file that is not a database. A server that does not answer is not.
    bool refused() const { return refusedDatabase; }
    bool isOpen() const { return opened; }
    // True after a connection that was open stopped working (the server restarted): the next
    // statement or transaction connects afresh before it runs.
    bool connectionLost() const { return lost; }
    QString lastError() const { return error; }
    DatabaseUrl::Engine engine() const { return parsed.engine; }
    // The URL without its password.
    QString describe() const;
    // An SQL expression for the database server's local time plus the seconds bound to its one
    // "?" (a qlonglong), stored as a TIMESTAMP column holds it. Times that several hosts compare
    // (the table locks' heartbeats) come from this one clock, never from a host's own.
    QString serverTimePlus() const;

    // Runs one statement; the rows of a statement that returns rows, an empty set otherwise.
    // Throws QvoError (kNotReady, kDatabaseError) with the engine's reason. On a connection that
    // no longer works a SELECT runs once more on a fresh one; any other statement fails, and the
    // fresh connection serves the next.
    RecordSet query(const QString &sql, const QVariantList &params = {});
    // Runs one statement that returns no rows and gives the number of rows it changed.
    qlonglong execute(const QString &sql, const QVariantList &params = {});
    // How a transaction's commit reaches the disk.
    enum class Durability {
        // The commit returns once it is on the disk: the orders, bills and everything a waiter
        // was told is stored.
        Disk,
        // The commit returns before it is on the disk; a power cut or a crash of the database
        // server may take it back, never half of it, and a later Disk commit takes it to the
        // disk with its own. For bookkeeping the host rebuilds anyway (the table locks).
        MayBeLost,
    };
    // Runs `work` in one transaction: committed when it returns, rolled back when it throws (the
    // exception goes on). On SQLite the write lock is taken at the start, so a transaction that
    // reads first and writes later cannot fail half-way on a busy database. A connection found
    // broken at the start is replaced first. Nested use joins the transaction already open, with
    // its durability.
    void transaction(const std::function<void()> &work, Durability durability = Durability::Disk);
    // The copies of the tables' stored lines kept for the users of this connection.
    StoredLines &storedLines() { return lines; }

private:
    QSqlDatabase connection() const;
    // Runs `sql`, in a kept statement or in `scratch`; the query that ran. Throws as query().
    QSqlQuery &run(const QString &sql, const QVariantList &params, QSqlQuery &scratch);
    // The statement for `sql`: prepared once per connection and kept when `keep`, else made in
    // `scratch` to run as it is. Null with the reason in lastFailure.
    QSqlQuery *statement(const QString &sql, bool keep, QSqlQuery &scratch);
    // Binds and runs; the query that ran, or null with the reason in lastFailure.
    QSqlQuery *exec(const QString &sql, const QVariantList &params, QSqlQuery &scratch);
    void closeConnection();
    bool command(const QString &sql);
    // Begins a transaction, connecting afresh first when the connection was found broken.
    void begin(const QString &sql);
    bool connect(bool creating);
    bool openDatabase(bool creating);
    void requireOpen();
    // After a failure outside a transaction: drops a connection that no longer works.
    void checkConnection(const QSqlError &failure);

    QString url;
    int busyTimeoutMs;
    int schemaVersion;
    QString name;
    DatabaseUrl parsed;
    QString error;
    bool added = false;
    bool opened = false;
    bool lost = false;
    bool refusedDatabase = false;
    QSqlError lastFailure; // the engine's reason of the latest failed statement
    int transactionDepth = 0;
    // Statements with values, prepared once per connection: preparing costs a round trip each on
    // PostgreSQL and a parse on SQLite. Each is reset after its use.
    static constexpr qsizetype kPreparedStatements = 256;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared;
    StoredLines lines;
};

} // namespace quarvo
