/*
 * Cross-checks the rows of a set of imported files against each other and against the management
 * database, recording each problem through ImportedFiles::fail rather than stopping at the first.
 * checkReferences builds one Checker and calls run once. For each kind, run works out the codes
 * that will exist after the import: the file's rows when that file is present, otherwise what is
 * stored. It checks the references of dishes, pools, table joins, cards and hidden lists against
 * them, plus waiter codes, passwords, settings and printer names. It returns the dish codes parsed
 * from each menu pool row, keyed by pool code.
 */
#include "ImportedFiles.h"

#include "host/HostDatabase.h"
#include "host/SettingCatalogue.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

using namespace files;

class Checker
{
public:
    Checker(HostDatabase &database, ImportedFiles &imported, bool hasTextFolder)
        : db(database), files(imported), textFolder(hasTextFolder)
    {
    }

    // The members of each pool of menu_pools.csv.
    QHash<qlonglong, QList<qlonglong>> run()
    {
        // The dish set joins dishes and variations because pool menus and pool members are checked
        // against both.
        const QSet<qlonglong> tables = finalCodes(kTables);
        const QSet<qlonglong> categories = finalCodes(kCategories);
        const QSet<qlonglong> dishes = finalCodes(kDishes) + finalCodes(kVariations);
        checkWaiters();
        checkDishes(categories);
        checkPools(dishes, menuCodes());
        // A stored pool entry is checked only when dishes are imported without menu_pools.csv; the
        // dish it names must be among the new dishes or variations.
        storedStillFind(kDishes, kMenuPools, u"SELECT IDPOOLMENU, IDPIATTO FROM PIATTIPOOLMENU"_s, dishes,
                        u"dish %1 is missing but pool %2 holds it"_s);
        checkTables(tables);
        const QSet<qlonglong> agencies = finalCodes(kAgencies);
        expectIn(kCards, u"agency"_s, agencies, u"agency"_s);
        storedStillFind(kAgencies, kCards,
                        u"SELECT TCODE, CODAGENZIA FROM TESSERE WHERE CODAGENZIA IS NOT NULL"_s, agencies,
                        u"agency %1 is missing but card %2 names it"_s);
        checkSettings();
        expectIn(kHiddenTables, u"table"_s, tables, u"table"_s);
        expectIn(kHiddenCategories, u"category"_s, categories, u"category"_s);
        for (const QString &name : {kHiddenTables, kHiddenCategories})
            if (files[name].present && !textFolder)
                files.fail(name, 0, u"give the host's text folder with --files DIR"_s);
        // poolMembers is filled only by checkPools; when two rows give the same pool code, the
        // later row's members replace the earlier ones.
        return poolMembers;
    }

private:
    // Reads the first column of each row; a NULL in it is read as 0 by toLongLong.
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
        const ImportFile &f = files[name];
        if (!f.present) {
            const FileFormat &s = *f.format;
            return storedCodes(
                u"SELECT %1 FROM %2%3"_s.arg(QString::fromUtf16(s.columns.first().column), s.table,
                                             s.scope.isEmpty() ? QString() : u" WHERE "_s + s.scope));
        }
        QSet<qlonglong> codes;
        for (const ImportRow &r : f.rows)
            codes.insert(r.code(QString::fromUtf16(f.format->columns.first().header)));
        return codes;
    }

    // Each row of `name` whose `header` is not in `targets`: "header: no <noun> N".
    void expectIn(const QString &name, const QString &header, const QSet<qlonglong> &targets,
                  const QString &noun)
    {
        for (const ImportRow &r : files[name].rows)
            if (r.v.contains(header) && !r.v.value(header).isNull() && !targets.contains(r.code(header)))
                files.fail(name, r.line, u"%1: no %2 %3"_s.arg(header, noun).arg(r.code(header)));
    }

    // When `referenced` is imported but the referring kind is not, what is stored must still find
    // what it refers to.
    void storedStillFind(const QString &referenced, const QString &referring, const QString &sql,
                         const QSet<qlonglong> &targets, const QString &what)
    {
        // When the referring file is present, its rows are checked against the targets by the
        // other checks here, so only stored references need looking at.
        if (!files[referenced].present || files[referring].present)
            return;
        for (const auto &[from, to] : storedPairs(sql))
            if (!targets.contains(to))
                files.fail(referenced, 0, what.arg(to).arg(from));
    }

    // A file row whose code belongs to a stored account outside the waiter scope is refused.
    void checkWaiters()
    {
        for (const qlonglong other :
             storedCodes(u"SELECT ID FROM ANAGRAF WHERE NOT (%1)"_s.arg(restaurantFile(kWaiters).scope)))
            for (const ImportRow &r : files[kWaiters].rows)
                if (r.code(u"code"_s) == other)
                    files.fail(kWaiters, r.line, u"code %1 is an account that is not a waiter"_s.arg(other));
        // An empty password and kNoPassword are let through; any other text must pass
        // keypadCanType.
        for (const ImportRow &r : files[kWaiters].rows)
            if (const QString plain = r.text(u"password"_s);
                !plain.isEmpty() && plain != kNoPassword && !keypadCanType(plain))
                files.fail(kWaiters, r.line,
                           u"password: a terminal's keypad types only digits and \",\" (\"%1\" removes the "
                           u"password)"_s.arg(kNoPassword));
    }

    void checkDishes(const QSet<qlonglong> &categories)
    {
        for (const QString &name : {kDishes, kVariations})
            expectIn(name, u"category"_s, categories, u"category"_s);
        storedStillFind(kCategories, kDishes,
                        u"SELECT CODICE, CATEGORIA FROM PIATTI WHERE VARIAZIONE <> 'S'"_s, categories,
                        u"category %1 is missing but dish %2 is in it"_s);
        storedStillFind(kCategories, kVariations,
                        u"SELECT CODICE, CATEGORIA FROM PIATTI WHERE VARIAZIONE = 'S'"_s, categories,
                        u"category %1 is missing but variation %2 is in it"_s);
        const QSet<qlonglong> variations = finalCodes(kVariations);
        // A dish row may not take a code that will belong to a variation, whether from
        // variations.csv or stored.
        for (const ImportRow &r : files[kDishes].rows)
            if (variations.contains(r.code(u"code"_s)))
                files.fail(kDishes, r.line, u"code %1 is a variation already"_s.arg(r.code(u"code"_s)));
        const QSet<qlonglong> dishes = finalCodes(kDishes);
        // When dishes are imported too, the loop above already catches each dish/variation clash,
        // so this side runs only against stored dishes.
        if (!files[kDishes].present)
            for (const ImportRow &r : files[kVariations].rows)
                if (dishes.contains(r.code(u"code"_s)))
                    files.fail(kVariations, r.line, u"code %1 is a dish already"_s.arg(r.code(u"code"_s)));
        checkScancodes();
    }

    void checkTables(const QSet<qlonglong> &tables)
    {
        expectIn(kTableJoins, u"table"_s, tables, u"table"_s);
        expectIn(kTableJoins, u"main_table"_s, tables, u"table"_s);
        // A join needs two different tables: "table" equal to "main_table" fails.
        for (const ImportRow &r : files[kTableJoins].rows)
            if (r.code(u"table"_s) == r.code(u"main_table"_s))
                files.fail(kTableJoins, r.line, u"table %1 is joined to itself"_s.arg(r.code(u"table"_s)));
        storedStillFind(kTables, kTableJoins,
                        u"SELECT CODICE, TAVPRINC FROM TAVOLI WHERE TAVPRINC IS NOT NULL"_s, tables,
                        u"table %1 is missing but table %2 is joined to it"_s);
        // A table with order lines in MOVTAV must stay among the imported tables.
        if (files[kTables].present)
            for (const qlonglong busy : storedCodes(u"SELECT DISTINCT TAVOLO FROM MOVTAV"_s))
                if (!tables.contains(busy))
                    files.fail(kTables, 0, u"table %1 has orders and cannot be removed"_s.arg(busy));
    }

    void checkSettings()
    {
        for (const ImportRow &r : files[kPrinters].rows)
            if (r.text(u"name"_s).contains(u'|') || r.text(u"name"_s).contains(u'_'))
                files.fail(kPrinters, r.line, u"name: may not hold \"|\" or \"_\""_s);
        for (const ImportRow &r : files[kSettings].rows) {
            const QString key = r.text(u"key"_s);
            const SettingKey *setting = findSettingKey(key);
            // A key the file may not set is reported before the catalogue lookup, then an unknown
            // key, then a bad value; one row gets at most one of these.
            if (settingsNotInFile().contains(key))
                files.fail(kSettings, r.line,
                           key.startsWith(u"7Ext_Rc_"_s) ? u"key: %1 comes from printers.csv"_s.arg(key)
                                                         : u"key: %1 is kept by the host itself"_s.arg(key));
            else if (!setting)
                files.fail(kSettings, r.line, u"key: %1 is no setting the host reads (docs/settings.md)"_s.arg(key));
            else if (const QString problem = settingValueProblem(*setting, r.text(u"value"_s)); !problem.isEmpty())
                files.fail(kSettings, r.line, u"value: "_s + problem);
        }
    }

    // Without dishes.csv, stored menus that are variations are left out; with it, every row whose
    // menu column is "S" counts.
    QSet<qlonglong> menuCodes()
    {
        if (!files[kDishes].present)
            return storedCodes(u"SELECT CODICE FROM PIATTI WHERE MENU = 'S' AND VARIAZIONE <> 'S'"_s);
        QSet<qlonglong> menus;
        for (const ImportRow &r : files[kDishes].rows)
            if (r.text(u"menu"_s) == u"S"_s)
                menus.insert(r.code(u"code"_s));
        return menus;
    }

    // Two of the dishes, variations and categories on sale on one terminal key.
    void checkScancodes()
    {
        QHash<qlonglong, QString> owner;
        for (const QString &name : {kCategories, kDishes, kVariations})
            for (const ImportRow &r : files[name].rows) {
                if (r.v.value(u"scancode"_s).isNull() || r.text(u"obsolete"_s) == u"S"_s)
                    continue;
                const qlonglong key = r.code(u"scancode"_s);
                const QString here = u"%1 line %2"_s.arg(name).arg(r.line);
                if (owner.contains(key))
                    files.fail(name, r.line,
                               u"scancode %1 is taken already (%2)"_s.arg(key).arg(owner.value(key)));
                else
                    owner.insert(key, here);
            }
    }

    void checkPools(const QSet<qlonglong> &allDishes, const QSet<qlonglong> &menus)
    {
        // Runs of whitespace, commas and semicolons split the list: "201, 203;204" gives 201, 203
        // and 204.
        static const QRegularExpression separators(u"[\\s,;]+"_s);
        for (ImportRow &r : files[kMenuPools].rows) {
            const qlonglong menu = r.code(u"menu"_s);
            if (!allDishes.contains(menu))
                files.fail(kMenuPools, r.line, u"menu: no dish %1"_s.arg(menu));
            else if (!menus.contains(menu))
                files.fail(kMenuPools, r.line, u"menu: dish %1 is not a menu"_s.arg(menu));
            // Members keep the row's order; a piece that fails is left out, so the list holds only
            // known dishes, each once.
            QList<qlonglong> members;
            for (const QString &piece : r.text(u"dishes"_s).split(separators, Qt::SkipEmptyParts)) {
                bool ok = false;
                const qlonglong dish = piece.toLongLong(&ok);
                if (!ok)
                    files.fail(kMenuPools, r.line, u"dishes: \"%1\" is not a dish code"_s.arg(piece));
                else if (!allDishes.contains(dish))
                    files.fail(kMenuPools, r.line, u"dishes: no dish %1"_s.arg(dish));
                else if (members.contains(dish))
                    files.fail(kMenuPools, r.line, u"dishes: dish %1 given twice"_s.arg(dish));
                else
                    members << dish;
            }
            poolMembers.insert(r.code(u"pool"_s), members);
        }
    }

    HostDatabase &db;
    ImportedFiles &files;
    const bool textFolder;
    QHash<qlonglong, QList<qlonglong>> poolMembers;
};

} // namespace

QHash<qlonglong, QList<qlonglong>> checkReferences(HostDatabase &db, ImportedFiles &files, bool textFolder)
{
    return Checker(db, files, textFolder).run();
}

} // namespace quarvo
