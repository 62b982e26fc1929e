// OpenQuery plus a full read of a 10,000-row dish query, on SQLite and (when QUARVO_PG_URL names a
// server) on PostgreSQL; and one small read by key on SQLite, through the database layer and
// through SQLite's own interface.
#include "common/Clock.h"
#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"
#include "host/SqlHostServer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

// readAll checks that every query returns exactly this many rows.
constexpr int kDishes = 10000;

// Each dish joins one of the 20 categories and readAll expects all kDishes rows back. The UPPER
// sort is part of the measured cost.
const QString kDishQuery = u"SELECT P.CODICE, P.CATEGORIA, P.DESCBREVE, P.DESCRIZIONE, P.SCANCODE, P.VARIAZIONE, "
                           "P.MENU, C.SEQDEF FROM (PIATTI P INNER JOIN CPIATTI C ON P.CATEGORIA = C.CODICE) WHERE "
                           "(OBSOLETO <> 'S') ORDER BY UPPER(P.DESCRIZIONE)"_s;

// Category 1 + d % 20 always falls between 1 and 20, so every dish matches a category in the join.
void fill(const QString &url)
{
    HostDatabase db(url);
    if (!db.create())
        qFatal("bench_host: %s", qPrintable(db.lastError()));
    // All 10,020 inserts run in one transaction.
    db.transaction([&] {
        for (int c = 1; c <= 20; ++c)
            db.execute(u"INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF) VALUES (?, ?, ?, ?)"_s,
                       {c, u"Categoria %1"_s.arg(c), c, c % 5});
        for (int d = 1; d <= kDishes; ++d)
            db.execute(u"INSERT INTO PIATTI (CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE) VALUES (?, ?, ?, ?, ?)"_s,
                       {d, 1 + d % 20, u"Piatto %1"_s.arg(d), u"Piatto della casa numero %1"_s.arg(d), d % 99});
    });
}

// Reads every field of every row, as list loading does.
void readAll(benchmark::State &state, SqlHostServer &server)
{
    for (auto _ : state) {
        RecordSet rs = server.OpenQuery(kDishQuery);
        // The sum and DoNotOptimize keep each field read from being optimized away.
        qint32 sum = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            // Fields are fetched by name, so the timing includes the name lookup.
            sum += qint32(rs.Field(u"CODICE"_s).toLongLong()) + qint32(rs.Field(u"CATEGORIA"_s).toLongLong());
            benchmark::DoNotOptimize(rs.Field(u"DESCBREVE"_s).toString());
            benchmark::DoNotOptimize(rs.Field(u"DESCRIZIONE"_s).toString());
            sum += qint32(rs.Field(u"SCANCODE"_s).toLongLong()) + qint32(rs.Field(u"SEQDEF"_s).toLongLong());
            benchmark::DoNotOptimize(rs.Field(u"VARIAZIONE"_s).toString());
            benchmark::DoNotOptimize(rs.Field(u"MENU"_s).toString());
        }
        if (rs.RecordCount() != kDishes)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
    // Items are rows, so the report gives rows read per second.
    state.SetItemsProcessed(state.iterations() * kDishes);
}

void BM_DishQuerySqlite(benchmark::State &state)
{
    // Each benchmark builds its own database before the loop, so filling it is never timed.
    QTemporaryDir dir;
    const QString url = u"sqlite:"_s + dir.filePath(u"bench.db"_s);
    fill(url);
    SystemClock clock;
    SqlHostServer server(clock, {url, {}});
    if (!server.IsReady()) {
        state.SkipWithError("SQLite not ready");
        return;
    }
    readAll(state, server);
}
BENCHMARK(BM_DishQuerySqlite)->Unit(benchmark::kMillisecond);

