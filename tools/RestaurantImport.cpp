/*
 * Imports a folder of restaurant files into the host database and into the host's text folder.
 * Importer::run first checks the files' references and then calls synchronise, which turns each
 * present file into a SyncTarget and SyncRows and hands them to syncTable in a fixed order. In a
 * real run that database work happens inside one transaction. The hidden tables and categories are
 * written afterwards as text files. checkReferences fills poolMembers, which syncPools reads
 * later. Every change becomes one report line, and a dry run reports the same lines without
 * writing anything.
 */
#include "ImportedFiles.h"
#include "RestaurantFileSet.h"
#include "RestaurantFiles.h"
#include "TableSync.h"
#include "WaiterPassword.h"

#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "content/ListLoader.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

using namespace files;

// Puts an s after the noun for any count but one: counted(1, "change") gives "1 change", while
// counted(0, ...) and counted(3, ...) give "0 changes" and "3 changes".
QString counted(qsizetype n, const QString &noun)
{
    return u"%1 %2%3"_s.arg(n).arg(noun, n == 1 ? u""_s : u"s"_s);
}

// The codes of the hidden tables or categories as the host's text file holds them.
QByteArray hiddenFileContent(const QList<ImportRow> &rows, const QString &header)
{
    // Each row's code goes on its own line ending in CRLF, so a file with no rows gives empty
    // content.
    QByteArray content;
    for (const ImportRow &r : rows)
        content += QByteArray::number(r.code(header)) + "\r\n";
    return content;
}

// Runs one import. files and options are set in the constructor; poolMembers is filled during run
// and read by syncPools, so the private steps only make sense when run calls them.
class Importer
{
public:
    Importer(HostDatabase &database, const QString &folder, const ImportOptions &o)
        : db(database), files(folder), options(o)
    {
    }

    // Returns false, after writing the files' problems to err, when reading or checking the files
    // failed. Otherwise it writes one line per change and then a summary to out, and returns true.
    bool run(QTextStream &out, QTextStream &err)
    {
        QStringList report;
        int changes = 0;
        // The checks read what is stored: inside the transaction, they see what it changes.
        const auto checkAndChange = [&] {
            if (files.ok())
                poolMembers = checkReferences(db, files, !options.filesFolder.isEmpty());
            if (files.ok())
                changes = synchronise(!options.dryRun, report);
        };
        // A dry run writes nothing, and files already in error make checkAndChange do nothing, so
        // neither case needs a transaction.
        if (options.dryRun || !files.ok())
            checkAndChange();
        else
            db.transaction(checkAndChange);
        if (!files.ok()) {
            files.report(err);
            return false;
        }
        // The text files come after the database step and outside its transaction, and their
        // changes add to the same count.
        changes += hiddenFiles(!options.dryRun, report);
        for (const QString &line : report)
            out << line << '\n';
        if (changes == 0)
            out << u"Nothing to change\n"_s;
        else if (options.dryRun)
            out << counted(changes, u"change"_s) << u" would be made (dry run: nothing was written)\n"_s;
        else
            out << counted(changes, u"change"_s) << u" made\n"_s;
        return true;
    }

private:
    // The target of a file whose columns map one to one onto its table.
    SyncTarget plainTarget(const QString &name, const QString &noun)
    {
        // The format's first column is the key. Any other column is compared only if it has a
        // database name and the file's header gives it, so a column the file leaves out keeps its
        // stored values.
        const ImportFile &f = files[name];
        const FileFormat &s = *f.format;
        SyncTarget t{name, noun, s.table, {QString::fromUtf16(s.columns.first().column)}, {}, s.scope,
                     {},   true, {}};
        for (qsizetype i = 1; i < s.columns.size(); ++i) {
            const CsvColumn &c = s.columns[i];
            if (c.column && f.given.contains(QString::fromUtf16(c.header))) {
                t.columns << QString::fromUtf16(c.column);
                t.labels.insert(QString::fromUtf16(c.column), QString::fromUtf16(c.header));
            }
        }
        return t;
    }

