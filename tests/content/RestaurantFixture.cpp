/*
 * Builds the restaurant test fixture and reads back its results. open() creates a fresh
 * TestDatabase and, only when that database is available, a SqlHostServer and a disk-logging
 * Logger that share the ManualClock and the database folder. The add* helpers insert rows through
 * the host with bound parameters, and addRestaurant() combines them with config values and a
 * layout file. load() and context() pass dati, host, log and the recording driver to the content
 * routines. diskLog() and windowLog() read back what the logger recorded.
 */
#include "RestaurantFixture.h"

#include "content/ListLoader.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace quarvo::test {

void RestaurantTest::open()
{
    db = std::make_unique<TestDatabase>();
    // When the database is unavailable, host and log stay null, and every helper below
    // dereferences them, so none of them may run in that case.
    if (!db->unavailable().isEmpty())
        return;
    SqlHostServer::Options options;
    options.url = db->url();
    options.textFolder = db->folder();
    host = std::make_unique<SqlHostServer>(clock, options);
    ASSERT_TRUE(host->IsReady()) << host->LastError().toStdString();
    log = std::make_unique<Logger>(clock, db->folder());
    ASSERT_TRUE(log->SetDiskLog(true));
}

void RestaurantTest::restart()
{
    // Host and log are released before open() replaces db, so neither is still bound to the old
    // database or folder. The clock is kept, so time does not start again.
    host.reset();
    log.reset();
    dati = Dati();
    errors.clear();
    qvo.clear();
    open();
}

void RestaurantTest::exec(const QString &sql, const QVariantList &params)
{
    host->OpenQuery(sql, params);
}

