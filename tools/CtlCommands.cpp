/*
 * Database-side commands of quarvoctl. databaseCommands lists each command's name, usage, help
 * text and handler. Each handler receives a CtlCall carrying the remaining arguments, the
 * database, its URL, the clock, the data folder and the output stream. Handlers first drain their
 * options with the CtlArgs helpers and call expectNoMore. They then open the database through
 * opened and either print query results or write settings, messages and host requests; init and
 * the --if-empty check call open directly. Bad command lines throw Usage, and database or content
 * problems throw QvoError.
 */
#include "CtlCommands.h"

#include "CtlArgs.h"
#include "DemoRestaurant.h"
#include "RestaurantFiles.h"

#include "common/Clock.h"
#include "common/Crc32.h"
#include "common/QvoError.h"
#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"
#include "host/HostIdentity.h"
#include "host/HostRequests.h"
#include "host/SettingCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

QString money(double v)
{
    // The Italian locale writes a decimal comma and "." grouping, so 1234.5 becomes "1.234,50".
    return QLocale(QLocale::Italian).toString(v, 'f', 2);
}

// "1 line", "5 lines".
QString counted(qsizetype n, const QString &one, const QString &many)
{
    // Only n == 1 takes the singular, so 0 gives "0 lines".
    return u"%1 %2"_s.arg(n).arg(n == 1 ? one : many);
}

// The only command besides init-demo that may give a database our schema.
void init(CtlCall &c)
{
    expectNoMore(c.args);
    // A successful open means the schema is already there; the database is left unchanged.
    if (c.db.open()) {
        c.out << u"%1 already holds the QuarvoHost schema\n"_s.arg(c.db.describe());
        return;
    }
    // Creation is attempted only when the failed open is one refused() reports. Any other failure,
    // or a failed create, throws the database's last error.
    if (!c.db.refused() || !c.db.create())
        throw QvoError(0, c.db.lastError());
    c.out << u"Created the QuarvoHost schema in %1\n"_s.arg(c.db.describe());
}

// True when the database holds waiters: a restaurant, the demo's or one's own.
bool holdsRestaurant(HostDatabase &db)
{
    // A database that cannot be opened counts as holding no restaurant, so --if-empty goes on to
    // create the demo.
    if (!db.open())
        return false;
    RecordSet rs = db.query(u"SELECT COUNT(*) AS N FROM ANAGRAF"_s);
    rs.MoveFirst();
    return rs.Field(u"N"_s).toLongLong() > 0;
}

void initDemo(CtlCall &c)
{
    const QString files = takeOption(c.args, u"--files"_s);
    // --tables is optional and takeNumber throws when it is absent, so presence is checked first;
    // absent means 0. The value is narrowed to qint32.
    const qint32 tables = c.args.contains(u"--tables"_s) ? takeNumber(c.args, u"--tables"_s) : 0;
    const bool ifEmpty = takeFlag(c.args, u"--if-empty"_s);
    expectNoMore(c.args);
    if (ifEmpty && holdsRestaurant(c.db)) {
        c.out << u"%1 already holds a restaurant: left as it is\n"_s.arg(c.db.describe());
        return;
    }
    // A relative --files path is resolved against the current folder. Without --files, the data
    // folder is used.
    const QString folder = QFileInfo(files.isEmpty() ? c.dataDir : files).absoluteFilePath();
    createDemoRestaurant(c.url, c.clock, folder, tables);
    c.out
        << u"Created the demo restaurant in %1\nIts text files (hidden tables, touch-pad layout) are in %2\n"_s
               .arg(c.db.describe(), QDir::toNativeSeparators(folder));
}

