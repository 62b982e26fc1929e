#include "HostFixture.h"

#include "host/DatabaseUrl.h"
#include "host/HostRequests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

struct Offer
{
    QDateTime when;
    qint32 terminal;
    QString from, text;
};

class Messages : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writer = std::make_unique<HostDatabase>(database.url());
        ASSERT_TRUE(writer->open());
    }

    // Connects a handler that records every offer and answers with `answer(offer)`.
    void listen(SqlHostServer &s, std::function<bool(const Offer &)> answer)
    {
        QObject::connect(&s, &HostServer::OnMessage, &s,
                         [this, &s, answer](const QDateTime &when, qint32 terminal, const QString &from,
                                            const QString &text) {
                             offers.append({when, terminal, from, text});
                             s.SetMessageHandled(answer(offers.last()));
                         });
    }

    std::unique_ptr<HostDatabase> writer;
    QList<Offer> offers;
};

TEST_F(Messages, ADeclinedMessageIsOfferedAgainLaterUntilTaken)
{
    bool take = false;
    listen(*server, [&](const Offer &) { return take; });
    const QDateTime written = clock.now();
    postMessage(*writer, 7, u"Reception"_s, u"Tavolo 4 chiede il conto"_s, written);

    server->PollEvents();
    ASSERT_EQ(offers.size(), 1);
    EXPECT_EQ(offers[0].when, written);
    EXPECT_EQ(offers[0].terminal, 7);
    EXPECT_EQ(offers[0].from, u"Reception"_s);
    EXPECT_EQ(offers[0].text, u"Tavolo 4 chiede il conto"_s);

    server->PollEvents(); // declined just now: not yet
    EXPECT_EQ(offers.size(), 1);
    clock.advanceSecs(10);
    server->PollEvents();
    EXPECT_EQ(offers.size(), 2);

    take = true;
    clock.advanceSecs(10);
    server->PollEvents();
    EXPECT_EQ(offers.size(), 3);
    clock.advanceSecs(60);
    server->PollEvents();
    EXPECT_EQ(offers.size(), 3);
    // Taken means taken for every host.
    auto other = newServer();
    ASSERT_TRUE(other->IsReady());
    QList<Offer> seen;
    QObject::connect(other.get(), &HostServer::OnMessage, other.get(),
                     [&](const QDateTime &, qint32 terminal, const QString &, const QString &) {
                         seen.append({{}, terminal, {}, {}});
                     });
    other->PollEvents();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(Messages, AMessageHandedBackIsOfferedAgainUnderItsOwnId)
{
    QList<qint32> offered;
    QObject::connect(server.get(), &HostServer::OnMessage, server.get(), [&] {
        offered.append(server->OfferedMessageId());
        server->SetMessageHandled(true);
    });
    postMessage(*writer, 7, u"Reception"_s, u"Tavolo 4 chiede il conto"_s, clock.now());
    postMessage(*writer, 8, u"Cucina"_s, u"Pronto il 12"_s, clock.now());
    server->PollEvents();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_NE(offered[0], offered[1]);
    EXPECT_EQ(server->OfferedMessageId(), -1) << "only while a message is offered";

    server->ReturnMessage(offered[0]);
    server->ReturnMessage(999999); // no such message: nothing happens
    server->PollEvents();
    EXPECT_EQ(offered, (QList<qint32>{offered[0], offered[1], offered[0]}));
    clock.advanceSecs(60);
    server->PollEvents();
    EXPECT_EQ(offered.size(), 3) << "taken again";
}

TEST_F(Messages, AHandlerThatDoesNotAnswerDeclinesAndMessagesComeInOrder)
{
    QObject::connect(server.get(), &HostServer::OnMessage, server.get(),
                     [&](const QDateTime &, qint32 terminal, const QString &, const QString &text) {
                         offers.append({{}, terminal, {}, text});
                     });
    postMessage(*writer, 3, u"Cucina"_s, u"primo"_s, clock.now());
    postMessage(*writer, 4, u"Cucina"_s, u"secondo"_s, clock.now());
    server->PollEvents();
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[0].text, u"primo"_s);
    EXPECT_EQ(offers[1].terminal, 4);
    clock.advanceSecs(10);
    server->PollEvents();
    EXPECT_EQ(offers.size(), 4);
    // Outside a handler the answer has no effect.
    server->SetMessageHandled(true);
    clock.advanceSecs(10);
    server->PollEvents();
    EXPECT_EQ(offers.size(), 6);
}