    QList<SyncRow> plainRows(const QString &name)
    {
        const FileFormat &s = *files[name].format;
        QList<SyncRow> rows;
        for (const ImportRow &r : files[name].rows) {
            // The key is the row's value under the first header. The other columns follow the test
            // in plainTarget, but against this row's own values, so a cell the row lacks leaves
            // that column unchanged for this row.
            SyncRow row{r.line, {r.v.value(QString::fromUtf16(s.columns.first().header))}, {}};
            for (qsizetype i = 1; i < s.columns.size(); ++i) {
                const QString header = QString::fromUtf16(s.columns[i].header);
                if (s.columns[i].column && r.v.contains(header))
                    row.values.insert(QString::fromUtf16(s.columns[i].column), r.v.value(header));
            }
            rows << row;
        }
        return rows;
    }

    int synchronise(bool write, QStringList &report)
    {
        int changes = 0;
        // Syncs one file whose columns map straight onto its table. It does nothing when the file
        // is absent, and `fixed` only fills rows that syncTable inserts.
        const auto plain = [&](const QString &name, const QString &noun, const QVariantMap &fixed = {}) {
            if (!files[name].present)
                return;
            SyncTarget t = plainTarget(name, noun);
            t.fixed = fixed;
            changes += syncTable(db, t, plainRows(name), write, report);
        };
        plain(kAgencies, u"agency"_s);
        plain(kCards, u"card"_s);
        changes += syncWaiters(write, report);
        plain(kCategories, u"category"_s);
        // Prices first: their scope follows the dishes as they are stored before the change.
        changes += syncPrices(kDishes, write, report);
        changes += syncPrices(kVariations, write, report);
        // Fixed values only go into inserted rows: a new dish gets VARIAZIONE N, and a new
        // variation gets VARIAZIONE S and MENU N.
        plain(kDishes, u"dish"_s, {{u"VARIAZIONE"_s, u"N"_s}});
        plain(kVariations, u"variation"_s, {{u"VARIAZIONE"_s, u"S"_s}, {u"MENU"_s, u"N"_s}});
        // Pools come after dishes, and tables, printers and settings come last, so their lines
        // follow those of the dishes in the report.
        changes += syncPools(write, report);
        changes += syncTables(write, report);
        changes += syncPrinters(write, report);
        if (files[kSettings].present) {
            SyncTarget t = plainTarget(kSettings, u"setting"_s);
            t.removeMissing = false; // a key left out keeps its value
            changes += syncTable(db, t, plainRows(kSettings), write, report);
        }
        return changes;
    }

    int syncWaiters(bool write, QStringList &report)
    {
        if (!files[kWaiters].present)
            return 0;
        SyncTarget t = plainTarget(kWaiters, u"waiter"_s);
        // Fixed values for inserted rows only, so an existing waiter keeps its stored TIPOCONTO
        // and CAMERIERE.
        t.fixed = {{u"TIPOCONTO"_s, u"D"_s}, {u"CAMERIERE"_s, u"S"_s}};
        QList<SyncRow> rows = plainRows(kWaiters);
        // PASSWD is compared only when the file has a password column; without one, every stored
        // password stays.
        if (files[kWaiters].given.contains(u"password"_s)) {
            t.columns << u"PASSWD"_s;
            t.labels.insert(u"PASSWD"_s, u"password"_s);
            // An empty password keeps the one stored (an export leaves them out).
            for (qsizetype i = 0; i < rows.size(); ++i) {
                // rows[i] and files[kWaiters].rows[i] are the same row, because plainRows builds
                // one SyncRow per ImportRow in order. kNoPassword stores a null password, and an
                // empty cell leaves PASSWD out of the row, so syncTable neither compares nor
                // writes it.
                const QString plain = files[kWaiters].rows[i].text(u"password"_s);
                if (plain == kNoPassword)
                    rows[i].values.insert(u"PASSWD"_s, QVariant());
                else if (!plain.isEmpty())
                    rows[i].values.insert(u"PASSWD"_s, encodeWaiterPassword(plain));
            }
        }
        return syncTable(db, t, rows, write, report);
    }

