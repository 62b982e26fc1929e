/*
 * Caches each table's MOVTAV lines as TableLines, reused while the table's VERSIONIRIGHE version
 * equals the one they were read with. read compares that version and either hands out the cached
 * copy or queries every line. Rows are added to the cache only while each one passes `plain`; a
 * table with any other row is converted afresh each time, and the conversion may throw. Commit
 * takes a table's copy out at the start of a transaction and records the IDs it inserts or
 * touches. finish drops those lines, reads them back and merges them in (SEQ, ID) order. keep puts
 * the copy back after the transaction. Texts are stored once per copy and referred to by index.
 */
#include "host/StoredLines.h"

#include "common/Conversions.h"
#include "common/NullSafe.h"
#include "host/HostDatabase.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Positions of the columns in kLinesSql's select list; kColumns is their count and sizes
// Columns::at.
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

const QString kLinesSql =
    u"SELECT MT.ID, MT.PIATTO, MT.DESCRIZIONE, MT.QUANT, MT.TIPOSTAMPA, MT.IDMOVCOLLEG, MT.SEQ, "
    "MT.IDPOOLMENU, MT.IDCONTOSEP, P.MENU FROM (MOVTAV MT INNER JOIN PIATTI P ON MT.PIATTO = "
    "P.CODICE) WHERE (MT.TAVOLO = ?)"_s;

// Only a 64-bit integer value counts; a number held as text or as a double fails.
bool isInteger(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong;
}

// For example, 2147483648 held as an integer fails, because it is past qint32's maximum.
bool fits32(const QVariant &v)
{
    const qlonglong n = v.toLongLong();
    return isInteger(v) && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
}

bool textOrNull(const QVariant &v)
{
    return v.isNull() || v.typeId() == QMetaType::QString;
}

// The columns of the stored lines' query, found once per read.
struct Columns
{
    int at[kColumns];

    // Column positions are looked up by name once, so each row is then read by index.
    explicit Columns(const RecordSet &rs)
    {
        static const QString names[kColumns] = {u"ID"_s,         u"PIATTO"_s, u"DESCRIZIONE"_s, u"QUANT"_s,
                                                u"TIPOSTAMPA"_s, u"IDMOVCOLLEG"_s, u"SEQ"_s, u"IDPOOLMENU"_s,
                                                u"IDCONTOSEP"_s, u"MENU"_s};
        for (int c = 0; c < kColumns; ++c)
            at[c] = rs.FieldIndex(names[c]);
    }
};

// Whether the current row of `rs` holds each value in its column's own type and in range: such a
// row converts without an error, so that reading a commit's lines back can never fail the commit.
bool plain(const RecordSet &rs, const Columns &c)
{
    const QVariant &quant = rs.FieldAt(c.at[kQuant]);
    const QVariant &menuPool = rs.FieldAt(c.at[kMenuPool]);
    // IDMOVCOLLEG is not checked, because append only tests whether it is null.
    return fits32(rs.FieldAt(c.at[kId])) && fits32(rs.FieldAt(c.at[kDish])) &&
           quant.typeId() == QMetaType::Double && roundToLong(quant.toDouble()) &&
           fits32(rs.FieldAt(c.at[kPrintType])) && fits32(rs.FieldAt(c.at[kSeq])) &&
           (menuPool.isNull() || fits32(menuPool)) &&
           textOrNull(rs.FieldAt(c.at[kDescription])) && textOrNull(rs.FieldAt(c.at[kSubAccount])) &&
           textOrNull(rs.FieldAt(c.at[kMenu]));
}

// Appends the current row of `rs` to `to`, its texts kept once through `textIndex`. Throws
// QvoError as NullToLng and NullToStr do.
void append(TableLines &to, QHash<QString, quint32> &textIndex, const RecordSet &rs, const Columns &c)
{
    // Empty or null text yields 0 and adds nothing. Any other text is appended to `to.texts` only
    // the first time it is seen, so lines with the same description share one index.
    const auto text = [&](int column) -> quint32 {
        const QString t = NullToStr(rs.FieldAt(c.at[column]), QString());
        if (t.isEmpty())
            return 0;
        const auto known = textIndex.constFind(t);
        if (known != textIndex.cend())
            return *known;
        const auto added = quint32(to.texts.size());
        to.texts.append(t);
        textIndex.insert(t, added);
        return added;
    };
    TableLines::Line l;
    l.id = NullToLng(rs.FieldAt(c.at[kId]), 0);
    l.dish = NullToLng(rs.FieldAt(c.at[kDish]), 0);
    l.quant = NullToLng(rs.FieldAt(c.at[kQuant]), 0);
    l.printType = NullToLng(rs.FieldAt(c.at[kPrintType]), 0);
    l.seq = NullToLng(rs.FieldAt(c.at[kSeq]), 0);
    l.menuPool = NullToLng(rs.FieldAt(c.at[kMenuPool]), 0);
    l.description = text(kDescription);
    l.subAccount = text(kSubAccount);
    // Only whether the line is linked is kept, not the ID of its main line.
    l.linked = !rs.FieldAt(c.at[kLinked]).isNull();
    l.menu = NullToStr(rs.FieldAt(c.at[kMenu]), QString()) == u"S"_s;
    to.lines.append(l);
}

} // namespace

