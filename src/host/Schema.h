#pragma once

namespace quarvo {

class HostDatabase;

// The schema version this program writes.
constexpr int kSchemaVersion = 6;

// Creates the tables of an empty database and applies the upgrade steps up to `version` that a
// database of an older version lacks, each step with its version number in one transaction.
// Throws QvoError when a step fails, kNotOurDatabase when the database was written by a newer
// program. A `version` below kSchemaVersion only serves the tests of upgrades.
void ensureSchema(HostDatabase &db, int version = kSchemaVersion);

// True when the database holds our schema's version table; reads only. Throws QvoError when the
// catalogue cannot be read.
bool hasSchema(HostDatabase &db);

} // namespace quarvo
