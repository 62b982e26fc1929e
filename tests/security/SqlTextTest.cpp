// Text that a terminal, a file or an operator can put into the management database goes in as a
// value: stored verbatim, and never able to change the schema or other rows. Runs on SQLite and,
// with QUARVO_PG_URL set, on PostgreSQL.
#include "HostFixture.h"

#include "host/HostDatabase.h"

using namespace Qt::StringLiterals;

namespace quarvo::test {
namespace {

// Quotes, statement separators, comments, placeholders and a date literal the server rewrites.
const QStringList kHostile = {
    u"'; DROP TABLE MOVTAV; --"_s,
    u"\" OR 1=1 --"_s,
    u"x') OR ('1'='1"_s,
    u"'); DELETE FROM ANAGRAF; --"_s,
    u"1; UPDATE TESSERE SET RESIDUO = 0"_s,
    u"#12/31/2026# ? $1 :a @b"_s,
    u"\\' \\\\ '' \"\" /* */ %_"_s,
    u"Caffè “zio” 'n' €"_s,
};

class SqlText : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        server->OpenQuery(u"INSERT INTO FAXDEST (CODICE, NOME, TIPO) VALUES (9, 'Cucina', 2)"_s);
        before = fingerprint();
    }

    // The tables and the rows of those nothing here writes to.
    QStringList fingerprint()
    {
        const QString tables = TestDatabase::postgres()
                                   ? u"SELECT table_name AS N FROM information_schema.tables "
                                     u"WHERE table_schema = current_schema() ORDER BY 1"_s
                                   : u"SELECT name AS N FROM sqlite_master WHERE type = 'table' ORDER BY 1"_s;
        QStringList out;
        RecordSet rs = server->OpenQuery(tables, {});
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << rs.Field(u"N"_s).toString().toUpper();
        for (const QString &table : {u"ANAGRAF"_s, u"TAVOLI"_s, u"PIATTI"_s, u"TESSERE"_s, u"LISTINIPIATTI"_s})
            out << table + u'=' + scalar(u"SELECT COUNT(*) AS N FROM "_s + table).toString();
        out << u"RESIDUO="_s + scalar(u"SELECT SUM(RESIDUO) AS N FROM TESSERE"_s).toString();
        return out;
    }

    QStringList before;
};

TEST_F(SqlText, EveryTextIsStoredVerbatimAndTouchesNothingElse)
{
    for (const QString &text : kHostile) {
        SCOPED_TRACE(text.toStdString());
        // A setting written back (digests, disk-log switch) and a key read from a file.
        server->SetConfigValue(u"2Ext_Palm_Qv_Prova"_s, text);
        EXPECT_EQ(server->GetConfigValue(u"2Ext_Palm_Qv_Prova"_s), text);
        server->SetConfigValue(text, u"valore"_s);
        EXPECT_EQ(server->GetConfigValue(text), u"valore"_s);

        // A waiter's name as a message destination.
        server->AddMessageDestination(77, text);
        const QList<MessageDestination> destinations = server->MessageDestinations();
        EXPECT_TRUE(std::any_of(destinations.begin(), destinations.end(),
                                [&](const MessageDestination &d) { return d.Number == 77 && d.Name == text; }));
        server->RemoveMessageDestination(77);

        // A message or fax typed on a terminal.
        server->SendMessage(text, 9, 7, text.toUtf8());
        EXPECT_EQ(scalar(u"SELECT TESTO FROM FAXUSCITA WHERE TERMINALE = 7 ORDER BY ID DESC"_s).toByteArray(),
                  text.toUtf8());

        // A dish line with a typed description, a sub-account id, a card code and a drawing.
        {
            auto table = server->OpenTable(2);
            table->Prepara();
            OrderLineArgs line;
            line.piatto = 101;
            line.quant = 1;
            line.descrizione = text;
            line.idContoSep = text.left(20); // sub-account ids are at most 20 characters
            line.tcode = text;
            line.faxMessage = text.toUtf8();
            table->AggiungiRiga(line);
            table->Commit(NewBatchId());
        }
        RecordSet rs = server->OpenQuery(
            u"SELECT DESCRIZIONE, IDCONTOSEP, TCODE, FAXMESSAGE FROM MOVTAV WHERE TAVOLO = 2 ORDER BY ID DESC"_s, {});
        rs.MoveFirst();
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Field(u"DESCRIZIONE"_s).toString(), text);
        EXPECT_EQ(rs.Field(u"IDCONTOSEP"_s).toString(), text.left(20));
        EXPECT_TRUE(rs.Field(u"TCODE"_s).isNull()) << "a card code that is not a number means no card";
        EXPECT_EQ(rs.Field(u"FAXMESSAGE"_s).toByteArray(), text.toUtf8());
        EXPECT_EQ(scalar(u"SELECT COUNT(*) AS N FROM MOVTAV WHERE IDCONTOSEP = ?"_s, {text.left(20)}).toLongLong(), 1);

        EXPECT_EQ(fingerprint(), before);
    }
    EXPECT_EQ(scalar(u"SELECT COUNT(*) AS N FROM MOVTAV WHERE TAVOLO = 2"_s).toLongLong(), kHostile.size());
}

} // namespace
} // namespace quarvo::test
