// quarvoctl import and export of the restaurant file set, through the real executable, on the
// engine of the run (SQLite, or PostgreSQL under the "postgres." prefix).
#include "CtlProcess.h"
#include "TestDatabase.h"
#include "WaiterPassword.h"

#include "host/HostDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>

#include <gtest/gtest.h>

using namespace quarvo;
using namespace quarvo::test;
using namespace Qt::StringLiterals;

namespace {

// The refusal line ends stderr on every refused import. Its count is part of the text, so this
// constant fits only imports with exactly one problem.
const QString kRefusal = u"quarvoctl: import refused, 1 problem in the files: nothing was changed\n"_s;
// A euro sign, letters and an inner space all get this one message in the cases below.
const QString kNotOnTheKeypad =
    u"waiters.csv:2: password: a terminal's keypad types only digits and \",\" (\"-\" removes the password)"_s;

// Returns the marker "(missing)" when the file cannot be opened, so a missing file and an empty
// file compare as different values.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Truncate matters when a file is rewritten shorter, as with the changed price below. ASSERT_TRUE
// in a void helper returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

// Every row of the tables the file set fills, as text, for "nothing changed" checks.
QString dump(const QString &url)
{
    // A failed open returns the error text in place of the dump, so an equality check against a
    // real dump then fails.
    HostDatabase db(url);
    if (!db.open())
        return db.lastError();
    QString text;
    // Only the tables the restaurant files fill are dumped. Rows of any other table are left out
    // of every comparison.
    for (const char *table : {"ANAGRAF", "TAVOLI", "CPIATTI", "PIATTI", "LISTINIPIATTI", "POOLMENU",
                              "PIATTIPOOLMENU", "AGENZIE", "TESSERE", "IMPOSTAZIONI"}) {
        // Ordering by the first two columns fixes the row order, so both engines list the same
        // rows the same way.
        RecordSet rs = db.query(u"SELECT * FROM %1 ORDER BY 1, 2"_s.arg(QString::fromLatin1(table)));
        text += QString::fromLatin1(table) + u'\n';
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            // Each field ends with a pipe, so an empty value still takes its place in the row. A
            // null prints as empty text.
            for (const QString &c : rs.Columns())
                text += rs.Field(c).toString() + u'|';
            text += u'\n';
        }
    }
    return text;
}

// Returns the first column of the first row as text, "(no row)" when there is none, or the open
// error. Each engine's numbers and strings are compared through one text form, so COUNT(*) reads
// as "3".
QString scalar(const QString &url, const QString &sql)
{
    HostDatabase db(url);
    if (!db.open())
        return db.lastError();
    RecordSet rs = db.query(sql);
    rs.MoveFirst();
    return rs.Eof() ? u"(no row)"_s : rs.Field(rs.Columns().first()).toString();
}

class RestaurantFiles : public ::testing::Test
{
protected:
    void SetUp() override { QUARVO_REQUIRE_DATABASE(database); }

    // Every file of a test, and the text folder, sits under the database's own folder.
    QString path(const QString &name) const { return QDir(database.folder()).filePath(name); }

    // A folder of `files` (name, content) under the test's folder.
    QString folderOf(const QString &name, const QList<std::pair<QString, QByteArray>> &files)
    {
        // mkpath also succeeds when the folder exists, and a reused name would write into the same
        // folder. That is why the loops below number their folders.
        QDir(database.folder()).mkpath(name);
        for (const auto &[file, content] : files)
            writeFile(path(name + u'/' + file), content);
        return path(name);
    }

    // --db and the URL always come first, so the command and its arguments follow them.
    CtlRun ctl(const QString &url, const QStringList &args)
    {
        return quarvoctl(QStringList{u"--db"_s, url} + args);
    }

