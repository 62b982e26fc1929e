/*
 * Brings the owned rows of one database table to the rows a file wants. syncTable reads the rows
 * inside the target's scope, matches them to the wanted rows by the text of their keys, then
 * deletes, inserts and updates, reporting each change. The helpers build that key text, the
 * report's location and the key's WHERE condition.
 */
#include "TableSync.h"

#include "CsvValues.h"

#include "host/HostDatabase.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Joins the key values with '/': key {205, 1} gives "205/1". Stored and wanted rows are matched by
// this text, so a stored 205 and a wanted "205" count as the same row.
QString keyText(const QVariantList &key)
{
    QStringList parts;
    for (const QVariant &v : key)
        parts << v.toString();
    return parts.join(u'/');
}

// "FILE:LINE", or "FILE" for a row no line of the file gives.
QString located(const QString &file, int line)
{
    return line > 0 ? u"%1:%2"_s.arg(file).arg(line) : file;
}

// Keys {CODICEPIATTO, CODICELISTINO} give "CODICEPIATTO = ? AND CODICELISTINO = ?", bound with the
// key values in the same order.
QString keyCondition(const QStringList &keys)
{
    QStringList parts;
    for (const QString &k : keys)
        parts << k + u" = ?"_s;
    return parts.join(u" AND "_s);
}

} // namespace

int syncTable(HostDatabase &db, const SyncTarget &t, const QList<SyncRow> &rows, bool write,
              QStringList &report)
{
    // Only rows inside the scope are read, so rows outside it are never compared, changed or
    // deleted.
    RecordSet stored = db.query(u"SELECT %1 FROM %2%3 ORDER BY %4"_s.arg(
        (t.keys + t.columns).join(u", "_s), t.table, t.scope.isEmpty() ? QString() : u" WHERE "_s + t.scope,
        t.keys.join(u", "_s)));
    QHash<QString, QVariantMap> existing;
    QList<QVariantList> existingKeys; // in key order, for a report that reads the same every time
    for (stored.MoveFirst(); !stored.Eof(); stored.MoveNext()) {
        QVariantList key;
        for (const QString &k : t.keys)
            key << stored.Field(k);
        QVariantMap values;
        for (const QString &c : t.columns)
            values.insert(c, stored.Field(c));
        existing.insert(keyText(key), values);
        existingKeys << key;
    }

    int changes = 0;
    const QString where = keyCondition(t.keys);
    // A key listed twice in `rows` is still one key here.
    QSet<QString> listed;
    for (const SyncRow &row : rows)
        listed.insert(keyText(row.key));
    // Deletions are reported first and name only the file, since a missing row has no line.
    if (t.removeMissing) {
        for (const QVariantList &key : existingKeys) {
            if (listed.contains(keyText(key)))
                continue;
            report << u"%1: %2 %3 removed"_s.arg(t.file, t.noun, keyText(key));
            ++changes;
            if (write)
                db.execute(u"DELETE FROM %1 WHERE %2"_s.arg(t.table, where), key);
        }
    }
    for (const SyncRow &row : rows) {
        const QString id = keyText(row.key);
        const auto found = existing.constFind(id);
        if (found == existing.cend()) {
            report << u"%1: %2 %3 added"_s.arg(located(t.file, row.line), t.noun, id);
            ++changes;
            if (!write)
                continue;
            // A new row is inserted with its key, then the values the file gives, then the
            // target's fixed values.
            QStringList columns = t.keys;
            QVariantList values = row.key;
            for (const QVariantMap &more : {row.values, t.fixed})
                for (auto it = more.cbegin(); it != more.cend(); ++it) {
                    columns << it.key();
                    values << it.value();
                }
            db.execute(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                           t.table, columns.join(u", "_s), QStringList(columns.size(), u"?"_s).join(u", "_s)),
                       values);
            continue;
        }
        QStringList changed, sets;
        QVariantList values;
        // Only the columns the row gives are compared, and the report names each changed one by
        // its label from the file.
        for (auto it = row.values.cbegin(); it != row.values.cend(); ++it) {
            if (sameValue(found->value(it.key()), it.value()))
                continue;
            changed << t.labels.value(it.key(), it.key());
            sets << it.key() + u" = ?"_s;
            values << it.value();
        }
        if (changed.isEmpty())
            continue;
        report << u"%1: %2 %3 changed: %4"_s.arg(located(t.file, row.line), t.noun, id,
                                                 changed.join(u", "_s));
        ++changes;
        if (write)
            db.execute(u"UPDATE %1 SET %2 WHERE %3"_s.arg(t.table, sets.join(u", "_s), where),
                       values + row.key);
    }
    return changes;
}

} // namespace quarvo
