/*
 * Drives the quarvoctl command-line tool as a child process through quarvoctl(), whose CtlRun
 * result gives the exit code and the standard output and error text, and checks those against a
 * throwaway database from TestDatabase. Several tests also open the same database through
 * SqlHostServer or HostDatabase, so what the tool writes is checked as a host reads it, and what a
 * host writes as the tool prints it. Each test builds its own database, and tests that need a
 * restaurant run init-demo first, so their later checks depend on that order. contentOf and
 * makeForeignFile are helpers for the tests on SQLite files made by other programs. In these cases
 * exit code 2 marks a bad command line and 1 a request the database state refuses.
 */
#include "CtlProcess.h"
#include "FileMode.h"
#include "HostFixture.h"

#include "host/HostRequests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

// Walks the demo end to end: the tool prints table 2's orders, a bill confirmed through a host
// appears in its document list, settings and events pass between the tool and a host, and a second
// init-demo is refused.
TEST(Quarvoctl, DemoOrdersDocumentsAndRequests)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString db = database.url();
    const QString files = database.folder() + u"/testi"_s;
    // The host made below is given the same files folder, which is why ReadTextFile and
    // ReadLayoutFile can find the demo's text files later in this test.
    CtlRun r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = quarvoctl({u"--db"_s, db, u"orders"_s, u"--table"_s, u"2"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"2 x Spaghetti alle vongole"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"+ Più parmigiano"_s)) << r.out.toStdString();
    // The total uses a comma as decimal separator; the confirmed bill checked below shows the same
    // 38,50.
    EXPECT_TRUE(r.out.contains(u"5 lines, total 38,50"_s)) << r.out.toStdString();

    // A bill made by a host shows up in the document list.
    ManualClock clock;
    // The server reads its time from clock and not the wall clock, so the events the tool queues
    // below are only handed over once clock is moved forward before PollEvents.
    SqlHostServer server(clock, {db, files});
    ASSERT_TRUE(server.IsReady());
    auto bill = server.NewBill();
    bill->LoadTable(2);
    bill->SetDocumentType(kDocScontrino);
    bill->Confirm(true);
    r = quarvoctl({u"--db"_s, db, u"documents"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Five lines from table 2 make one document whose total equals the orders total printed above.
    EXPECT_TRUE(r.out.contains(u"type 4 no. 1 of 14/03/2026 12:30  table 2  total 38,50  confirmed"_s))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"1 document"_s));

    // The demo is the restaurant the terminals' lists are loaded from.
    EXPECT_EQ(server.OpenQuery(u"SELECT ID FROM ANAGRAF WHERE (TIPOCONTO = 'D') AND (CAMERIERE = 'S')"_s).RecordCount(), 4);
    EXPECT_EQ(server.OpenQuery(u"SELECT CODICE FROM PIATTI WHERE ESAURITO = 'S' ORDER BY CODICE"_s).RecordCount(), 2);
    // Compared exactly, including the CR LF line ends and the spaces around 41, so the file
    // reaches the host as the demo wrote it.
    EXPECT_EQ(server.ReadTextFile(u"NascondiTav.txt"_s), u"40\r\n 41 \r\nsala riservata\r\n"_s);
    // Only the layout file's size is checked, not its content.
    EXPECT_EQ(server.ReadLayoutFile(u"Quarvo.bly"_s).size(), 1200);
    EXPECT_EQ(server.OpenQuery(u"SELECT DISTINCT PM.ID FROM POOLMENU PM WHERE PM.RICORRENZE = 2"_s).RecordCount(), 1);
    EXPECT_EQ(server.OpenQuery(u"SELECT DISTINCT TIPO FROM TESSERE"_s).RecordCount(), 6);
    EXPECT_EQ(server.OpenQuery(u"SELECT DISTINCT CODICELISTINO FROM LISTINIPIATTI"_s).RecordCount(), 4);

    // The value set by the tool is read back both by the tool, with its trailing newline, and by
    // the host's GetConfigValue, so both go through the same stored setting.
    r = quarvoctl({u"--db"_s, db, u"config"_s, u"set"_s, u"2Ext_Palm_Qv_Port"_s, u"7"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = quarvoctl({u"--db"_s, db, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Port"_s});
    EXPECT_EQ(r.out, u"7\n"_s);
    EXPECT_EQ(server.GetConfigValue(u"2Ext_Palm_Qv_Port"_s), u"7"_s);

    QStringList seen;
    // The handler records each message as "terminal from: text" and marks it handled from inside
    // the handler.
    QObject::connect(&server, &HostServer::OnMessage, &server,
                     [&](const QDateTime &, qint32 terminal, const QString &from, const QString &text) {
                         seen << u"%1 %2: %3"_s.arg(terminal).arg(from, text);
                         server.SetMessageHandled(true);
                     });
    QObject::connect(&server, &HostServer::OnForceRefresh, &server, [&] { seen << u"refresh"_s; });
    QObject::connect(&server, &HostServer::OnQuit, &server, [&] { seen << u"quit"_s; });
    // The message and the two events are only written to the database here; nothing reaches the
    // handlers until PollEvents below.
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"message"_s, u"send"_s, u"--terminal"_s, u"3"_s, u"--from"_s, u"Reception"_s,
                         u"Ospiti al tavolo 5"_s})
                  .code,
              0);
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"event"_s, u"refresh"_s}).code, 0);
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"event"_s, u"quit"_s}).code, 0);
    // Five seconds past now is later than the wall-clock stamps the tool put on the three events,
    // so the poll below delivers all of them.
    clock.set(QDateTime::currentDateTime().addSecs(5)); // the tool stamps with the wall clock
    server.PollEvents();
    // Delivery order is pinned: both events come before the message even though the message was
    // sent first.
    EXPECT_EQ(seen, (QStringList{u"refresh"_s, u"quit"_s, u"3 Reception: Ospiti al tavolo 5"_s}));

    // A second demo on the same database is refused; with --if-empty it is left alone, quietly.
    const QString ordersBefore = quarvoctl({u"--db"_s, db, u"order-totals"_s}).out;
    r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(u"quarvoctl: the database already holds a restaurant"_s)) << r.err.toStdString();
    r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--if-empty"_s, u"--files"_s, files});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // With --if-empty the refusal becomes exit 0 and a line on standard output instead of an
    // error.
    EXPECT_TRUE(r.out.endsWith(u"already holds a restaurant: left as it is\n"_s)) << r.out.toStdString();
    EXPECT_EQ(quarvoctl({u"--db"_s, db, u"order-totals"_s}).out, ordersBefore);
}