    // The folder given with --files is where the demo's NascondiTav.txt is read later. A failed
    // ASSERT here ends only this helper.
    void initDemo(const QString &url, const QString &textFolder)
    {
        const CtlRun r = ctl(url, {u"init-demo"_s, u"--files"_s, textFolder});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    TestDatabase database; // empty, with our schema
};

// Each bad file alone against the demo: the one message, exit code 1, and nothing changed, neither
// the database nor the hidden-table file.
TEST_F(RestaurantFiles, EachBadRowIsReportedWithItsFileAndLineAndNothingChanges)
{
    // Exporting the demo gives a full file set, from which `without` drops a single line. The
    // cases that use it therefore differ from the demo by that line alone.
    const QString url = database.url();
    const QString text = path(u"text"_s);
    initDemo(url, text);
    const QString exported = path(u"exported"_s);
    CtlRun r = ctl(url, {u"export"_s, exported});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // An exported file without the line starting with `prefix`.
    const auto without = [&](const QString &file, const QByteArray &prefix) {
        // Empty lines go too, and every kept line ends with a newline. The prefix includes the
        // comma, so "2," drops code 2 but keeps a line starting "20,".
        QByteArray out;
        for (const QByteArray &line : readAll(QDir(exported).filePath(file)).split('\n'))
            if (!line.isEmpty() && !line.startsWith(prefix))
                out += line + '\n';
        return out;
    };
    const struct
    {
        QString file;
        QByteArray content;
        QString expected;
    } cases[] = {
        {u"variations.csv"_s, "code,category,name\n251,99,Più parmigiano\n",
         u"variations.csv:2: category: no category 99"_s},
        {u"variations.csv"_s, "code,category,name\n251,2,A\n252,2,B\n251,2,C\n",
         u"variations.csv:4: duplicate code 251 (also on line 2)"_s},
        {u"variations.csv"_s, "code,category,name,price_1\n251,2,A,\"12,5x\"\n",
         u"variations.csv:2: price_1: \"12,5x\" is not a number"_s},
        {u"variations.csv"_s, "code,category,name,scancode\n251,2,A,100\n",
         u"variations.csv:2: scancode: 100 is out of range (1 to 99)"_s},
        {u"variations.csv"_s, "code,category,name\n101,2,A\n",
         u"variations.csv:2: code 101 is a dish already"_s},
        {u"variations.csv"_s, "code,category,name,scancode\n251,2,A,5\n252,2,B,5\n",
         u"variations.csv:3: scancode 5 is taken already (variations.csv line 2)"_s},
        {u"agencies.csv"_s, "code,name\n1,A\n2,B\n3000000000,C\n",
         u"agencies.csv:4: code: 3000000000 is out of range (1 to 2147483647)"_s},
        {u"agencies.csv"_s, "code,name\n2,B\n",
         u"agencies.csv: agency 1 is missing but card 1002 names it"_s},
        {u"menu_pools.csv"_s, "pool,menu,name,choices,dishes\n1,701,Primo,1,201 999\n",
         u"menu_pools.csv:2: dishes: no dish 999"_s},
        {u"menu_pools.csv"_s, "pool,menu,name,choices,dishes\n1,101,Primo,1,201\n",
         u"menu_pools.csv:2: menu: dish 101 is not a menu"_s},
        {u"waiters.csv"_s, "code,name\n1,\"Mario\tRossi\"\n",
         u"waiters.csv:2: name: holds a control character (U+0009)"_s},
        {u"waiters.csv"_s, "code,name\n1,Mario Rossi\n50,Ittica\n",
         u"waiters.csv:3: code 50 is an account that is not a waiter"_s},
        {u"waiters.csv"_s, "code,name,password\n1,Mario Rossi,\xe2\x82\xacuro\n", kNotOnTheKeypad},
        {u"waiters.csv"_s, "code,name,password\n1,Mario Rossi,porto\n", kNotOnTheKeypad},
        {u"waiters.csv"_s, "code,name,password\n1,Mario Rossi,12 34\n", kNotOnTheKeypad},
        {u"waiters.csv"_s, "code,name\n1,Ma\"rio\n",
         u"waiters.csv:2: a quote in the middle of a field (quote the whole field and double the quotes inside it)"_s},
        {u"waiters.csv"_s, "code,name\n1,Mario\n2,\"Giulia\n",
         u"waiters.csv:3: a quoted field is not closed"_s},
        {u"waiters.csv"_s, "code,name\n1,\"Mario\nRossi\"\n2,Giu\"lia\n",
         u"waiters.csv:4: a quote in the middle of a field (quote the whole field and double the quotes inside it)"_s},
        {u"waiters.csv"_s, "code,name\n1,Nicol\xe8\n",
         u"waiters.csv:2: not UTF-8 text (save the file as \"CSV UTF-8\")"_s},
        {u"waiters.csv"_s, "code,name\n1,Mario,Rossi\n",
         u"waiters.csv:2: 3 fields, but the header has 2 columns"_s},
        {u"waiters.csv"_s, "code,name,change_quantities\n1,Mario,forse\n",
         u"waiters.csv:2: change_quantities: \"forse\" is neither yes nor no"_s},
        {u"tables.csv"_s, "code,name,colour\n1,Tavolo 1,blu\n", u"tables.csv:1: unknown column \"colour\""_s},
        {u"tables.csv"_s, without(u"tables.csv"_s, "2,"),
         u"tables.csv: table 2 has orders and cannot be removed"_s},
        {u"categories.csv"_s, without(u"categories.csv"_s, "9,"),
         u"categories.csv: category 9 is missing but dish 901 is in it"_s},
        {u"table_joins.csv"_s, "table,main_table\n13,13\n",
         u"table_joins.csv:2: table 13 is joined to itself"_s},
        {u"printers.csv"_s, "number,name\n1,Cassa\n2,Bar_2\n",
         u"printers.csv:3: name: may not hold \"|\" or \"_\""_s},
        {u"settings.csv"_s, "key,value\n7Ext_Rc_EthECRList,2_Bar\n",
         u"settings.csv:2: key: 7Ext_Rc_EthECRList comes from printers.csv"_s},
        {u"settings.csv"_s, "key,value\nHR_Messaggi,si\nHR_Mesaggi,si\n",
         u"settings.csv:3: key: HR_Mesaggi is no setting the host reads (docs/settings.md)"_s},
        {u"settings.csv"_s, "key,value\n2Ext_Palm_Qv_DiskLog,yes\n",
         u"settings.csv:2: value: 2Ext_Palm_Qv_DiskLog takes \"si\" or \"no\", not \"yes\""_s},
        {u"hidden_tables.csv"_s, "table\n40\n77\n", u"hidden_tables.csv:3: table: no table 77"_s},
        {u"cards.csv"_s, "card,type,weekdays,expires\n1000,0,127,31/02/2027\n",
         u"cards.csv:2: expires: \"31/02/2027\" is not a date (2026-12-31 or 31/12/2026)"_s},
        {u"dish.csv"_s, "code\n1\n",
         u"dish.csv: not a file of the restaurant set (see docs/restaurant-files.md)"_s},
    };
    // Taken once, then compared only after all cases and the several-file run, so a write by any
    // of them shows at the end.
    const QString before = dump(url);
    // NascondiTav.txt is where the hidden tables are written, so a refused import must also leave
    // its bytes as they are.
    const QByteArray hiddenBefore = readAll(QDir(text).filePath(u"NascondiTav.txt"_s));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // A fresh numbered folder holds only this case's file, so no earlier case's file is read
        // along with it.
        const QString folder = folderOf(u"bad%1"_s.arg(++n), {{c.file, c.content}});
        // --files is given every time, so hidden_tables.csv gets past the need for a text folder
        // and reaches its own row checks.
        r = ctl(url, {u"import"_s, folder, u"--files"_s, text});
        EXPECT_EQ(r.code, 1);
        // Exactly one problem line, then the refusal. Nothing is printed on stdout for a refused
        // import.
        EXPECT_EQ(r.err, c.expected + u'\n' + kRefusal);
        EXPECT_EQ(r.out, QString());
    }
    // Every problem of every file, in the set's order of files and then by line.
    r = ctl(url,
            {u"import"_s, folderOf(u"several"_s, {{u"variations.csv"_s, "code,category,name,scancode\n"
                                                                        "251,2,A,100\n252,2,\"B\x01\",5\n"},
                                                  {u"waiters.csv"_s, "code,name\n1,\n"}})});
    // Checking does not stop at the first problem. The bad scancode and the control character on
    // the next line of the same file are both reported, so the count becomes 3.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, u"waiters.csv:2: name: missing\n"
                     u"variations.csv:2: scancode: 100 is out of range (1 to 99)\n"
                     u"variations.csv:3: name: holds a control character (U+0001)\n"
                     u"quarvoctl: import refused, 3 problems in the files: nothing was changed\n"_s);
    // These two checks cover every case above and the several-file run.
    EXPECT_EQ(dump(url), before);
    EXPECT_EQ(readAll(QDir(text).filePath(u"NascondiTav.txt"_s)), hiddenBefore);
}

