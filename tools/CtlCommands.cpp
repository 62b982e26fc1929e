#include "CtlCommands.h"

#include "DemoRestaurant.h"
#include "RestaurantFiles.h"

#include "common/Clock.h"
#include "common/Crc32.h"
#include "common/QvoError.h"
#include "host/DatabaseUrl.h"
#include "host/HostDatabase.h"
#include "host/HostIdentity.h"
#include "host/HostRequests.h"

#include <QLocale>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

const char *const kHelp =
    "Uso: quarvoctl --db URL COMANDO [ARGOMENTI]\n"
    "  URL: sqlite:PERCORSO oppure postgresql://utente@host:porta/database (anche da QUARVO_DB)\n"
    "Comandi:\n"
    "  init                           creates an empty database with the QuarvoHost schema\n"
    "  init-demo [--files CARTELLA] [--tables N]\n"
    "                                 crea il ristorante dimostrativo (file di testo in CARTELLA, default "
    ".;\n"
    "                                 N tavoli in più dal 101, per le prove di carico)\n"
    "  config get CHIAVE              mostra un valore di configurazione\n"
    "  config set CHIAVE VALORE       imposta un valore di configurazione\n"
    "  message send --terminal N [--host ID] --from NOME TESTO\n"
    "                                 invia un messaggio al terminale N (dell'host ID, se più host)\n"
    "  event refresh                  chiede agli host di ricaricare le liste\n"
    "  event quit                     chiede agli host di chiudersi\n"
    "  orders --table CODICE          elenca le ordinazioni di un tavolo\n"
    "  order-totals                   quantità ordinate per tavolo e piatto: TAVOLO PIATTO QUANTITÀ\n"
    "  documents                      elenca i documenti emessi\n"
    "  faxes                          elenca i fax spediti dai terminali\n"
    "  help                           mostra questo aiuto\n"
    "Comandi verso un host in esecuzione (senza --db; [--data-dir CARTELLA | --control-socket PERCORSO]):\n"
    "  status | connect | disconnect [--yes] | update-terminals | stats [--reset] | quit\n"
    "Dal giornale delle ordinazioni dell'host (senza --db, in sola lettura):\n"
    "  pending [--data-dir CARTELLA]  ordinazioni in attesa di essere memorizzate, una riga per tavolo\n";

struct Usage
{
    QString text;
};

// Takes "--name VALUE" out of the arguments; "" when absent.
QString takeOption(QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return {};
    if (i + 1 >= args.size() || args[i + 1].startsWith(u"--"_s))
        throw Usage{u"manca il valore di %1"_s.arg(name)};
    const QString value = args[i + 1];
    args.remove(i, 2);
    return value;
}

long takeNumber(QStringList &args, const QString &name)
{
    const QString text = takeOption(args, name);
    if (text.isEmpty())
        throw Usage{u"manca %1"_s.arg(name)};
    bool ok = false;
    const long value = text.toLong(&ok);
    if (!ok)
        throw Usage{u"%1 deve essere un numero intero: %2"_s.arg(name, text)};
    return value;
}

void expectNoMore(const QStringList &args)
{
    if (!args.isEmpty())
        throw Usage{u"argomento inatteso: %1"_s.arg(args.first())};
}

QString money(double v) { return QLocale(QLocale::Italian).toString(v, 'f', 2); }

HostDatabase &opened(HostDatabase &db)
{
    if (!db.open())
        throw QvoError(0, db.lastError());
    return db;
}

// The only command besides init-demo that may give a database our schema.
void init(HostDatabase &db, QTextStream &out)
{
    if (db.open()) {
        out << u"%1 already holds the QuarvoHost schema\n"_s.arg(db.describe());
        return;
    }
    if (!db.refused() || !db.create())
        throw QvoError(0, db.lastError());
    out << u"Created the QuarvoHost schema in %1\n"_s.arg(db.describe());
}

