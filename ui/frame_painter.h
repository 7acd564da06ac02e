// Turns one decoded WiFi frame into the picture of the video window: the
// zoom drops 48 pixels per step at the left and top of the frame, and what is
// left is stretched over the whole window, without bars.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

constexpr int32_t kZoomCropPerStep = 48;

// frame: top-down BGR rows of width × 3 bytes. A picture of size client, or a
// null image when nothing of the frame is left after the crop or the client
// is empty.
QImage ComposeFramePicture(const uint8_t* frame, int32_t width, int32_t height, int32_t zoomLevel, QSize client);
