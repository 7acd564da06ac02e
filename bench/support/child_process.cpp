/*
 * Spawns a program found on PATH with its standard output and error joined into one pipe, gathers
 * that text on a reader thread, optionally sends it SIGINT after a delay, then reaps it and
 * reports wall time and its user plus system processor time. The ffmpeg helpers prepend fixed
 * flags and take the last frame counter from the gathered text.
 */
#include "bench/support/child_process.h"
#include "tests/support/argv.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

extern char** environ;

namespace bench {

// The microsecond parts are added before dividing, so 0.6 s user plus 0.5 s system gives 1.1 s
// rather than being cut off.
double cpuSeconds(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ChildRun runChild(std::vector<std::string> args, std::chrono::milliseconds stopAfter)
{
    ChildRun run;
    int out[2];
    // If the pipe cannot be made, run comes back with started false and all figures zero.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    std::vector<char*> argv = testing_support::ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const auto begin = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    run.started = true;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
            run.output.append(buffer, static_cast<size_t>(n));
        }
    });
    if (stopAfter.count() > 0) {
        std::this_thread::sleep_for(stopAfter);
        ::kill(pid, SIGINT);
    }
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The wall time is read before this join, so draining what is left in the pipe is not counted.
    reader.join();
    ::close(out[0]);
    run.cpuSeconds = cpuSeconds(usage);
    return run;
}

FfmpegRun runFfmpeg(std::vector<std::string> args, std::chrono::milliseconds stopAfter)
{
    FfmpegRun run;
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner"});
    run.child = runChild(std::move(args), stopAfter);
    const std::regex counter(R"(frame=\s*([0-9]+))");
    for (auto it = std::sregex_iterator(run.child.output.begin(), run.child.output.end(), counter);
         it != std::sregex_iterator(); ++it) {
        // Each match overwrites the one before, so the last counter printed wins.
        run.frames = std::stod((*it)[1]);
    }
    return run;
}

FfmpegRun runFfmpegOnStream(const std::string& url, std::chrono::milliseconds runFor)
{
    return runFfmpeg({"-i", url, "-f", "null", "-"}, runFor);
}

} // namespace bench
