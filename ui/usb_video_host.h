// The USB picture's side of the main window: the home page's hosted video
// window, as the capture graph's renderer sees it.
//
// Frames come from the capture thread. The newest one waits in a single
// slot (a frame not yet painted is replaced, never queued); one posted event
// at a time has the user-interface thread stretch it over the renderer's
// rectangle and paint it. The capture thread never waits for painting.
#pragma once

#include "platform/capture/video_host.h"
#include "platform/system/thread_annotations.h"
#include "ui/custom_controls.h"
#include "ui/view_options.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

// Bits per pixel of a display of the given depth: depth 24 is stored in
// 32-bit pixels on X11 and Wayland.
int DisplayBitsPerPixel(int depth);

class UsbVideoHost : public QObject, public capture::VideoHost {
public:
    // window: the hosted window the picture goes into (may go away first).
    explicit UsbVideoHost(HostedWindow* window);
    ~UsbVideoHost() override;

    // The user's view choices the picture is painted with (the default
    // view without); they outlive this host.
    void setView(const ViewOptions* view) { view_ = view; }

    int bitsPerPixel() const override;
    void clientSize(int32_t& width, int32_t& height) const override;
    std::unique_ptr<capture::VideoFrame> present(std::unique_ptr<capture::VideoFrame> frame) override;
    void clear() override;

    // Frames painted, and frames replaced before they were painted.
    uint64_t framesPainted() const { return painted_.load(); }
    uint64_t framesReplaced() const { return replaced_.load(); }

protected:
    void customEvent(QEvent* event) override;

private:
    void paintPending() EXCLUDES(lock_);

    QPointer<HostedWindow> window_;
    const ViewOptions* view_ = nullptr;
    // Two pictures in turn: the window holds one while the next frame is
    // stretched into the other, whose memory is then not shared.
    QImage pictures_[2];
    int nextPicture_ = 0;
    sys::Mutex lock_;
    std::unique_ptr<capture::VideoFrame> pending_ GUARDED_BY(lock_);
    std::unique_ptr<capture::VideoFrame> spare_ GUARDED_BY(lock_);
    bool posted_ GUARDED_BY(lock_) = false;
    std::atomic<uint64_t> painted_ {0};
    std::atomic<uint64_t> replaced_ {0};
};
