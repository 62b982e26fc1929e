/*
 * Defines the single description of the restaurant file set that import and export both use. Each
 * FileFormat gives the file name, its columns and the SQL pieces for its rows. Each CsvColumn
 * gives the header, the database column or none, the type, the range and whether the column is
 * required. makeFiles builds the list once, and restaurantFiles keeps it in a static, so pointers
 * into it stay valid for the whole program. Small helpers look up columns and formats and supply
 * the settings that settings.csv leaves to the host.
 */
#include "RestaurantFileSet.h"

#include "content/Settings.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr double kLargestAmount = 1e9;
// Written as fifteen nines, which a double holds exactly.
constexpr double kLargestCard = 999999999999999; // card numbers up to 15 digits

CsvColumn code(const char16_t *header, const char16_t *column)
{
    // Codes are whole numbers from 1 to kLargestCode and are always required.
    return {header, column, CsvType::Whole, 1, kLargestCode, true};
}
CsvColumn whole(const char16_t *header, const char16_t *column, double min, double max, bool required = false)
{
    return {header, column, CsvType::Whole, min, max, required};
}
CsvColumn text(const char16_t *header, const char16_t *column, int longest, bool required = false)
{
    // The range is 0 to longest, the limit for the text column.
    return {header, column, CsvType::Text, 0, double(longest), required};
}
CsvColumn flag(const char16_t *header, const char16_t *column)
{
    return {header, column, CsvType::Flag};
}
CsvColumn amount(const char16_t *header, const char16_t *column)
{
    return {header, column, CsvType::Decimal, -kLargestAmount, kLargestAmount};
}
CsvColumn percent(const char16_t *header, const char16_t *column)
{
    return {header, column, CsvType::Decimal, 0, 100};
}
CsvColumn time(const char16_t *header, const char16_t *column)
{
    return {header, column, CsvType::Time};
}

// Variations have no "menu" column. The four price columns have no database column, and export
// fills them from the per-list price table. Their headers match priceHeader(1) through
// priceHeader(kPriceLists).
QList<CsvColumn> dishColumns(bool variation)
{
    QList<CsvColumn> c = {code(u"code", u"CODICE"), code(u"category", u"CATEGORIA"),
                          text(u"short_name", u"DESCBREVE", 20), text(u"name", u"DESCRIZIONE", 60, true),
                          whole(u"scancode", u"SCANCODE", 1, 99)};
    if (!variation)
        c << flag(u"menu", u"MENU");
    c << flag(u"obsolete", u"OBSOLETO") << flag(u"sold_out", u"ESAURITO")
      << flag(u"no_service_charge", u"NOSERVIZIO") << text(u"unit", u"UM", 5);
    for (const char16_t *price : {u"price_1", u"price_2", u"price_3", u"price_4"})
        c << amount(price, nullptr);
    return c;
}

