#include "HostFixture.h"

#include "host/Schema.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Every byte value once, 0 first: a drawing that any trip through text would alter.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QByteArray bytesOf(HostDatabase &db, const QString &sql)
{
    RecordSet rs = db.query(sql);
    rs.MoveFirst();
    return rs.Eof() ? QByteArray("(no row)") : rs.Field(rs.Columns().first()).toByteArray();
}

class FaxStorage : public HostFixture
{
};

TEST_F(FaxStorage, EveryByteValueComesBackFromTheOutboxAndFromAnOrderLine)
{
    server->OpenQuery(u"INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (4, 'Cucina', 0)"_s);
    server->SendMessage(u"Cucina"_s, 4, 7, everyByte());
    auto table = server->OpenTable(2);
    OrderLineArgs line;
    line.piatto = 101;
    line.quant = 1;
    line.seq = 1;
    line.faxMessage = everyByte();
    table->AggiungiRiga(line);
    OrderLineArgs plain = line;
    plain.faxMessage.clear();
    table->AggiungiRiga(plain);
    table->Commit(NewBatchId());

    // Read on a connection of its own, as the management software would.
    HostDatabase reader(database.url());
    ASSERT_TRUE(reader.open()) << reader.lastError().toStdString();
    EXPECT_EQ(bytesOf(reader, u"SELECT TESTO FROM FAXUSCITA"_s), everyByte());
    RecordSet lines = reader.query(u"SELECT FAXMESSAGE FROM MOVTAV WHERE TAVOLO = 2 ORDER BY ID"_s);
    ASSERT_EQ(lines.RecordCount(), 2);
    lines.MoveFirst();
    EXPECT_EQ(lines.Field(u"FAXMESSAGE"_s).toByteArray(), everyByte());
    lines.MoveNext();
    EXPECT_TRUE(lines.Field(u"FAXMESSAGE"_s).isNull()) << "a line without a drawing stores none";
}

// A database written by the first version of the program kept drawings as text; opening it with
// this one turns them into the bytes they stand for, and a text that was no drawing keeps its
// characters.
TEST(FaxStorageUpgrade, TheDrawingsOfAFirstVersionDatabaseBecomeTheirBytes)
{
    TestDatabase database(1);
    QUARVO_REQUIRE_DATABASE(database);
    // A PostgreSQL text never held a 0 byte; an SQLite one did.
    const QByteArray drawing = TestDatabase::postgres() ? everyByte().mid(1) : everyByte();
    const QString asText = QString::fromLatin1(drawing);
    const QString notADrawing = u"Sì, grazie ✓"_s;
    {
        HostDatabase first(database.url(), HostDatabase::kDefaultBusyTimeoutMs, 1);
        ASSERT_TRUE(first.open()) << first.lastError().toStdString();
        const QString outbox = u"INSERT INTO FAXUSCITA (DESTINATARIO, CODDEST, TERMINALE, TESTO, FLAG1, FLAG2, DATA) "
                               "VALUES ('Cucina', 4, 7, ?, 'S', 'N', '2026-03-14 12:30:00')"_s;
        first.execute(outbox, {asText});
        first.execute(outbox, {notADrawing});
        const QString order = u"INSERT INTO MOVTAV (TAVOLO, PIATTO, QUANT, FAXMESSAGE) VALUES (2, 101, 1, ?)"_s;
        first.execute(order, {asText});
        first.execute(order, {QVariant()});
    }

    HostDatabase current(database.url());
    ASSERT_TRUE(current.open()) << current.lastError().toStdString();
    RecordSet version = current.query(u"SELECT MAX(VERSIONE) AS V FROM VERSIONESCHEMA"_s);
    version.MoveFirst();
    EXPECT_EQ(version.Field(u"V"_s).toLongLong(), kSchemaVersion);

    RecordSet outbox = current.query(u"SELECT TESTO FROM FAXUSCITA ORDER BY ID"_s);
    ASSERT_EQ(outbox.RecordCount(), 2);
    outbox.MoveFirst();
    EXPECT_EQ(outbox.Field(u"TESTO"_s).toByteArray(), drawing);
    outbox.MoveNext();
    EXPECT_EQ(QString::fromUtf8(outbox.Field(u"TESTO"_s).toByteArray()), notADrawing);

    RecordSet lines = current.query(u"SELECT FAXMESSAGE FROM MOVTAV ORDER BY ID"_s);
    ASSERT_EQ(lines.RecordCount(), 2);
    lines.MoveFirst();
    EXPECT_EQ(lines.Field(u"FAXMESSAGE"_s).toByteArray(), drawing);
    lines.MoveNext();
    EXPECT_TRUE(lines.Field(u"FAXMESSAGE"_s).isNull());

    // The upgraded columns take every byte value from now on.
    current.execute(u"UPDATE MOVTAV SET FAXMESSAGE = ? WHERE FAXMESSAGE IS NOT NULL"_s, {everyByte()});
    EXPECT_EQ(bytesOf(current, u"SELECT FAXMESSAGE FROM MOVTAV WHERE FAXMESSAGE IS NOT NULL"_s), everyByte());
}

} // namespace
} // namespace quarvo::test
