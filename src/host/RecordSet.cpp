#include "host/RecordSet.h"

#include "common/QvoError.h"
#include "host/HostErrors.h"

using namespace Qt::StringLiterals;

namespace quarvo {

RecordSet::RecordSet(QStringList c, QVector<QVariantList> r) : columns(std::move(c)), rows(std::move(r)) {}

int RecordSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RecordSet::Field(const QString &name) const
{
    // Past the last row every column reads as NULL, as the one asked for would.
    if (Eof())
        return {};
    const int c = columnIndex(name);
    if (c < 0)
        throw QvoError(kNoSuchColumn,
                       u"colonna %1 assente dal risultato (%2)"_s.arg(name, columns.join(u", "_s)));
    const QVariantList &row = rows[pos];
    return c < row.size() ? row[c] : QVariant();
}

} // namespace quarvo