    // Builds one row per dish code and per price list whose column the file gives. The scope
    // limits the owned rows to those lists and to dishes only or variations only. For example,
    // with lists 1 and 3 given, the scope for dishes is CODICELISTINO IN (1, 3) AND CODICEPIATTO
    // NOT IN (variations).
    int syncPrices(const QString &name, bool write, QStringList &report)
    {
        const ImportFile &f = files[name];
        if (!f.present)
            return 0;
        QStringList lists;
        for (int list = 1; list <= kPriceLists; ++list)
            if (f.given.contains(priceHeader(list)))
                lists << QString::number(list);
        // A file with no price columns leaves every stored price as it is.
        if (lists.isEmpty())
            return 0;
        SyncTarget t{
            name,
            u"dish/price list"_s,
            u"LISTINIPIATTI"_s,
            {u"CODICEPIATTO"_s, u"CODICELISTINO"_s},
            {u"PREZZO"_s},
            u"CODICELISTINO IN (%1) AND CODICEPIATTO %2 (SELECT CODICE FROM PIATTI WHERE VARIAZIONE = 'S')"_s
                .arg(lists.join(u", "_s), name == kVariations ? u"IN"_s : u"NOT IN"_s),
            {},
            true,
            {{u"PREZZO"_s, u"price"_s}}};
        QList<SyncRow> rows;
        for (const ImportRow &r : f.rows)
            for (const QString &list : lists) {
                const QVariant price = r.v.value(priceHeader(list.toInt()));
                // An empty price cell makes no row, so removeMissing deletes the stored price of
                // that dish in that list.
                if (!price.isNull())
                    rows << SyncRow{r.line, {r.code(u"code"_s), list.toLongLong()}, {{u"PREZZO"_s, price}}};
            }
        return syncTable(db, t, rows, write, report);
    }

    int syncPools(bool write, QStringList &report)
    {
        if (!files[kMenuPools].present)
            return 0;
        // The pool rows themselves go first, then their members. The member target has no scope,
        // so every row of PIATTIPOOLMENU that no listed pool has among its poolMembers is removed.
        int changes = syncTable(db, plainTarget(kMenuPools, u"pool"_s), plainRows(kMenuPools), write, report);
        const SyncTarget members{kMenuPools,
                                 u"pool/dish"_s,
                                 u"PIATTIPOOLMENU"_s,
                                 {u"IDPOOLMENU"_s, u"IDPIATTO"_s},
                                 {},
                                 QString(),
                                 {},
                                 true,
                                 {}};
        QList<SyncRow> rows;
        for (const ImportRow &r : files[kMenuPools].rows)
            for (const qlonglong dish : poolMembers.value(r.code(u"pool"_s)))
                rows << SyncRow{r.line, {r.code(u"pool"_s), dish}, {}};
        return changes + syncTable(db, members, rows, write, report);
    }

    // tables.csv and table_joins.csv both fill TAVOLI: a join is a column of the joined table.
    int syncTables(bool write, QStringList &report)
    {
        const bool joins = files[kTableJoins].present;
        QHash<qlonglong, std::pair<int, qlonglong>> mainOf; // table -> (line, main table)
        for (const ImportRow &r : files[kTableJoins].rows)
            mainOf.insert(r.code(u"table"_s), {r.line, r.code(u"main_table"_s)});
        // A table that no join names gets a null TAVPRINC, which clears any main table stored for
        // it.
        const auto withJoin = [&](SyncRow &row) {
            const auto found = mainOf.constFind(row.key.first().toLongLong());
            row.values.insert(u"TAVPRINC"_s, found == mainOf.cend() ? QVariant() : QVariant(found->second));
        };
        // With tables.csv present, the joins only add the TAVPRINC column to its rows.
        if (files[kTables].present) {
            SyncTarget t = plainTarget(kTables, u"table"_s);
            QList<SyncRow> rows = plainRows(kTables);
            if (joins) {
                t.columns << u"TAVPRINC"_s;
                t.labels.insert(u"TAVPRINC"_s, u"main_table (table_joins.csv)"_s);
                for (SyncRow &row : rows)
                    withJoin(row);
            }
            return syncTable(db, t, rows, write, report);
        }
        // With only the joins file present, every stored table gets a row, so each table's
        // TAVPRINC is set or cleared. removeMissing is false because no table is owned here to
        // delete. A join naming a table that is not stored is never inserted.
        if (!joins)
            return 0;
        SyncTarget t{kTableJoins,
                     u"table"_s,
                     u"TAVOLI"_s,
                     {u"CODICE"_s},
                     {u"TAVPRINC"_s},
                     {},
                     {},
                     false,
                     {{u"TAVPRINC"_s, u"main_table"_s}}};
        QList<SyncRow> rows;
        RecordSet stored = db.query(u"SELECT CODICE FROM TAVOLI"_s);
        for (stored.MoveFirst(); !stored.Eof(); stored.MoveNext()) {
            const qlonglong code = stored.Field(u"CODICE"_s).toLongLong();
            SyncRow row{mainOf.value(code).first, {code}, {}};
            withJoin(row);
            rows << row;
        }
        return syncTable(db, t, rows, write, report);
    }

