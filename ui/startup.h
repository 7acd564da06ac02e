// Start-up of the program: the splash with its spinner while a worker looks
// for the WiFi camera, the main window created hidden meanwhile, and the
// message loop. The process entry runs it with the real camera; tests run it
// with a camera and a probe of their own.
#pragma once

#include "wifi/endpoints.h"

#include <functional>
#include <memory>
#include <thread>

class AppContext;
class QTimer;
class WinInitLoad;
class WinMainDlg;

struct StartupOptions {
    wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints();
    // Whether the WiFi camera answers; the ICMP probe of endpoints.address
    // unless given. Used by the start-up worker and the camera watcher.
    std::function<bool()> probe;
};

// The start-up worker: settles the main window's camera mode by probing for
// the WiFi camera, then sends WM_InitLoad_OK to the splash. Returns 1.
int StartupWorker(WinInitLoad& splash, WinMainDlg& mainWindow, const std::function<bool()>& probe);

class Startup {
public:
    Startup(AppContext& context, StartupOptions options);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Makes both windows (kept in the context, never released), shows the
    // splash with its spinner and starts the worker. The main window stays
    // hidden until the worker's message reaches the splash.
    void Begin();
    // Runs the message loop until the quit message, then joins the start-up
    // worker; the loop's exit code.
    int RunLoop();
    // Ends the program as the main window's close button does (a recording
    // is finished, every worker joined, then the loop ends), from the
    // message loop, at any stage of start-up. A box or dialog that runs a
    // loop of its own is dismissed first, and the close waits until that
    // loop has returned: a worker may be waiting for the box's answer, and
    // the close joins the workers. Does nothing the second time.
    void Close();

private:
    AppContext& context_;
    StartupOptions options_;
    // The splash no longer answers; the worker is joined.
    void JoinWorker();

    std::thread worker_;
    bool closing_ = false;
    int closeTries_ = 0;
    std::unique_ptr<QTimer> closeAgain_; // while dismissed boxes unwind
};
