#include "ui/wifi_frame_view.h"

#include "platform/dui/dui.h"
#include "ui/custom_controls.h"
#include "ui/frame_painter.h"
#include "ui/view_painter.h"
#include "wifi/http_mjpeg_data.h"

WifiFrameView::WifiFrameView(CHttpMjpegData& receiver, DuiLib::CPaintManagerUI& manager,
    std::atomic<int32_t>& frameCount, std::atomic<int32_t>& zoomLevel)
    : receiver_(receiver)
    , manager_(manager)
    , frameCount_(frameCount)
    , zoomLevel_(zoomLevel)
{
}

const std::string& WifiFrameView::TakenFrame() const
{
    static const std::string none;
    return frame_ ? *frame_ : none;
}

void WifiFrameView::OnFrameMessage(CWndUI* video)
{
    // A buffer changes hands; the receiver never waits for the decoding or
    // the painting. A message with no newer frame paints the last one again.
    receiver_.takeNewestFrame(frame_);
    const std::string& frame = TakenFrame();
    HostedWindow* window = video != nullptr ? video->Hosted() : nullptr;
    const int32_t zoom = zoomLevel_.load();
    DecodeNeed need;
    need.crop = kZoomCropPerStep * zoom;
    if (window != nullptr) {
        need.viewWidth = window->width();
        need.viewHeight = window->height();
    }
    ScreenPicture picture;
    const bool decoded = decoder_.decode(frame.data(), frame.size(), need, picture);
    bool black = false;
    if (frameCount_.load() < 5) {
        // The first frames after a (re)start come from a camera still
        // settling its exposure: drawn black. A frame that does not decode
        // counts all the same.
        black = true;
        if (frameCount_.fetch_add(1) + 1 == 4) {
            DuiLib::CControlUI* lensSwitch = manager_.FindControl(u"opt_switch");
            if (lensSwitch != nullptr && lensSwitch->IsVisible()) {
                lensSwitch->SetEnabled(true);
            }
        }
    }
    if (!decoded || window == nullptr) {
        return; // the previous picture stays
    }
    const QRect source
        = ZoomedSource(picture.frameWidth, picture.frameHeight, picture.reduction, picture.width, picture.height, zoom);
    if (source.isEmpty()) {
        return;
    }
    QImage& canvas = window->Canvas();
    if (canvas.isNull()) {
        return;
    }
    if (black) {
        canvas.fill(Qt::black);
    } else if (!PaintView(picture.pixels, picture.width, picture.height, static_cast<int32_t>(picture.stride), false,
                   source, view_ != nullptr ? *view_ : ViewOptions(), canvas)) {
        return;
    }
    window->ShowCanvas();
}