// What a spreadsheet saves, in an Italian locale and in an English one, reads as the same
// restaurant.
TEST_F(RestaurantFiles, SpreadsheetDialectsReadTheSame)
{
    // Both dialects hold the same two categories and dishes. The Italian one has a UTF-8 BOM,
    // semicolons, CRLF endings, decimal commas and a trailing row of empty fields. The English one
    // has commas, LF endings and decimal points. In both, the quoted dish name holds a semicolon
    // and doubled quotes.
    const QList<std::pair<QString, QList<std::pair<QString, QByteArray>>>> dialects = {
        {u"italian"_s,
         {{u"categories.csv"_s, "\xEF\xBB\xBF"
                                "code;name;scancode\r\n2;Primi;2\r\n6;Bevande;\r\n;;\r\n"},
          {u"dishes.csv"_s, "\xEF\xBB\xBF"
                            "code;category;name;price_1;price_2\r\n"
                            "1;2;\"Pasta; fagioli \"\"vera\"\"\";12,50;13\r\n"
                            "2;6;Caffè;1,5;\r\n"
                            ";;;;\r\n"}}},
        {u"english"_s,
         {{u"categories.csv"_s, "code,name,scancode\n2,Primi,2\n6,Bevande,\n"},
          {u"dishes.csv"_s, "code,category,name,price_1,price_2\n"
                            "1,2,\"Pasta; fagioli \"\"vera\"\"\",12.50,13\n"
                            "2,6,Caffè,1.50,\n"}}},
    };
    const QString url = database.url();
    QString first;
    // The dialects import one after the other into the same database, so the second must store
    // exactly what the first stored.
    for (const auto &[name, files] : dialects) {
        SCOPED_TRACE(name.toStdString());
        const CtlRun r = ctl(url, {u"import"_s, folderOf(name, files)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(scalar(url, u"SELECT DESCRIZIONE FROM PIATTI WHERE CODICE = 1"_s),
                  u"Pasta; fagioli \"vera\""_s);
        EXPECT_EQ(scalar(url, u"SELECT DESCRIZIONE FROM PIATTI WHERE CODICE = 2"_s), u"Caffè"_s);
        EXPECT_EQ(
            scalar(url, u"SELECT PREZZO FROM LISTINIPIATTI WHERE CODICEPIATTO = 1 AND CODICELISTINO = 1"_s)
                .toDouble(),
            12.5);
        // Three price rows: dish 1 has price_1 and price_2, while dish 2 has only price_1, since
        // its empty price_2 adds no row. The row of empty fields adds nothing.
        EXPECT_EQ(scalar(url, u"SELECT COUNT(*) FROM LISTINIPIATTI"_s), u"3"_s);
        // Category 6 has an empty scancode, and it reads back as empty text.
        EXPECT_EQ(scalar(url, u"SELECT SCANCODE FROM CPIATTI WHERE CODICE = 6"_s), QString());
        // `first` is empty only until the first dialect's dump is taken, so the second dialect is
        // compared against that dump.
        if (first.isEmpty())
            first = dump(url);
        else
            EXPECT_EQ(dump(url), first) << "the second dialect changed something";
    }
    // A quoted separator of the file itself, and a quoted line break.
    const CtlRun r =
        ctl(url, {u"import"_s, folderOf(u"quoted"_s, {{u"dishes.csv"_s, "code,category,name\n"
                                                                        "1,2,\"Pasta, fagioli\"\n"
                                                                        "2,6,\"Caff\xc3\xa8\n"
                                                                        "corretto\"\n"}})});
    EXPECT_EQ(r.code, 1) << r.out.toStdString();
    EXPECT_EQ(r.err, u"dishes.csv:3: name: holds a control character (U+000A)\n"_s + kRefusal);
}

// A dry run says what an import would do and does nothing; the import does it; the same files
// again change nothing, and a changed price is the one change.
TEST_F(RestaurantFiles, DryRunThenImportThenTheSameFilesChangeNothing)
{
    const QString url = database.url();
    // Semicolons, CRLF endings and the decimal comma of "11,00" go through the same reading on a
    // small set as well.
    const QString folder =
        folderOf(u"set"_s, {{u"categories.csv"_s, "code;name\r\n2;Primi\r\n"},
                            {u"dishes.csv"_s, "code;category;name;price_1\r\n1;2;Lasagne;11,00\r\n"},
                            {u"waiters.csv"_s, "code;name;password\r\n7;Anna;2468\r\n"}});
    // The fresh database's dump, which the dry run must leave as it is.
    const QString empty = dump(url);
    CtlRun r = ctl(url, {u"import"_s, folder, u"--dry-run"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString changes = u"waiters.csv:2: waiter 7 added\n"
                            u"categories.csv:2: category 2 added\n"
                            u"dishes.csv:2: dish/price list 1/1 added\n"
                            u"dishes.csv:2: dish 1 added\n"_s;
    EXPECT_EQ(r.out, changes + u"4 changes would be made (dry run: nothing was written)\n"_s);
    EXPECT_EQ(dump(url), empty);

    r = ctl(url, {u"import"_s, folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, changes + u"4 changes made\n"_s);
    // The stored password is the encoded form, not the digits as typed.
    EXPECT_EQ(scalar(url, u"SELECT PASSWD FROM ANAGRAF WHERE ID = 7"_s), encodeWaiterPassword(u"2468"_s));
    const QString imported = dump(url);
    EXPECT_NE(imported, empty);

    // The same folder again: every row matches what is stored, so there are no change lines and no
    // count.
    r = ctl(url, {u"import"_s, folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Nothing to change\n"_s);
    EXPECT_EQ(dump(url), imported);

    // Only the price moves, from 11,00 to 11,50, so only the dish/price list row is reported,
    // naming the changed column.
    writeFile(QDir(folder).filePath(u"dishes.csv"_s), "code;category;name;price_1\r\n1;2;Lasagne;11,50\r\n");
    r = ctl(url, {u"import"_s, folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"dishes.csv:2: dish/price list 1/1 changed: price\n1 change made\n"_s);
}

// A waiter's password: given, it is set; empty, the stored one stays; "-" removes it, and an export
// with the passwords writes "-" for a waiter without one, so that its file imports as it is.
TEST_F(RestaurantFiles, APasswordIsSetKeptAndRemoved)
{
    const QString url = database.url();
    // COALESCE turns a missing password into "(none)", so it is not mistaken for an empty one.
    const QString stored = u"SELECT COALESCE(PASSWD, '(none)') FROM ANAGRAF WHERE ID = 7"_s;
    // The steps run in order on one database, each on the state left by the one before. 1357 is
    // set, then an empty field and a missing column both keep it. "-" removes it, and a second "-"
    // finds nothing to change. Finally a quoted "2,5" is stored, a password holding the keypad's
    // comma.
    const struct
    {
        QByteArray file;
        QString out;
        QString password;
    } steps[] = {
        {"code,name,password\n7,Anna,1357\n", u"waiters.csv:2: waiter 7 added\n1 change made\n"_s,
         encodeWaiterPassword(u"1357"_s)},
        {"code,name,password\n7,Anna,\n", u"Nothing to change\n"_s, encodeWaiterPassword(u"1357"_s)},
        {"code,name\n7,Anna\n", u"Nothing to change\n"_s, encodeWaiterPassword(u"1357"_s)},
        {"code,name,password\n7,Anna,-\n", u"waiters.csv:2: waiter 7 changed: password\n1 change made\n"_s,
         u"(none)"_s},
        {"code,name,password\n7,Anna,-\n", u"Nothing to change\n"_s, u"(none)"_s},
        {"code,name,password\n7,Anna,\"2,5\"\n",
         u"waiters.csv:2: waiter 7 changed: password\n1 change made\n"_s, encodeWaiterPassword(u"2,5"_s)},
    };
    int n = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.file.toStdString());
        // Each step has its own folder, so only its own waiters.csv is read.
        const CtlRun r =
            ctl(url, {u"import"_s, folderOf(u"step%1"_s.arg(++n), {{u"waiters.csv"_s, s.file}})});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, s.out);
        EXPECT_EQ(scalar(url, stored), s.password);
    }

    // Waiter 7 has no password and waiter 8 has "1", so the export shows both forms.
    ASSERT_EQ(
        ctl(url, {u"import"_s, folderOf(u"two"_s, {{u"waiters.csv"_s, "code,name,password\n7,Anna,-\n8,Bea,"
                                                                      "1\n"}})})
            .code,
        0);
    // With --passwords, waiter 7's missing password is written as "-". The columns the imported
    // file left out are still written, each as no.
    const CtlRun r = ctl(url, {u"export"_s, path(u"out"_s), u"--passwords"_s});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(path(u"out/waiters.csv"_s)), "code,name,password,change_quantities,print_bills,free_"
                                                   "tables\n7,Anna,-,no,no,no\n8,Bea,1,no,no,no\n");
}

// The files of `folder`, by name.
std::map<QString, QByteArray> filesOf(const QString &folder)
{
    // std::map keeps the names sorted, so two folders compare equal only with the same names and
    // the same bytes for each.
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files[name] = readAll(QDir(folder).filePath(name));
    return files;
}

// The demo, exported with its passwords into an empty database and exported again, gives the same
// files byte for byte; the waiters' stored passwords are the demo's. The same files without their
// passwords imported into the demo itself change nothing.
TEST_F(RestaurantFiles, TheDemoExportedAndImportedIsTheSameRestaurant)
{
    // A second database holds the demo, so the export can be imported into the fixture's empty one
    // and both can be queried side by side.
    TestDatabase demo;
    QUARVO_REQUIRE_DATABASE(demo);
    initDemo(demo.url(), path(u"demo-text"_s));
    CtlRun r = ctl(demo.url(),
                   {u"export"_s, path(u"first"_s), u"--passwords"_s, u"--files"_s, path(u"demo-text"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A new text folder is given, so the hidden tables are written there and the second export
    // reads them back from it.
    r = ctl(database.url(), {u"import"_s, path(u"first"_s), u"--files"_s, path(u"new-text"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = ctl(database.url(),
            {u"export"_s, path(u"second"_s), u"--passwords"_s, u"--files"_s, path(u"new-text"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    const auto first = filesOf(path(u"first"_s));
    // A complete export with the text folder given is twelve files.
    EXPECT_EQ(first.size(), 12u);
    EXPECT_EQ(filesOf(path(u"second"_s)), first);
    // scalar returns only the first row, so this compares the waiter with the lowest ID that has a
    // password, as "id:encoded".
    const QString passwords = u"SELECT ID || ':' || COALESCE(PASSWD, '-') FROM ANAGRAF WHERE CAMERIERE = 'S' "
                              u"AND PASSWD IS NOT NULL ORDER BY ID"_s;
    EXPECT_EQ(scalar(database.url(), passwords), scalar(demo.url(), passwords));
    // In the demo that waiter is 2, with password 1234.
    EXPECT_EQ(scalar(database.url(), passwords), u"2:"_s + encodeWaiterPassword(u"1234"_s));

    // Without the text folder there are no hidden tables to write: an earlier export's go.
    QDir().mkpath(path(u"plain"_s));
    // A hidden_tables.csv is left in the folder as an earlier export would leave it.
    writeFile(path(u"plain/hidden_tables.csv"_s), "table\n1\n");
    r = ctl(demo.url(), {u"export"_s, path(u"plain"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(u"Removed what an earlier export left there: hidden_tables.csv\n"_s))
        << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(path(u"plain/hidden_tables.csv"_s)));
    // Without --passwords the column is still written, left empty, and waiter 2's
    // change_quantities is yes.
    EXPECT_TRUE(readAll(path(u"plain/waiters.csv"_s)).contains("2,Giulia Bianchi,,yes,no,no\n"));
    const QString before = dump(demo.url());
    // Empty passwords keep the stored ones, so importing this export into the demo finds nothing
    // to change.
    r = ctl(demo.url(), {u"import"_s, path(u"plain"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Nothing to change\n"_s);
    EXPECT_EQ(dump(demo.url()), before);

    // Joins alone: a table the file leaves out is joined to nothing.
    r = ctl(demo.url(),
            {u"import"_s, folderOf(u"joins"_s, {{u"table_joins.csv"_s, "table,main_table\n13,12\n"}})});
    // Table 13 is already joined to 12 in the demo, so that is no change. Table 14 is left out of
    // the file and so loses its main table, which is the one change. Afterwards only one table has
    // a main table.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"table_joins.csv: table 14 changed: main_table\n1 change made\n"_s);
    EXPECT_EQ(scalar(demo.url(), u"SELECT COUNT(*) FROM TAVOLI WHERE TAVPRINC IS NOT NULL"_s), u"1"_s);
}

// The worked example of the docs is the demo as export writes it (the cards' expiry dates aside,
// which follow the day the demo is made).
TEST_F(RestaurantFiles, TheExampleIsTheDemoExported)
{
    initDemo(database.url(), path(u"text"_s));
    const CtlRun r =
        ctl(database.url(), {u"export"_s, path(u"demo"_s), u"--passwords"_s, u"--files"_s, path(u"text"_s)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Index 7 of each cards.csv line, the expiry, is cleared. Each rejoined line gets a newline,
    // and the split's trailing empty piece adds one on both sides alike.
    const auto withoutExpiry = [](std::map<QString, QByteArray> files) {
        QByteArray cards;
        for (const QByteArray &line : files[u"cards.csv"_s].split('\n')) {
            QList<QByteArray> fields = line.split(',');
            if (fields.size() > 7)
                fields[7].clear();
            cards += fields.join(',') + '\n';
        }
        files[u"cards.csv"_s] = cards;
        return files;
    };
    // QUARVO_SOURCE_DIR gives the source tree that holds the example folder and the docs.
    const QString source = qEnvironmentVariable("QUARVO_SOURCE_DIR");
    const auto example = filesOf(source + u"/examples/demo-restaurant"_s);
    EXPECT_EQ(withoutExpiry(example), withoutExpiry(filesOf(path(u"demo"_s))));

    // The docs quote it: a block under a file's name holds lines of that file.
    static const QRegularExpression quoted(u"^`([a-z_]+\\.csv)`\n```csv \\1\n(.*?)```"_s,
                                           QRegularExpression::MultilineOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // The pattern matches a line with a file name in backticks, then a csv fence tagged with that
    // same name (the backreference), and lazily everything up to the next closing fence. Each
    // non-empty line quoted there, with its newline, must occur in that example file.
    int blocks = 0;
    for (const auto &m :
         quoted.globalMatch(QString::fromUtf8(readAll(source + u"/docs/restaurant-files.md"_s)))) {
        ++blocks;
        const auto file = example.find(m.captured(1));
        ASSERT_NE(file, example.end()) << m.captured(1).toStdString();
        for (const QString &line : m.captured(2).split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(file->second.contains((line + u'\n').toUtf8()))
                << m.captured(1).toStdString() << ": " << line.toStdString();
    }
    // At least three blocks must match, so a docs format the pattern no longer reads cannot pass
    // with nothing checked.
    EXPECT_GE(blocks, 3);
}

// A file holds all of its kind, a column it leaves out keeps what is stored; settings.csv only
// adds and changes; printers become their two settings; the hidden tables go to the text folder,
// which must be given.
TEST_F(RestaurantFiles, WhatAFileListsLeavesOutAndWritesElsewhere)
{
    const QString url = database.url();
    CtlRun r =
        ctl(url, {u"import"_s,
                  folderOf(u"first"_s, {{u"tables.csv"_s, "code,name,service_percent\n1,A,10\n2,B,\n"},
                                        {u"settings.csv"_s, "key,value\nR_CodCoperto,901\n"},
                                        {u"printers.csv"_s, "number,name\n1,Cassa\n3,Bar\n2,Sala\n"}})});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Printer 1 becomes the default description. The others, sorted by number, become number_name
    // joined by "|": 3,Bar and 2,Sala give "2_Sala|3_Bar". That format is why printers.csv refuses
    // "|" and "_" in a name.
    EXPECT_EQ(scalar(url, u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = '7Ext_Rc_EthECRDefaultDesc'"_s),
              u"Cassa"_s);
    EXPECT_EQ(scalar(url, u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = '7Ext_Rc_EthECRList'"_s),
              u"2_Sala|3_Bar"_s);

    // Table 1 only, printer 1 only, and a hidden table: without --files the set is refused as a
    // whole.
    const QString second = folderOf(u"second"_s, {{u"tables.csv"_s, "code,name\n1,A2\n"},
                                                  {u"settings.csv"_s, "key,value\nHR_Messaggi,si\n"},
                                                  {u"printers.csv"_s, "number,name\n1,Cassa\n"},
                                                  {u"hidden_tables.csv"_s, "table\n1\n"}});
    r = ctl(url, {u"import"_s, second});
    EXPECT_EQ(r.code, 1);
    // Nothing of tables.csv or printers.csv is applied here, as the next import still reports all
    // five changes.
    EXPECT_EQ(r.err, u"hidden_tables.csv: give the host's text folder with --files DIR\n"_s + kRefusal);

    const QString text = path(u"text"_s);
    r = ctl(url, {u"import"_s, second, u"--files"_s, text});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Table 2 is removed because the file leaves it out. With one printer left, the list setting
    // goes. settings.csv adds HR_Messaggi and keeps R_CodCoperto. Rewriting the hidden-table file
    // counts as one change.
    EXPECT_EQ(r.out, u"tables.csv: table 2 removed\n"
                     u"tables.csv:2: table 1 changed: name\n"
                     u"printers.csv: setting 7Ext_Rc_EthECRList removed\n"
                     u"settings.csv:2: setting HR_Messaggi added\n"
                     u"hidden_tables.csv: %1 rewritten\n"
                     u"5 changes made\n"_s.arg(QDir(text).filePath(u"NascondiTav.txt"_s)));
    // tables.csv left out service_percent, so table 1 keeps its 10.
    EXPECT_EQ(scalar(url, u"SELECT SERVIZIO FROM TAVOLI WHERE CODICE = 1"_s).toDouble(), 10.0);
    EXPECT_EQ(scalar(url, u"SELECT VALORE FROM IMPOSTAZIONI WHERE CHIAVE = 'R_CodCoperto'"_s), u"901"_s);
    // NascondiTav.txt ends its line with CRLF, while the export below writes hidden_tables.csv
    // with LF.
    EXPECT_EQ(readAll(QDir(text).filePath(u"NascondiTav.txt"_s)), "1\r\n");

    r = ctl(url, {u"export"_s, path(u"out"_s), u"--files"_s, text});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(path(u"out/hidden_tables.csv"_s)), "table\n1\n");
    // Export writes every column: the percentage with two decimals and the flags as no.
    EXPECT_EQ(readAll(path(u"out/tables.csv"_s)),
              "code,name,service_percent,temporary,not_on_terminals\n1,A2,10.00,no,no\n");
}

TEST_F(RestaurantFiles, BadCommandLinesAreUsageErrors)
{
    // Every one of these command lines exits with 2, apart from the 1 the import gives for files
    // or a folder it refuses.
    const struct
    {
        QStringList args;
        QString err;
    } cases[] = {
        {{u"import"_s}, u"quarvoctl: usage: import FOLDER [--dry-run] [--files TEXT_FOLDER]\n"_s},
        {{u"import"_s, u"a"_s, u"b"_s},
         u"quarvoctl: usage: import FOLDER [--dry-run] [--files TEXT_FOLDER]\n"_s},
        {{u"import"_s, u"a"_s, u"--files"_s}, u"quarvoctl: --files needs a value\n"_s},
        {{u"export"_s, u"--passwords"_s},
         u"quarvoctl: usage: export FOLDER [--passwords] [--files TEXT_FOLDER]\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CtlRun r = ctl(database.url(), c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.err);
    }
    // A folder that does not exist is a refused import, exit code 1, not a usage error.
    const CtlRun r = ctl(database.url(), {u"import"_s, path(u"nowhere"_s)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, u"quarvoctl: no folder %1\n"_s.arg(path(u"nowhere"_s)));
}

// A statement the database refuses half-way (a trigger stands for any failure the checks cannot
// foresee) leaves nothing of the import: the rows written before it are rolled back too.
TEST_F(RestaurantFiles, ADatabaseFailureHalfWayLeavesNothingOfTheImport)
{
    const QString url = database.url();
    {
        // The connection lives only in this block, so it is gone before quarvoctl runs.
        HostDatabase db(url);
        ASSERT_TRUE(db.open()) << db.lastError().toStdString();
        // PostgreSQL needs a plpgsql trigger function, while SQLite raises the abort in the
        // trigger body. Either way only dish 999 is refused.
        if (TestDatabase::postgres()) {
            db.execute(
                u"CREATE FUNCTION refuse_dish() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'dish refused'; "
                u"END $$ LANGUAGE plpgsql"_s);
            db.execute(
                u"CREATE TRIGGER refuse_dish BEFORE INSERT ON PIATTI FOR EACH ROW WHEN (NEW.CODICE = 999) "
                u"EXECUTE FUNCTION refuse_dish()"_s);
        } else {
            db.execute(u"CREATE TRIGGER refuse_dish BEFORE INSERT ON PIATTI WHEN NEW.CODICE = 999 "
                       u"BEGIN SELECT RAISE(ABORT, 'dish refused'); END"_s);
        }
    }
    const QString empty = dump(url);
    const CtlRun r =
        ctl(url,
            {u"import"_s, folderOf(u"set"_s, {{u"waiters.csv"_s, "code,name\n1,Anna\n"},
                                              {u"categories.csv"_s, "code,name\n2,Primi\n"},
                                              {u"dishes.csv"_s, "code,category,name,price_1\n1,2,Lasagne,11\n"
                                                                "999,2,Rifiutato,1\n"}})});
    // Waiter 1, category 2 and dish 1 pass every check. Still the dump must equal the empty one,
    // so none of the earlier rows may stay.
    EXPECT_EQ(r.code, 1);
    // The database's own message reaches stderr after the tool's prefix.
    EXPECT_TRUE(r.err.contains(u"quarvoctl: "_s) && r.err.contains(u"dish refused"_s)) << r.err.toStdString();
    EXPECT_EQ(dump(url), empty);
}

} // namespace
