#pragma once

namespace quarvo {

// Error numbers of the QvoError raised by the management-system side.
constexpr long kBadUrl = 3001;        // the database URL cannot be understood
constexpr long kNotReady = 3002;      // the database has not answered yet
constexpr long kDatabaseError = 3003; // a statement failed; the text carries the engine's reason
constexpr long kRefused = 3004;       // the operation is not allowed now; the text is the reason
constexpr long kTableInUse = 3005;    // another instance holds the table
constexpr long kBadName = 3006;       // a file name that would leave the text-file folder
constexpr long kNoSuchColumn = 3007;  // RecordSet::Field of a column the query does not return
constexpr long kNotOurDatabase = 3008; // no QuarvoHost schema, or one of a newer program
constexpr long kLockLost = 3009;      // at commit: another instance took the table's expired lock over

} // namespace quarvo