// Without --files the demo's text files go where the host reads them: the data folder.
TEST(Quarvoctl, TheDemosFilesGoToTheDataFolderAndItSaysWhere)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString data = database.folder() + u"/dati"_s;
    const CtlRun r = quarvoctl({u"init-demo"_s, u"--data-dir"_s, data, u"--db"_s, database.url()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(u"Its text files (hidden tables, touch-pad layout) are in %1\n"_s.arg(data)))
        << r.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + u"/NascondiTav.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(data + u"/Quarvo.bly"_s));
}

// The load test compares what its terminals ordered with these totals.
TEST(Quarvoctl, LoadTablesAndOrderTotals)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString db = database.url();
    const QString files = database.folder() + u"/testi"_s;
    // The load tables are numbered from 101, as checked below, so 900 of them would run from 101
    // to 1000 and pass 999; the tool refuses with exit 1.
    CtlRun r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files, u"--tables"_s, u"900"_s});
    EXPECT_EQ(r.code, 1) << "more load tables than codes up to 999";
    r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files, u"--tables"_s, u"3"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    ManualClock clock;
    SqlHostServer server(clock, {db, files});
    ASSERT_TRUE(server.IsReady());
    // The filter leaves only the added load tables, numbered 101 to 103 with a "Tavolo N" position
    // each.
    RecordSet tables =
        server.OpenQuery(u"SELECT CODICE, POSIZIONE FROM TAVOLI WHERE CODICE > 41 ORDER BY CODICE"_s);
    QStringList names;
    for (tables.MoveFirst(); !tables.Eof(); tables.MoveNext())
        names << u"%1 %2"_s.arg(tables.Field(u"CODICE"_s).toLongLong())
                     .arg(tables.Field(u"POSIZIONE"_s).toString());
    EXPECT_EQ(names, (QStringList{u"101 Tavolo 101"_s, u"102 Tavolo 102"_s, u"103 Tavolo 103"_s}));

    // The demo's own orders; a second commit of the same dish adds to its total.
    auto t103 = server.OpenTable(103);
    // The same line is added twice before one commit, two of dish 601 each time.
    OrderLineArgs line;
    line.piatto = 601;
    line.quant = 2;
    line.tcode = u"-1"_s;
    t103->AggiungiRiga(line);
    t103->AggiungiRiga(line);
    t103->Commit(NewBatchId());
    r = quarvoctl({u"--db"_s, db, u"order-totals"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Lines read as table, dish, quantity, sorted by table then dish: the two lines of 2 give "103
    // 601 4", while the demo's own totals for tables 2 and 12 come out unchanged.
    EXPECT_EQ(r.out,
              u"2 101 1\n2 201 2\n2 251 1\n2 601 1\n2 901 2\n12 203 1\n12 603 2\n12 701 1\n103 601 4\n"_s);
}

// An unreadable or absent file yields the marker "(missing)" instead of failing, so
// before-and-after comparisons still give a result.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// An SQLite file of another program: one table `table` (ID, NOME) with one row.
bool makeForeignFile(const QString &path, const QString &table)
{
    // Naming the connection after the table keeps the two foreign files made by one test on
    // separate entries in Qt's connection registry.
    const QString name = u"foreign-"_s + table;
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        // Short-circuits: made stays false if opening, the CREATE or the INSERT fails, and later
        // steps are skipped.
        made = db.open() && q.exec(u"CREATE TABLE %1 (ID INTEGER, NOME TEXT)"_s.arg(table)) &&
               q.exec(u"INSERT INTO %1 VALUES (1, 'Rossi')"_s.arg(table));
    }
    QSqlDatabase::removeDatabase(name);
    return made;
}

