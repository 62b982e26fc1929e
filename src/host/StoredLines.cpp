#include "host/StoredLines.h"

#include "host/HostDatabase.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

enum Column {
    kId,
    kDish,
    kDescription,
    kQuant,
    kPrintType,
    kLinked,
    kSeq,
    kMenuPool,
    kSubAccount,
    kMenu,
    kColumns
};

constexpr quint8 kLinkedNull = 1;
constexpr quint8 kMenuPoolNull = 2;

const QString kLinesSql =
    u"SELECT MT.ID, MT.PIATTO, MT.DESCRIZIONE, MT.QUANT, MT.TIPOSTAMPA, MT.IDMOVCOLLEG, MT.SEQ, "
    "MT.IDPOOLMENU, MT.IDCONTOSEP, P.MENU FROM (MOVTAV MT INNER JOIN PIATTI P ON MT.PIATTO = "
    "P.CODICE) WHERE (MT.TAVOLO = ?)"_s;

bool isInteger(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong;
}

bool fits32(const QVariant &v)
{
    const qlonglong n = v.toLongLong();
    return isInteger(v) && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

QVariant nullOr(bool null, qlonglong v)
{
    return null ? QVariant() : QVariant(v);
}

} // namespace

qint64 StoredLines::version(HostDatabase &db, qint32 table)
{
    RecordSet rs = db.query(u"SELECT VERSIONE FROM VERSIONIRIGHE WHERE TAVOLO = ?"_s, {qlonglong(table)});
    rs.MoveFirst();
    return rs.Eof() ? -1 : rs.Field(u"VERSIONE"_s).toLongLong();
}

RecordSet StoredLines::query(HostDatabase &db, qint32 table, std::optional<std::pair<qint64, qint64>> ids)
{
    if (ids)
        return db.query(kLinesSql + u" AND (MT.ID BETWEEN ? AND ?)"_s,
                        {qlonglong(table), qlonglong(ids->first), qlonglong(ids->second)});
    return db.query(kLinesSql + u" ORDER BY MT.SEQ, MT.ID"_s, {qlonglong(table)});
}

RecordSet StoredLines::read(HostDatabase &db, qint32 table)
{
    const qint64 current = version(db, table);
    const auto found = copies.constFind(table);
    if (found != copies.cend() && found->version == current)
        return toRecordSet(*found);
    copies.remove(table);
    RecordSet rs = query(db, table, std::nullopt);
    Copy copy;
    copy.version = current;
    if (add(copy, rs))
        copies.insert(table, std::move(copy));
    return rs;
}

bool StoredLines::add(Copy &copy, RecordSet &rs, const QSet<qint64> *only)
{
    if (rs.Columns().size() != kColumns)
        return false;
    if (copy.columns.isEmpty())
        copy.columns = rs.Columns();
    const auto text = [&copy](const QVariant &v, quint32 &index) {
        if (!v.isValid()) {
            index = 0;
            return true;
        }
        if (v.typeId() != QMetaType::QString)
            return false;
        const QString s = v.toString();
        const auto known = copy.poolIndex.constFind(s);
        if (known != copy.poolIndex.cend()) {
            index = *known;
            return true;
        }
        index = quint32(copy.pool.size());
        copy.pool.append(s);
        copy.poolIndex.insert(s, index);
        return true;
    };
    const QStringList &columns = rs.Columns();
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        QVariant v[kColumns];
        for (int c = 0; c < kColumns; ++c)
            v[c] = rs.Field(columns[c]);
        if (only && isInteger(v[kId]) && !only->contains(v[kId].toLongLong()))
            continue;
        const bool linkedNull = !v[kLinked].isValid();
        const bool menuPoolNull = !v[kMenuPool].isValid();
        Line line{};
        if (!isInteger(v[kId]) || !fits32(v[kDish]) || v[kQuant].typeId() != QMetaType::Double ||
            !fits32(v[kPrintType]) || !fits32(v[kSeq]) || !(linkedNull || isInteger(v[kLinked])) ||
            !(menuPoolNull || fits32(v[kMenuPool])) || !text(v[kDescription], line.description) ||
            !text(v[kSubAccount], line.subAccount) || !text(v[kMenu], line.menu))
            return false;
        line.id = v[kId].toLongLong();
        line.linked = v[kLinked].toLongLong();
        line.quant = v[kQuant].toDouble();
        line.dish = qint32(v[kDish].toLongLong());
        line.printType = qint32(v[kPrintType].toLongLong());
        line.seq = qint32(v[kSeq].toLongLong());
        line.menuPool = qint32(v[kMenuPool].toLongLong());
        line.nulls = quint8((linkedNull ? kLinkedNull : 0) | (menuPoolNull ? kMenuPoolNull : 0));
        copy.lines.append(line);
    }
    return true;
}

