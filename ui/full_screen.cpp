/*
 * Puts a top-level window into full screen with its video child covering it, and puts everything
 * back on leaving. Attach must come first: it keeps the window, the video, the callback that tells
 * the camera the picture's size, and makes the clock label once. Enter saves the window's state,
 * geometry and size limits and the video's geometry, which Leave restores; FollowWindow is run on
 * entering and on every resize to lay the video, the kept overlays and the clock over the window.
 * ShowClock shows text in the top right corner only while active.
 */
#include "ui/full_screen.h"

#include <QScreen>

namespace {

constexpr int kClockMargin = 16;

} // namespace

void FullScreenView::Attach(QWidget* window, QWidget* video, std::function<void(QSize)> resizeVideo)
{
    window_ = window;
    video_ = video;
    resizeVideo_ = std::move(resizeVideo);
    // The clock is made only once, so a second Attach does not add another label.
    if (window != nullptr && clock_ == nullptr) {
        clock_ = new QLabel(window);
        clock_->setAttribute(Qt::WA_TransparentForMouseEvents);
        clock_->setStyleSheet(QStringLiteral(
            "QLabel { color: #ff0000; background: rgba(0, 0, 0, 160); border-radius: 4px; padding: 4px 10px; }"));
        QFont font = clock_->font();
        font.setPixelSize(18);
        font.setBold(true);
        clock_->setFont(font);
        // The recording's indicator has lines of its own ("REC", the time).
        clock_->setAlignment(Qt::AlignCenter);
        clock_->hide();
    }
}

void FullScreenView::KeepAbove(QWidget* overlay)
{
    overlays_.emplace_back(overlay);
}

void FullScreenView::Enter()
{
    if (active_ || window_ == nullptr || video_ == nullptr) {
        return;
    }
    active_ = true;
    // Minimized and full screen are dropped from what is saved, so Leave returns to either
    // maximized or the normal geometry.
    state_ = window_->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen);
    geometry_ = window_->geometry();
    videoGeometry_ = video_->geometry();
    least_ = window_->minimumSize();
    most_ = window_->maximumSize();
    // The saved limits are lifted so the window can take the whole screen, and put back by Leave.
    window_->setMinimumSize(0, 0);
    // The screen the window is on now may be larger than the one its
    // limits were set for.
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window_->showFullScreen();
    // Without a window manager nothing else would size the window.
    if (const QScreen* screen = window_->screen(); screen != nullptr && window_->geometry() != screen->geometry()) {
        window_->setGeometry(screen->geometry());
    }
    // Lays the video over the full-screen window straight away, without waiting for a resize.
    FollowWindow();
}

void FullScreenView::Leave()
{
    if (!active_) {
        return;
    }
    active_ = false;
    if (clock_ != nullptr) {
        clock_->hide();
    }
    if (window_ == nullptr) {
        return;
    }
    // A maximized window gets its maximized state back; any other gets its saved geometry after
    // showNormal.
    if (state_ & Qt::WindowMaximized) {
        window_->showMaximized();
    } else {
        window_->showNormal();
        window_->setGeometry(geometry_);
    }
    window_->setMinimumSize(least_);
    window_->setMaximumSize(most_);
    if (video_ != nullptr) {
        video_->setGeometry(videoGeometry_);
        // Back under the page's own native fields, where it lives.
        video_->lower();
        if (resizeVideo_) {
            // The camera is told the original size so its picture matches the restored video
            // window.
            resizeVideo_(videoGeometry_.size());
        }
    }
}

void FullScreenView::FollowWindow()
{
    if (!active_ || window_ == nullptr || video_ == nullptr) {
        return;
    }
    video_->setGeometry(window_->rect());
    // The video goes above everything, then each kept overlay above it; overlays already deleted
    // read as null through QPointer and are skipped.
    video_->raise();
    for (const QPointer<QWidget>& overlay : overlays_) {
        if (overlay != nullptr) {
            overlay->raise();
        }
    }
    if (resizeVideo_) {
        resizeVideo_(video_->size());
    }
    // The clock is placed last so it stays above the video as well.
    PlaceClock();
}

void FullScreenView::ShowClock(const QString& text)
{
    if (clock_ == nullptr) {
        return;
    }
    clock_->setText(text);
    // Sized to the new text first, since PlaceClock places it by its width.
    clock_->adjustSize();
    // Outside full screen, or with empty text, the label keeps the text but stays hidden.
    if (!active_ || text.isEmpty()) {
        clock_->hide();
        return;
    }
    PlaceClock();
    clock_->show();
    clock_->raise();
}

void FullScreenView::PlaceClock()
{
    if (clock_ != nullptr && window_ != nullptr) {
        // Top right corner, kClockMargin pixels from the top and right edges.
        clock_->move(window_->width() - clock_->width() - kClockMargin, kClockMargin);
        clock_->raise();
    }
}