    // Printer 1 is the default one, with a setting of its own; the others share one setting.
    int syncPrinters(bool write, QStringList &report)
    {
        if (!files[kPrinters].present)
            return 0;
        // std::map walks the printers in ascending number order. emplace keeps the first row of a
        // repeated number.
        std::map<qlonglong, const ImportRow *> byNumber;
        for (const ImportRow &r : files[kPrinters].rows)
            byNumber.emplace(r.code(u"number"_s), &r);
        QList<SyncRow> rows;
        QStringList others;
        int othersLine = 0;
        // For example, printers 1 "Bar", 2 "Kitchen" and 3 "Pizza" give the default key the value
        // "Bar" and the list key "2_Kitchen|3_Pizza", reported at printer 2's line.
        for (const auto &[number, row] : byNumber) {
            if (number == 1) {
                rows << SyncRow{row->line, {kDefaultPrinterKey}, {{u"VALORE"_s, row->text(u"name"_s)}}};
            } else {
                others << u"%1_%2"_s.arg(number).arg(row->text(u"name"_s));
                othersLine = othersLine ? othersLine : row->line;
            }
        }
        // With no printer 1, or none beyond it, that key gets no row, and the scope makes
        // syncTable delete it.
        if (!others.isEmpty())
            rows << SyncRow{othersLine, {kPrinterListKey}, {{u"VALORE"_s, others.join(u'|')}}};
        const SyncTarget t{kPrinters,
                           u"setting"_s,
                           u"IMPOSTAZIONI"_s,
                           {u"CHIAVE"_s},
                           {u"VALORE"_s},
                           u"CHIAVE IN ('%1', '%2')"_s.arg(kDefaultPrinterKey, kPrinterListKey),
                           {},
                           true,
                           {{u"VALORE"_s, u"name"_s}}};
        return syncTable(db, t, rows, write, report);
    }

    // The hidden tables and categories live in the host's text folder, written once the
    // database has taken its changes.
    int hiddenFiles(bool write, QStringList &report)
    {
        // Each pair here is a file name, the target file in filesFolder and the header that holds
        // the codes.
        int changes = 0;
        for (const auto &[name, target, header] :
             {std::tuple{kHiddenTables, kHiddenTablesFile, u"table"_s},
              std::tuple{kHiddenCategories, kHiddenCategoriesFile, u"category"_s}}) {
            if (!files[name].present)
                continue;
            const QString path = QDir(options.filesFolder).filePath(target);
            const QByteArray content = hiddenFileContent(files[name].rows, header);
            // A file that already holds exactly this content is neither counted nor written; a
            // file that cannot be read counts as changed.
            QFile current(path);
            if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
                continue;
            report << u"%1: %2 rewritten"_s.arg(name, path);
            ++changes;
            // A dry run stops after reporting.
            if (!write)
                continue;
            QString why;
            if (!makePrivateFolder(options.filesFolder, &why))
                throw QvoError(kRefused, why);
            // QSaveFile writes to a temporary file and replaces path only on commit, so a failed
            // write leaves the old file in place and throws.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
                file.write(content) != content.size() || !file.commit())
                throw QvoError(kRefused, u"cannot write %1: %2"_s.arg(path, file.errorString()));
        }
        return changes;
    }

    HostDatabase &db;
    ImportedFiles files;
    const ImportOptions options;
    // Pool code mapped to its dish codes, as checkReferences returned them.
    QHash<qlonglong, QList<qlonglong>> poolMembers;
};

} // namespace

// The database must open before any file is read; if it cannot, this throws kNotReady with the
// database's error.
bool importRestaurant(HostDatabase &db, const QString &folder, const ImportOptions &options, QTextStream &out,
                      QTextStream &err)
{
    if (!db.open())
        throw QvoError(kNotReady, db.lastError());
    return Importer(db, folder, options).run(out, err);
}

} // namespace quarvo
