#include "host/Schema.h"

#include "common/QvoError.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Statements written once for both engines: %ID% is an automatic key, %BIG% a 64-bit integer.
// Flags the statements compare with "<> 'S'" are NOT NULL, so a missing flag never hides a row.
const char *const kVersion1[] = {
    // The management system's own tables, with the names its statements use.
    "CREATE TABLE ANAGRAF (ID INTEGER PRIMARY KEY, NOMINATIVO VARCHAR(60), PASSWD VARCHAR(200),"
    " MODQUANTITA CHAR(1) NOT NULL DEFAULT 'N', STAMP_REC_CONTI CHAR(1) NOT NULL DEFAULT 'N',"
    " LIBERATAVOLO CHAR(1) NOT NULL DEFAULT 'N', TIPOCONTO CHAR(1) NOT NULL DEFAULT 'D',"
    " CAMERIERE CHAR(1) NOT NULL DEFAULT 'N')",
    "CREATE TABLE TAVOLI (CODICE INTEGER PRIMARY KEY, POSIZIONE VARCHAR(40), SERVIZIO DOUBLE PRECISION,"
    " TAVTEMP CHAR(1) NOT NULL DEFAULT 'N', NOEXPTERMINALI CHAR(1) NOT NULL DEFAULT 'N', TAVPRINC INTEGER,"
    " ORAOCCUPAZ TIMESTAMP, PROGR INTEGER, STATO INTEGER NOT NULL DEFAULT 0, CAMERIERE INTEGER,"
    " LISTINO INTEGER NOT NULL DEFAULT 1, SEQCORRENTE INTEGER NOT NULL DEFAULT 0,"
    " SEQCHIAMATA INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE CPIATTI (CODICE INTEGER PRIMARY KEY, CATEGORIA VARCHAR(40), SCANCODE INTEGER, SEQDEF INTEGER)",
    "CREATE TABLE PIATTI (CODICE INTEGER PRIMARY KEY, CATEGORIA INTEGER, DESCBREVE VARCHAR(20),"
    " DESCRIZIONE VARCHAR(60), SCANCODE INTEGER, VARIAZIONE CHAR(1) NOT NULL DEFAULT 'N',"
    " MENU CHAR(1) NOT NULL DEFAULT 'N', OBSOLETO CHAR(1) NOT NULL DEFAULT 'N',"
    " ESAURITO CHAR(1) NOT NULL DEFAULT 'N', NOSERVIZIO CHAR(1) NOT NULL DEFAULT 'N', UM VARCHAR(5))",
    "CREATE INDEX PIATTI_CATEGORIA ON PIATTI (CATEGORIA)",
    "CREATE TABLE POOLMENU (ID INTEGER PRIMARY KEY, IDPIATTOMENU INTEGER NOT NULL, DESCRIZIONE VARCHAR(40),"
    " RICORRENZE INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE PIATTIPOOLMENU (IDPOOLMENU INTEGER NOT NULL, IDPIATTO INTEGER NOT NULL,"
    " PRIMARY KEY (IDPOOLMENU, IDPIATTO))",
    "CREATE TABLE LISTINIPIATTI (CODICEPIATTO INTEGER NOT NULL, CODICELISTINO INTEGER NOT NULL,"
    " PREZZO DOUBLE PRECISION NOT NULL, PRIMARY KEY (CODICEPIATTO, CODICELISTINO))",
    "CREATE TABLE MOVTAV (ID %ID%, TAVOLO INTEGER NOT NULL, PIATTO INTEGER NOT NULL, DESCRIZIONE VARCHAR(60),"
    " QUANT DOUBLE PRECISION NOT NULL, PREZZO DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " TIPOSTAMPA INTEGER NOT NULL DEFAULT 0, IDMOVCOLLEG %BIG%, SEQ INTEGER NOT NULL DEFAULT 0,"
    " IDPOOLMENU INTEGER, IDCONTOSEP VARCHAR(20), TCODE %BIG%, FAXMESSAGE TEXT, CAMERIERE INTEGER,"
    " ORA TIMESTAMP)",
    "CREATE INDEX MOVTAV_TAVOLO ON MOVTAV (TAVOLO)",
    "CREATE INDEX MOVTAV_TCODE ON MOVTAV (TCODE)",
    "CREATE TABLE AGENZIE (CODICE INTEGER PRIMARY KEY, RAGSOC VARCHAR(60))",
    "CREATE TABLE TESSERE (TCODE %BIG% PRIMARY KEY, COGNOME VARCHAR(40), NOME VARCHAR(40),"
    " IMPORTO DOUBLE PRECISION, RESIDUO DOUBLE PRECISION, CREDITO DOUBLE PRECISION,"
    " RESIDUOCREDITO DOUBLE PRECISION, SCADENZA DATE, LISTINO INTEGER, SCONTO DOUBLE PRECISION,"
    " TIPO INTEGER NOT NULL DEFAULT 0, ADDEBITOMIN DOUBLE PRECISION, ADDEBITOMAX DOUBLE PRECISION,"
    " GIORNIVALIDITA INTEGER NOT NULL DEFAULT 127, DALLE1 TIME, ALLE1 TIME, DALLE2 TIME, ALLE2 TIME,"
    " CODAGENZIA INTEGER)",
    "CREATE TABLE CLIENTI (CODICE INTEGER PRIMARY KEY, COGNOME VARCHAR(40), NOME VARCHAR(40))",
    "CREATE TABLE PRENOTAZ (CODICE INTEGER PRIMARY KEY, CODCLI INTEGER NOT NULL,"
    " PRES CHAR(1) NOT NULL DEFAULT 'N')",
    "CREATE TABLE CAMPRE (CODCAM INTEGER NOT NULL, CODPRE INTEGER NOT NULL, ARRIVO DATE NOT NULL,"
    " PARTENZA DATE NOT NULL, PRIMARY KEY (CODCAM, CODPRE))",
    // Tables of our own.
    "CREATE TABLE IMPOSTAZIONI (CHIAVE VARCHAR(100) PRIMARY KEY, VALORE TEXT NOT NULL)",
    "CREATE TABLE DESTMESSAGGI (TIPO INTEGER NOT NULL, NUMERO INTEGER NOT NULL, NOME VARCHAR(60),"
    " PRIMARY KEY (TIPO, NUMERO))",
    "CREATE TABLE MESSAGGI (ID %ID%, TERMINALE INTEGER NOT NULL, MITTENTE VARCHAR(60), TESTO TEXT,"
    " DATA TIMESTAMP NOT NULL, PROSSIMAOFFERTA TIMESTAMP NOT NULL, PRESO CHAR(1) NOT NULL DEFAULT 'N',"
    " ORAPRESO TIMESTAMP)",
    "CREATE TABLE EVENTI (ID %ID%, TIPO VARCHAR(10) NOT NULL, DATA TIMESTAMP NOT NULL)",
    "CREATE TABLE FAXDEST (CODICE INTEGER PRIMARY KEY, NOME VARCHAR(60) NOT NULL, TIPO INTEGER NOT NULL)",
    "CREATE TABLE FAXUSCITA (ID %ID%, DESTINATARIO VARCHAR(60), CODDEST INTEGER NOT NULL,"
    " TERMINALE INTEGER NOT NULL, TESTO TEXT, FLAG1 CHAR(1) NOT NULL, FLAG2 CHAR(1) NOT NULL,"
    " DATA TIMESTAMP NOT NULL, SPEDITO CHAR(1) NOT NULL DEFAULT 'N')",
    "CREATE TABLE NUMERATORI (CHIAVE VARCHAR(20) PRIMARY KEY, ULTIMO INTEGER NOT NULL)",
    "CREATE TABLE DOCUMENTI (ID %ID%, TIPODOC INTEGER NOT NULL, NUMERO INTEGER NOT NULL, DATA TIMESTAMP,"
    " TAVOLO INTEGER, SOTTOCONTO VARCHAR(20), DESTINAZIONE INTEGER, ACCONTO DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " TCODE VARCHAR(20), TOTALE DOUBLE PRECISION NOT NULL, STATO CHAR(1) NOT NULL,"
    " SEPARATO CHAR(1) NOT NULL DEFAULT 'N', TESTO TEXT, UNIQUE (TIPODOC, NUMERO))",
    "CREATE TABLE RIGHEDOC (ID %ID%, IDDOC %BIG% NOT NULL, RIGA INTEGER NOT NULL, DESCRIZIONE VARCHAR(80),"
    " QUANT DOUBLE PRECISION, IMPORTO DOUBLE PRECISION NOT NULL, IDMOV %BIG%, TCODE VARCHAR(20))",
    "CREATE INDEX RIGHEDOC_IDDOC ON RIGHEDOC (IDDOC)",
    "CREATE TABLE BLOCCHITAVOLI (TAVOLO INTEGER PRIMARY KEY, PROPRIETARIO VARCHAR(40) NOT NULL,"
    " ORABLOCCO TIMESTAMP NOT NULL, BATTITO TIMESTAMP NOT NULL)",
    "CREATE TABLE ADDEBITICAMERA (ID %ID%, CAMERA INTEGER NOT NULL, CODPRE %BIG%, DESCRIZIONE VARCHAR(80),"
    " IMPORTO DOUBLE PRECISION NOT NULL, DATA TIMESTAMP NOT NULL, IDDOC %BIG% NOT NULL)",
};

