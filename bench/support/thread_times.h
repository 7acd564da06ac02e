// Processor time of this process's threads, read from /proc: what each step
// of a live path costs, where the steps run on threads of their own.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

namespace bench {

// Seconds per thread name; the main thread (the user-interface thread of
// the benchmarks that show pictures) is "main", threads without a name of
// their own (which keep the program's) are "other".
inline std::map<std::string, double> ThreadTimes()
{
    std::map<std::string, double> times;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return times;
    }
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
    const std::string self = std::to_string(::getpid());
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        unsigned long long ns = 0;
        std::ifstream(task + "/schedstat") >> ns;
        const std::string key = entry->d_name == self ? "main" : name == program ? "other" : name;
        times[key] += static_cast<double>(ns) / 1e9;
    }
    ::closedir(tasks);
    return times;
}

// after less before, per thread name.
inline std::map<std::string, double> Since(
    const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    std::map<std::string, double> spent = after;
    for (const auto& [name, seconds] : before) {
        spent[name] -= seconds;
    }
    return spent;
}

} // namespace bench
