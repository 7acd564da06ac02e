// Turns camera frames into the picture of the video window. Every picture,
// USB or WiFi, is stretched by one function, StretchArgbInto: libyuv's SIMD
// scaler, bilinear where it enlarges, over the whole target (no bars). The
// WiFi frame also loses the zoom's 48 pixels per step at its left and top
// first.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

constexpr int32_t kZoomCropPerStep = 48;

// Stretches the rectangle source of a 32-bit picture (bytes B, G, R, 255;
// rows of stride bytes; bottomUp: the first row in memory is the picture's
// bottom row) over the whole of target, a Format_RGB32 image whose buffer is
// reused; flip: upside down. False, and target untouched, when source is
// empty or outside the picture, or target is empty or of another format.
bool StretchArgbInto(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source,
    QImage& target, bool flip = false);

// The part of a frame of frameWidth × frameHeight that zoom step zoomLevel
// shows, in the pixels of its picture decoded at 1/reduction of that size
// (pictureWidth × pictureHeight). Empty when nothing is left after the crop.
QRect ZoomedSource(int32_t frameWidth, int32_t frameHeight, int32_t reduction, int32_t pictureWidth,
    int32_t pictureHeight, int32_t zoomLevel);