QString forEngine(const char *statement, DatabaseUrl::Engine engine)
{
    QString sql = QString::fromLatin1(statement);
    if (engine == DatabaseUrl::Engine::Sqlite) {
        sql.replace(u"%ID%"_s, u"INTEGER PRIMARY KEY AUTOINCREMENT"_s);
        sql.replace(u"%BIG%"_s, u"INTEGER"_s);
        sql.replace(u"%BYTES%"_s, u"BLOB"_s);
    } else {
        sql.replace(u"%ID%"_s, u"BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"_s);
        sql.replace(u"%BIG%"_s, u"BIGINT"_s);
        sql.replace(u"%BYTES%"_s, u"BYTEA"_s);
    }
    return sql;
}

// What version 1 kept as text becomes the bytes it stands for: a drawing travelled one character
// per byte, so a text of such characters is those bytes; any other text keeps its UTF-8 form.
QByteArray bytesOf(const QString &text)
{
    const bool oneBytePerCharacter =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    return oneBytePerCharacter ? text.toLatin1() : text.toUtf8();
}

// Version 2: fax drawings hold every byte value, 0 included, which a PostgreSQL text cannot.
void drawingsAsBytes(HostDatabase &db)
{
    const struct
    {
        const char *table;
        const char *column;
    } kDrawings[] = {{"FAXUSCITA", "TESTO"}, {"MOVTAV", "FAXMESSAGE"}};
    for (const auto &d : kDrawings) {
        const QString table = QString::fromLatin1(d.table);
        const QString column = QString::fromLatin1(d.column);
        const QString bytesColumn = column + u"_BYTES"_s;
        db.execute(u"ALTER TABLE %1 ADD COLUMN %2 "_s.arg(table, bytesColumn) + forEngine("%BYTES%", db.engine()));
        RecordSet rs = db.query(u"SELECT ID, %1 FROM %2 WHERE %1 IS NOT NULL"_s.arg(column, table));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            db.execute(u"UPDATE %1 SET %2 = ? WHERE ID = ?"_s.arg(table, bytesColumn),
                       {bytesOf(rs.Field(column).toString()), rs.Field(u"ID"_s)});
        db.execute(u"ALTER TABLE %1 DROP COLUMN %2"_s.arg(table, column));
        db.execute(u"ALTER TABLE %1 RENAME COLUMN %2 TO %3"_s.arg(table, bytesColumn, column));
    }
}

