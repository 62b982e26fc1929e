#pragma once

#include "host/HostServer.h"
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
// MOVTAV and of a dish's code or menu flag, whoever writes) is the one it was read with. A copy is
// what an opening is handed, shared until a commit changes it. A table whose lines hold a value
// of another type or a number out of range is read every time.
// Owned by the database connection that every instance of a host shares; one event-loop thread.
class StoredLines
{
    struct Copy
    {
        qint64 version = -1;
        TableLines lines;
        QHash<QString, quint32> textIndex; // where each of lines.texts is
    };

public:
    // The lines of table `table` as HostServer::StoredTableLines gives them: the copy when the
    // version is unchanged, else read and kept. The version is read before the lines, so a change
    // made between the two raises it past the copy's and the next opening reads again.
    TableLines read(HostDatabase &db, qint32 table);
    // The rows of `rs`, with the columns of the stored lines' query (ID, PIATTO, DESCRIZIONE,
    // QUANT, TIPOSTAMPA, IDMOVCOLLEG, SEQ, IDPOOLMENU, IDCONTOSEP, MENU), as a table's lines.
    // Throws QvoError for a value that is no number where a number belongs, or out of range.
    static TableLines convert(RecordSet rs);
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
    // Adds the rows of `rs` (those in `only`, when given) to `copy`; false when one of them holds a
    // value of another type than its column's, or an ID or number out of range.
    static bool add(Copy &copy, RecordSet &rs, const QSet<qint64> *only = nullptr);

    QHash<qint32, Copy> copies;
};

} // namespace quarvo
