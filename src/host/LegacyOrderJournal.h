#pragma once

#include "host/OrderJournal.h"

#include <QList>
#include <QString>

#include <optional>

namespace quarvo {

// The order journal as hosts before the journal's log kept it: an SQLite file with one row per
// table. Read only to take its rows over; the file is not changed (a file left in WAL mode is
// opened for writing so that SQLite can read its WAL, unless `readOnly`).
struct LegacyOrderJournal
{
    // The legacy journal's file in `dataDir`.
    static QString fileIn(const QString &dataDir);
    // Every row, in the order the tables became pending; nullopt with the reason in `error` when
    // the file cannot be read.
    static std::optional<QList<PendingOrder>> read(const QString &file, bool readOnly, QString &error);
    // Removes the file with its WAL companions; false when one of them stays.
    static bool remove(const QString &file);
};

} // namespace quarvo
