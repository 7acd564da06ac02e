// The main window against the stand-in WiFi camera on free loopback ports:
// live, with its files going to a folder of the test's own, and its user
// folders ($XDG_CONFIG_HOME) there too.
#pragma once

#include "ui_fixture.h"

#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/camera_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_test {

class LiveCamera : public ::testing::Test {
protected:
    // The camera at 5 pictures a second: the clock's 10 frames a second
    // store each picture twice.
    void Start(std::vector<std::string> options = {"--fps", "5", "--resolutions", "320x240"});
    // The camera at 10 pictures a second of 320 x 240, whose first stream
    // sends nothing for stallMs; returns once the window uses it, before
    // its first picture.
    void StartSilent(int stallMs);
    void TearDown() override;
    DuiLib::CControlUI* Find(const char16_t* name) { return pm->FindControl(name); }
    DuiLib::COptionUI* RecordOption() { return window->Find<DuiLib::COptionUI>(u"opt_video"); }
    std::u16string Clock() { return Find(u"lab_Recodetime")->GetText(); }
    // The clock has advanced past ms.
    bool RecordedFor(int64_t ms);

    testing_support::TempDir dir;
    testing_support::RecordingDialogs dialogs;
    const std::string folder = dir.file("media/");
    testing_support::CameraProcess camera;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
    DuiLib::CPaintManagerUI* pm = nullptr;
};

} // namespace ui_test
