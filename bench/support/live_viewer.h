// The main window started as the program starts it, against the camera at
// the given endpoints (which counts as answering unless told otherwise: the
// USB camera is then the one opened), for the benchmarks that measure the
// live picture. Both windows are deleted with it.
#pragma once

#include "app/app_context.h"
#include "tests/platform/dui/dui_fixture.h"
#include "ui/startup.h"
#include "ui/win_init_load.h"
#include "ui/win_main_dlg.h"

namespace bench {

class LiveViewer {
public:
    explicit LiveViewer(const wifi::CameraEndpoints& endpoints, bool cameraAnswers = true)
        : startup_(context, Options(endpoints, cameraAnswers))
    {
        context.language = 0;
        startup_.Begin();
    }
    ~LiveViewer()
    {
        delete context.mainWindow;
        delete context.splashWindow;
    }
    LiveViewer(const LiveViewer&) = delete;
    LiveViewer& operator=(const LiveViewer&) = delete;

    // Past start-up and the five black frames; false after 20 s without.
    bool WaitForFrames()
    {
        return dui_test::WaitUntil(
            [&] { return Window().frameCount.load() >= 5 && Window().wndMedia != nullptr; }, 20000);
    }
    WinMainDlg& Window() { return *context.mainWindow; }
    // Runs the message loop until PostQuitMessage.
    int RunLoop() { return startup_.RunLoop(); }

    AppContext context;

private:
    static StartupOptions Options(const wifi::CameraEndpoints& endpoints, bool cameraAnswers)
    {
        StartupOptions options;
        options.endpoints = endpoints;
        options.probe = [cameraAnswers] { return cameraAnswers; };
        return options;
    }

    Startup startup_;
};

} // namespace bench
