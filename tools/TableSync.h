#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace quarvo {

class HostDatabase;

// One row a restaurant file wants in a database table: its key values (in the order of
// SyncTarget::keys) and the values of the columns the file gives (a column left out keeps what is
// stored, and a new row gets the column's default).
struct SyncRow
{
    int line = 0; // in the file, for the report
    QVariantList key;
    QVariantMap values; // by database column
};

// The rows of one database table that one file owns.
struct SyncTarget
{
    QString file;  // the file named in the report
    QString noun;  // what a row is called in the report ("dish")
    QString table; // all names below are our own constants, never outside text
    QStringList keys;
    QStringList columns;            // those compared and updated
    QString scope;                  // SQL condition choosing the rows the file owns; "" = every row
    QVariantMap fixed;              // more values of an inserted row
    bool removeMissing = true;      // an owned row the file does not list is deleted
    QHash<QString, QString> labels; // database column -> the file's column name, for the report
};

// Brings the owned rows of `target` to `rows`: inserts the new ones, updates the changed columns,
// deletes (removeMissing) those not listed. With `write` false nothing is written and the report
// says what would be. Appends one line per changed row to `report` ("dishes.csv:4: dish 205
// added", "dishes.csv:5: dish 201 changed: name, price_1", "dishes.csv: dish 999 removed") and
// returns their number. Every value is bound; throws QvoError when a statement fails.
int syncTable(HostDatabase &db, const SyncTarget &target, const QList<SyncRow> &rows, bool write,
              QStringList &report);

} // namespace quarvo
