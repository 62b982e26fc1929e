#include "host/RecordSet.h"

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
    const int c = columnIndex(name);
    if (c < 0 || Eof())
        return {};
    const QVariantList &row = rows[pos];
    return c < row.size() ? row[c] : QVariant();
}

} // namespace quarvo
