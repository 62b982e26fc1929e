/*
 * Implements require(): a false check prints the broken invariant and its detail to stderr, then
 * aborts the process.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace quarvo::fuzz {

void require(bool holds, const char *what, const QString &detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

} // namespace quarvo::fuzz
