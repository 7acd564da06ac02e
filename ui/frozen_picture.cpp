/*
 * Dims the window that shows the camera's picture and writes a line over it once the picture count
 * stops changing for kStillMs while a live picture is on screen. A QTimer calls Check every
 * kCheckMs; Check asks the hooks and calls SetFrozen, which shows or hides this child widget over
 * its parent. The event filter on the parent keeps the mark's size equal to the picture's while
 * the mark is shown.
 */
#include "ui/frozen_picture.h"

#include <QEvent>
#include <QPainter>

FrozenPictureMark::FrozenPictureMark(QWidget* picture, Hooks hooks)
    : QWidget(picture)
    , hooks_(std::move(hooks))
{
    // Clicks go through to the picture underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont big = font();
    big.setPixelSize(20);
    setFont(big);
    hide();
    // Lets eventFilter see the picture's resizes.
    picture->installEventFilter(this);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
    timer_.start(kCheckMs);
}

QString FrozenPictureMark::Text(bool english)
{
    return english ? QStringLiteral("No picture from the camera, reconnecting…")
                   : QStringLiteral("摄像头没有画面，正在重新连接…");
}

void FrozenPictureMark::Check()
{
    const bool live = hooks_.live && hooks_.live();
    const uint64_t pictures = hooks_.pictures ? hooks_.pictures() : 0;
    // The count restarts when the picture is not live, has only just become live, or has a new
    // count; the mark goes in each of these cases.
    if (!live || !wasLive_ || pictures != seen_) {
        // Counted from a new picture, or from the moment the picture came
        // on the screen.
        wasLive_ = live;
        seen_ = pictures;
        sinceNew_.start();
        SetFrozen(false);
        return;
    }
    // Reached only after two checks in a row with the same count while live: at kCheckMs 200 and
    // kStillMs 2000, about ten quiet checks.
    if (sinceNew_.elapsed() >= kStillMs) {
        SetFrozen(true);
    }
}

void FrozenPictureMark::SetFrozen(bool frozen)
{
    // exchange returns the old value, so an unchanged state does nothing, and Frozen() on another
    // thread sees the new value at once.
    if (frozen_.exchange(frozen) == frozen) {
        return;
    }
    if (frozen) {
        // Sized on showing; while hidden, resizes of the picture are not followed.
        setGeometry(parentWidget()->rect());
        show();
        raise();
    } else {
        hide();
    }
}

bool FrozenPictureMark::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
    }
    // False, so the picture still handles its own events.
    return false;
}

void FrozenPictureMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kVeilColour));
    painter.setPen(QColor::fromRgba(kTextColour));
    painter.drawText(
        rect().adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap, Text(hooks_.english && hooks_.english()));
}
