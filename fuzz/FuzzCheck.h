#pragma once

#include <QString>

namespace quarvo::fuzz {

// Ends the process with `what` and `detail` on stderr when `holds` is false, so libFuzzer keeps
// the input as a crash and a replaying test fails on it.
void require(bool holds, const char *what, const QString &detail = {});

} // namespace quarvo::fuzz