TEST_F(Messages, AnInstanceNobodyListensToLeavesMessagesAlone)
{
    auto session = newServer(); // a session's own instance: no handler connected
    ASSERT_TRUE(session->IsReady());
    listen(*server, [](const Offer &) { return true; });
    postMessage(*writer, 9, u"Direzione"_s, u"Riunione alle 16"_s, clock.now());
    session->PollEvents();
    server->PollEvents();
    EXPECT_EQ(offers.size(), 1);
}

TEST_F(Messages, RefreshAndQuitRequestsAreRaisedOnceAndOldOnesAreNot)
{
    postRequest(*writer, HostRequest::Quit, clock.now()); // left over from an earlier run
    auto host = newServer();
    ASSERT_TRUE(host->IsReady());
    QStringList raised;
    QObject::connect(host.get(), &HostServer::OnForceRefresh, host.get(), [&] { raised << u"refresh"_s; });
    QObject::connect(host.get(), &HostServer::OnQuit, host.get(), [&] { raised << u"quit"_s; });
    host->PollEvents();
    EXPECT_TRUE(raised.isEmpty());
    postRequest(*writer, HostRequest::ForceRefresh, clock.now());
    postRequest(*writer, HostRequest::Quit, clock.now());
    host->PollEvents();
    host->PollEvents();
    EXPECT_EQ(raised, (QStringList{u"refresh"_s, u"quit"_s}));
}

TEST_F(Messages, AServerDestroyedByItsQuitHandlerStopsPollingSafely)
{
    auto host = newServer();
    ASSERT_TRUE(host->IsReady());
    SqlHostServer *raw = host.get();
    QObject::connect(raw, &HostServer::OnQuit, raw, [&] { host.reset(); });
    postRequest(*writer, HostRequest::Quit, clock.now());
    postRequest(*writer, HostRequest::ForceRefresh, clock.now());
    raw->PollEvents();
    EXPECT_EQ(host, nullptr);
}

TEST_F(Messages, DestinationsAndFaxes)
{
    server->OpenQuery(u"INSERT INTO DESTMESSAGGI (TIPO, NUMERO, NOME) VALUES (0, 1, 'Reception')"_s);
    server->OpenQuery(u"INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (2, 'Bar', 2), (1, 'Cucina', 2), "
                      "(3, 'Archivio', 1)"_s);
    server->AddMessageDestination(5, u"Mario Rossi"_s);
    server->AddMessageDestination(3, u"Anna"_s);
    server->AddMessageDestination(3, u"Anna Bianchi"_s);
    QList<MessageDestination> list = server->MessageDestinations();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Kind, 0);
    EXPECT_EQ(list[1].Kind, 1);
    EXPECT_EQ(list[1].Number, 3);
    EXPECT_EQ(list[1].Name, u"Anna Bianchi"_s);
    server->RemoveMessageDestination(3);
    server->RemoveMessageDestination(1); // only handhelds are removed by number
    list = server->MessageDestinations();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].Number, 5);

    const QList<FaxDestination> fax = server->FaxDestinations();
    ASSERT_EQ(fax.size(), 3);
    EXPECT_EQ(fax[0].Nome, u"Cucina"_s);
    EXPECT_EQ(fax[2].Tipo, 1);

    server->SendMessage(u"Bar"_s, 2, 5, "0102FFAA");
    RecordSet out = server->OpenQuery(u"SELECT DESTINATARIO, CODDEST, TERMINALE, TESTO, FLAG1, FLAG2, DATA FROM FAXUSCITA"_s);
    ASSERT_EQ(out.RecordCount(), 1);
    out.MoveFirst();
    EXPECT_EQ(out.Field(u"DESTINATARIO"_s).toString(), u"Bar"_s);
    EXPECT_EQ(out.Field(u"TERMINALE"_s).toLongLong(), 5);
    EXPECT_EQ(out.Field(u"TESTO"_s).toByteArray(), "0102FFAA");
    EXPECT_EQ(out.Field(u"FLAG1"_s).toString(), u"S"_s);
    EXPECT_EQ(out.Field(u"FLAG2"_s).toString(), u"N"_s);
    EXPECT_EQ(out.Field(u"DATA"_s).toDateTime(), clock.now());
    EXPECT_THROW(server->SendMessage(u"Nessuno"_s, 99, 5, "x"), QvoError);
}