// Stored value, or the default the host uses when the key is unset.
QString effectiveValue(HostDatabase &db, const SettingKey &key, bool *stored = nullptr)
{
    // A missing row and an empty VALORE both count as unset and fall back to the catalogue's
    // default, so `stored` is false for both.
    RecordSet rs = opened(db).query(u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = ?"_s, {key.key});
    rs.MoveFirst();
    const QString value = rs.Eof() ? QString() : rs.Field(u"VALORE"_s).toString();
    if (stored)
        *stored = !value.isEmpty();
    return value.isEmpty() ? key.defaultValue : value;
}

const SettingKey &knownKey(const QString &key)
{
    // Only keys in the setting catalogue are accepted, for reading and for writing alike.
    const SettingKey *found = findSettingKey(key);
    if (!found)
        throw QvoError(0,
                       u"the host reads no setting %1 (quarvoctl config list; docs/settings.md)"_s.arg(key));
    return *found;
}

void config(CtlCall &c)
{
    QStringList &args = c.args;
    // The verb is taken off the front. Whatever remains must match the verb's exact argument
    // count, otherwise the usage text is thrown.
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == u"get"_s || verb == u"set"_s || verb == u"list"_s)
        opened(c.db); // a database that is not ours says so before any key is judged
    if (verb == u"get"_s && args.size() == 1) {
        c.out << effectiveValue(c.db, knownKey(args.first())) << '\n';
    } else if (verb == u"set"_s && args.size() == 2) {
        const SettingKey &key = knownKey(args[0]);
        // The value is checked against the key's rule before anything is written. The upsert then
        // replaces any existing row for the same CHIAVE.
        const QString problem = settingValueProblem(key, args[1]);
        if (!problem.isEmpty())
            throw QvoError(0, problem);
        opened(c.db).execute(u"INSERT INTO IMPOSTAZIONI (CHIAVE, VALORE) VALUES (?, ?) "
                             "ON CONFLICT (CHIAVE) DO UPDATE SET VALORE = excluded.VALORE"_s,
                             {key.key, args[1]});
    } else if (verb == u"list"_s && args.isEmpty()) {
        for (const SettingKey &key : settingCatalogue()) {
            bool stored = false;
            const QString value = effectiveValue(c.db, key, &stored);
            // Sample line: "KEY = value  (unset)  default empty". An unset key shows its default
            // as the value.
            c.out << key.key << " = " << value << (stored ? u""_s : u"  (unset)"_s) << "  default "
                  << (key.defaultValue.isEmpty() ? u"empty"_s : key.defaultValue) << '\n';
        }
    } else {
        throw Usage{u"usage: config get KEY | config set KEY VALUE | config list"_s};
    }
}

// The host a message for `terminal` goes to when none is named: the one host where a waiter is
// logged in on that terminal, or any host ("") when none is. Refused when several hosts have such a
// terminal: a message meant for one restaurant's waiter must not reach another's.
QString hostOfTerminal(HostDatabase &db, qint32 terminal)
{
    // No host with this terminal gives "", deliverable by any host. Exactly one gives that host.
    // Two or more throw Usage listing them.
    const QStringList hosts = hostsOfTerminal(db, terminal);
    if (hosts.size() > 1)
        throw Usage{u"terminal %1 is in use on several hosts (%2): name one with --host ID"_s.arg(terminal).arg(
            hosts.join(u", "_s))};
    return hosts.isEmpty() ? QString() : hosts.first();
}

void message(CtlCall &c)
{
    QStringList &args = c.args;
    if (args.isEmpty() || args.takeFirst() != u"send"_s)
        throw Usage{u"usage: message send --terminal N [--host ID] --from NAME TEXT"_s};
    // Checks run in order: --terminal (required and numeric), --from, exactly one TEXT, then the
    // range 1 to kMaxTerminal.
    const qint64 terminal = takeNumber(args, u"--terminal"_s);
    QString host = takeOption(args, u"--host"_s);
    const QString from = takeOption(args, u"--from"_s);
    if (from.isEmpty())
        throw Usage{u"--from is missing"_s};
    if (args.size() != 1)
        throw Usage{u"give exactly one TEXT (in quotes)"_s};
    if (terminal < 1 || terminal > kMaxTerminal)
        throw Usage{u"--terminal must be between 1 and %1: %2"_s.arg(kMaxTerminal).arg(terminal)};
    // A message the host will not deliver would wait in the table for ever.
    const QString off =
        messagesOffReason([&c](const QString &key) { return effectiveValue(c.db, settingKey(key)); });
    // The settings are read through effectiveValue, so an unset key counts at its default when
    // deciding whether messages are off.
    if (!off.isEmpty())
        throw QvoError(0, u"messages to the terminals are disabled (%1): message not sent"_s.arg(off));
    // An explicit --host must be a valid identity. Without one, the host is worked out from the
    // terminal's logins.
    if (host.isEmpty())
        host = hostOfTerminal(opened(c.db), terminal);
    else if (!HostIdentity::isValid(host))
        throw Usage{u"--host must be a host identity (%1 hexadecimal digits, in the host's data folder): %2"_s
                        .arg(HostIdentity::kLength)
                        .arg(host)};
    // The message is stamped with the clock's current time. An empty host means any host may
    // deliver it.
    postMessage(opened(c.db), terminal, from, args.first(), c.clock.now(), host);
}

void event(CtlCall &c)
{
    const QString kind = c.args.isEmpty() ? QString() : c.args.takeFirst();
    expectNoMore(c.args);
    // Both requests are stamped with the current time; any other word, or none, gets the usage
    // text.
    if (kind == u"refresh"_s)
        postRequest(opened(c.db), HostRequest::ForceRefresh, c.clock.now());
    else if (kind == u"quit"_s)
        postRequest(opened(c.db), HostRequest::Quit, c.clock.now());
    else
        throw Usage{u"usage: event refresh | event quit"_s};
}

