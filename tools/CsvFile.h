#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quarvo {

// One data row of a CSV file: its fields and the line of the file it starts on (the header is
// line 1).
struct CsvRow
{
    int line = 0;
    QStringList fields;
};

struct CsvTable
{
    QStringList header;
    QList<CsvRow> rows;
};

// A CSV file that cannot be read: the line where reading stopped and why.
struct CsvError
{
    int line = 0;
    QString text;
};

// Reads a CSV file as spreadsheets save it: UTF-8 with or without a byte-order mark, LF or CRLF
// line ends, "," or ";" as the separator (the one the header row, the first line holding anything,
// uses more outside quotes), fields in double
// quotes holding separators, quotes ("" inside) and line breaks. Spaces around an unquoted field
// are dropped; rows whose fields are all empty are skipped. Throws CsvError for text that is not
// UTF-8, a stray quote, a quoted field left open, or a file without a header row.
CsvTable readCsv(const QByteArray &bytes);

// The file readCsv reads back as `header` and `rows`: UTF-8 without a byte-order mark, "," as the
// separator, LF line ends, a field quoted only when it holds "," or ";", a quote, a line break
// or a space or tab at an end.
QByteArray writeCsv(const QStringList &header, const QList<QStringList> &rows);

} // namespace quarvo
