#include "CsvFile.h"

#include <QStringDecoder>

#include <csv.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

struct Reader
{
    QList<QList<QByteArray>> records;
    QList<int> lines;
    QList<QByteArray> fields;
    int line = 1;          // the line being fed to the parser
    int recordLine = 0;    // where the record being collected started
    bool inRecord = false; // a record has started and not ended

    // Called before line `line` is fed: a record that is not under way starts on it, unless the
    // line is blank (the parser skips those).
    void feeding(const QByteArray &text)
    {
        if (!inRecord && !text.trimmed().isEmpty()) {
            recordLine = line;
            inRecord = true;
        }
    }
};

void onField(void *data, size_t size, void *context)
{
    auto *r = static_cast<Reader *>(context);
    r->inRecord = true; // also a record after one ended in the middle of a line (a lone CR)
    r->fields.append(QByteArray(static_cast<const char *>(data), qsizetype(size)));
}

void onRecordEnd(int, void *context)
{
    auto *r = static_cast<Reader *>(context);
    r->records.append(std::move(r->fields));
    r->lines.append(r->recordLine);
    r->fields.clear();
    r->inRecord = false;
}

// The header row decides: a spreadsheet in a locale with the decimal comma separates with ";".
// The header is the first line that holds anything, and a quoted separator does not count.
unsigned char separatorOf(const QByteArray &bytes)
{
    qsizetype commas = 0, semicolons = 0;
    bool quoted = false, started = false;
    for (const char c : bytes) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\n' && started)
            break;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
        started = started || !QChar::isSpace(uchar(c));
    }
    return semicolons > commas ? ';' : ',';
}

QString decodeField(const QByteArray &field, int line)
{
    // A byte-order mark inside a field is the field's own: only the file's leading one was dropped.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(field);
    if (utf8.hasError())
        throw CsvError{line, u"not UTF-8 text (save the file as \"CSV UTF-8\")"_s};
    return text;
}

bool allEmpty(const QStringList &fields)
{
    for (const QString &f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

CsvTable readCsv(const QByteArray &input)
{
    QByteArray bytes = input;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw CsvError{0, u"out of memory"_s};
    const std::unique_ptr<csv_parser, void (*)(csv_parser *)> freed(&parser, csv_free);
    csv_set_delim(&parser, separatorOf(bytes));
    Reader reader;
    // Fed a line at a time, so that each record knows the line it starts on.
    for (qsizetype from = 0; from < bytes.size(); ++reader.line) {
        qsizetype end = bytes.indexOf('\n', from);
        end = end < 0 ? bytes.size() : end + 1;
        const size_t size = size_t(end - from);
        reader.feeding(bytes.mid(from, qsizetype(size)));
        if (csv_parse(&parser, bytes.constData() + from, size, onField, onRecordEnd, &reader) != size)
            throw CsvError{reader.line, u"a quote in the middle of a field (quote the whole field and double "
                                        u"the quotes inside it)"_s};
        from = end;
    }
    if (csv_fini(&parser, onField, onRecordEnd, &reader) != 0)
        throw CsvError{reader.recordLine, u"a quoted field is not closed"_s};

    CsvTable table;
    for (qsizetype i = 0; i < reader.records.size(); ++i) {
        CsvRow row{reader.lines[i], {}};
        for (const QByteArray &field : reader.records[i])
            row.fields.append(decodeField(field, row.line));
        if (allEmpty(row.fields))
            continue;
        if (table.header.isEmpty())
            table.header = row.fields;
        else
            table.rows.append(std::move(row));
    }
    if (table.header.isEmpty())
        throw CsvError{1, u"no header row"_s};
    return table;
}

namespace {

// The reader drops spaces and tabs around an unquoted field, so a field with them at an end is
// quoted like one holding a separator (either: the reader tells them apart by the header's
// unquoted ones), a quote or a line break.
QByteArray csvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool quoted = utf8.contains(',') || utf8.contains(';') || utf8.contains('"') ||
                        utf8.contains('\n') || utf8.contains('\r') ||
                        (!utf8.isEmpty() && (blank(utf8.front()) || blank(utf8.back()))) ||
                        utf8.startsWith("\xEF\xBB\xBF"); // else taken for the file's byte-order mark
    if (!quoted)
        return utf8;
    return '"' + utf8.replace("\"", "\"\"") + '"';
}

void appendRow(QByteArray &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += csvField(fields[i]);
    }
    out += '\n';
}

} // namespace

QByteArray writeCsv(const QStringList &header, const QList<QStringList> &rows)
{
    QByteArray out;
    appendRow(out, header);
    for (const QStringList &row : rows)
        appendRow(out, row);
    return out;
}

} // namespace quarvo