TEST_F(Messages, SettingsEditionAndDate)
{
    EXPECT_EQ(server->GetConfigValue(u"2Ext_Palm_Qv_Port"_s), u""_s);
    server->SetConfigValue(u"2Ext_Palm_Qv_Port"_s, u"3"_s);
    server->SetConfigValue(u"2Ext_Palm_Qv_Port"_s, u"4"_s);
    auto other = newServer();
    ASSERT_TRUE(other->IsReady());
    EXPECT_EQ(other->GetConfigValue(u"2Ext_Palm_Qv_Port"_s), u"4"_s);
    EXPECT_EQ(other->GetConfigValue(u"2ext_palm_qv_port"_s), u""_s); // keys are exact

    const struct
    {
        QString edition;
        bool plus, top;
    } editions[] = {{u""_s, true, true}, {u"top"_s, true, true}, {u"Plus"_s, true, false}, {u"base"_s, false, false}};
    for (const auto &e : editions) {
        server->SetConfigValue(u"SYS_Edizione"_s, e.edition);
        EXPECT_EQ(server->HasPlusFeatures(), e.plus) << e.edition.toStdString();
        EXPECT_EQ(server->IsTopEdition(), e.top) << e.edition.toStdString();
    }
    server->SetMessageOption(1);
    EXPECT_EQ(server->GetConfigValue(u"SYS_OpzioneMessaggi"_s), u"1"_s);
    EXPECT_EQ(server->DataCorrente(), clock.now());
}

TEST_F(Messages, TextFilesComeOnlyFromTheConfiguredFolder)
{
    QFile utf8(QDir(database.folder()).filePath(u"NascondiTav.txt"_s));
    ASSERT_TRUE(utf8.open(QIODevice::WriteOnly));
    utf8.write("12\r\nabc\r\n15 \r\nPiù\r\n");
    utf8.close();
    QFile latin1(QDir(database.folder()).filePath(u"Quarvo.bly"_s));
    ASSERT_TRUE(latin1.open(QIODevice::WriteOnly));
    latin1.write("caff\xe8");
    latin1.close();
    EXPECT_EQ(server->ReadTextFile(u"NascondiTav.txt"_s), u"12\r\nabc\r\n15 \r\nPiù\r\n"_s);
    EXPECT_EQ(server->ReadLayoutFile(u"Quarvo.bly"_s), u"caffè"_s);
    EXPECT_EQ(server->ReadTextFile(u"NascondiCat.txt"_s), u""_s);
    for (const QString &bad : {u""_s, u"."_s, u".."_s, u"../gestionale.db"_s, u"/etc/passwd"_s, u"sub/file.txt"_s,
                               u"..\\x.txt"_s, u"C:x.txt"_s}) {
        try {
            server->ReadTextFile(bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, kBadName);
        }
    }
}

TEST(HostReadiness, NotReadyUntilTheDatabaseAnswers)
{
    QTemporaryDir dir;
    ManualClock clock;
    const QString folder = dir.filePath(u"later"_s);
    const struct
    {
        QString url;
        bool refused; // waiting would not mend it
    } cases[] = {{u"sqlite:"_s + folder + u"/gestionale.db"_s, true},
                 {u"sqlite:"_s + dir.filePath(u"nessuno.db"_s), true},
                 {u"postgresql://quarvo@127.0.0.1:1/none"_s, false},
                 {u"mysql://nope"_s, true}};
    for (const auto &[url, refused] : cases) {
        SCOPED_TRACE(url.toStdString());
        SqlHostServer server(clock, {url, {}});
        EXPECT_FALSE(server.IsReady());
        EXPECT_EQ(server.DatabaseRefused(), refused);
        EXPECT_FALSE(server.LastError().isEmpty());
        try {
            server.GetConfigValue(u"x"_s);
            ADD_FAILURE() << "answered";
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, kNotReady);
        }
    }
    // A database created meanwhile is found at the next try.
    SqlHostServer server(clock, {cases[0].url, {}});
    EXPECT_FALSE(server.IsReady());
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(server.IsReady()) << "a folder is no database";
    EXPECT_FALSE(QFileInfo::exists(folder + u"/gestionale.db"_s))
        << "only the explicit creation makes the file";
    ASSERT_TRUE(HostDatabase(cases[0].url).create());
    EXPECT_TRUE(server.IsReady()) << server.LastError().toStdString();
    EXPECT_EQ(server.GetConfigValue(u"x"_s), u""_s);
}

