#pragma once

#include <QtGlobal>

namespace quarvo {

// Error numbers of the QvoError raised by the management-system side.
constexpr qint32 kBadUrl = 3001;         // the database URL cannot be understood
constexpr qint32 kNotReady = 3002;       // the database has not answered yet
constexpr qint32 kDatabaseError = 3003;  // a statement failed; the text carries the engine's reason
constexpr qint32 kRefused = 3004;        // the operation is not allowed now; the text is the reason
constexpr qint32 kTableInUse = 3005;     // another instance holds the table
constexpr qint32 kBadName = 3006;        // a file name that would leave the text-file folder
constexpr qint32 kNoSuchColumn = 3007;   // RecordSet::Field of a column the query does not return
constexpr qint32 kNotOurDatabase = 3008; // no QuarvoHost schema, or one of a newer program
constexpr qint32 kLockLost = 3009;       // at commit: another instance took the table's expired lock over

} // namespace quarvo
