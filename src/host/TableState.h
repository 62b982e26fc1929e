#pragma once

#include <QDateTime>
#include <QString>

namespace quarvo {

class HostDatabase;

// The next number of a numbering (documents of one type, table occupations); call inside a
// transaction so two programs never get the same number.
qint32 nextNumber(HostDatabase &db, const QString &key);

// Brings the occupation of a table in line with its stored lines, as the table-status list reads
// it: a table with lines is occupied (PROGR >= 1, ORAOCCUPAZ the time it became occupied); a table
// without lines is free (PROGR and ORAOCCUPAZ NULL, STATO 0, no waiter).
void updateOccupation(HostDatabase &db, qint32 table, const QDateTime &now);

// QvoError (kRefused) unless TAVOLI has the table.
void requireTable(HostDatabase &db, qint32 table);

} // namespace quarvo