RecordSet StoredLines::toRecordSet(const Copy &copy)
{
    const auto text = [&copy](quint32 index) {
        return index == 0 ? QVariant() : QVariant(copy.pool.at(index));
    };
    QVector<QVariantList> rows;
    rows.reserve(copy.lines.size());
    for (const Line &l : copy.lines)
        rows.append(QVariantList{qlonglong(l.id), qlonglong(l.dish), text(l.description), l.quant,
                                 qlonglong(l.printType), nullOr(l.nulls & kLinkedNull, l.linked),
                                 qlonglong(l.seq), nullOr(l.nulls & kMenuPoolNull, l.menuPool),
                                 text(l.subAccount), text(l.menu)});
    return RecordSet(copy.columns, std::move(rows));
}

StoredLines::Commit::Commit(StoredLines &l, HostDatabase &d, qint32 t) : lines(l), db(d), table(t)
{
    // The row lock (SQLite's transaction holds the whole database's) makes any other writer of
    // this table's lines wait for the end of this transaction: their triggers raise the version.
    const QString lockSql = u"SELECT VERSIONE FROM VERSIONIRIGHE WHERE TAVOLO = ?"_s +
                            (db.engine() == DatabaseUrl::Engine::Postgres ? u" FOR UPDATE"_s : QString());
    const auto locked = [&] {
        RecordSet rs = db.query(lockSql, {qlonglong(table)});
        rs.MoveFirst();
        return rs.Eof() ? std::optional<qint64>()
                        : std::optional<qint64>(rs.Field(u"VERSIONE"_s).toLongLong());
    };
    std::optional<qint64> start = locked();
    if (!start) {
        db.execute(
            u"INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (?, 0) ON CONFLICT (TAVOLO) DO NOTHING"_s,
            {qlonglong(table)});
        start = locked();
    }
    const auto found = lines.copies.find(table);
    if (found == lines.copies.end())
        return;
    copy = std::move(*found);
    lines.copies.erase(found);
    valid = start && copy.version == *start;
}

void StoredLines::Commit::inserted(qint64 id)
{
    if (!valid)
        return;
    ids.insert(id);
    firstInserted = qMin(firstInserted, id);
    lastInserted = qMax(lastInserted, id);
}

void StoredLines::Commit::touched(qint64 id)
{
    if (valid)
        ids.insert(id);
}

void StoredLines::Commit::deletingLinkedTo(qint64 id)
{
    if (!valid)
        return;
    for (const Line &l : std::as_const(copy.lines))
        if (!(l.nulls & kLinkedNull) && l.linked == id)
            ids.insert(l.id);
}

void StoredLines::Commit::finish()
{
    if (!valid)
        return;
    copy.lines.removeIf([this](const Line &l) { return ids.contains(l.id); });
    Copy readBack;
    readBack.pool = copy.pool;
    readBack.poolIndex = copy.poolIndex;
    readBack.columns = copy.columns;
    const auto readRange = [&](qint64 first, qint64 last) {
        RecordSet rs = query(db, table, std::pair(first, last));
        return add(readBack, rs, &ids);
    };
    if (firstInserted <= lastInserted && !readRange(firstInserted, lastInserted)) {
        valid = false;
        return;
    }
    for (qint64 id : std::as_const(ids)) {
        if ((id < firstInserted || id > lastInserted) && !readRange(id, id)) {
            valid = false;
            return;
        }
    }
    copy.pool = std::move(readBack.pool);
    copy.poolIndex = std::move(readBack.poolIndex);
    for (const Line &l : std::as_const(readBack.lines)) {
        const auto at =
            std::lower_bound(copy.lines.cbegin(), copy.lines.cend(), l, [](const Line &a, const Line &b) {
                return a.seq != b.seq ? a.seq < b.seq : a.id < b.id;
            });
        copy.lines.insert(at, l);
    }
    copy.version = version(db, table);
    finished = true;
}

void StoredLines::Commit::keep()
{
    if (valid && finished)
        lines.copies.insert(table, std::move(copy));
}

} // namespace quarvo