void config(QStringList &args, HostDatabase &db, QTextStream &out)
{
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == u"get"_s && args.size() == 1) {
        RecordSet rs = opened(db).query(u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = ?"_s, {args.first()});
        rs.MoveFirst();
        out << (rs.Eof() ? QString() : rs.Field(u"VALORE"_s).toString()) << '\n';
    } else if (verb == u"set"_s && args.size() == 2) {
        opened(db).execute(u"INSERT INTO IMPOSTAZIONI (CHIAVE, VALORE) VALUES (?, ?) "
                           "ON CONFLICT (CHIAVE) DO UPDATE SET VALORE = excluded.VALORE"_s,
                           {args[0], args[1]});
    } else {
        throw Usage{u"uso: config get CHIAVE | config set CHIAVE VALORE"_s};
    }
}

// The host a message for `terminal` goes to when none is named: the one host where a waiter is
// logged in on that terminal, or any host ("") when none is. Refused when several hosts have such a
// terminal: a message meant for one restaurant's waiter must not reach another's.
QString hostOfTerminal(HostDatabase &db, long terminal)
{
    const QStringList hosts = hostsOfTerminal(db, terminal);
    if (hosts.size() > 1)
        throw Usage{u"terminal %1 is in use on several hosts (%2): name one with --host ID"_s.arg(terminal).arg(
            hosts.join(u", "_s))};
    return hosts.isEmpty() ? QString() : hosts.first();
}

void message(QStringList &args, HostDatabase &db, const Clock &clock)
{
    if (args.isEmpty() || args.takeFirst() != u"send"_s)
        throw Usage{u"uso: message send --terminal N [--host ID] --from NOME TESTO"_s};
    const long terminal = takeNumber(args, u"--terminal"_s);
    QString host = takeOption(args, u"--host"_s);
    const QString from = takeOption(args, u"--from"_s);
    if (from.isEmpty())
        throw Usage{u"manca --from"_s};
    if (args.size() != 1)
        throw Usage{u"serve un solo TESTO (tra virgolette)"_s};
    if (terminal < 1 || terminal > kMaxTerminal)
        throw Usage{u"--terminal must be between 1 and %1: %2"_s.arg(kMaxTerminal).arg(terminal)};
    if (host.isEmpty())
        host = hostOfTerminal(opened(db), terminal);
    else if (!HostIdentity::isValid(host))
        throw Usage{u"--host must be a host identity (%1 hexadecimal digits, in the host's data folder): %2"_s
                        .arg(HostIdentity::kLength)
                        .arg(host)};
    postMessage(opened(db), terminal, from, args.first(), clock.now(), host);
}

void event(QStringList &args, HostDatabase &db, const Clock &clock)
{
    const QString kind = args.isEmpty() ? QString() : args.takeFirst();
    expectNoMore(args);
    if (kind == u"refresh"_s)
        postRequest(opened(db), HostRequest::ForceRefresh, clock.now());
    else if (kind == u"quit"_s)
        postRequest(opened(db), HostRequest::Quit, clock.now());
    else
        throw Usage{u"uso: event refresh | event quit"_s};
}

// A fax is a drawing, not text: its size, its CRC-32 and the start of its bytes in hexadecimal
// identify it.
QString describeDrawing(const QByteArray &bytes)
{
    return u"%1 byte, crc32 %2: %3%4"_s.arg(bytes.size())
        .arg(quint32(CRC32(bytes)), 8, 16, QChar(u'0'))
        .arg(QString::fromLatin1(bytes.left(16).toHex(' ')), bytes.size() > 16 ? u" ..."_s : QString());
}

