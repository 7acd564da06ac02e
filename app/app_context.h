// The one process-wide state object.
//
// Lock rules (every field is public; callers obey them):
// - frameLock guards latestFrame and every use of recordingFile: opening it,
//   appending a frame, closing it. A thread that wants to append checks under
//   frameLock that recordingFile is still open and drops the frame if not.
//   The WiFi receiver also holds it while it posts the frame message, the
//   main window while it decodes and paints a WiFi frame.
// - resolutionLock is held by a resolution-change worker for its whole run
//   and by the camera watcher while it rebuilds the WiFi format list; the
//   user-interface thread never takes it.
// - recording may be read without a lock (the capture thread's cheap test
//   before it encodes a frame); it is written under frameLock: true after the
//   file is open, false before it is closed.
// - language, wifiName, wifiPassword and the two folders are written on the
//   user-interface thread only; workers copy them when they start, except
//   language, which long-running workers read when they speak (it is atomic).
// No code holds two of these locks at once. The clang build checks the
// frameLock rules at compile time (thread_annotations.h).
#pragma once

#include "platform/system/named_event.h"
#include "platform/system/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class WinMainDlg;
class WinInitLoad;
struct AviWriter;

class AppContext {
public:
    // The one context, made on the first call from any thread; never null.
    static AppContext* Instance();

    // Public so that tests can make contexts of their own; the program makes
    // exactly one, through Instance.
    AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // config.cfg: beside the executable, or in the user's configuration
    // folder (ConfigFilePath).
    void LoadConfig();
    void SaveConfig();
    // The same, on a file of the caller's choice.
    void LoadConfigFrom(const std::u16string& path);
    void SaveConfigTo(const std::u16string& path);

    // Owned, never released before the process ends; empty until the
    // process entry makes the windows.
    WinMainDlg* mainWindow = nullptr;
    WinInitLoad* splashWindow = nullptr;
    std::unique_ptr<sys::NamedEvent> runningEvent;
    sys::Mutex resolutionLock;
    std::u16string wifiName;
    std::u16string wifiPassword;
    // What "passwd" of config.cfg holds, and the password it stands for in
    // this run. A save writes text again, unchanged, while wifiPassword is
    // still that password, so that a password which cannot be unprotected
    // now (its key lost or unreadable) is not lost with the next save; one
    // that cannot be protected leaves it as it is.
    struct StoredPassword {
        std::string text;
        std::u16string plain; // empty for text that cannot be unprotected
        bool reusable = true; // false for a plain password of an older file: it is stored protected
    };
    StoredPassword storedPassword; // user-interface thread only, like the settings
    std::atomic<int32_t> language {1}; // 0 Chinese, anything else English
    std::u16string videoFolder;
    std::u16string pictureFolder;
    sys::Mutex frameLock;
    std::string latestFrame GUARDED_BY(frameLock); // the newest JPEG frame, whole
    std::atomic<bool> recording {false};
    AviWriter* recordingFile GUARDED_BY(frameLock) = nullptr;
};

// The default save folder: the local application data folder + "/picture/",
// or "/picture/" when there is none.
std::u16string DefaultPictureFolder();
