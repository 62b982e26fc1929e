#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace quarvo {

// The rows of one query, read in full when the query ran (so RecordCount is known up front).
// Cursor use: MoveFirst, then while (!Eof()) { Field(...); MoveNext(); }.
class RecordSet
{
public:
    RecordSet() = default;
    RecordSet(QStringList columns, QVector<QVariantList> rows);

    void MoveFirst() { pos = 0; }
    void MoveNext() { if (pos < rows.size()) ++pos; }
    // True when the cursor is past the last row (always true for an empty set). Named Eof: EOF is a C macro.
    bool Eof() const { return pos >= rows.size(); }
    qint32 RecordCount() const { return qint32(rows.size()); }
    // Value of the column whose name or alias matches `name` case-insensitively; a null QVariant
    // for NULL and whenever the cursor is at EOF. On a row, throws QvoError (kNoSuchColumn) for a
    // name the query does not return, so a misspelt column never reads as an empty value.
    QVariant Field(const QString &name) const;
    // For reading many rows: the index of the column `name` names, as Field finds it (throws the
    // same error for a name the query does not return), and the value at that index on the
    // current row (NULL at EOF).
    int FieldIndex(const QString &name) const;
    const QVariant &FieldAt(int index) const;
    // True when the set has a column of that name (case-insensitive).
    bool HasField(const QString &name) const { return columnIndex(name) >= 0; }
    const QStringList &Columns() const { return columns; }

private:
    int columnIndex(const QString &name) const;

    QStringList columns;
    QVector<QVariantList> rows;
    qsizetype pos = 0;
    mutable int lastColumn = -1; // where the latest name was found
};

} // namespace quarvo
