#include "tests/tools/camera_process.h"

#include "app/common.h"
#include "tests/support/argv.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace testing_support {

std::string CameraBinary()
{
    return ZUVA_CAMERA_BINARY;
}

CameraProcess::~CameraProcess()
{
    stop();
}

bool CameraProcess::start(const std::vector<std::string>& options)
{
    // Calling stop first lets one object be started again.
    stop();
    // A command to a camera that has ended must fail, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the pipe ends out of the child except the two that dup2 places on its
    // standard input and output.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    std::vector<std::string> args = {CameraBinary(), "--address", "127.0.0.1", "--http-port", "0", "--event-port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv = testing_support::ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    // argv[0] is used as a path, with no search of PATH.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    pid_ = pid;
    input_ = in[1];
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
        // Reset before the reader starts, so lines from an earlier run cannot satisfy the waits
        // below.
        ended_ = false;
    }
    reader_ = std::thread([this, fd = out[0]] { readOutput(fd); });
    const auto http = waitForLine("http-port ", 1, std::chrono::seconds(10));
    // Each wait lasts up to 10 seconds, and either one ends early with no result if the output
    // ends first.
    const auto event = waitForLine("event-port ", 1, std::chrono::seconds(10));
    if (!http || !event) {
        stop();
        return false;
    }
    // The offsets skip "http-port " (10 characters) and "event-port " (11). For example,
    // "http-port 41234" gives 41234.
    httpPort_ = static_cast<uint16_t>(std::atoi(http->c_str() + 10));
    eventPort_ = static_cast<uint16_t>(std::atoi(event->c_str() + 11));
    return true;
}

void CameraProcess::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool reaped = false;
        // The child gets about 5 seconds (500 polls of 10 ms) to end after SIGTERM before it is
        // killed.
        for (int i = 0; i < 500 && !reaped; ++i) {
            reaped = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!reaped) {
                ::usleep(10000);
            }
        }
        if (!reaped) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // Joined last: the reader returns only at end of output, which comes once the child is gone.
    if (reader_.joinable()) {
        reader_.join();
    }
}

wifi::CameraEndpoints CameraProcess::endpoints() const
{
    return wifi::CameraEndpoints {"127.0.0.1", httpPort_, eventPort_};
}

std::u16string CameraProcess::url(const std::string& pathAndQuery) const
{
    return wifi::cameraUrl(endpoints(), pathAndQuery);
}

std::vector<std::string> CameraProcess::lines() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

std::vector<std::string> CameraProcess::linesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
        // rfind with position 0 matches only a prefix at the start of the line.
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::optional<std::string> CameraProcess::waitForLine(
    const std::string& prefix, size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(lock_);
    std::optional<std::string> found;
    printed_.wait_for(guard, timeout, [&] {
        size_t seen = 0;
        for (const std::string& line : lines_) {
            // Returns the n-th line with the prefix (counting from 1). The result is empty when
            // output ended first or the timeout passed.
            if (line.rfind(prefix, 0) == 0 && ++seen == n) {
                found = line;
                return true;
            }
        }
        return ended_;
    });
    return found;
}

bool CameraProcess::command(const std::string& line)
{
    if (input_ < 0) {
        return false;
    }
    const std::string text = line + "\n";
    // A partial write counts as failure. With SIGPIPE ignored, writing to a camera that has ended
    // returns an error instead of ending the test.
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void CameraProcess::readOutput(int fd)
{
    std::string pending;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t newline = 0;
        // Text after the last newline waits in pending for the rest of its line, and a final line
        // without a newline is never added.
        while ((newline = pending.find('\n')) != std::string::npos) {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
            printed_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard<std::mutex> guard(lock_);
    // Setting ended_ wakes every waitForLine, so waiters return at once when the camera ends.
    ended_ = true;
    printed_.notify_all();
}

} // namespace testing_support
