// Runs the stand-in camera (zuva-camera) for a test: on 127.0.0.1, on free
// ports of its own, with the options the test chooses. Collects what the
// camera prints, so that a test can wait for a request or an event line, and
// passes commands to its input.
#pragma once

#include "wifi/endpoints.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class CameraProcess {
public:
    CameraProcess() = default;
    ~CameraProcess();
    CameraProcess(const CameraProcess&) = delete;
    CameraProcess& operator=(const CameraProcess&) = delete;

    // Starts the camera with these options added; true once both of its
    // ports are known. A camera that is running is stopped first.
    bool start(const std::vector<std::string>& options = {});
    // Asks the camera to end and waits for it (forcing it after a few
    // seconds). Nothing happens when none runs.
    void stop();

    bool running() const { return pid_ > 0; }
    uint16_t httpPort() const { return httpPort_; }
    uint16_t eventPort() const { return eventPort_; }
    // 127.0.0.1 and the camera's two ports.
    wifi::CameraEndpoints endpoints() const;
    // http://127.0.0.1:PORT + pathAndQuery, as httpRequest takes it.
    std::u16string url(const std::string& pathAndQuery) const;

    // Every line the camera has printed so far.
    std::vector<std::string> lines() const;
    // The lines that begin with prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    // Waits until at least n lines beginning with prefix have been printed;
    // returns the n-th.
    std::optional<std::string> waitForLine(
        const std::string& prefix, size_t n = 1, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // One line to the camera's input ("event 5", "close-events").
    bool command(const std::string& line);

private:
    void readOutput(int fd);

    pid_t pid_ = -1;
    int input_ = -1;
    uint16_t httpPort_ = 0;
    uint16_t eventPort_ = 0;
    std::thread reader_;
    mutable std::mutex lock_;
    mutable std::condition_variable printed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

// Path of the built zuva-camera.
std::string CameraBinary();

} // namespace testing_support
