// Shared pieces of the window tests: a context that writes no files, the
// main window made and shown without a camera, and frames to paint.
#pragma once

#include "app/app_context.h"
#include "tests/platform/dui/dui_fixture.h"
#include "ui/custom_controls.h"
#include "ui/win_main_dlg.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

using dui_test::Pump;
using dui_test::WaitUntil;

// A context in Chinese, so that window init changes no selection and saves
// no configuration.
std::unique_ptr<AppContext> MakeContext();

// Endpoints where no camera answers.
wifi::CameraEndpoints NowhereEndpoints();

// The main window, created shown; windowinit has run. By default no camera
// is found: the watcher's probe answers false and the endpoints lead
// nowhere.
std::unique_ptr<WinMainDlg> MakeMainWindow(
    AppContext& context, std::function<bool()> probe = [] { return false; },
    wifi::CameraEndpoints endpoints = NowhereEndpoints());

// Where AppContext::SaveConfig writes (beside this test program).
std::string ConfigFile();

// A baseline JPEG of width × height whose pixel (x, y) has colour(x, y).
std::string MakeJpeg(int width, int height, const std::function<QColor(int, int)>& colour);

// Colours compared with room for JPEG's rounding.
bool Near(QColor a, QColor b, int tolerance = 24);

// What the video window shows.
QImage VideoPicture(WinMainDlg& window);

// The files of folder whose names end in suffix, sorted.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix);

// The value of key in ffprobe's "key=value" lines, or "".
std::string ProbeValue(const std::string& probe, const std::string& key);

} // namespace ui_test
