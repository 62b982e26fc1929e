#pragma once

#include "ManualClock.h"
#include "QtPrinters.h"
#include "RecordingDriver.h"
#include "TestDatabase.h"
#include "content/ContentContext.h"
#include "content/Dati.h"
#include "host/SqlHostServer.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <memory>

namespace quarvo::test {

// One central error report as the content routines made it.
struct ReportedError
{
    QString dove;
    qint32 numero = 0;
    QString descrizione;
};

// A small restaurant in a fresh database with the management system's schema (SQLite, or
// PostgreSQL under QUARVO_TEST_ENGINE=postgres), plus the logger, a recording driver and the
// content context. addRestaurant() fills it (see the .cpp for
// what each row is there to show); a test may change any row or setting afterwards.
class RestaurantTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        open();
        QUARVO_REQUIRE_DATABASE(*db);
    }
    // Starts again from an empty database, folder and lists (for tables of cases).
    void restart();

    void addRestaurant();
    // Runs a statement with bound values.
    void exec(const QString &sql, const QVariantList &params = {});
    void setConfig(const QString &key, const QString &value) { host->SetConfigValue(key, value); }
    void writeFile(const QString &name, const QByteArray &content);

    void addWaiter(qint32 id, const QVariant &name, const QVariant &passwd,
                   const QString &tipoconto = QStringLiteral("D"),
                   const QString &cameriere = QStringLiteral("S"),
                   const QString &modQuantita = QStringLiteral("N"));
    void addTable(qint32 code, const QVariant &posizione, const QVariant &servizio,
                  const QString &tavtemp = QStringLiteral("N"), const QString &noExp = QStringLiteral("N"));
    void addCategory(qint32 code, const QVariant &name, const QVariant &scanCode,
                     const QVariant &seqDef = {});
    void addDish(qint32 code, qint32 category, const QVariant &descBreve, const QVariant &descrizione,
                 const QVariant &scanCode = {}, const QString &variazione = QStringLiteral("N"),
                 const QString &menu = QStringLiteral("N"), const QString &obsoleto = QStringLiteral("N"));
    void addPool(qint32 id, qint32 menuDish, const QVariant &descrizione, qint32 ricorrenze,
                 const QList<qint32> &dishes);

    // CaricaListe on the fixture.
    bool load();
    ContentContext context();
    // The disk log so far, one entry per line (time stamps included).
    QString diskLog() const;
    // The window-log texts, oldest first, without their time stamps.
    QStringList windowLog() const;

    // The hexadecimal text of the fixture's layout file: the 600 bytes i % 256, upper case.
    static QByteArray layoutHex();

    // Also the folder of the text files and of the disk log.
    std::unique_ptr<TestDatabase> db;
    ManualClock clock;
    std::unique_ptr<SqlHostServer> host;
    std::unique_ptr<Logger> log;
    RecordingDriver qvo;
    Dati dati;
    std::vector<ReportedError> errors;

private:
    void open();
};

} // namespace quarvo::test
