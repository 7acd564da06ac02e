// The WiFi camera's live picture in the home page's video window: what the
// main window does with WM_WIFI_FRAME.
//
// The receiver announces a frame with one message at a time (newest frame
// wins, wifi/http_mjpeg_data.h). For each message the view copies the newest
// frame out under frameLock, then, outside the lock, decodes it straight into
// the window's pixel layout (at a half, a quarter or an eighth of its size
// when the window is that much smaller), drops the zoom's crop and stretches
// the rest over the window's own picture buffer, which is reused from frame
// to frame. The first five frames after a start or a resolution change are
// drawn black, and the fourth makes the lens switch usable if it is shown.
//
// User-interface thread only. frameCount and zoomLevel are the main
// window's: workers' messages change them.
#pragma once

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

    // WM_WIFI_FRAME. video: the home page's video host, or null before the
    // window has found it (the frame still counts).
    void OnFrameMessage(CWndUI* video);
    // The bytes of the frame last taken.
    const std::string& TakenFrame() const { return frame_; }

private:
    CHttpMjpegData& receiver_;
    DuiLib::CPaintManagerUI& manager_;
    std::atomic<int32_t>& frameCount_;
    std::atomic<int32_t>& zoomLevel_;
    std::string frame_; // the newest frame's bytes; its capacity is reused
    JpegFrameDecoder decoder_;
};
