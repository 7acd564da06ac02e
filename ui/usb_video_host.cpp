/*
 * Frames from the capture thread reach present, which keeps at most one unpainted frame in
 * pending_ under lock_ and posts one custom event at a time; the event, delivered on the
 * user-interface thread, runs paintPending, which takes that frame, paints it with PaintView into
 * one of two alternating pictures and hands that picture to the window. Each painted frame is kept
 * as spare_, and present hands back either a replaced frame or that spare, so the caller gets a
 * used buffer back instead of allocating.
 */
#include "ui/usb_video_host.h"

#include "ui/view_painter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Registered once at start-up, so customEvent can tell this host's frame events from any other.
const QEvent::Type kFrameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Depth is rounded up to a stored pixel size: 15 gives 16, 24 gives 32.
int DisplayBitsPerPixel(int depth)
{
    if (depth <= 8) {
        return 8;
    }
    if (depth <= 16) {
        return 16;
    }
    return 32;
}

UsbVideoHost::UsbVideoHost(HostedWindow* window)
    : window_(window)
{
}

UsbVideoHost::~UsbVideoHost() = default;

int UsbVideoHost::bitsPerPixel() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, depth 24 is assumed, which yields 32.
    return DisplayBitsPerPixel(screen != nullptr ? screen->depth() : 24);
}

void UsbVideoHost::clientSize(int32_t& width, int32_t& height) const
{
    // window_ is a QPointer, so a destroyed window reads as null and the size as 0 by 0.
    width = window_ ? window_->width() : 0;
    height = window_ ? window_->height() : 0;
}

std::unique_ptr<capture::VideoFrame> UsbVideoHost::present(std::unique_ptr<capture::VideoFrame> frame)
{
    bool post = false;
    {
        sys::MutexLock guard(lock_);
        // After the swap, frame holds the earlier frame that was never painted, and it goes back
        // to the caller for reuse.
        frame.swap(pending_);
        if (frame) {
            replaced_.fetch_add(1); // the user-interface thread was still busy
        } else {
            frame = std::move(spare_);
        }
        // posted_ is only cleared in paintPending, under the same lock, so frames arriving before
        // it runs post nothing more.
        post = !posted_;
        posted_ = true;
    }
    if (post) {
        QCoreApplication::postEvent(this, new QEvent(kFrameEvent));
    }
    return frame;
}

void UsbVideoHost::clear()
{
    sys::MutexLock guard(lock_);
    // posted_ stays set: the event already posted still arrives, finds no frame, and clears it.
    pending_.reset();
}

void UsbVideoHost::customEvent(QEvent* event)
{
    if (event->type() == kFrameEvent) {
        paintPending();
    }
}

void UsbVideoHost::paintPending()
{
    std::unique_ptr<capture::VideoFrame> frame;
    {
        sys::MutexLock guard(lock_);
        frame = std::move(pending_);
        posted_ = false;
    }
    if (!frame) {
        return; // cleared since it was posted
    }
    // The renderer is always placed at the host's origin; its size may
    // differ from the host's (the host clips it, or shows black beyond it).
    QImage& picture = pictures_[nextPicture_];
    const QSize size(frame->w, frame->h);
    // The picture is reallocated only when the frame's size changes; an empty frame keeps the old
    // picture and paints nothing.
    if (picture.size() != size && !size.isEmpty()) {
        picture = QImage(size, QImage::Format_RGB32);
    }
    if (window_ && !size.isEmpty()
        && PaintView(frame->pixels.data(), frame->width, frame->height, frame->stride, true,
            QRect(0, 0, frame->width, frame->height), view_ != nullptr ? *view_ : ViewOptions(), picture)) {
        window_->ShowPicture(picture);
        // The index moves only after a successful paint, so the picture the window now holds is
        // not the one written next.
        nextPicture_ ^= 1;
        painted_.fetch_add(1);
    }
    sys::MutexLock guard(lock_);
    // The frame becomes the spare even when painting failed; any previous spare is released here.
    spare_ = std::move(frame);
}
