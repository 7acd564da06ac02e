// Runs a reference program for a benchmark and tells what it printed on
// standard error and how much processor time it used.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    bool started = false;
    std::string output; // standard output and standard error
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Runs args[0] (looked up on PATH). With stopAfter above zero, the program
// gets SIGINT after that long; otherwise it runs to its end.
ChildRun runChild(std::vector<std::string> args, std::chrono::milliseconds stopAfter = std::chrono::milliseconds(0));

double cpuSeconds(const rusage& usage);

// Reads the stream at url with `ffmpeg -i url -f null -` for runFor, then
// ends it with SIGINT; frames is the last frame count ffmpeg printed (0 when
// it decoded nothing or is not installed).
struct FfmpegRun {
    ChildRun child;
    double frames = 0;
};
FfmpegRun runFfmpegOnStream(const std::string& url, std::chrono::milliseconds runFor);

} // namespace bench
