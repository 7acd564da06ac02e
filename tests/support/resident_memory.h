// The resident memory of this process, for tests that check that memory
// stays flat.
#pragma once

#include <unistd.h>

#include <fstream>

namespace testing_support {

// In MB.
inline double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace testing_support
