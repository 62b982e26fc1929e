#include "CsvFile.h"
#include "RestaurantFiles.h"
#include "RestaurantSpecs.h"
#include "TableSync.h"
#include "WaiterPassword.h"

#include "common/PrivateFiles.h"
#include "common/QvoError.h"
#include "content/ListLoader.h"
#include "host/HostDatabase.h"
#include "host/HostErrors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include <map>
#include <tuple>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

using namespace files;

// A row of a file, its values by the file's column names (only the columns the header has).
struct Row
{
    int line = 0;
    QHash<QString, QVariant> v;

    qlonglong code(const QString &header) const { return v.value(header).toLongLong(); }
    QString text(const QString &header) const { return v.value(header).toString(); }
};

struct File
{
    const FileSpec *spec = nullptr;
    bool present = false;
    QSet<QString> given; // the columns of the header
    QList<Row> rows;
};

// The codes of the hidden tables or categories as the host's text file holds them.
QByteArray hiddenFileContent(const QList<Row> &rows, const QString &header)
{
    QByteArray content;
    for (const Row &r : rows)
        content += QByteArray::number(r.code(header)) + "\r\n";
    return content;
}

class Importer
{
public:
    Importer(HostDatabase &database, const QString &dir, const ImportOptions &o)
        : db(database), folder(dir), options(o)
    {
    }

    bool run(QTextStream &out, QTextStream &err)
    {
        readFiles();
        if (errors.empty())
            checkReferences();
        if (!errors.empty()) {
            for (const auto &[where, text] : errors)
                err << text << '\n';
            err << u"quarvoctl: import refused, %1 problem(s) in the files: nothing was changed\n"_s.arg(
                errors.size());
            return false;
        }
        QStringList report;
        const bool write = !options.dryRun;
        int changes = 0;
        if (write)
            db.transaction([&] { changes = synchronise(true, report); });
        else
            changes = synchronise(false, report);
        changes += hiddenFiles(write, report);
        for (const QString &line : report)
            out << line << '\n';
        if (changes == 0)
            out << u"Nothing to change\n"_s;
        else if (options.dryRun)
            out << u"%1 changes would be made (dry run: nothing was written)\n"_s.arg(changes);
        else
            out << u"%1 changes made\n"_s.arg(changes);
        return true;
    }

private:
    // Problems sorted by file order, then line.
    void fail(const QString &file, int line, const QString &text)
    {
        errors.emplace(std::tuple{int(fileOrder.value(file)), line, int(errors.size())},
                       line > 0 ? u"%1:%2: %3"_s.arg(file).arg(line).arg(text) : u"%1: %2"_s.arg(file, text));
    }

    void readFiles()
    {
        const QDir dir(folder);
        if (!dir.exists())
            throw QvoError(kRefused, u"no folder %1"_s.arg(folder));
        QSet<QString> known;
        for (const FileSpec &spec : restaurantFiles()) {
            fileOrder.insert(spec.name, fileOrder.size());
            known.insert(spec.name);
            File &f = files[spec.name];
            f.spec = &spec;
            QFile file(dir.filePath(spec.name));
            if (!file.exists())
                continue;
            if (!file.open(QIODevice::ReadOnly)) {
                fail(spec.name, 0, u"cannot be read: %1"_s.arg(file.errorString()));
                continue;
            }
            f.present = true;
            try {
                parse(f, readCsv(file.readAll()));
            } catch (const CsvError &e) {
                fail(spec.name, e.line, e.text);
            }
        }
        for (const QString &name : dir.entryList({u"*.csv"_s}, QDir::Files))
            if (!known.contains(name))
                fail(name, 0, u"not a file of the restaurant set (see docs/restaurant-files.md)"_s);
    }