// Another program's SQLite file, or none at all: every command but the explicit creation refuses
// it with one line and leaves it exactly as it was (no tables added, no WAL switch).
TEST(Quarvoctl, OnlyTheExplicitCreationGivesADatabaseOurSchema)
{
    TestDatabase database(0);
    QUARVO_REQUIRE_DATABASE(database);
    // Skipped on PostgreSQL after the database check, since the foreign database here is an SQLite
    // file.
    if (TestDatabase::postgres())
        GTEST_SKIP() << "the file of another program is an SQLite one";
    const QString path = database.folder() + u"/altro.sqlite"_s;
    ASSERT_TRUE(makeForeignFile(path, u"RUBRICA"_s));
    const QString foreign = u"sqlite:"_s + path;
    const QString missing = u"sqlite:"_s + database.folder() + u"/nessuno.sqlite"_s;
    // Taken once, so every refused command below is checked against the file's original bytes.
    const QByteArray before = contentOf(path);
    const QString notOurs =
        u"quarvoctl: the database %1 does not hold the QuarvoHost schema: create it with \"quarvoctl init\"\n"_s
            .arg(foreign);
    const QString none =
        u"quarvoctl: the database %1 does not exist: create it with \"quarvoctl init\"\n"_s.arg(missing);
    const struct
    {
        QStringList args;
        QString err;
    } cases[] = {
        {{u"--db"_s, foreign, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Port"_s}, notOurs},
        {{u"--db"_s, foreign, u"config"_s, u"set"_s, u"2Ext_Palm_Qv_Port"_s, u"2"_s}, notOurs},
        {{u"--db"_s, foreign, u"message"_s, u"send"_s, u"--terminal"_s, u"3"_s, u"--from"_s, u"Cassa"_s,
          u"x"_s},
         notOurs},
        {{u"--db"_s, foreign, u"event"_s, u"refresh"_s}, notOurs},
        {{u"--db"_s, foreign, u"orders"_s, u"--table"_s, u"1"_s}, notOurs},
        {{u"--db"_s, foreign, u"order-totals"_s}, notOurs},
        {{u"--db"_s, foreign, u"documents"_s}, notOurs},
        {{u"--db"_s, foreign, u"faxes"_s}, notOurs},
        {{u"--db"_s, missing, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Port"_s}, none},
        {{u"--db"_s, missing, u"documents"_s}, none},
    };
    // Each case must end with exit 1, exactly the expected single error line, and the foreign file
    // byte for byte unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CtlRun r = quarvoctl(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(contentOf(path), before);
    }
    // No WAL file beside the foreign database shows no refused command switched its journal mode.
    EXPECT_FALSE(QFileInfo::exists(path + u"-wal"_s));
    // Refusing a missing database did not create it as a side effect.
    EXPECT_FALSE(QFileInfo::exists(database.folder() + u"/nessuno.sqlite"_s));

    // The explicit creation, on a new file and on the other program's file; twice changes nothing.
    for (const QString &url : {missing, foreign}) {
        SCOPED_TRACE(url.toStdString());
        CtlRun r = quarvoctl({u"--db"_s, url, u"init"_s});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, u"Created the QuarvoHost schema in %1\n"_s.arg(url));
        r = quarvoctl({u"--db"_s, url, u"init"_s});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, u"%1 already holds the QuarvoHost schema\n"_s.arg(url));
        r = quarvoctl({u"--db"_s, url, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Port"_s});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
    // Creating the schema inside the other program's file kept its own table and row.
    HostDatabase kept(foreign);
    ASSERT_TRUE(kept.open()) << kept.lastError().toStdString();
    EXPECT_EQ(kept.query(u"SELECT NOME FROM RUBRICA"_s).RecordCount(), 1) << "the other program's rows stay";

    // A table of the same name as one of ours: the creation fails whole and leaves no schema behind.
    const QString clashPath = database.folder() + u"/clienti.sqlite"_s;
    ASSERT_TRUE(makeForeignFile(clashPath, u"CLIENTI"_s));
    const QString clash = u"sqlite:"_s + clashPath;
    // The foreign file already has a CLIENTI table; init fails naming it, and the config get that
    // follows still finds no schema, so nothing of a partial creation was kept.
    CtlRun r = quarvoctl({u"--db"_s, clash, u"init"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(u"quarvoctl: table CLIENTI already exists"_s)) << r.err.toStdString();
    r = quarvoctl({u"--db"_s, clash, u"config"_s, u"get"_s, u"x"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"does not hold the QuarvoHost schema"_s)) << r.err.toStdString();
}

// What holds the waiters' passwords is for the user running the programs alone.
TEST(Quarvoctl, TheDatabasesItCreatesAreOwnerOnly)
{
    TestDatabase database(0);
    QUARVO_REQUIRE_DATABASE(database);
    if (TestDatabase::postgres())
        GTEST_SKIP() << "file permissions are an SQLite matter";
    // The usual mask, which leaves new files readable by everyone unless the program says otherwise.
    const mode_t mask = ::umask(022);
    for (const QString &command : {u"init"_s, u"init-demo"_s}) {
        SCOPED_TRACE(command.toStdString());
        const QString path = database.folder() + u"/"_s + command + u".sqlite"_s;
        QStringList args{u"--db"_s, u"sqlite:"_s + path, command};
        if (command == u"init-demo"_s)
            args << u"--files"_s << database.folder() + u"/testi"_s;
        const CtlRun r = quarvoctl(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The files come out as 0600 although the 022 mask would allow 0644.
        EXPECT_EQ(fileMode(path), 0600);
        // The WAL file is checked only when one exists after the command.
        if (QFileInfo::exists(path + u"-wal"_s)) {
            EXPECT_EQ(fileMode(path + u"-wal"_s), 0600);
        }
    }
    // The demo's files folder is owner-only as well, 0700.
    EXPECT_EQ(fileMode(database.folder() + u"/testi"_s), 0700);
    ::umask(mask);
}

// A terminal's number travels in two bytes: a message for any other number could never be taken.
TEST(Quarvoctl, AMessageGoesOnlyToATerminalThatCanExist)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    // The terminals' MEX key, without which no message is taken.
    ASSERT_EQ(quarvoctl({u"--db"_s, database.url(), u"config"_s, u"set"_s, u"2Ext_Palm_Sc_Msg"_s, u"90"_s}).code, 0);
    // 1 and 65535 are the accepted ends; 0, 65536, a number too big for most integer types and a
    // negative one are each refused with exit 2, echoing the value as typed.
    const struct
    {
        QString terminal;
        int code;
        QString err;
    } cases[] = {
        {u"1"_s, 0, {}},
        {u"65535"_s, 0, {}},
        {u"0"_s, 2, u"quarvoctl: --terminal must be between 1 and 65535: 0\n"_s},
        {u"65536"_s, 2, u"quarvoctl: --terminal must be between 1 and 65535: 65536\n"_s},
        {u"99999999999"_s, 2, u"quarvoctl: --terminal must be between 1 and 65535: 99999999999\n"_s},
        {u"-4"_s, 2, u"quarvoctl: --terminal must be between 1 and 65535: -4\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.terminal.toStdString());
        const CtlRun r = quarvoctl({u"--db"_s, database.url(), u"message"_s, u"send"_s, u"--terminal"_s,
                                    c.terminal, u"--from"_s, u"Cassa"_s, u"Ospiti al tavolo 5"_s});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }
    HostDatabase db(database.url());
    ASSERT_TRUE(db.open());
    // Only the two accepted sends left rows; the four refused ones added none.
    EXPECT_EQ(db.query(u"SELECT ID FROM MESSAGGI"_s).RecordCount(), 2)
        << "only the two good ones are pending";
}

// With several hosts on the database a message goes to the restaurant whose waiter is on the
// terminal; when two restaurants both have a waiter on that number, the sender must name one.
TEST(Quarvoctl, AMessageGoesToTheHostOfItsTerminal)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    // Two host identities in the form --host takes; "cucina" below is refused for not being one.
    const QString a = u"aaaaaaaa00000001"_s, b = u"bbbbbbbb00000002"_s;
    ManualClock clock;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void and this lambda returns the server.
    const auto host = [&](const QString &identity) {
        SqlHostServer::Options o;
        o.url = database.url();
        o.installation = identity;
        auto s = std::make_unique<SqlHostServer>(clock, o);
        EXPECT_TRUE(s->IsReady());
        return s;
    };
    // The terminals' MEX key, without which no message is taken.
    ASSERT_EQ(quarvoctl({u"--db"_s, database.url(), u"config"_s, u"set"_s, u"2Ext_Palm_Sc_Msg"_s, u"90"_s}).code, 0);
    auto hostA = host(a);
    auto hostB = host(b);
    // Terminal 1 has a waiter on host A only, so the first send is bound to A.
    hostA->AddMessageDestination(1, u"Giulia"_s);
    const auto send = [&](const QString &terminal, const QStringList &more = {}) {
        return quarvoctl(QStringList{u"--db"_s, database.url(), u"message"_s, u"send"_s, u"--terminal"_s, terminal}
                         + more + QStringList{u"--from"_s, u"Cassa"_s, u"Ospiti"_s});
    };
    EXPECT_EQ(send(u"1"_s).code, 0);
    // Terminal 2 has no waiter on either host, so the message is stored with no host.
    EXPECT_EQ(send(u"2"_s).code, 0) << "no waiter on it anywhere: any host";
    // Now both hosts have a waiter on terminal 1, so a send without --host becomes ambiguous.
    hostB->AddMessageDestination(1, u"Marco"_s);
    const CtlRun both = send(u"1"_s);
    EXPECT_EQ(both.code, 2);
    // The error lists both identities, a then b, and asks for --host.
    EXPECT_EQ(both.err, u"quarvoctl: terminal 1 is in use on several hosts (%1, %2): name one with --host ID\n"_s.arg(a, b));
    EXPECT_EQ(send(u"1"_s, {u"--host"_s, b}).code, 0);
    const CtlRun bad = send(u"1"_s, {u"--host"_s, u"cucina"_s});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(u"--host must be a host identity"_s)) << bad.err.toStdString();

    // A null HOST is shown as "any"; the expected list shows that the two refused sends stored
    // nothing.
    RecordSet rs = hostA->OpenQuery(u"SELECT TERMINALE, HOST FROM MESSAGGI ORDER BY ID"_s);
    QStringList sent;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        sent << u"%1 %2"_s.arg(rs.Field(u"TERMINALE"_s).toLongLong())
                    .arg(rs.Field(u"HOST"_s).isNull() ? u"any"_s : rs.Field(u"HOST"_s).toString());
    EXPECT_EQ(sent, (QStringList{u"1 "_s + a, u"2 any"_s, u"1 "_s + b}));
}

TEST(Quarvoctl, BadArgumentsGiveOneLineAndANonZeroExit)
{
    // Each line misses or misuses one thing, such as the --db value, the command, a required
    // option or argument, a number, the URL scheme or the folder; each must exit above zero with
    // one line on standard error.
    const QStringList cases[] = {
        {},
        {u"--db"_s},
        {u"orders"_s, u"--table"_s, u"1"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"bogus"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"orders"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"orders"_s, u"--table"_s, u"due"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"config"_s, u"get"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"message"_s, u"send"_s, u"--terminal"_s, u"3"_s, u"testo"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"event"_s, u"reboot"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"init-demo"_s, u"--tables"_s, u"molti"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"order-totals"_s, u"--table"_s, u"1"_s},
        {u"--db"_s, u"mysql://a/b"_s, u"documents"_s},
        {u"--db"_s, u"sqlite:/nonexistent/folder/x.db"_s, u"documents"_s},
        {u"--db"_s, u"sqlite:/tmp/x.db"_s, u"init"_s, u"now"_s},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CtlRun r = quarvoctl(args);
        EXPECT_GT(r.code, 0);
        // The empty command line prints the usage text, which takes more than one line, so only
        // its exit code is checked.
        if (args.isEmpty())
            continue; // prints the help
        EXPECT_TRUE(r.err.startsWith(u"quarvoctl: "_s)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    }
    // Asking for help as a command is not an error and exits 0.
    const CtlRun help = quarvoctl({u"help"_s});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(u"init-demo"_s));
}

// Each command line with its exit code and the first line it prints (on standard output for 0,
// on standard error otherwise): options before or after the command, help and version without a
// database, an unknown command named as such before any missing option.
TEST(Quarvoctl, CommandLinesAndTheirFirstLines)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString db = database.url();
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, database.folder()}).code, 0);
    // No host runs with this folder, so status reports that with exit 1 while pending just finds
    // nothing.
    const QString noHost = database.folder() + u"/nohost"_s;
    const QString usage = u"Usage: quarvoctl COMMAND [OPTIONS] [ARGUMENTS]   (options may come before or after the command)"_s;
    const QString unknown = u"quarvoctl: unknown command: bogus (quarvoctl --help)"_s;
    const QString table5 = u"Table 5 (Tavolo 5)"_s;
    const QString noHostLine = u"quarvoctl: status: no host is running with data folder %1"_s.arg(noHost);
    // Cases cover help and version with no database, options on either side of the command, and an
    // unknown command reported before a missing --db.
    const struct
    {
        QStringList args;
        int code;
        QString firstLine;
    } cases[] = {
        {{u"--version"_s}, 0, u"quarvoctl 1.22.2"_s},
        {{u"-h"_s}, 0, usage},
        {{u"--help"_s}, 0, usage},
        {{u"help"_s}, 0, usage},
        {{u"orders"_s, u"--help"_s}, 0, usage},
        {{}, 2, usage},
        {{u"bogus"_s}, 2, unknown},
        {{u"bogus"_s, u"--table"_s, u"1"_s}, 2, unknown},
        {{u"--db"_s, db, u"bogus"_s}, 2, unknown},
        {{u"--db"_s, db}, 2, u"quarvoctl: no command given (quarvoctl --help)"_s},
        {{u"orders"_s, u"--table"_s, u"5"_s}, 2, u"quarvoctl: orders: no database given: --db URL or QUARVO_DB"_s},
        {{u"--db"_s, db, u"orders"_s, u"--table"_s, u"5"_s}, 0, table5},
        {{u"orders"_s, u"--table"_s, u"5"_s, u"--db"_s, db}, 0, table5},
        {{u"--table"_s, u"5"_s, u"orders"_s, u"--db"_s, db}, 0, table5},
        {{u"--db"_s, db, u"orders"_s}, 2, u"quarvoctl: --table is missing"_s},
        {{u"--db"_s, db, u"orders"_s, u"--table"_s, u"5"_s, u"--wide"_s}, 2, u"quarvoctl: unknown option --wide"_s},
        {{u"config"_s, u"get"_s, u"2Ext_Palm_Sc_Msg"_s, u"--db"_s, db}, 0, u"90"_s},
        {{u"config"_s, u"get"_s, u"2Ext_Palm_Qv_CHKMacro"_s, u"--db"_s, db}, 0, u"-1"_s}, // unset: its default
        {{u"--db"_s, db, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Disklog"_s},
         1,
         u"quarvoctl: the host reads no setting 2Ext_Palm_Qv_Disklog (quarvoctl config list; docs/settings.md)"_s},
        {{u"--db"_s, db, u"config"_s, u"set"_s, u"2Ext_Palm_Qv_DiskLog"_s, u"yes"_s},
         1,
         u"quarvoctl: 2Ext_Palm_Qv_DiskLog takes \"si\" or \"no\", not \"yes\""_s},
        {{u"--db"_s, db, u"config"_s, u"set"_s, u"2Ext_Palm_Qv_Baud"_s, u"fast"_s},
         1,
         u"quarvoctl: 2Ext_Palm_Qv_Baud takes a whole number from 1 to 2147483647, not \"fast\""_s},
        {{u"--db"_s, db, u"config"_s, u"set"_s, u"Nuova_Chiave"_s, u"1"_s},
         1,
         u"quarvoctl: the host reads no setting Nuova_Chiave (quarvoctl config list; docs/settings.md)"_s},
        {{u"--db"_s, db, u"config"_s, u"list"_s}, 0, u"2Ext_Palm_Qv_DiskLog = si  default no"_s},
        {{u"status"_s, u"--data-dir"_s, noHost}, 1, noHostLine},
        {{u"--data-dir"_s, noHost, u"status"_s}, 1, noHostLine},
        {{u"--data-dir"_s, noHost, u"pending"_s}, 0, u"No pending orders."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CtlRun r = quarvoctl(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // section gives the text before the first newline, so only the first line of the stream
        // matching the expected code is compared.
        EXPECT_EQ((c.code == 0 ? r.out : r.err).section(u'\n', 0, 0), c.firstLine);
    }
    // Refused values left the database as it was.
    EXPECT_EQ(quarvoctl({u"--db"_s, db, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_DiskLog"_s}).out, u"si\n"_s);
    // The refused set did not create the key; reading it still fails as for any setting the host
    // does not read.
    EXPECT_EQ(quarvoctl({u"--db"_s, db, u"config"_s, u"get"_s, u"Nuova_Chiave"_s}).code, 1);
}

// A message the host will not hand to a terminal is refused, not left waiting for ever.
TEST(Quarvoctl, AMessageIsRefusedWhileMessagesAreDisabled)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString db = database.url();
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, database.folder()}).code, 0);
    HostDatabase host(db);
    ASSERT_TRUE(host.open()) << host.lastError().toStdString();
    // Counts waiting messages through the test's own connection, independent of the tool.
    const auto waiting = [&host] {
        RecordSet rs = host.query(u"SELECT COUNT(*) AS N FROM MESSAGGI"_s);
        rs.MoveFirst();
        return rs.Field(u"N"_s).toLongLong();
    };
    const qlonglong before = waiting();
    const QStringList send{u"--db"_s, db, u"message"_s, u"send"_s, u"--terminal"_s, u"2"_s, u"--from"_s, u"Cassa"_s, u"Ciao"_s};
    const struct
    {
        QString key, value, err;
    } cases[] = {
        {u"HR_Messaggi"_s, u"no"_s, u"quarvoctl: messages to the terminals are disabled (HR_Messaggi is \"no\"): message not sent\n"_s},
        {u"2Ext_Palm_Sc_Msg"_s, u"0"_s,
         u"quarvoctl: messages to the terminals are disabled (2Ext_Palm_Sc_Msg gives the terminals no MEX key): message not sent\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // The current value is saved without its newline and put back after the case, so the next
        // case and the final send run with messages enabled.
        const QString enabled = quarvoctl({u"--db"_s, db, u"config"_s, u"get"_s, c.key}).out.trimmed();
        ASSERT_EQ(quarvoctl({u"--db"_s, db, u"config"_s, u"set"_s, c.key, c.value}).code, 0);
        // Each way of disabling messages is refused with exit 1 and its own reason, and no message
        // is stored.
        const CtlRun r = quarvoctl(send);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(waiting(), before);
        ASSERT_EQ(quarvoctl({u"--db"_s, db, u"config"_s, u"set"_s, c.key, enabled}).code, 0);
    }
    const CtlRun sent = quarvoctl(send);
    EXPECT_EQ(sent.code, 0) << sent.err.toStdString();
    // Only the final send, made with both settings restored, adds a row.
    EXPECT_EQ(waiting(), before + 1) << "only the message sent while enabled waits";
}

} // namespace