// Version 3: the batches of orders stored, so that a commit retried after its answer was lost is
// recognised and not stored twice.
const char *const kVersion3[] = {
    "CREATE TABLE LOTTIORDINI (LOTTO VARCHAR(40) PRIMARY KEY, TAVOLO INTEGER NOT NULL, ORA TIMESTAMP NOT "
    "NULL)",
};

// Version 4: several hosts on one database. A message may be addressed to one host (HOST, null =
// any), records which host took it (PRESODA) and whether its waiter read it (LETTO), so that a host
// killed before that hands it back at its next start; messages taken before count as read. Each
// host registers its handhelds as destinations of its own: the key gains the host, and the
// handheld rows of the hosts that ran last are dropped (each login registers its terminal again).
const char *const kVersion4[] = {
    "ALTER TABLE MESSAGGI ADD COLUMN HOST VARCHAR(40)",
    "ALTER TABLE MESSAGGI ADD COLUMN PRESODA VARCHAR(40)",
    "ALTER TABLE MESSAGGI ADD COLUMN LETTO CHAR(1) NOT NULL DEFAULT 'N'",
    "UPDATE MESSAGGI SET LETTO = PRESO",
    "CREATE INDEX MESSAGGI_PRESO ON MESSAGGI (PRESO, PROSSIMAOFFERTA)",
    "CREATE TABLE DESTMESSAGGI_HOST (TIPO INTEGER NOT NULL, NUMERO INTEGER NOT NULL,"
    " HOST VARCHAR(40) NOT NULL DEFAULT '', NOME VARCHAR(60), PRIMARY KEY (TIPO, NUMERO, HOST))",
    "INSERT INTO DESTMESSAGGI_HOST (TIPO, NUMERO, NOME) SELECT TIPO, NUMERO, NOME FROM DESTMESSAGGI WHERE TIPO <> 1",
    "DROP TABLE DESTMESSAGGI",
    "ALTER TABLE DESTMESSAGGI_HOST RENAME TO DESTMESSAGGI",
};

