// What every fuzz target shares: reporting a broken rule so that libFuzzer
// keeps the input, and a private folder for the files a run writes.
#pragma once

#include <QString>

namespace vantrel::fuzz {

// Prints the rule that broke and aborts: libFuzzer saves the input.
[[noreturn]] void fuzzFailure(const QString& what);
inline void fuzzCheck(bool holds, const char* rule)
{
    if (!holds)
        fuzzFailure(rule);
}

// A folder of this process's own, in memory where the system has /dev/shm.
const QString& scratchFolder();

} // namespace vantrel::fuzz
