// The one process-wide state object.
//
// Lock rules (every field is public; callers obey them):
// - latestFrame is the newest picture of either camera kind, handed on
//   without copies under a lock of its own (app/latest_frame.h).
// - frameLock guards every use of recordingFile: opening it,
//   appending a frame, closing it. recordingFile owns the open recording, of
//   either camera kind (its writer and what its file holds); it alone closes
//   it. The WiFi receiver
//   and the USB capture thread borrow it for one append at a time under
//   frameLock (media/recording.h), so a stop between their check and their
//   append is harmless.
// - resolutionLock is held by a resolution-change worker for its whole run
//   and by the camera watcher while it rebuilds the WiFi format list; the
//   user-interface thread never takes it.
// - recording may be read without a lock (the capture thread's cheap test
//   before it encodes a frame); it is written under frameLock: true after the
//   file is open, false before it is closed.
// - language, wifiName, wifiPassword and the two folders are written on the
//   user-interface thread only; workers copy them when they start, except
//   language, which long-running workers read when they speak (it is atomic),
//   and the folders, which the capture thread and the event channel read
//   whenever they save a snapshot: folderLock guards them.
// No code holds two of these locks at once, but for latestFrame's own lock,
// taken under frameLock for a moment. The clang build checks these rules at
// compile time (thread_annotations.h).
#pragma once

#include "app/latest_frame.h"
#include "platform/system/named_event.h"
#include "platform/system/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class WinMainDlg;
class WinInitLoad;
struct ActiveRecording;

// The open recording with what ends it (media/recording.h: this folder does
// not link media/).
using ActiveRecordingOwner = std::unique_ptr<ActiveRecording, void (*)(ActiveRecording*)>;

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
    // The save folders, copied out and set under folderLock. The system
    // keeps one save folder for both kinds of file: setting it sets both.
    std::u16string PictureFolder() const EXCLUDES(folderLock);
    std::u16string VideoFolder() const EXCLUDES(folderLock);
    void SetSaveFolder(const std::u16string& folder) EXCLUDES(folderLock);
    mutable sys::Mutex folderLock;
    std::u16string videoFolder GUARDED_BY(folderLock);
    std::u16string pictureFolder GUARDED_BY(folderLock);
    sys::Mutex frameLock;
    LatestFrame latestFrame; // the newest JPEG frame, whole
    std::atomic<bool> recording {false};
    ActiveRecordingOwner recordingFile GUARDED_BY(frameLock) {nullptr, nullptr};
};

// The default save folder: the local application data folder + "/picture/",
// or "/picture/" when there is none.
std::u16string DefaultPictureFolder();
