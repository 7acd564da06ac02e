// zuva-camera: a stand-in for the WiFi endoscope camera on a loopback
// address. It serves the picture stream and the JSON control requests over
// HTTP and the button events over TCP, as the camera does, with knobs that
// make it misbehave for tests.
//
// Standard output (one line each, flushed): "http-port N" and "event-port N"
// once both sides listen, then a line per request and per event-channel
// happening. Standard input takes "event B" (send byte B on the event
// channel), "close-events" and "quit". SIGTERM or SIGINT stop it.
#include "tools/camera/camera_options.h"
#include "tools/camera/camera_state.h"
#include "tools/camera/event_side.h"
#include "tools/camera/http_side.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace camera {

void say(const std::string& line)
{
    static sys::Mutex lock;
    sys::MutexLock guard(lock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace camera

namespace {

void readCommands(camera::EventSide& events)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("event ", 0) == 0) {
            events.send(std::atoi(line.c_str() + 6) & 0xFF);
        } else if (line == "close-events") {
            events.closeConnection();
        } else if (line == "quit") {
            break;
        }
    }
    // End of input alone does not stop the camera: `make run` starts it with
    // no input at all.
    if (line == "quit") {
        ::kill(::getpid(), SIGTERM);
    }
}

} // namespace

int main(int argc, char** argv)
{
    camera::CameraOptions options;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::fputs(camera::usageText(), stdout);
            return 0;
        }
    }
    if (!camera::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "zuva-camera: %s\n%s", error.c_str(), camera::usageText());
        return 2;
    }
    // Every thread inherits the mask; the main thread takes the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    camera::CameraState state(options);
    camera::HttpSide http(state);
    camera::EventSide events(state);
    if (!http.start(error) || !events.start(error)) {
        std::fprintf(stderr, "zuva-camera: %s\n", error.c_str());
        std::fflush(stderr);
        _exit(1);
    }
    camera::say("http-port " + std::to_string(http.port()));
    camera::say("event-port " + std::to_string(events.port()));
    std::thread(readCommands, std::ref(events)).detach();

    sigdelset(&signals, SIGPIPE);
    int signal = 0;
    sigwait(&signals, &signal);
    state.quitting = true;
    events.stop();
    http.stop();
    camera::say("stopped");
    // The input reader may still be blocked in a read; leave without
    // unwinding it.
    _exit(0);
}
