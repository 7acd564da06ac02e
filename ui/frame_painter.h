// Turns camera frames into the picture of the video window. The WiFi frame:
// the zoom drops 48 pixels per step at the left and top of the frame, and
// what is left is stretched over the whole window, without bars. Every
// picture is stretched by one function, StretchArgbPicture.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

constexpr int32_t kZoomCropPerStep = 48;

// frame: top-down BGR rows of width × 3 bytes. A picture of size client, or a
// null image when nothing of the frame is left after the crop or the client
// is empty.
QImage ComposeFramePicture(const uint8_t* frame, int32_t width, int32_t height, int32_t zoomLevel, QSize client);

// Stretches the rectangle source of a 32-bit picture (bytes B, G, R, 255;
// rows of stride bytes; bottomUp: the first row in memory is the picture's
// bottom row) over a new picture of size target, with libyuv: bilinear
// filtering when enlarging, box filtering when reducing. A null image when
// source is empty or outside the picture, or target is empty.
QImage StretchArgbPicture(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source, QSize target);
// The same into target (a Format_RGB32 image of the size wanted), so that a
// caller painting frame after frame reuses its memory. False, with target
// untouched, when there is nothing to stretch.
bool StretchArgbInto(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source, QImage& target);
