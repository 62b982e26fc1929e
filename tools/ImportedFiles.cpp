/*
 * Reads each file of the restaurant set from one folder, parses it and checks its header, every
 * value and its duplicate keys, without comparing one file with another. The constructor walks
 * restaurantFiles() in order and gives every format an ImportFile entry, including formats whose
 * file is absent. It hands each readable file's CSV to parse(), which keeps only rows whose values
 * all parsed. Each problem goes through fail() into one sorted map, and report() writes that map
 * in order after the import is refused.
 */
#include "ImportedFiles.h"

#include "CsvFile.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace quarvo {

void ImportedFiles::fail(const QString &file, int line, const QString &text)
{
    problems.emplace(std::tuple{int(fileOrder.value(file)), line, int(problems.size())},
                     line > 0 ? u"%1:%2: %3"_s.arg(file).arg(line).arg(text) : u"%1: %2"_s.arg(file, text));
}

ImportedFiles::ImportedFiles(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        throw QvoError(kRefused, u"no folder %1"_s.arg(folder));
    QSet<QString> known;
    for (const FileFormat &format : restaurantFiles()) {
        // The position is recorded before the file is looked for, so an absent file still has its
        // place in the problem order.
        fileOrder.insert(format.name, fileOrder.size());
        known.insert(format.name);
        ImportFile &f = files[format.name];
        f.format = &format;
        QFile file(dir.filePath(format.name));
        if (!file.exists())
            continue;
        // A file that exists but cannot be opened keeps present false, and its problem alone
        // refuses the import.
        if (!file.open(QIODevice::ReadOnly)) {
            fail(format.name, 0, u"cannot be read: %1"_s.arg(file.errorString()));
            continue;
        }
        f.present = true;
        try {
            parse(f, readCsv(file.readAll()));
        } catch (const CsvError &e) {
            fail(format.name, e.line, e.text);
        }
    }
    // Any other *.csv in the folder is reported, so a misnamed file cannot pass by being ignored.
    for (const QString &name : dir.entryList({u"*.csv"_s}, QDir::Files))
        if (!known.contains(name))
            fail(name, 0, u"not a file of the restaurant set (see docs/restaurant-files.md)"_s);
}

void ImportedFiles::parse(ImportFile &f, const CsvTable &table)
{
    const FileFormat &format = *f.format;
    // Holds one entry per header field, index-aligned with the row fields. An unknown header gets
    // nullptr, so its fields are skipped without shifting the later columns.
    QList<const CsvColumn *> columns;
    for (const QString &raw : table.header) {
        // Headers are trimmed and then matched case-insensitively, and given stores each column's
        // own header spelling.
        const QString header = raw.trimmed();
        const CsvColumn *c = format.column(header);
        if (!c)
            fail(format.name, 1, u"unknown column \"%1\""_s.arg(header));
        else if (f.given.contains(QString::fromUtf16(c->header)))
            fail(format.name, 1, u"column \"%1\" given twice"_s.arg(header));
        else
            f.given.insert(QString::fromUtf16(c->header));
        columns << c;
    }
    for (const CsvColumn &c : format.columns)
        if (c.required && !f.given.contains(QString::fromUtf16(c.header)))
            fail(format.name, 1, u"missing column \"%1\""_s.arg(QString::fromUtf16(c.header)));
    QHash<QString, int> keyLines;
    for (const CsvRow &raw : table.rows) {
        // Extra fields are refused, but a short row is accepted: its missing trailing fields are
        // parsed as empty text.
        if (raw.fields.size() > columns.size()) {
            fail(format.name, raw.line,
                 u"%1 fields, but the header has %2 columns"_s.arg(raw.fields.size()).arg(columns.size()));
            continue;
        }
        ImportRow row{raw.line, {}};
        bool ok = true;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (!columns[i])
                continue;
            try {
                row.v.insert(QString::fromUtf16(columns[i]->header),
                             parseCsvValue(*columns[i], i < raw.fields.size() ? raw.fields[i] : QString()));
            } catch (const QString &problem) {
                fail(format.name, raw.line, problem);
                ok = false;
            }
        }
        // The first column is the key of every file.
        const QString keyHeader = QString::fromUtf16(format.columns.first().header);
        const QString key = row.v.value(keyHeader).toString();
        if (row.v.contains(keyHeader) && keyLines.contains(key)) {
            fail(format.name, raw.line,
                 u"duplicate %1 %2 (also on line %3)"_s.arg(keyHeader, key).arg(keyLines.value(key)));
            continue;
        }
        if (row.v.contains(keyHeader))
            keyLines.insert(key, raw.line);
        if (ok)
            f.rows << row;
    }
}

void ImportedFiles::report(QTextStream &err) const
{
    for (const auto &[where, text] : problems)
        err << text << '\n';
    const qsizetype n = qsizetype(problems.size());
    // Worked cases: with 1 problem the line says "1 problem", and with 3 it says "3 problems".
    err << u"quarvoctl: import refused, %1 problem%2 in the files: nothing was changed\n"_s.arg(n).arg(
        n == 1 ? u""_s : u"s"_s);
}

} // namespace quarvo