// Version 5: a version of each table's stored lines, raised by the database itself in the
// transaction of every change of MOVTAV and of a dish's code or menu flag (the lines an opening
// reads join the dishes), whichever program makes it: a host keeps a copy of a table's lines while
// the version stays the same (StoredLines). A table gets its row at its first change; the tables
// holding lines get theirs now. The lines of a table are read in course and entry order: an index
// in that order spares the sort of a table's thousands of lines when they are read in full.
const char *const kVersion5Sqlite[] = {
    "CREATE INDEX MOVTAV_TAVOLO_SEQ ON MOVTAV (TAVOLO, SEQ, ID)",
    "CREATE TABLE VERSIONIRIGHE (TAVOLO INTEGER PRIMARY KEY, VERSIONE INTEGER NOT NULL)",
    "INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) SELECT DISTINCT TAVOLO, 0 FROM MOVTAV",
    "CREATE TRIGGER MOVTAV_INS_VERSIONE AFTER INSERT ON MOVTAV BEGIN"
    " INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (NEW.TAVOLO, 1)"
    " ON CONFLICT (TAVOLO) DO UPDATE SET VERSIONE = VERSIONE + 1; END",
    "CREATE TRIGGER MOVTAV_DEL_VERSIONE AFTER DELETE ON MOVTAV BEGIN"
    " INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (OLD.TAVOLO, 1)"
    " ON CONFLICT (TAVOLO) DO UPDATE SET VERSIONE = VERSIONE + 1; END",
    "CREATE TRIGGER MOVTAV_UPD_VERSIONE AFTER UPDATE ON MOVTAV BEGIN"
    " INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (OLD.TAVOLO, 1)"
    " ON CONFLICT (TAVOLO) DO UPDATE SET VERSIONE = VERSIONE + 1;"
    " INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) SELECT NEW.TAVOLO, 1 WHERE NEW.TAVOLO <> OLD.TAVOLO"
    " ON CONFLICT (TAVOLO) DO UPDATE SET VERSIONE = VERSIONE + 1; END",
    "CREATE TRIGGER PIATTI_INS_VERSIONE AFTER INSERT ON PIATTI BEGIN"
    " UPDATE VERSIONIRIGHE SET VERSIONE = VERSIONE + 1; END",
    "CREATE TRIGGER PIATTI_DEL_VERSIONE AFTER DELETE ON PIATTI BEGIN"
    " UPDATE VERSIONIRIGHE SET VERSIONE = VERSIONE + 1; END",
    "CREATE TRIGGER PIATTI_UPD_VERSIONE AFTER UPDATE OF CODICE, MENU ON PIATTI BEGIN"
    " UPDATE VERSIONIRIGHE SET VERSIONE = VERSIONE + 1; END",
};

const char *const kVersion5Postgres[] = {
    "CREATE INDEX MOVTAV_TAVOLO_SEQ ON MOVTAV (TAVOLO, SEQ, ID)",
    "CREATE TABLE VERSIONIRIGHE (TAVOLO INTEGER PRIMARY KEY, VERSIONE BIGINT NOT NULL)",
    "INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) SELECT DISTINCT TAVOLO, 0 FROM MOVTAV",
    "CREATE FUNCTION VERSIONIRIGHE_MOVTAV() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP <> 'INSERT' THEN"
    " INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (OLD.TAVOLO, 1)"
    " ON CONFLICT (TAVOLO) DO UPDATE SET VERSIONE = VERSIONIRIGHE.VERSIONE + 1; END IF;"
    " IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.TAVOLO <> OLD.TAVOLO) THEN"
    " INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (NEW.TAVOLO, 1)"
    " ON CONFLICT (TAVOLO) DO UPDATE SET VERSIONE = VERSIONIRIGHE.VERSIONE + 1; END IF;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER MOVTAV_VERSIONE AFTER INSERT OR UPDATE OR DELETE ON MOVTAV"
    " FOR EACH ROW EXECUTE FUNCTION VERSIONIRIGHE_MOVTAV()",
    "CREATE FUNCTION VERSIONIRIGHE_PIATTI() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " UPDATE VERSIONIRIGHE SET VERSIONE = VERSIONE + 1; RETURN NULL; END $$",
    "CREATE TRIGGER PIATTI_VERSIONE AFTER INSERT OR DELETE OR UPDATE OF CODICE, MENU ON PIATTI"
    " FOR EACH STATEMENT EXECUTE FUNCTION VERSIONIRIGHE_PIATTI()",
};