// One row by its key, as an opening's and a commit's small reads are.
void BM_OneRowQuerySqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString url = u"sqlite:"_s + dir.filePath(u"bench.db"_s);
    fill(url);
    HostDatabase db(url);
    if (!db.open()) {
        state.SkipWithError("SQLite not ready");
        return;
    }
    qint32 code = 0;
    for (auto _ : state) {
        // Cycles through the codes 1 to kDishes: 0 becomes 1 and 10000 wraps back to 1.
        code = code % kDishes + 1;
        RecordSet rs = db.query(u"SELECT CODICE, CATEGORIA, DESCRIZIONE, SCANCODE FROM PIATTI WHERE CODICE = ?"_s,
                                {code});
        rs.MoveFirst();
        if (rs.Eof() || rs.Field(u"CODICE"_s).toLongLong() != code)
            state.SkipWithError("wrong row");
    }
}
BENCHMARK(BM_OneRowQuerySqlite)->Unit(benchmark::kMicrosecond);

// The same read through SQLite's own interface, into the same RecordSet: what the database layer
// adds to each small statement.
void BM_OneRowRawSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"bench.db"_s);
    fill(u"sqlite:"_s + file);
    sqlite3 *h = nullptr;
    sqlite3_stmt *s = nullptr;
    // The statement is prepared once, outside the loop, so each pass times only bind, step,
    // conversion and reset. Passing a null handle to sqlite3_close is harmless.
    if (sqlite3_open(QFile::encodeName(file).constData(), &h) != SQLITE_OK ||
        sqlite3_prepare_v3(h, "SELECT CODICE, CATEGORIA, DESCRIZIONE, SCANCODE FROM PIATTI WHERE CODICE = ?", -1,
                           SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError("SQLite not ready");
        sqlite3_close(h);
        return;
    }
    constexpr int kColumns = 4;
    qint32 code = 0;
    for (auto _ : state) {
        code = code % kDishes + 1;
        sqlite3_bind_int64(s, 1, code);
        // Column names are read on every pass, as a query through the database layer has to supply
        // them.
        QStringList columns;
        for (int i = 0; i < kColumns; ++i)
            columns << QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(s, i)));
        QVector<QVariantList> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < kColumns; ++i) {
                // Integer columns become qlonglong and all others UTF-16 text;
                // sqlite3_column_bytes16 counts bytes, so halving it gives code units.
                if (sqlite3_column_type(s, i) == SQLITE_INTEGER)
                    row << qlonglong(sqlite3_column_int64(s, i));
                else
                    row << QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_text16(s, i)),
                                              sqlite3_column_bytes16(s, i) / 2);
            }
            rows << std::move(row);
        }
        // Reset lets the next pass bind a new key and step the same statement again.
        sqlite3_reset(s);
        RecordSet rs(std::move(columns), std::move(rows));
        rs.MoveFirst();
        if (rs.Eof() || rs.Field(u"CODICE"_s).toLongLong() != code)
            state.SkipWithError("wrong row");
    }
    sqlite3_finalize(s);
    sqlite3_close(h);
}
BENCHMARK(BM_OneRowRawSqlite)->Unit(benchmark::kMicrosecond);

void BM_DishQueryPostgres(benchmark::State &state)
{
    // Skipped unless the variable names a server.
    const QString serverUrl = qEnvironmentVariable("QUARVO_PG_URL");
    if (serverUrl.isEmpty()) {
        state.SkipWithError("QUARVO_PG_URL not set");
        return;
    }
    const DatabaseUrl base = DatabaseUrl::parse(serverUrl);
    // A fresh random name keeps this run's database apart from any other.
    const QString name = u"quarvo_bench_"_s + QUuid::createUuid().toString(QUuid::Id128);
    const auto admin = [&](const QString &sql) {
        const QString conn = u"bench-admin"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, conn);
            db.setHostName(base.host);
            db.setPort(base.port);
            db.setDatabaseName(base.database);
            db.setUserName(base.user);
            if (db.open())
                QSqlQuery(db).exec(sql);
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    };
    admin(u"CREATE DATABASE "_s + name);
    // The new database's URL takes the user, host and port from the variable and the freshly
    // created name.
    const QString url = u"postgresql://%1@%2:%3/%4"_s.arg(base.user, base.host).arg(base.port).arg(name);
    fill(url);
    {
        SystemClock clock;
        SqlHostServer server(clock, {url, {}});
        if (server.IsReady())
            readAll(state, server);
        else
            state.SkipWithError("PostgreSQL not ready");
    }
    admin(u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(name));
}
BENCHMARK(BM_DishQueryPostgres)->Unit(benchmark::kMillisecond);

} // namespace
