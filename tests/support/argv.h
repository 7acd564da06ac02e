// The argument vector for posix_spawn of a program run by a test or a
// benchmark.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Pointers into args, which must outlive the vector, then the closing null.
inline std::vector<char*> ArgvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace testing_support
