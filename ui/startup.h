// Start-up of the program: what the command line asks, the application
// object (or one clear line when no display can be had), the splash with
// its spinner while a worker looks for the WiFi camera, the main window
// created hidden meanwhile, and the message loop. The process entry runs it
// with the real camera; tests run it with a camera and a probe of their own.
#pragma once

#include "wifi/endpoints.h"
#include "wifi/transfer_abort.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class AppContext;
class QApplication;
class QTimer;
class WinInitLoad;
class WinMainDlg;

struct StartupOptions {
    wifi::CameraEndpoints endpoints = wifi::DefaultCameraEndpoints();
    // Whether the WiFi camera answers; the ICMP probe of the camera address
    // in use unless given. Used by the start-up worker and the camera
    // watcher.
    std::function<bool()> probe;
};

// What the command line asks of the program besides Qt's own options
// (-platform and the like), which Qt takes from the same line.
struct CommandLine {
    std::optional<std::string> cameraAddress; // --camera-address A.B.C.D, or --camera-address=A.B.C.D
    bool help = false; // --help, -h
    bool version = false; // --version
};

CommandLine ParseCommandLine(int argc, char** argv);
// What --help prints.
const char* UsageText();
// The program's version, as the build names it ("1.0").
const char* ProgramVersion();
// What --version prints: "zuva 1.0" and a line end.
std::string VersionText();

// The camera address of this run (wifi::ChooseCameraAddress) from the
// command line, ZUVA_CAMERA_ADDRESS (unset or empty: not given) and the
// address the user stored from the window; every address refused is said on
// standard error, and so is the one used when it is not the built-in
// default.
wifi::CameraEndpoints CameraEndpointsOfRun(const CommandLine& line, const std::optional<std::string>& stored);

// The application object. Where no window can be shown (started over ssh
// without a display, a display that does not answer), one line says so on
// standard error and the process ends with status 1: not as a crash, and
// without the platform plugin's own lines.
std::unique_ptr<QApplication> MakeApplicationOrExit(int& argc, char** argv);

// The start-up worker: settles the main window's camera mode by probing for
// the WiFi camera (and asking what answers whether it is the camera), then
// sends WM_InitLoad_OK to the splash. Returns 1. abort, when given, cuts
// the camera's probe and question short (the program closing meanwhile).
int StartupWorker(WinInitLoad& splash, WinMainDlg& mainWindow, const std::function<bool()>& probe,
    wifi::TransferAbort* abort = nullptr);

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
    // Called off at the close: the worker's probe and question end at once,
    // not after their limits (up to a second and two).
    wifi::TransferAbort probeAbort_;
    bool closing_ = false;
    int closeTries_ = 0;
    std::unique_ptr<QTimer> closeAgain_; // while dismissed boxes unwind
};