// A fax is a drawing, not text: its size, its CRC-32 and the start of its bytes in hexadecimal
// identify it.
QString describeDrawing(const QByteArray &bytes)
{
    // The CRC is padded to 8 hex digits. At most the first 16 bytes are shown, space-separated,
    // with " ..." when there are more.
    return u"%1 bytes, crc32 %2: %3%4"_s.arg(bytes.size())
        .arg(quint32(CRC32(bytes)), 8, 16, QChar(u'0'))
        .arg(QString::fromLatin1(bytes.left(16).toHex(' ')), bytes.size() > 16 ? u" ..."_s : QString());
}

void orders(CtlCall &c)
{
    QStringList &args = c.args;
    HostDatabase &db = c.db;
    QTextStream &out = c.out;
    const qint64 table = takeNumber(args, u"--table"_s);
    expectNoMore(args);
    RecordSet t = opened(db).query(u"SELECT POSIZIONE, ORAOCCUPAZ, STATO FROM TAVOLI WHERE CODICE = ?"_s,
                                   {qlonglong(table)});
    t.MoveFirst();
    // A table code with no TAVOLI row is an error, not an empty listing.
    if (t.Eof())
        throw QvoError(0, u"table %1 does not exist"_s.arg(table));
    out << u"Table %1 (%2)"_s.arg(table).arg(t.Field(u"POSIZIONE"_s).toString());
    // The occupation time is printed only when ORAOCCUPAZ is set.
    if (!t.Field(u"ORAOCCUPAZ"_s).isNull())
        out << u" occupied since "_s << t.Field(u"ORAOCCUPAZ"_s).toDateTime().toString(u"HH:mm"_s);
    out << '\n';
    RecordSet rs = db.query(
        u"SELECT ID, QUANT, DESCRIZIONE, PREZZO, SEQ, IDMOVCOLLEG, TCODE, IDCONTOSEP, FAXMESSAGE FROM MOVTAV "
        "WHERE TAVOLO = ? ORDER BY SEQ, ID"_s,
        {qlonglong(table)});
    double total = 0;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        // Line amount = quantity × price, for example 2 × 4.50 = 9.00, printed "9,00". Every row
        // adds to the total, including linked ones.
        const double amount = rs.Field(u"QUANT"_s).toDouble() * rs.Field(u"PREZZO"_s).toDouble();
        total += amount;
        // ID is right-aligned in 5 characters and the quantity in 4. The two-string arg fills %3
        // with "  + " for a row with IDMOVCOLLEG and %4 with the description.
        QString line = u"%1  %2 x %3%4  %5  seq %6"_s.arg(rs.Field(u"ID"_s).toLongLong(), 5)
                           .arg(rs.Field(u"QUANT"_s).toDouble(), 4)
                           .arg(rs.Field(u"IDMOVCOLLEG"_s).isNull() ? QString() : u"  + "_s,
                                rs.Field(u"DESCRIZIONE"_s).toString())
                           .arg(money(amount))
                           .arg(rs.Field(u"SEQ"_s).toLongLong());
        if (!rs.Field(u"TCODE"_s).isNull())
            line += u"  card %1"_s.arg(rs.Field(u"TCODE"_s).toLongLong());
        if (!rs.Field(u"IDCONTOSEP"_s).isNull())
            line += u"  sub-bill %1"_s.arg(rs.Field(u"IDCONTOSEP"_s).toString());
        if (!rs.Field(u"FAXMESSAGE"_s).isNull())
            line += u"  fax "_s + describeDrawing(rs.Field(u"FAXMESSAGE"_s).toByteArray());
        out << line << '\n';
    }
    // The count comes from the record set after the loop has walked it.
    out << u"%1, total %2\n"_s.arg(counted(rs.RecordCount(), u"line"_s, u"lines"_s), money(total));
}

// One line per table and dish, for comparing what was ordered with what was stored.
void orderTotals(CtlCall &c)
{
    expectNoMore(c.args);
    HostDatabase &db = c.db;
    QTextStream &out = c.out;
    RecordSet rs =
        opened(db).query(u"SELECT TAVOLO, PIATTO, SUM(QUANT) AS Q FROM MOVTAV GROUP BY TAVOLO, PIATTO "
                         "ORDER BY TAVOLO, PIATTO"_s);
    // QString::number prints a summed 2.0 as "2", so the totals compare as plain numbers.
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out << rs.Field(u"TAVOLO"_s).toLongLong() << ' ' << rs.Field(u"PIATTO"_s).toLongLong() << ' '
            << QString::number(rs.Field(u"Q"_s).toDouble()) << '\n';
}