void lineVersions(HostDatabase &db)
{
    const auto run = [&db](const auto &statements) {
        for (const char *statement : statements)
            db.execute(QString::fromLatin1(statement));
    };
    if (db.engine() == DatabaseUrl::Engine::Sqlite)
        run(kVersion5Sqlite);
    else
        run(kVersion5Postgres);
}

// Version 6: an opening asks for the table's sub-accounts and for the sold-out dishes, and most
// tables have no sub-account and most dishes are not sold out: an index of each answers without
// reading every stored line of the table or every dish.
const char *const kVersion6[] = {
    "CREATE INDEX MOVTAV_TAVOLO_CONTOSEP ON MOVTAV (TAVOLO, IDCONTOSEP)",
    "CREATE INDEX PIATTI_ESAURITO ON PIATTI (ESAURITO, CODICE)",
};

struct Step
{
    int version;
    const char *const *statements;
    std::size_t count;
    void (*upgrade)(HostDatabase &db); // runs after the statements; may be null
};

const Step kSteps[] = {
    {1, kVersion1, std::size(kVersion1), nullptr},
    {2, nullptr, 0, drawingsAsBytes},
    {3, kVersion3, std::size(kVersion3), nullptr},
    {4, kVersion4, std::size(kVersion4), nullptr},
    {5, nullptr, 0, lineVersions},
    {6, kVersion6, std::size(kVersion6), nullptr},
};

int storedVersion(HostDatabase &db)
{
    RecordSet rs = db.query(u"SELECT MAX(VERSIONE) AS V FROM VERSIONESCHEMA"_s);
    rs.MoveFirst();
    return rs.Eof() ? 0 : int(rs.Field(u"V"_s).toLongLong());
}

} // namespace

bool hasSchema(HostDatabase &db)
{
    const QString sql = db.engine() == DatabaseUrl::Engine::Sqlite
                            ? u"SELECT COUNT(*) AS N FROM sqlite_master WHERE type = 'table' AND "
                              "UPPER(name) = 'VERSIONESCHEMA'"_s
                            : u"SELECT COUNT(*) AS N FROM information_schema.tables WHERE "
                              "table_schema = current_schema() AND UPPER(table_name) = 'VERSIONESCHEMA'"_s;
    RecordSet rs = db.query(sql);
    rs.MoveFirst();
    return rs.Field(u"N"_s).toLongLong() > 0;
}

void ensureSchema(HostDatabase &db, int version)
{
    const int stored = hasSchema(db) ? storedVersion(db) : 0;
    if (stored > kSchemaVersion)
        throw QvoError(kNotOurDatabase,
                       u"il database è di una versione più recente (%1) del programma (%2)"_s.arg(stored).arg(
                           kSchemaVersion));
    for (const Step &step : kSteps) {
        if (step.version <= stored || step.version > version)
            continue;
        db.transaction([&] {
            // Inside the transaction, so a creation that fails (a table of that name is there
            // already) leaves nothing behind. "IF NOT EXISTS" because another program may be
            // creating it right now.
            db.execute(u"CREATE TABLE IF NOT EXISTS VERSIONESCHEMA (VERSIONE INTEGER NOT NULL)"_s);
            // Read again inside the transaction: another program may have just upgraded.
            if (storedVersion(db) >= step.version)
                return;
            for (std::size_t i = 0; i < step.count; ++i)
                db.execute(forEngine(step.statements[i], db.engine()));
            if (step.upgrade)
                step.upgrade(db);
            db.execute(u"INSERT INTO VERSIONESCHEMA (VERSIONE) VALUES (?)"_s, {step.version});
        });
    }
}

} // namespace quarvo
