#pragma once

#include "host/RecordSet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <limits>
#include <optional>
#include <utility>

namespace quarvo {

class HostDatabase;

// A copy of each table's stored lines, kept between openings: a table that is never billed grows
// to thousands of lines, and reading them was most of an opening's cost. A copy is valid while the
// table's line version (VERSIONIRIGHE, raised by the database's own triggers on every change of
// MOVTAV and of a dish's code or menu flag, whoever writes) is the one it was read with. Only the
// columns an opening uses are kept, in a compact form; a table whose lines that form cannot hold
// exactly (a value of another type, a number out of range) is read every time.
// Owned by the database connection that every instance of a host shares; one event-loop thread.
class StoredLines
{
    // One stored line; strings are indices into the copy's pool (0 = NULL).
    struct Line
    {
        qint64 id;
        qint64 linked; // IDMOVCOLLEG
        double quant;
        qint32 dish;
        qint32 printType;
        qint32 seq;
        qint32 menuPool; // IDPOOLMENU
        quint32 description;
        quint32 subAccount;
        quint32 menu;
        quint8 nulls; // which of IDMOVCOLLEG and IDPOOLMENU are NULL
    };
    struct Copy
    {
        qint64 version = -1;
        QStringList columns; // as the query names them
        QStringList pool{QString()};
        QHash<QString, quint32> poolIndex;
        QList<Line> lines; // in the order of the query: SEQ, then ID
    };

public:
    // The lines of table `table` as HostServer::StoredTableLines gives them: the copy when the
    // version is unchanged, else read and kept. The version is read before the lines, so a change
    // made between the two raises it past the copy's and the next opening reads again.
    RecordSet read(HostDatabase &db, qint32 table);
    // Forgets every copy: a new connection may reach a database restored to an older state.
    void clear() { copies.clear(); }

    // What one commit does to a table's lines, for a copy that stays valid after it. Made in the
    // commit's transaction before its first change of the table's lines: it takes the table's copy
    // out and locks the table's version row until the transaction ends (on SQLite the transaction
    // holds the whole database), so no other writer's change of the table's lines can come between
    // the copy and this commit's own changes; the copy is carried on only when its version is the
    // one locked. Each change of a line is told before or after it is made; finish(), last in the
    // transaction, reads back the lines told, those inserted with one query over their IDs. keep()
    // after the transaction committed puts the updated copy in place; a commit that failed keeps
    // nothing, so the next opening reads.
    class Commit
    {
    public:
        Commit(StoredLines &lines, HostDatabase &db, qint32 table);
        Commit(const Commit &) = delete;
        Commit &operator=(const Commit &) = delete;

        // Line `id` was inserted by this commit.
        void inserted(qint64 id);
        // Line `id` had its quantity changed or was deleted.
        void touched(qint64 id);
        // The lines linked to line `id` (IDMOVCOLLEG) are to be deleted.
        void deletingLinkedTo(qint64 id);
        void finish();
        void keep();

    private:
        StoredLines &lines;
        HostDatabase &db;
        qint32 table;
        Copy copy;
        QSet<qint64> ids; // the lines to read back
        // The range of the IDs this commit inserted, read back with one query: no other writer
        // adds lines to the table while the version row is locked.
        qint64 firstInserted = std::numeric_limits<qint64>::max();
        qint64 lastInserted = std::numeric_limits<qint64>::min();
        bool valid = false;
        bool finished = false;
    };

private:
    // The table's version; -1 when no line of it ever changed since the version table exists.
    static qint64 version(HostDatabase &db, qint32 table);
    // All the table's lines, or those with an ID from `ids.first` to `ids.second`.
    static RecordSet query(HostDatabase &db, qint32 table, std::optional<std::pair<qint64, qint64>> ids);
    // Adds the rows of `rs` (those in `only`, when given) to `copy`; false when one of them cannot
    // be held exactly.
    static bool add(Copy &copy, RecordSet &rs, const QSet<qint64> *only = nullptr);
    static RecordSet toRecordSet(const Copy &copy);

    QHash<qint32, Copy> copies;
};

} // namespace quarvo