void documents(CtlCall &c)
{
    expectNoMore(c.args);
    HostDatabase &db = c.db;
    QTextStream &out = c.out;
    RecordSet rs = opened(db).query(
        u"SELECT TIPODOC, NUMERO, DATA, TAVOLO, TOTALE, STATO, SEPARATO, TCODE FROM DOCUMENTI "
        "ORDER BY ID"_s);
    const auto state = [](const QString &s) {
        // Only "C" and "I" have names; any other STATO, empty included, prints as awaiting
        // confirmation.
        return s == u"C"_s ? u"confirmed"_s : s == u"I"_s ? u"cancelled"_s : u"awaiting confirmation"_s;
    };
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        // SEPARATO "S" appends "(separate bill)". A TCODE, when present, appends the card number.
        out << u"type %1 no. %2 of %3  table %4  total %5  %6%7%8\n"_s
                   .arg(rs.Field(u"TIPODOC"_s).toLongLong())
                   .arg(rs.Field(u"NUMERO"_s).toLongLong())
                   .arg(rs.Field(u"DATA"_s).toDateTime().toString(u"dd/MM/yyyy HH:mm"_s))
                   .arg(rs.Field(u"TAVOLO"_s).toLongLong())
                   .arg(money(rs.Field(u"TOTALE"_s).toDouble()), state(rs.Field(u"STATO"_s).toString()),
                        rs.Field(u"SEPARATO"_s).toString() == u"S"_s ? u"  (separate bill)"_s : QString(),
                        rs.Field(u"TCODE"_s).isNull() ? QString()
                                                      : u"  card "_s + rs.Field(u"TCODE"_s).toString());
    }
    out << counted(rs.RecordCount(), u"document"_s, u"documents"_s) << '\n';
}

void faxes(CtlCall &c)
{
    expectNoMore(c.args);
    HostDatabase &db = c.db;
    QTextStream &out = c.out;
    RecordSet rs =
        opened(db).query(u"SELECT DATA, TERMINALE, DESTINATARIO, CODDEST, TESTO, SPEDITO FROM FAXUSCITA "
                         "ORDER BY ID"_s);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        // SPEDITO "S" reads as delivered; any other value, null included, as not delivered.
        out << u"%1  terminal %2 -> %3 (%4)  %5  %6\n"_s
                   .arg(rs.Field(u"DATA"_s).toDateTime().toString(u"dd/MM/yyyy HH:mm"_s))
                   .arg(rs.Field(u"TERMINALE"_s).toLongLong())
                   .arg(rs.Field(u"DESTINATARIO"_s).toString())
                   .arg(rs.Field(u"CODDEST"_s).toLongLong())
                   .arg(describeDrawing(rs.Field(u"TESTO"_s).toByteArray()),
                        rs.Field(u"SPEDITO"_s).toString() == u"S"_s ? u"delivered"_s : u"not delivered"_s);
    }
    out << counted(rs.RecordCount(), u"fax"_s, u"faxes"_s) << '\n';
}

} // namespace

const QList<DatabaseCommand> &databaseCommands()
{
    // Built on the first call and returned by reference, so the list lives for the whole program.
    // Each entry holds the name, usage line, help text and handler.
    static const QList<DatabaseCommand> commands{
        {u"init"_s, u"init"_s, u"create an empty database with the QuarvoHost schema"_s, init},
        {u"init-demo"_s, u"init-demo [--files DIR] [--tables N] [--if-empty]"_s,
         u"create the demo restaurant; its text files go to DIR (default: the data folder); N load-test "
         "tables from 101; --if-empty: nothing when the database already holds a restaurant"_s,
         initDemo},
        {u"config"_s, u"config list | config get KEY | config set KEY VALUE"_s,
         u"the settings the host reads (docs/settings.md)"_s, config},
        {u"message"_s, u"message send --terminal N [--host ID] --from NAME TEXT"_s,
         u"send a message to terminal N (of host ID, when several hosts share the database)"_s, message},
        {u"event"_s, u"event refresh | event quit"_s, u"ask the hosts to reload the lists, or to close"_s,
         event},
        {u"orders"_s, u"orders --table CODE"_s, u"the orders of a table"_s, orders},
        {u"order-totals"_s, u"order-totals"_s, u"quantity ordered per table and dish: TABLE DISH QUANTITY"_s,
         orderTotals},
        {u"documents"_s, u"documents"_s, u"the documents issued"_s, documents},
        {u"faxes"_s, u"faxes"_s, u"the faxes the terminals sent"_s, faxes},
        {u"import"_s, u"import DIR [--dry-run] [--files TEXT_DIR]"_s,
         u"the restaurant from a folder of CSV files, in one transaction (docs/restaurant-files.md)"_s,
         importCommand},
        {u"export"_s, u"export DIR [--passwords] [--files TEXT_DIR]"_s,
         u"the restaurant into a folder of CSV files; waiters' passwords only with --passwords"_s, exportCommand},
    };
    return commands;
}

} // namespace quarvo