    void parse(File &f, const CsvTable &table)
    {
        const FileSpec &spec = *f.spec;
        QList<const CsvColumn *> columns;
        for (const QString &raw : table.header) {
            const QString header = raw.trimmed();
            const CsvColumn *c = spec.column(header);
            if (!c)
                fail(spec.name, 1, u"unknown column \"%1\""_s.arg(header));
            else if (f.given.contains(QString::fromUtf16(c->header)))
                fail(spec.name, 1, u"column \"%1\" given twice"_s.arg(header));
            else
                f.given.insert(QString::fromUtf16(c->header));
            columns << c;
        }
        for (const CsvColumn &c : spec.columns)
            if (c.required && !f.given.contains(QString::fromUtf16(c.header)))
                fail(spec.name, 1, u"missing column \"%1\""_s.arg(QString::fromUtf16(c.header)));
        QHash<QString, int> keyLines;
        for (const CsvRow &raw : table.rows) {
            if (raw.fields.size() > columns.size()) {
                fail(
                    spec.name, raw.line,
                    u"%1 fields, but the header has %2 columns"_s.arg(raw.fields.size()).arg(columns.size()));
                continue;
            }
            Row row{raw.line, {}};
            bool ok = true;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                if (!columns[i])
                    continue;
                try {
                    row.v.insert(
                        QString::fromUtf16(columns[i]->header),
                        parseCsvValue(*columns[i], i < raw.fields.size() ? raw.fields[i] : QString()));
                } catch (const QString &problem) {
                    fail(spec.name, raw.line, problem);
                    ok = false;
                }
            }
            // The first column is the key of every file.
            const QString keyHeader = QString::fromUtf16(spec.columns.first().header);
            const QString key = row.v.value(keyHeader).toString();
            if (row.v.contains(keyHeader) && keyLines.contains(key)) {
                fail(spec.name, raw.line,
                     u"duplicate %1 %2 (also on line %3)"_s.arg(keyHeader, key).arg(keyLines.value(key)));
                continue;
            }
            if (row.v.contains(keyHeader))
                keyLines.insert(key, raw.line);
            if (ok)
                f.rows << row;
        }
    }

    QSet<qlonglong> storedCodes(const QString &sql)
    {
        QSet<qlonglong> codes;
        RecordSet rs = db.query(sql);
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            codes.insert(rs.Field(rs.Columns().first()).toLongLong());
        return codes;
    }

    // Pairs (code, code it refers to) as stored.
    QList<std::pair<qlonglong, qlonglong>> storedPairs(const QString &sql)
    {
        QList<std::pair<qlonglong, qlonglong>> pairs;
        RecordSet rs = db.query(sql);
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            pairs.append({rs.Field(rs.Columns()[0]).toLongLong(), rs.Field(rs.Columns()[1]).toLongLong()});
        return pairs;
    }

    // The codes of `name` after the import: the file's when it is there, otherwise those stored.
    QSet<qlonglong> finalCodes(const QString &name)
    {
        const File &f = files[name];
        if (!f.present) {
            const FileSpec &s = *f.spec;
            return storedCodes(
                u"SELECT %1 FROM %2%3"_s.arg(QString::fromUtf16(s.columns.first().column), s.table,
                                             s.scope.isEmpty() ? QString() : u" WHERE "_s + s.scope));
        }
        QSet<qlonglong> codes;
        for (const Row &r : f.rows)
            codes.insert(r.code(QString::fromUtf16(f.spec->columns.first().header)));
        return codes;
    }

    // Each row of `name` whose `header` is not in `targets`: "header: no <noun> N".
    void expectIn(const QString &name, const QString &header, const QSet<qlonglong> &targets,
                  const QString &noun)
    {
        for (const Row &r : files[name].rows)
            if (r.v.contains(header) && !r.v.value(header).isNull() && !targets.contains(r.code(header)))
                fail(name, r.line, u"%1: no %2 %3"_s.arg(header, noun).arg(r.code(header)));
    }

    // When `referenced` is imported but the referring kind is not, what is stored must still find
    // what it refers to.
    void storedStillFind(const QString &referenced, const QString &referring, const QString &sql,
                         const QSet<qlonglong> &targets, const QString &what)
    {
        if (!files[referenced].present || files[referring].present)
            return;
        for (const auto &[from, to] : storedPairs(sql))
            if (!targets.contains(to))
                fail(referenced, 0, what.arg(to).arg(from));
    }

    void checkReferences()
    {
        const QSet<qlonglong> tables = finalCodes(kTables);
        const QSet<qlonglong> categories = finalCodes(kCategories);
        const QSet<qlonglong> agencies = finalCodes(kAgencies);
        const QSet<qlonglong> dishes = finalCodes(kDishes);
        const QSet<qlonglong> variations = finalCodes(kVariations);
        const QSet<qlonglong> menus = menuCodes();

        for (const qlonglong other :
             storedCodes(u"SELECT ID FROM ANAGRAF WHERE NOT (%1)"_s.arg(restaurantFile(kWaiters).scope)))
            for (const Row &r : files[kWaiters].rows)
                if (r.code(u"code"_s) == other)
                    fail(kWaiters, r.line, u"code %1 is an account that is not a waiter"_s.arg(other));
        for (const Row &r : files[kWaiters].rows)
            if (const QString plain = r.text(u"password"_s); !plain.isEmpty()) {
                try {
                    encodeWaiterPassword(plain);
                } catch (const QvoError &) {
                    fail(kWaiters, r.line, u"password: has a character beyond Latin-1"_s);
                }
            }

        for (const QString &name : {kDishes, kVariations})
            expectIn(name, u"category"_s, categories, u"category"_s);
        storedStillFind(kCategories, kDishes,
                        u"SELECT CODICE, CATEGORIA FROM PIATTI WHERE VARIAZIONE <> 'S'"_s, categories,
                        u"category %1 is missing but dish %2 is in it"_s);
        storedStillFind(kCategories, kVariations,
                        u"SELECT CODICE, CATEGORIA FROM PIATTI WHERE VARIAZIONE = 'S'"_s, categories,
                        u"category %1 is missing but variation %2 is in it"_s);
        for (const Row &r : files[kDishes].rows)
            if (variations.contains(r.code(u"code"_s)))
                fail(kDishes, r.line, u"code %1 is a variation already"_s.arg(r.code(u"code"_s)));
        if (!files[kDishes].present)
            for (const Row &r : files[kVariations].rows)
                if (dishes.contains(r.code(u"code"_s)))
                    fail(kVariations, r.line, u"code %1 is a dish already"_s.arg(r.code(u"code"_s)));
        checkScancodes();

        checkPools(dishes + variations, menus);
        storedStillFind(kDishes, kMenuPools, u"SELECT IDPOOLMENU, IDPIATTO FROM PIATTIPOOLMENU"_s,
                        dishes + variations, u"dish %1 is missing but pool %2 holds it"_s);

        expectIn(kTableJoins, u"table"_s, tables, u"table"_s);
        expectIn(kTableJoins, u"main_table"_s, tables, u"table"_s);
        for (const Row &r : files[kTableJoins].rows)
            if (r.code(u"table"_s) == r.code(u"main_table"_s))
                fail(kTableJoins, r.line, u"table %1 is joined to itself"_s.arg(r.code(u"table"_s)));
        storedStillFind(kTables, kTableJoins,
                        u"SELECT CODICE, TAVPRINC FROM TAVOLI WHERE TAVPRINC IS NOT NULL"_s, tables,
                        u"table %1 is missing but table %2 is joined to it"_s);
        if (files[kTables].present)
            for (const qlonglong busy : storedCodes(u"SELECT DISTINCT TAVOLO FROM MOVTAV"_s))
                if (!tables.contains(busy))
                    fail(kTables, 0, u"table %1 has orders and cannot be removed"_s.arg(busy));

        expectIn(kCards, u"agency"_s, agencies, u"agency"_s);
        storedStillFind(kAgencies, kCards,
                        u"SELECT TCODE, CODAGENZIA FROM TESSERE WHERE CODAGENZIA IS NOT NULL"_s, agencies,
                        u"agency %1 is missing but card %2 names it"_s);

        for (const Row &r : files[kPrinters].rows)
            if (r.text(u"name"_s).contains(u'|') || r.text(u"name"_s).contains(u'_'))
                fail(kPrinters, r.line, u"name: may not hold \"|\" or \"_\""_s);
        for (const Row &r : files[kSettings].rows)
            if (settingsNotInFile().contains(r.text(u"key"_s)))
                fail(kSettings, r.line,
                     r.text(u"key"_s).startsWith(u"7Ext_Rc_"_s)
                         ? u"key: %1 comes from printers.csv"_s.arg(r.text(u"key"_s))
                         : u"key: %1 is kept by the host itself"_s.arg(r.text(u"key"_s)));

        expectIn(kHiddenTables, u"table"_s, tables, u"table"_s);
        expectIn(kHiddenCategories, u"category"_s, categories, u"category"_s);
        for (const QString &name : {kHiddenTables, kHiddenCategories})
            if (files[name].present && options.filesFolder.isEmpty())
                fail(name, 0, u"give the host's text folder with --files DIR"_s);
    }

    QSet<qlonglong> menuCodes()
    {
        if (!files[kDishes].present)
            return storedCodes(u"SELECT CODICE FROM PIATTI WHERE MENU = 'S' AND VARIAZIONE <> 'S'"_s);
        QSet<qlonglong> menus;
        for (const Row &r : files[kDishes].rows)
            if (r.text(u"menu"_s) == u"S"_s)
                menus.insert(r.code(u"code"_s));
        return menus;
    }

    // Two of the dishes, variations and categories on sale on one terminal key.
    void checkScancodes()
    {
        QHash<qlonglong, QString> owner;
        for (const QString &name : {kCategories, kDishes, kVariations})
            for (const Row &r : files[name].rows) {
                if (r.v.value(u"scancode"_s).isNull() || r.text(u"obsolete"_s) == u"S"_s)
                    continue;
                const qlonglong key = r.code(u"scancode"_s);
                const QString here = u"%1 line %2"_s.arg(name).arg(r.line);
                if (owner.contains(key))
                    fail(name, r.line, u"scancode %1 is taken already (%2)"_s.arg(key).arg(owner.value(key)));
                else
                    owner.insert(key, here);
            }
    }

    void checkPools(const QSet<qlonglong> &allDishes, const QSet<qlonglong> &menus)
    {
        static const QRegularExpression separators(u"[\\s,;]+"_s);
        for (Row &r : files[kMenuPools].rows) {
            const qlonglong menu = r.code(u"menu"_s);
            if (!allDishes.contains(menu))
                fail(kMenuPools, r.line, u"menu: no dish %1"_s.arg(menu));
            else if (!menus.contains(menu))
                fail(kMenuPools, r.line, u"menu: dish %1 is not a menu"_s.arg(menu));
            QList<qlonglong> members;
            for (const QString &piece : r.text(u"dishes"_s).split(separators, Qt::SkipEmptyParts)) {
                bool ok = false;
                const qlonglong dish = piece.toLongLong(&ok);
                if (!ok)
                    fail(kMenuPools, r.line, u"dishes: \"%1\" is not a dish code"_s.arg(piece));
                else if (!allDishes.contains(dish))
                    fail(kMenuPools, r.line, u"dishes: no dish %1"_s.arg(dish));
                else if (members.contains(dish))
                    fail(kMenuPools, r.line, u"dishes: dish %1 given twice"_s.arg(dish));
                else
                    members << dish;
            }
            poolMembers.insert(r.code(u"pool"_s), members);
        }
    }

    // The target of a file whose columns map one to one onto its table.
    SyncTarget plainTarget(const QString &name, const QString &noun)
    {
        const File &f = files[name];
        const FileSpec &s = *f.spec;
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
        const FileSpec &s = *files[name].spec;
        QList<SyncRow> rows;
        for (const Row &r : files[name].rows) {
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
        plain(kDishes, u"dish"_s, {{u"VARIAZIONE"_s, u"N"_s}});
        plain(kVariations, u"variation"_s, {{u"VARIAZIONE"_s, u"S"_s}, {u"MENU"_s, u"N"_s}});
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
        t.fixed = {{u"TIPOCONTO"_s, u"D"_s}, {u"CAMERIERE"_s, u"S"_s}};
        QList<SyncRow> rows = plainRows(kWaiters);
        if (files[kWaiters].given.contains(u"password"_s)) {
            t.columns << u"PASSWD"_s;
            t.labels.insert(u"PASSWD"_s, u"password"_s);
            // An empty password keeps the one stored (an export leaves them out).
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (const QString plain = files[kWaiters].rows[i].text(u"password"_s); !plain.isEmpty())
                    rows[i].values.insert(u"PASSWD"_s, encodeWaiterPassword(plain));
        }
        return syncTable(db, t, rows, write, report);
    }

    int syncPrices(const QString &name, bool write, QStringList &report)
    {
        const File &f = files[name];
        if (!f.present)
            return 0;
        QStringList lists;
        for (int list = 1; list <= kPriceLists; ++list)
            if (f.given.contains(priceHeader(list)))
                lists << QString::number(list);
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
        for (const Row &r : f.rows)
            for (const QString &list : lists) {
                const QVariant price = r.v.value(priceHeader(list.toInt()));
                if (!price.isNull())
                    rows << SyncRow{r.line, {r.code(u"code"_s), list.toLongLong()}, {{u"PREZZO"_s, price}}};
            }
        return syncTable(db, t, rows, write, report);
    }

    int syncPools(bool write, QStringList &report)
    {
        if (!files[kMenuPools].present)
            return 0;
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
        for (const Row &r : files[kMenuPools].rows)
            for (const qlonglong dish : poolMembers.value(r.code(u"pool"_s)))
                rows << SyncRow{r.line, {r.code(u"pool"_s), dish}, {}};
        return changes + syncTable(db, members, rows, write, report);
    }

    // tables.csv and table_joins.csv both fill TAVOLI: a join is a column of the joined table.
    int syncTables(bool write, QStringList &report)
    {
        const bool joins = files[kTableJoins].present;
        QHash<qlonglong, std::pair<int, qlonglong>> mainOf; // table -> (line, main table)
        for (const Row &r : files[kTableJoins].rows)
            mainOf.insert(r.code(u"table"_s), {r.line, r.code(u"main_table"_s)});
        const auto withJoin = [&](SyncRow &row) {
            const auto found = mainOf.constFind(row.key.first().toLongLong());
            row.values.insert(u"TAVPRINC"_s, found == mainOf.cend() ? QVariant() : QVariant(found->second));
        };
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
        for (const qlonglong code : storedCodes(u"SELECT CODICE FROM TAVOLI"_s)) {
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
        std::map<qlonglong, const Row *> byNumber;
        for (const Row &r : files[kPrinters].rows)
            byNumber.emplace(r.code(u"number"_s), &r);
        QList<SyncRow> rows;
        QStringList others;
        int othersLine = 0;
        for (const auto &[number, row] : byNumber) {
            if (number == 1) {
                rows << SyncRow{row->line, {kDefaultPrinterKey}, {{u"VALORE"_s, row->text(u"name"_s)}}};
            } else {
                others << u"%1_%2"_s.arg(number).arg(row->text(u"name"_s));
                othersLine = othersLine ? othersLine : row->line;
            }
        }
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
        int changes = 0;
        for (const auto &[name, target, header] :
             {std::tuple{kHiddenTables, kHiddenTablesFile, u"table"_s},
              std::tuple{kHiddenCategories, kHiddenCategoriesFile, u"category"_s}}) {
            if (!files[name].present)
                continue;
            const QString path = QDir(options.filesFolder).filePath(target);
            const QByteArray content = hiddenFileContent(files[name].rows, header);
            QFile current(path);
            if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
                continue;
            report << u"%1: %2 rewritten"_s.arg(name, path);
            ++changes;
            if (!write)
                continue;
            QString why;
            if (!makePrivateFolder(options.filesFolder, &why))
                throw QvoError(kRefused, why);
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
                file.write(content) != content.size() || !file.commit())
                throw QvoError(kRefused, u"cannot write %1: %2"_s.arg(path, file.errorString()));
        }
        return changes;
    }

    HostDatabase &db;
    const QString folder;
    const ImportOptions options;
    QHash<QString, File> files;
    QHash<QString, qsizetype> fileOrder;
    std::map<std::tuple<int, int, int>, QString> errors;
    QHash<qlonglong, QList<qlonglong>> poolMembers;
};

} // namespace

bool importRestaurant(HostDatabase &db, const QString &folder, const ImportOptions &options, QTextStream &out,
                      QTextStream &err)
{
    if (!db.open())
        throw QvoError(kNotReady, db.lastError());
    return Importer(db, folder, options).run(out, err);
}

} // namespace quarvo