void orders(QStringList &args, HostDatabase &db, QTextStream &out)
{
    const long table = takeNumber(args, u"--table"_s);
    expectNoMore(args);
    RecordSet t = opened(db).query(u"SELECT POSIZIONE, ORAOCCUPAZ, STATO FROM TAVOLI WHERE CODICE = ?"_s, {qlonglong(table)});
    t.MoveFirst();
    if (t.Eof())
        throw QvoError(0, u"il tavolo %1 non esiste"_s.arg(table));
    out << u"Tavolo %1 (%2)"_s.arg(table).arg(t.Field(u"POSIZIONE"_s).toString());
    if (!t.Field(u"ORAOCCUPAZ"_s).isNull())
        out << u" occupato dalle "_s << t.Field(u"ORAOCCUPAZ"_s).toDateTime().toString(u"HH:mm"_s);
    out << '\n';
    RecordSet rs = db.query(u"SELECT ID, QUANT, DESCRIZIONE, PREZZO, SEQ, IDMOVCOLLEG, TCODE, IDCONTOSEP, FAXMESSAGE FROM MOVTAV "
                            "WHERE TAVOLO = ? ORDER BY SEQ, ID"_s,
                            {qlonglong(table)});
    double total = 0;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        const double amount = rs.Field(u"QUANT"_s).toDouble() * rs.Field(u"PREZZO"_s).toDouble();
        total += amount;
        QString line = u"%1  %2 x %3%4  %5  seq %6"_s.arg(rs.Field(u"ID"_s).toLongLong(), 5)
                           .arg(rs.Field(u"QUANT"_s).toDouble(), 4)
                           .arg(rs.Field(u"IDMOVCOLLEG"_s).isNull() ? QString() : u"  + "_s,
                                rs.Field(u"DESCRIZIONE"_s).toString())
                           .arg(money(amount))
                           .arg(rs.Field(u"SEQ"_s).toLongLong());
        if (!rs.Field(u"TCODE"_s).isNull())
            line += u"  card %1"_s.arg(rs.Field(u"TCODE"_s).toLongLong());
        if (!rs.Field(u"IDCONTOSEP"_s).isNull())
            line += u"  sottoconto %1"_s.arg(rs.Field(u"IDCONTOSEP"_s).toString());
        if (!rs.Field(u"FAXMESSAGE"_s).isNull())
            line += u"  fax "_s + describeDrawing(rs.Field(u"FAXMESSAGE"_s).toByteArray());
        out << line << '\n';
    }
    out << u"%1 righe, totale %2\n"_s.arg(rs.RecordCount()).arg(money(total));
}

// One line per table and dish, for comparing what was ordered with what was stored.
void orderTotals(QStringList &args, HostDatabase &db, QTextStream &out)
{
    expectNoMore(args);
    RecordSet rs =
        opened(db).query(u"SELECT TAVOLO, PIATTO, SUM(QUANT) AS Q FROM MOVTAV GROUP BY TAVOLO, PIATTO "
                         "ORDER BY TAVOLO, PIATTO"_s);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out << rs.Field(u"TAVOLO"_s).toLongLong() << ' ' << rs.Field(u"PIATTO"_s).toLongLong() << ' '
            << QString::number(rs.Field(u"Q"_s).toDouble()) << '\n';
}

void documents(QStringList &args, HostDatabase &db, QTextStream &out)
{
    expectNoMore(args);
    RecordSet rs = opened(db).query(u"SELECT TIPODOC, NUMERO, DATA, TAVOLO, TOTALE, STATO, SEPARATO, TCODE FROM DOCUMENTI "
                                    "ORDER BY ID"_s);
    const auto state = [](const QString &s) {
        return s == u"C"_s ? u"confermato"_s : s == u"I"_s ? u"annullato"_s : u"in attesa di conferma"_s;
    };
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        out << u"tipo %1 n. %2 del %3  tavolo %4  totale %5  %6%7%8\n"_s.arg(rs.Field(u"TIPODOC"_s).toLongLong())
                   .arg(rs.Field(u"NUMERO"_s).toLongLong())
                   .arg(rs.Field(u"DATA"_s).toDateTime().toString(u"dd/MM/yyyy HH:mm"_s))
                   .arg(rs.Field(u"TAVOLO"_s).toLongLong())
                   .arg(money(rs.Field(u"TOTALE"_s).toDouble()), state(rs.Field(u"STATO"_s).toString()),
                        rs.Field(u"SEPARATO"_s).toString() == u"S"_s ? u"  (conto separato)"_s : QString(),
                        rs.Field(u"TCODE"_s).isNull() ? QString() : u"  card "_s + rs.Field(u"TCODE"_s).toString());
    }
    out << u"%1 documenti\n"_s.arg(rs.RecordCount());
}

