#include "HostFixture.h"

#include "host/HostRequests.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

struct CtlRun
{
    int code;
    QString out, err;
};

// The real quarvoctl executable of this build.
CtlRun quarvoctl(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("QUARVO_BINARY_DIR") + u"/tools/quarvoctl"_s, args);
    if (!p.waitForFinished(60000))
        return {-1, {}, u"did not finish"_s};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(Quarvoctl, DemoOrdersDocumentsAndRequests)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString db = database.url();
    const QString files = database.folder() + u"/testi"_s;
    CtlRun r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = quarvoctl({u"--db"_s, db, u"orders"_s, u"--table"_s, u"2"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"2 x Spaghetti alle vongole"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"+ Più parmigiano"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"5 righe, totale 38,50"_s)) << r.out.toStdString();

    // A bill made by a host shows up in the document list.
    ManualClock clock;
    SqlHostServer server(clock, {db, files});
    ASSERT_TRUE(server.IsReady());
    auto bill = server.NewBill();
    bill->LoadTable(2);
    bill->SetDocumentType(kDocScontrino);
    bill->Confirm(true);
    r = quarvoctl({u"--db"_s, db, u"documents"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"tipo 4 n. 1 del 14/03/2026 12:30  tavolo 2  totale 38,50  confermato"_s))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"1 documenti"_s));

    // The demo is the restaurant the terminals' lists are loaded from.
    EXPECT_EQ(server.OpenQuery(u"SELECT ID FROM ANAGRAF WHERE (TIPOCONTO = 'D') AND (CAMERIERE = 'S')"_s).RecordCount(), 4);
    EXPECT_EQ(server.OpenQuery(u"SELECT CODICE FROM PIATTI WHERE ESAURITO = 'S' ORDER BY CODICE"_s).RecordCount(), 2);
    EXPECT_EQ(server.ReadTextFile(u"NascondiTav.txt"_s), u"40\r\n 41 \r\nsala riservata\r\n"_s);
    EXPECT_EQ(server.ReadLayoutFile(u"Quarvo.bly"_s).size(), 1200);
    EXPECT_EQ(server.OpenQuery(u"SELECT DISTINCT PM.ID FROM POOLMENU PM WHERE PM.RICORRENZE = 2"_s).RecordCount(), 1);
    EXPECT_EQ(server.OpenQuery(u"SELECT DISTINCT TIPO FROM TESSERE"_s).RecordCount(), 6);
    EXPECT_EQ(server.OpenQuery(u"SELECT DISTINCT CODICELISTINO FROM LISTINIPIATTI"_s).RecordCount(), 4);

    r = quarvoctl({u"--db"_s, db, u"config"_s, u"set"_s, u"2Ext_Palm_Qv_Port"_s, u"7"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = quarvoctl({u"--db"_s, db, u"config"_s, u"get"_s, u"2Ext_Palm_Qv_Port"_s});
    EXPECT_EQ(r.out, u"7\n"_s);
    EXPECT_EQ(server.GetConfigValue(u"2Ext_Palm_Qv_Port"_s), u"7"_s);

    QStringList seen;
    QObject::connect(&server, &HostServer::OnMessage, &server,
                     [&](const QDateTime &, long terminal, const QString &from, const QString &text) {
                         seen << u"%1 %2: %3"_s.arg(terminal).arg(from, text);
                         server.SetMessageHandled(true);
                     });
    QObject::connect(&server, &HostServer::OnForceRefresh, &server, [&] { seen << u"refresh"_s; });
    QObject::connect(&server, &HostServer::OnQuit, &server, [&] { seen << u"quit"_s; });
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"message"_s, u"send"_s, u"--terminal"_s, u"3"_s, u"--from"_s, u"Reception"_s,
                         u"Ospiti al tavolo 5"_s})
                  .code,
              0);
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"event"_s, u"refresh"_s}).code, 0);
    ASSERT_EQ(quarvoctl({u"--db"_s, db, u"event"_s, u"quit"_s}).code, 0);
    clock.set(QDateTime::currentDateTime().addSecs(5)); // the tool stamps with the wall clock
    server.PollEvents();
    EXPECT_EQ(seen, (QStringList{u"refresh"_s, u"quit"_s, u"3 Reception: Ospiti al tavolo 5"_s}));

    // A second demo on the same database is refused.
    r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files});
    EXPECT_EQ(r.code, 1);
}

// The load test compares what its terminals ordered with these totals.
TEST(Quarvoctl, LoadTablesAndOrderTotals)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const QString db = database.url();
    const QString files = database.folder() + u"/testi"_s;
    CtlRun r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files, u"--tables"_s, u"900"_s});
    EXPECT_EQ(r.code, 1) << "more load tables than codes up to 999";
    r = quarvoctl({u"--db"_s, db, u"init-demo"_s, u"--files"_s, files, u"--tables"_s, u"3"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    ManualClock clock;
    SqlHostServer server(clock, {db, files});
    ASSERT_TRUE(server.IsReady());
    RecordSet tables =
        server.OpenQuery(u"SELECT CODICE, POSIZIONE FROM TAVOLI WHERE CODICE > 41 ORDER BY CODICE"_s);
    QStringList names;
    for (tables.MoveFirst(); !tables.Eof(); tables.MoveNext())
        names << u"%1 %2"_s.arg(tables.Field(u"CODICE"_s).toLongLong())
                     .arg(tables.Field(u"POSIZIONE"_s).toString());
    EXPECT_EQ(names, (QStringList{u"101 Tavolo 101"_s, u"102 Tavolo 102"_s, u"103 Tavolo 103"_s}));

    // The demo's own orders; a second commit of the same dish adds to its total.
    auto t103 = server.OpenTable(103);
    OrderLineArgs line;
    line.piatto = 601;
    line.quant = 2;
    line.tcode = u"-1"_s;
    t103->AggiungiRiga(line);
    t103->AggiungiRiga(line);
    t103->Commit(NewBatchId());
    r = quarvoctl({u"--db"_s, db, u"order-totals"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              u"2 101 1\n2 201 2\n2 251 1\n2 601 1\n2 901 2\n12 203 1\n12 603 2\n12 701 1\n103 601 4\n"_s);
}

TEST(Quarvoctl, BadArgumentsGiveOneLineAndANonZeroExit)
{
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
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CtlRun r = quarvoctl(args);
        EXPECT_GT(r.code, 0);
        if (args.isEmpty())
            continue; // prints the help
        EXPECT_TRUE(r.err.startsWith(u"quarvoctl: "_s)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    }
    const CtlRun help = quarvoctl({u"help"_s});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(u"init-demo"_s));
}

} // namespace
