#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "CsvFile.h"

using namespace Qt::StringLiterals;

namespace quarvo::fuzz {

int csvReader(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString shown = QString::fromUtf8(bytes);
    const int lines = int(bytes.count('\n')) + 1;
    CsvTable table;
    try {
        table = readCsv(bytes);
    } catch (const CsvError &e) {
        // The import reports "FILE:LINE: text": the line must be one of the file.
        require(e.line >= 1 && e.line <= lines && !e.text.isEmpty(), "an error names a line of the file",
                u"line %1: %2\n"_s.arg(e.line).arg(e.text) + shown);
        return 0;
    }
    require(!table.header.isEmpty(), "a table has a header", shown);
    // Lines are counted by line feeds: after a lone CR a row starts on the line the one before ends.
    int previous = 1;
    for (const CsvRow &row : table.rows) {
        require(row.line >= previous && row.line <= lines, "rows in line order, on lines of the file",
                u"line %1 after line %2 of %3\n"_s.arg(row.line).arg(previous).arg(lines) + shown);
        previous = row.line;
        bool blank = true;
        for (const QString &field : row.fields)
            blank = blank && field.trimmed().isEmpty();
        require(!blank, "a row of empty fields is skipped", shown);
    }

    // What the export writes reads back as it was.
    QList<QStringList> rows;
    for (const CsvRow &row : table.rows)
        rows << row.fields;
    const QByteArray written = writeCsv(table.header, rows);
    try {
        const CsvTable again = readCsv(written);
        require(again.header == table.header, "the header reads back", QString::fromUtf8(written));
        require(again.rows.size() == table.rows.size(), "every row reads back", QString::fromUtf8(written));
        for (qsizetype i = 0; i < rows.size(); ++i)
            require(again.rows[i].fields == rows[i], "every field reads back", QString::fromUtf8(written));
    } catch (const CsvError &e) {
        require(false, "what the writer writes can be read", e.text + u"\n"_s + QString::fromUtf8(written));
    }
    return 0;
}

} // namespace quarvo::fuzz
