// The WiFi camera's live picture in the home page's video window: what the
// main window does with WM_WIFI_FRAME.
//
// The receiver announces a frame with one message at a time (newest frame
// wins, wifi/http_mjpeg_data.h). For each message the view takes the newest
// frame's buffer (no bytes are copied), then, outside any lock, decodes it
// straight into the window's pixel layout (at a half, a quarter or an eighth
// of its size when the window is that much smaller), drops the zoom's crop and stretches
// the rest over the window's own picture buffer, which is reused from frame
// to frame. The first five frames after a start or a resolution change are
// drawn black, and the fourth makes the lens switch usable if it is shown.
//
// User-interface thread only. frameCount and zoomLevel are the main
// window's: workers' messages change them.
#pragma once

#include "app/latest_frame.h"
#include "ui/view_options.h"
#include "wifi/jpeg_decoder.h"

#include <atomic>
#include <cstdint>
#include <string>

class CHttpMjpegData;
class CWndUI;
namespace DuiLib {
class CPaintManagerUI;
}

class WifiFrameView {
public:
    WifiFrameView(CHttpMjpegData& receiver, DuiLib::CPaintManagerUI& manager, std::atomic<int32_t>& frameCount,
        std::atomic<int32_t>& zoomLevel);

    // The user's view choices the picture is painted with (the default view
    // without); they outlive this view.
    void SetView(const ViewOptions* view) { view_ = view; }

    // WM_WIFI_FRAME. video: the home page's video host, or null before the
    // window has found it (the frame still counts).
    void OnFrameMessage(CWndUI* video);
    // The bytes of the frame last taken.
    const std::string& TakenFrame() const;

private:
    CHttpMjpegData& receiver_;
    DuiLib::CPaintManagerUI& manager_;
    std::atomic<int32_t>& frameCount_;
    std::atomic<int32_t>& zoomLevel_;
    const ViewOptions* view_ = nullptr;
    LatestFrame::Frame frame_; // the frame last taken, held until the next
    JpegFrameDecoder decoder_;
};
