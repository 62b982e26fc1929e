#pragma once

#include "CsvValues.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quarvo {

// The files of the restaurant file set and their columns, shared by import and export.
struct FileFormat
{
    QString name;
    QList<CsvColumn> columns;
    QString table;   // the database table of the columns that name one; "" = none
    QString scope;   // the condition choosing this file's rows of `table`; "" = every row
    QString orderBy; // export order

    const CsvColumn *column(const QString &header) const;
    QStringList headers() const;
};

namespace files {
inline const QString kWaiters = QStringLiteral("waiters.csv");
inline const QString kTables = QStringLiteral("tables.csv");
inline const QString kTableJoins = QStringLiteral("table_joins.csv");
inline const QString kPrinters = QStringLiteral("printers.csv");
inline const QString kCategories = QStringLiteral("categories.csv");
inline const QString kDishes = QStringLiteral("dishes.csv");
inline const QString kVariations = QStringLiteral("variations.csv");
inline const QString kMenuPools = QStringLiteral("menu_pools.csv");
inline const QString kAgencies = QStringLiteral("agencies.csv");
inline const QString kCards = QStringLiteral("cards.csv");
inline const QString kSettings = QStringLiteral("settings.csv");
inline const QString kHiddenTables = QStringLiteral("hidden_tables.csv");
inline const QString kHiddenCategories = QStringLiteral("hidden_categories.csv");
} // namespace files

// Every file of the set, in the order they are read and reported.
const QList<FileFormat> &restaurantFiles();
const FileFormat &restaurantFile(const QString &name);

inline constexpr int kPriceLists = 4;
inline constexpr double kLargestCode = 2147483647; // codes are 32-bit numbers on the terminals' side
QString priceHeader(int list);

// waiters.csv's password column: empty keeps the stored password, this marker removes it, and any
// other value is the password itself, which must be one a waiter can type on a terminal's keypad.
inline const QString kNoPassword = QStringLiteral("-");
bool keypadCanType(const QString &password);

// Settings other files or the host itself keep, which settings.csv neither lists nor sets.
inline const QString kDefaultPrinterKey = QStringLiteral("7Ext_Rc_EthECRDefaultDesc");
inline const QString kPrinterListKey = QStringLiteral("7Ext_Rc_EthECRList");
const QStringList &settingsNotInFile();
// The SQL condition of the settings settings.csv owns.
QString ownedSettingsScope();

} // namespace quarvo