void faxes(QStringList &args, HostDatabase &db, QTextStream &out)
{
    expectNoMore(args);
    RecordSet rs = opened(db).query(u"SELECT DATA, TERMINALE, DESTINATARIO, CODDEST, TESTO, SPEDITO FROM FAXUSCITA "
                                    "ORDER BY ID"_s);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        out << u"%1  terminale %2 -> %3 (%4)  %5  %6\n"_s
                   .arg(rs.Field(u"DATA"_s).toDateTime().toString(u"dd/MM/yyyy HH:mm"_s))
                   .arg(rs.Field(u"TERMINALE"_s).toLongLong())
                   .arg(rs.Field(u"DESTINATARIO"_s).toString())
                   .arg(rs.Field(u"CODDEST"_s).toLongLong())
                   .arg(describeDrawing(rs.Field(u"TESTO"_s).toByteArray()),
                        rs.Field(u"SPEDITO"_s).toString() == u"S"_s ? u"consegnato"_s : u"da consegnare"_s);
    }
    out << u"%1 fax\n"_s.arg(rs.RecordCount());
}

} // namespace

int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err, const Clock &clock)
{
    QStringList args = arguments;
    try {
        if (args.isEmpty() || args == QStringList{u"help"_s} || args.contains(u"--help"_s)) {
            out << QString::fromUtf8(kHelp);
            return args.isEmpty() ? kCtlBadUsage : kCtlOk;
        }
        QString url = takeOption(args, u"--db"_s);
        if (url.isEmpty())
            url = qEnvironmentVariable("QUARVO_DB");
        if (args.isEmpty())
            throw Usage{u"manca il comando (quarvoctl help)"_s};
        const QString command = args.takeFirst();
        if (command == u"help"_s) {
            out << QString::fromUtf8(kHelp);
            return kCtlOk;
        }
        if (url.isEmpty())
            throw Usage{u"manca --db URL"_s};
        if (DatabaseUrl::hasPassword(url))
            err << u"quarvoctl: warning: the database URL carries a password; give it in PGPASSWORD or a "
                   u"password "
                   u"file (~/.pgpass), which other users cannot read in the process list\n"_s;
        HostDatabase db(url);
        if (command == u"init"_s) {
            expectNoMore(args);
            init(db, out);
        } else if (command == u"init-demo"_s) {
            QString files = takeOption(args, u"--files"_s);
            const long tables = args.contains(u"--tables"_s) ? takeNumber(args, u"--tables"_s) : 0;
            expectNoMore(args);
            createDemoRestaurant(url, clock, files.isEmpty() ? u"."_s : files, tables);
            out << u"Ristorante dimostrativo creato in %1\n"_s.arg(db.describe());
        } else if (command == u"config"_s) {
            config(args, db, out);
        } else if (command == u"message"_s) {
            message(args, db, clock);
        } else if (command == u"event"_s) {
            event(args, db, clock);
        } else if (command == u"orders"_s) {
            orders(args, db, out);
        } else if (command == u"order-totals"_s) {
            orderTotals(args, db, out);
        } else if (command == u"documents"_s) {
            documents(args, db, out);
        } else if (command == u"faxes"_s) {
            faxes(args, db, out);
        } else if (command == u"import"_s) {
            return runImportCommand(args, db, out, err);
        } else if (command == u"export"_s) {
            return runExportCommand(args, db, out, err);
        } else {
            throw Usage{u"comando sconosciuto: %1 (quarvoctl help)"_s.arg(command)};
        }
        return kCtlOk;
    } catch (const Usage &u) {
        err << u"quarvoctl: "_s << u.text << '\n';
        return kCtlBadUsage;
    } catch (const QvoError &e) {
        err << u"quarvoctl: "_s << e.text << '\n';
        return kCtlFailed;
    }
}

} // namespace quarvo