QList<FileFormat> makeFiles()
{
    using namespace files;
    // Each entry is, in order: name, columns, table, scope and export order. printers.csv and the
    // two hidden files have no table, so export builds their rows separately.
    return {
        {kWaiters,
         {code(u"code", u"ID"), text(u"name", u"NOMINATIVO", 60, true), text(u"password", nullptr, 17),
          flag(u"change_quantities", u"MODQUANTITA"), flag(u"print_bills", u"STAMP_REC_CONTI"),
          flag(u"free_tables", u"LIBERATAVOLO")},
         u"ANAGRAF"_s,
         u"TIPOCONTO = 'D' AND CAMERIERE = 'S'"_s,
         u"ID"_s},
        {kTables,
         {code(u"code", u"CODICE"), text(u"name", u"POSIZIONE", 40), percent(u"service_percent", u"SERVIZIO"),
          flag(u"temporary", u"TAVTEMP"), flag(u"not_on_terminals", u"NOEXPTERMINALI")},
         u"TAVOLI"_s,
         {},
         u"CODICE"_s},
        {kTableJoins,
         {code(u"table", nullptr), code(u"main_table", u"TAVPRINC")},
         u"TAVOLI"_s,
         u"TAVPRINC IS NOT NULL"_s,
         u"CODICE"_s},
        {kPrinters, {code(u"number", nullptr), text(u"name", nullptr, 40, true)}, {}, {}, {}},
        {kCategories,
         {code(u"code", u"CODICE"), text(u"name", u"CATEGORIA", 40, true),
          whole(u"scancode", u"SCANCODE", 1, 99), whole(u"course", u"SEQDEF", 0, 99)},
         u"CPIATTI"_s,
         {},
         u"CODICE"_s},
        {kDishes, dishColumns(false), u"PIATTI"_s, u"VARIAZIONE <> 'S'"_s, u"CODICE"_s},
        {kVariations, dishColumns(true), u"PIATTI"_s, u"VARIAZIONE = 'S'"_s, u"CODICE"_s},
        {kMenuPools,
         {code(u"pool", u"ID"),
          code(u"menu", u"IDPIATTOMENU"),
          text(u"name", u"DESCRIZIONE", 40),
          whole(u"choices", u"RICORRENZE", 1, 99, true),
          {u"dishes", nullptr, CsvType::Text, 0, 100000, true}},
         u"POOLMENU"_s,
         {},
         u"ID"_s},
        {kAgencies, {code(u"code", u"CODICE"), text(u"name", u"RAGSOC", 60)}, u"AGENZIE"_s, {}, u"CODICE"_s},
        {kCards,
         {{u"card", u"TCODE", CsvType::Whole, 1, kLargestCard, true},
          text(u"surname", u"COGNOME", 40),
          text(u"name", u"NOME", 40),
          amount(u"prepaid", u"IMPORTO"),
          amount(u"prepaid_left", u"RESIDUO"),
          amount(u"credit", u"CREDITO"),
          amount(u"credit_left", u"RESIDUOCREDITO"),
          {u"expires", u"SCADENZA", CsvType::Date},
          whole(u"price_list", u"LISTINO", 1, kPriceLists),
          percent(u"discount_percent", u"SCONTO"),
          whole(u"type", u"TIPO", 0, 5, true),
          amount(u"min_charge", u"ADDEBITOMIN"),
          amount(u"max_charge", u"ADDEBITOMAX"),
          whole(u"weekdays", u"GIORNIVALIDITA", 0, 127, true),
          time(u"from_1", u"DALLE1"),
          time(u"to_1", u"ALLE1"),
          time(u"from_2", u"DALLE2"),
          time(u"to_2", u"ALLE2"),
          whole(u"agency", u"CODAGENZIA", 1, kLargestCode)},
         u"TESSERE"_s,
         {},
         u"TCODE"_s},
        {kSettings,
         {text(u"key", u"CHIAVE", 100, true), {u"value", u"VALORE", CsvType::Value, 0, 100000}},
         u"IMPOSTAZIONI"_s,
         ownedSettingsScope(),
         u"CHIAVE"_s},
        {kHiddenTables, {code(u"table", nullptr)}, {}, {}, {}},
        {kHiddenCategories, {code(u"category", nullptr)}, {}, {}, {}},
    };
}

} // namespace

const CsvColumn *FileFormat::column(const QString &header) const
{
    // Matching is case-insensitive and returns the first column that matches. The pointer refers
    // into this FileFormat's list.
    for (const CsvColumn &c : columns)
        if (header.compare(QString::fromUtf16(c.header), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList FileFormat::headers() const
{
    QStringList h;
    for (const CsvColumn &c : columns)
        h << QString::fromUtf16(c.header);
    return h;
}

const QList<FileFormat> &restaurantFiles()
{
    static const QList<FileFormat> all = makeFiles();
    return all;
}

const FileFormat &restaurantFile(const QString &name)
{
    for (const FileFormat &f : restaurantFiles())
        if (f.name == name)
            return f;
    // The name must be one of the set. There is no fallback return.
    Q_UNREACHABLE();
}

bool keypadCanType(const QString &password)
{
    // The password prompt reads digits and the comma key only (the host drops any other key).
    static const QRegularExpression keys(u"^[0-9,]+$"_s);
    // The pattern needs at least one character, so an empty password fails. "1234,5" passes and
    // "12a" fails.
    return keys.match(password).hasMatch();
}

QString priceHeader(int list)
{
    // priceHeader(3) gives "price_3", the header that export's price_ branch parses back.
    return u"price_%1"_s.arg(list);
}

const QStringList &settingsNotInFile()
{
    static const QStringList keys = {kDefaultPrinterKey,      kPrinterListKey,      settingkey::CRCListe,
                                     settingkey::CHKListe,    settingkey::CRCMacro, settingkey::CHKMacro,
                                     u"SYS_OpzioneMessaggi"_s};
    return keys;
}

QString ownedSettingsScope()
{
    // The keys are our own constants, so they may stand in the statement.
    return u"CHIAVE NOT IN ('%1')"_s.arg(settingsNotInFile().join(u"', '"_s));
}

} // namespace quarvo
