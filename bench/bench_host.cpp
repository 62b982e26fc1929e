// OpenQuery plus a full read of a 10,000-row dish query, on SQLite and (when QUARVO_PG_URL names a
// server) on PostgreSQL.
#include "common/Clock.h"
#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"
#include "host/SqlHostServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quarvo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kDishes = 10000;

const QString kDishQuery = u"SELECT P.CODICE, P.CATEGORIA, P.DESCBREVE, P.DESCRIZIONE, P.SCANCODE, P.VARIAZIONE, "
                           "P.MENU, C.SEQDEF FROM (PIATTI P INNER JOIN CPIATTI C ON P.CATEGORIA = C.CODICE) WHERE "
                           "(OBSOLETO <> 'S') ORDER BY UPPER(P.DESCRIZIONE)"_s;

void fill(const QString &url)
{
    HostDatabase db(url);
    if (!db.create())
        qFatal("bench_host: %s", qPrintable(db.lastError()));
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
        qint32 sum = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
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
    state.SetItemsProcessed(state.iterations() * kDishes);
}

void BM_DishQuerySqlite(benchmark::State &state)
{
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

void BM_DishQueryPostgres(benchmark::State &state)
{
    const QString serverUrl = qEnvironmentVariable("QUARVO_PG_URL");
    if (serverUrl.isEmpty()) {
        state.SkipWithError("QUARVO_PG_URL not set");
        return;
    }
    const DatabaseUrl base = DatabaseUrl::parse(serverUrl);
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
