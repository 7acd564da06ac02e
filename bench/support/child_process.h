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

// ffmpeg run with args (after the program's name and -nostdin -hide_banner);
// frames is the last frame count it printed (0 when it made nothing or is not
// installed). With stopAfter above zero it gets SIGINT after that long, on
// which it ends cleanly and prints its count.
struct FfmpegRun {
    ChildRun child;
    double frames = 0;
};
FfmpegRun runFfmpeg(std::vector<std::string> args, std::chrono::milliseconds stopAfter = std::chrono::milliseconds(0));

// Reads the stream at url with `ffmpeg -i url -f null -` for runFor.
FfmpegRun runFfmpegOnStream(const std::string& url, std::chrono::milliseconds runFor);

} // namespace bench
