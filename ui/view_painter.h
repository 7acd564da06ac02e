// The last step of every live picture, USB or WiFi: the frame stretched into
// the video window's picture as the user's view options say (bars that keep
// its shape, mirrored, flipped, turned half or a quarter round). Files never
// pass here.
#pragma once

#include "ui/view_options.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

// Where a picture of size source goes in a target of size target: all of
// it, or with keepAspect the largest rectangle of the source's shape,
// centred. Empty when either size is.
QRect ViewRect(QSize source, QSize target, bool keepAspect);

// Stretches the rectangle source of a 32-bit picture (as StretchArgbInto
// takes it) into target, a Format_RGB32 picture whose memory is reused, as
// view says; bars are black. A picture turned a quarter goes in with its
// shape kept, in its turned shape. False, and target untouched, where
// StretchArgbInto fails.
bool PaintView(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source,
    const ViewOptions& view, QImage& target);