void RestaurantTest::writeFile(const QString &name, const QByteArray &content)
{
    // The file goes into db->folder(), which open() also gave the host as its text folder.
    // Truncate makes a second write replace the content instead of extending it.
    QFile file(QDir(db->folder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void RestaurantTest::addWaiter(qint32 id, const QVariant &name, const QVariant &passwd,
                               const QString &tipoconto, const QString &cameriere, const QString &modQuantita)
{
    // The parameter list reorders the arguments to match the columns: MODQUANTITA gets the last
    // argument and CAMERIERE the one before it.
    exec(
        u"INSERT INTO ANAGRAF (ID, NOMINATIVO, PASSWD, MODQUANTITA, TIPOCONTO, CAMERIERE) VALUES (?, ?, ?, ?, ?, ?)"_s,
        {qlonglong(id), name, passwd, modQuantita, tipoconto, cameriere});
}

void RestaurantTest::addTable(qint32 code, const QVariant &posizione, const QVariant &servizio,
                              const QString &tavtemp, const QString &noExp)
{
    exec(
        u"INSERT INTO TAVOLI (CODICE, POSIZIONE, SERVIZIO, TAVTEMP, NOEXPTERMINALI) VALUES (?, ?, ?, ?, ?)"_s,
        {qlonglong(code), posizione, servizio, tavtemp, noExp});
}

void RestaurantTest::addCategory(qint32 code, const QVariant &name, const QVariant &scanCode,
                                 const QVariant &seqDef)
{
    exec(u"INSERT INTO CPIATTI (CODICE, CATEGORIA, SCANCODE, SEQDEF) VALUES (?, ?, ?, ?)"_s,
         {qlonglong(code), name, scanCode, seqDef});
}

void RestaurantTest::addDish(qint32 code, qint32 category, const QVariant &descBreve,
                             const QVariant &descrizione, const QVariant &scanCode, const QString &variazione,
                             const QString &menu, const QString &obsoleto)
{
    exec(
        u"INSERT INTO PIATTI (CODICE, CATEGORIA, DESCBREVE, DESCRIZIONE, SCANCODE, VARIAZIONE, MENU, "
        u"OBSOLETO) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {qlonglong(code), qlonglong(category), descBreve, descrizione, scanCode, variazione, menu, obsoleto});
}

void RestaurantTest::addPool(qint32 id, qint32 menuDish, const QVariant &descrizione, qint32 ricorrenze,
                             const QList<qint32> &dishes)
{
    exec(u"INSERT INTO POOLMENU (ID, IDPIATTOMENU, DESCRIZIONE, RICORRENZE) VALUES (?, ?, ?, ?)"_s,
         {qlonglong(id), qlonglong(menuDish), descrizione, qlonglong(ricorrenze)});
    // Inserts one PIATTIPOOLMENU row per listed dish, in list order. An empty list leaves the pool
    // with no dishes, and a repeated id is inserted twice.
    for (qint32 dish : dishes)
        exec(u"INSERT INTO PIATTIPOOLMENU (IDPOOLMENU, IDPIATTO) VALUES (?, ?)"_s,
             {qlonglong(id), qlonglong(dish)});
}

// Positions after loading (the terminals' rows):
//   Camerieri   1 Mario (password 1234), 2 Lucia (no password), 3 "" (no name)
//   Dest.       1 Predefinita, 2 Bar, 3 Sala
//   Tavoli      1 T1, 2 "2" (no position), 3 Terrazza 12
//   Categorie   1 Antipasti (SC 5), 2 Primi (no SC), 3 Bevande (SC 7), 4 Menu (SC 9, menu dishes
//               only), 5 Dolci (SC 11); Varianti (variations only) and the nameless one are dropped
//   Piatti      1 Acqua, 2 aglio extra (V), 3 Bruschetta (SC 3), 4 Capr., 5 Lasagne,
//               6 Menu senza pool, 7 Menu turistico (M), 8 Senza sale (V), 9 Tiramisu (SC 11),
//               10 SOTTOC, 11 LCARD
void RestaurantTest::addRestaurant()
{
    // Waiters 4 (CAMERIERE N) and 5 (TIPOCONTO C), tables 3 (TAVTEMP S) and 4 (NOEXPTERMINALI S)
    // and dish 108 (OBSOLETO S) are inserted but do not appear among the loaded positions listed
    // above.
    addWaiter(1, u"Mario"_s, u"FYmU20"_s);
    addWaiter(2, u"Lucia"_s, QVariant(), u"D"_s, u"S"_s, u"S"_s);
    addWaiter(3, QVariant(), QVariant());
    addWaiter(4, u"Non cameriere"_s, QVariant(), u"D"_s, u"N"_s);
    addWaiter(5, u"Cliente"_s, QVariant(), u"C"_s, u"S"_s);

    addTable(1, u"T1"_s, 10.0);
    addTable(2, QVariant(), QVariant());
    addTable(3, u"Temporaneo"_s, QVariant(), u"S"_s);
    addTable(4, u"Non esportato"_s, QVariant(), u"N"_s, u"S"_s);
    addTable(12, u"Terrazza 12"_s, QVariant());

    addCategory(10, u"Antipasti"_s, 5, 1);
    addCategory(20, u"Primi"_s, QVariant(), 2);
    addCategory(30, u"Bevande"_s, 7);
    addCategory(40, u"Varianti"_s, 8);
    addCategory(50, u"Menu"_s, 9);
    addCategory(60, QVariant(), 10);
    addCategory(70, u"Dolci"_s, 11, 3);

    addDish(101, 10, QVariant(), u"Bruschetta"_s, 3);
    addDish(102, 10, u"Capr."_s, u"Caprese"_s);
    addDish(103, 20, QVariant(), u"Lasagne"_s);
    addDish(104, 20, QVariant(), u"aglio extra"_s, QVariant(), u"S"_s);
    addDish(105, 40, QVariant(), u"Senza sale"_s, QVariant(), u"S"_s);
    addDish(106, 50, QVariant(), u"Menu turistico"_s, QVariant(), u"N"_s, u"S"_s);
    addDish(107, 70, QVariant(), u"Tiramisu"_s, 11);
    addDish(108, 20, QVariant(), u"Vecchio piatto"_s, QVariant(), u"N"_s, u"N"_s, u"S"_s);
    addDish(109, 10, QVariant(), u"Menu senza pool"_s, QVariant(), u"N"_s, u"S"_s);
    // Dish 110's short description is only blanks, and it appears above under its full
    // description, whereas dish 102 appears under its short one.
    addDish(110, 30, u"  "_s, u"Acqua"_s);
    // Pool 300 mixes the obsolete dish 108 with 103 and 107, and pool 301 reuses 107 with
    // RICORRENZE 2.
    addPool(300, 106, u"Primo"_s, 1, {103, 107, 108});
    addPool(301, 106, u"Dolce"_s, 2, {107});

    setConfig(u"7Ext_Rc_EthECRList"_s, u"2_Bar|x|3_Sala"_s);
    setConfig(u"2Ext_Palm_Sc_Funz"_s, u"20"_s);
    setConfig(u"2Ext_Palm_Sc_Msg"_s, u"30"_s);
    writeFile(u"Quarvo.bly"_s, layoutHex());
}

QByteArray RestaurantTest::layoutHex()
{
    QByteArray bytes;
    // The 600 bytes run 0 to 255 twice and then 0 to 87. toHex doubles that to 1200 characters,
    // beginning 000102.
    for (int i = 0; i < 600; ++i)
        bytes.append(char(i % 256));
    return bytes.toHex().toUpper();
}

bool RestaurantTest::load()
{
    // Needs host and log from a successful open(). The result is CaricaListe's own success flag.
    return CaricaListe(dati, *host, *log);
}

ContentContext RestaurantTest::context()
{
    // The error callback captures this and appends each report to errors in call order, so a
    // context must not be used once the fixture is gone.
    return ContentContext{dati, *host, *log, qvo,
                          [this](const QString &dove, qint32 numero, const QString &descrizione) {
                              errors.push_back({dove, numero, descrizione});
                          }};
}

QString RestaurantTest::diskLog() const
{
    QFile file(log->diskLogPath());
    // A log file that cannot be opened yields an empty string, so contains() checks against it
    // simply fail.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList RestaurantTest::windowLog() const
{
    QStringList texts;
    // Walks the entries from last to first, so the returned list runs opposite to windowEntries().
    for (auto it = log->windowEntries().rbegin(); it != log->windowEntries().rend(); ++it) {
        QString entry = *it;
        // Keeps what follows the first " - " and drops the last four characters. With no " - ",
        // indexOf gives -1, so mid(2) drops only the first two characters.
        entry = entry.mid(entry.indexOf(u" - "_s) + 3);
        entry.chop(4);
        texts << entry;
    }
    return texts;
}

} // namespace quarvo::test
