#pragma once

#include "RestaurantFileSet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <map>
#include <tuple>

class QTextStream;

namespace quarvo {

class HostDatabase;
struct CsvTable;

// A row of an imported file: its values by the file's column names (only the columns its header
// has), each already of its column's kind.
struct ImportRow
{
    int line = 0;
    QHash<QString, QVariant> v;

    qlonglong code(const QString &header) const { return v.value(header).toLongLong(); }
    QString text(const QString &header) const { return v.value(header).toString(); }
};

struct ImportFile
{
    const FileFormat *format = nullptr;
    bool present = false;
    QSet<QString> given; // the columns of the header
    QList<ImportRow> rows;
};

// The files of the restaurant set found in a folder, each read and checked on its own (the CSV,
// the columns, every value, duplicate keys), and the problems found so far. A row with a bad value
// is left out of its file's rows.
class ImportedFiles
{
public:
    // Throws QvoError when `folder` does not exist.
    explicit ImportedFiles(const QString &folder);

    // Every file of the set has an entry; `present` says whether it was in the folder.
    ImportFile &operator[](const QString &name) { return files[name]; }

    // Records a problem of `file` at `line` (0: of the whole file).
    void fail(const QString &file, int line, const QString &text);
    bool ok() const { return problems.empty(); }
    // Writes the problems, by file in the set's order and then by line, and the refusal.
    void report(QTextStream &err) const;

private:
    void parse(ImportFile &f, const CsvTable &table);

    QHash<QString, ImportFile> files;
    QHash<QString, qsizetype> fileOrder;
    std::map<std::tuple<int, int, int>, QString> problems;
};

// Checks what the files refer to in each other and in what stays stored (dishes' categories,
// pools' dishes, joins' and hidden codes, cards' agencies, tables with orders, accounts that are
// not waiters, scancodes taken twice, settings that belong elsewhere); `textFolder` says whether
// the hidden files have somewhere to go. Returns the dishes of each pool of menu_pools.csv.
QHash<qlonglong, QList<qlonglong>> checkReferences(HostDatabase &db, ImportedFiles &files, bool textFolder);

} // namespace quarvo