qint64 StoredLines::version(HostDatabase &db, qint32 table)
{
    RecordSet rs = db.query(u"SELECT VERSIONE FROM VERSIONIRIGHE WHERE TAVOLO = ?"_s, {qlonglong(table)});
    rs.MoveFirst();
    // A table with no version row gets -1. A copy read with -1 stays valid until that row appears.
    return rs.Eof() ? -1 : rs.Field(u"VERSIONE"_s).toLongLong();
}

RecordSet StoredLines::query(HostDatabase &db, qint32 table, std::optional<std::pair<qint64, qint64>> ids)
{
    if (ids)
        return db.query(kLinesSql + u" AND (MT.ID BETWEEN ? AND ?)"_s,
                        {qlonglong(table), qlonglong(ids->first), qlonglong(ids->second)});
    return db.query(kLinesSql + u" ORDER BY MT.SEQ, MT.ID"_s, {qlonglong(table)});
}

TableLines StoredLines::read(HostDatabase &db, qint32 table)
{
    const qint64 current = version(db, table);
    const auto found = copies.constFind(table);
    if (found != copies.cend() && found->version == current)
        return found->lines;
    // The stale copy is dropped first, so a read that throws or is not plain leaves no copy
    // behind.
    copies.remove(table);
    RecordSet rs = query(db, table, std::nullopt);
    Copy copy;
    copy.version = current;
    // When a row is not plain, nothing is cached and the same record set is converted from its
    // first row; that conversion may throw.
    if (!add(copy, rs))
        return convert(std::move(rs));
    return copies.insert(table, std::move(copy))->lines;
}

TableLines StoredLines::convert(RecordSet rs)
{
    TableLines lines;
    if (rs.RecordCount() == 0)
        return lines;
    const Columns c(rs);
    QHash<QString, quint32> textIndex;
    lines.lines.reserve(rs.RecordCount());
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        append(lines, textIndex, rs, c);
    return lines;
}

bool StoredLines::add(Copy &copy, RecordSet &rs, const QSet<qint64> *only)
{
    // An empty table yields an empty copy, which is cached like any other.
    if (rs.RecordCount() == 0)
        return true;
    const Columns c(rs);
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        if (!plain(rs, c))
            return false;
        // `only` holds the IDs this commit recorded. Other lines of the table that fall in the ID
        // range are already in the copy and would otherwise appear twice.
        if (!only || only->contains(rs.FieldAt(c.at[kId]).toLongLong()))
            append(copy.lines, copy.textIndex, rs, c);
    }
    return true;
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
    // With no version row there is nothing to lock, so one is created at 0 and locked. A cached
    // copy read as -1 then no longer matches and is not carried on.
    if (!start) {
        db.execute(
            u"INSERT INTO VERSIONIRIGHE (TAVOLO, VERSIONE) VALUES (?, 0) ON CONFLICT (TAVOLO) DO NOTHING"_s,
            {qlonglong(table)});
        start = locked();
    }
    const auto found = lines.copies.find(table);
    // Without a copy, `valid` stays false and every later call does nothing.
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

void StoredLines::Commit::finish()
{
    if (!valid)
        return;
    QList<TableLines::Line> &kept = copy.lines.lines;
    // Touched and inserted lines are removed here. A deleted line is simply not found when read
    // back, so it stays removed.
    kept.removeIf([this](const TableLines::Line &l) { return ids.contains(l.id); });
    // The lines read back are added at the end, then merged into place.
    const qsizetype unchanged = kept.size();
    const auto readRange = [&](qint64 first, qint64 last) {
        RecordSet rs = query(db, table, std::pair(first, last));
        return add(copy, rs, &ids);
    };
    // Inserted lines come back with one range query. Each touched ID outside that range needs its
    // own query; for example, inserts 501 to 503 plus a touched 40 take two queries.
    if (firstInserted <= lastInserted && !readRange(firstInserted, lastInserted)) {
        // A row that is not plain makes the copy invalid, so keep discards it and the next opening
        // reads the whole table.
        valid = false;
        return;
    }
    for (qint64 id : std::as_const(ids)) {
        if ((id < firstInserted || id > lastInserted) && !readRange(id, id)) {
            valid = false;
            return;
        }
    }
    const auto inOrder = [](const TableLines::Line &a, const TableLines::Line &b) {
        return a.seq != b.seq ? a.seq < b.seq : a.id < b.id;
    };
    // The first `unchanged` lines are already in (SEQ, ID) order from the full query, so only the
    // new tail is sorted before merging.
    std::sort(kept.begin() + unchanged, kept.end(), inOrder);
    std::inplace_merge(kept.begin(), kept.begin() + unchanged, kept.end(), inOrder);
    // The triggers raised the version with this commit's own changes, so it is read again here to
    // match the state after the commit.
    copy.version = version(db, table);
    finished = true;
}

void StoredLines::Commit::keep()
{
    // Without finish, or after a failure, the copy stays out of the cache and the next read
    // queries the whole table.
    if (valid && finished)
        lines.copies.insert(table, std::move(copy));
}

} // namespace quarvo
