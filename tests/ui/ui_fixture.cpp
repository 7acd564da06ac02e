/*
 * Helpers for the window tests: MakeMainWindow starts the test application, creates the main
 * window from MakeContext's context and the given probe and endpoints, and pumps events so init
 * and layout are done before a test looks. MakeJpeg builds frames from a colour function, Near and
 * VideoPicture check what the video window shows, and FilesEndingWith and ProbeValue read back
 * recordings and ffprobe output.
 */
#include "ui_fixture.h"

#include "app/common.h"
#include "tools/camera/test_pattern.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ui_test {

std::unique_ptr<AppContext> MakeContext()
{
    auto context = std::make_unique<AppContext>();
    context->language = 0;
    return context;
}

wifi::CameraEndpoints NowhereEndpoints()
{
    wifi::CameraEndpoints nowhere;
    nowhere.address = "127.0.0.1";
    // Port 9 (discard) is closed on loopback: every request fails at once.
    nowhere.httpPort = 9;
    nowhere.eventPort = 9;
    return nowhere;
}

std::unique_ptr<WinMainDlg> MakeMainWindow(
    AppContext& context, std::function<bool()> probe, wifi::CameraEndpoints endpoints)
{
    dui_test::App();
    DuiLib::CPaintManagerUI::SetInstance();
    auto window = std::make_unique<WinMainDlg>(context, std::move(endpoints), std::move(probe));
    window->Create(nullptr, u"ZUVA", DuiLib::WS_VISIBLE | DuiLib::WS_CAPTION | DuiLib::WS_MINIMIZEBOX, 0, 0);
    // The events queued by Create are handled first, so layout is computed on the initialised
    // window.
    Pump();
    window->GetPaintManager()->UpdateLayout();
    return window;
}

std::string ConfigFile()
{
    return WideToAnsi(ConfigFilePath());
}

std::string MakeJpeg(int width, int height, const std::function<QColor(int, int)>& colour)
{
    // Three bytes per pixel, sized in size_t so width * height is not multiplied in int; 64 × 32
    // gives 6144 bytes.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QColor c = colour(x, y);
            // Row-major RGB offset: x = 2, y = 1, width 64 gives (64 + 2) * 3 = 198.
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(c.red());
            p[1] = static_cast<uint8_t>(c.green());
            p[2] = static_cast<uint8_t>(c.blue());
        }
    }
    return camera::encodeJpeg(rgb.data(), width, height, 3, 95, {}, true);
}

bool Near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage VideoPicture(WinMainDlg& window)
{
    // A null QImage comes back when there is no media window or it hosts nothing.
    HostedWindow* video = window.wndMedia != nullptr ? window.wndMedia->Hosted() : nullptr;
    return video != nullptr ? video->grab().toImage() : QImage();
}

std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> files;
    if (!std::filesystem::exists(folder)) {
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(name);
        }
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ProbeValue(const std::string& probe, const std::string& key)
{
    const size_t at = probe.find(key + "=");
    if (at == std::string::npos) {
        return "";
    }
    // The first "key=" found: in "width=1280\nheight=720", width is found at 0, start is 6, the
    // newline at 10, giving "1280"; with no newline after it the rest of the text is returned.
    const size_t start = at + key.size() + 1;
    return probe.substr(start, probe.find('\n', start) - start);
}

} // namespace ui_test