TEST(HostReadiness, ADatabaseOfANewerProgramIsRefused)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    ManualClock clock;
    {
        SqlHostServer first(clock, {database.url(), {}});
        ASSERT_TRUE(first.IsReady());
        first.OpenQuery(u"INSERT INTO VERSIONESCHEMA (VERSIONE) VALUES (99)"_s);
    }
    SqlHostServer later(clock, {database.url(), {}});
    EXPECT_FALSE(later.IsReady());
    EXPECT_TRUE(later.LastError().contains(u"99"_s)) << later.LastError().toStdString();
}

} // namespace

namespace {

TEST(HostReadiness, PollingStartsOnceTheDatabaseAnswersAndSomethingListens)
{
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    ManualClock clock;
    SqlHostServer listened(clock, {database.url(), {}});
    QObject::connect(&listened, &HostServer::OnQuit, &listened, [] {});
    EXPECT_FALSE(listened.IsPolling());
    ASSERT_TRUE(listened.IsReady());
    EXPECT_TRUE(listened.IsPolling());

    SqlHostServer session(clock, {database.url(), {}});
    ASSERT_TRUE(session.IsReady());
    EXPECT_FALSE(session.IsPolling());
    QObject::connect(&session, &HostServer::OnMessage, &session, [] {});
    EXPECT_TRUE(session.IsPolling());
}

TEST(HostReadiness, PostgresOverItsUnixSocket)
{
    const QString socket = qEnvironmentVariable("QUARVO_PG_SOCKET");
    if (!TestDatabase::postgres() || socket.isEmpty())
        GTEST_SKIP() << "PostgreSQL with QUARVO_PG_SOCKET only";
    TestDatabase database;
    QUARVO_REQUIRE_DATABASE(database);
    const DatabaseUrl tcp = DatabaseUrl::parse(database.url());
    const QString url = u"postgresql://%1@/%2?host=%3&port=%4"_s.arg(tcp.user, tcp.database, socket).arg(tcp.port);
    ManualClock clock;
    SqlHostServer server(clock, {url, {}});
    ASSERT_TRUE(server.IsReady()) << server.LastError().toStdString();
    server.SetConfigValue(u"k"_s, u"v"_s);
    SqlHostServer overTcp(clock, {database.url(), {}});
    ASSERT_TRUE(overTcp.IsReady());
    EXPECT_EQ(overTcp.GetConfigValue(u"k"_s), u"v"_s);
}

TEST(HostLocking, ASqliteFileLockedByAnotherProgramFailsTheCommitCleanly)
{
    if (TestDatabase::postgres())
        GTEST_SKIP() << "SQLite only";
    TestDatabase database;
    ManualClock clock;
    SqlHostServer::Options o;
    o.url = database.url();
    o.busyTimeoutMs = 200;
    SqlHostServer server(clock, o);
    ASSERT_TRUE(server.IsReady());
    {
        HostDatabase seeding(database.url());
        ASSERT_TRUE(seeding.open());
        seedSmallRestaurant(seeding);
    }
    auto table = server.OpenTable(1);
    OrderLineArgs a;
    a.piatto = 101;
    a.quant = 2;
    table->AggiungiRiga(a);

    const QString other = u"other-program"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, other);
        db.setDatabaseName(database.url().mid(7));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s));
        try {
            table->Commit(NewBatchId());
            ADD_FAILURE() << "committed under another program's lock";
        } catch (const QvoError &e) {
            EXPECT_EQ(e.number, kDatabaseError);
            EXPECT_TRUE(e.text.contains(u"locked"_s)) << e.text.toStdString();
        }
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(other);
    EXPECT_EQ(server.OpenQuery(u"SELECT ID FROM MOVTAV"_s).RecordCount(), 0);
    table->Commit(NewBatchId());
    EXPECT_EQ(server.OpenQuery(u"SELECT ID FROM MOVTAV"_s).RecordCount(), 1);
}

} // namespace
