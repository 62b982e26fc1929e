#include "host/RecordSet.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

RecordSet::RecordSet(QStringList c, QVector<QVariantList> r) : columns(std::move(c)), rows(std::move(r)) {}

int RecordSet::columnIndex(const QString &name) const
{
    // Rows are read field after field in the same order on every row, mostly with the names the
    // query gave: the column after the last one found, compared exactly, is nearly always it, and
    // an exact comparison costs a fraction of one that ignores case.
    const int n = int(columns.size());
    if (n > 0) {
        const int next = (lastColumn + 1) % n;
        const QString &guess = columns[next];
        if (guess == name || (guess.size() == name.size() && guess.compare(name, Qt::CaseInsensitive) == 0))
            return lastColumn = next;
    }
    for (int i = 0; i < n; ++i)
        if (columns[i] == name)
            return lastColumn = i;
    for (int i = 0; i < n; ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return lastColumn = i;
    return -1;
}

int RecordSet::FieldIndex(const QString &name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw QvoError(kNoSuchColumn,
                       u"colonna %1 assente dal risultato (%2)"_s.arg(name, columns.join(u", "_s)));
    return c;
}

const QVariant &RecordSet::FieldAt(int index) const
{
    static const QVariant null;
    // Past the last row every column reads as NULL, as the one asked for would.
    if (Eof())
        return null;
    const QVariantList &row = rows[pos];
    return index >= 0 && index < row.size() ? row[index] : null;
}

QVariant RecordSet::Field(const QString &name) const
{
    if (Eof())
        return {};
    return FieldAt(FieldIndex(name));
}

} // namespace quarvo
