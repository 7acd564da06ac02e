#include "ui/frame_painter.h"

#include <QPainter>

#include <cstring>
#include <vector>

QImage ComposeFramePicture(const uint8_t* frame, int32_t width, int32_t height, int32_t zoomLevel, QSize client)
{
    const int32_t crop = kZoomCropPerStep * zoomLevel;
    if (frame == nullptr || client.isEmpty() || width - crop <= 0 || height - crop <= 0) {
        return {};
    }
    // Rows of an image whose width × 3 is not a multiple of 4 are re-packed
    // into 4-byte rows; read with the tight stride they would come out
    // sheared.
    const size_t tight = static_cast<size_t>(width) * 3;
    const size_t stride = (tight + 3) & ~size_t {3};
    std::vector<uint8_t> packed;
    const uint8_t* rows = frame;
    if (stride != tight) {
        packed.assign(stride * static_cast<size_t>(height), 0);
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(packed.data() + stride * static_cast<size_t>(y), frame + tight * static_cast<size_t>(y), tight);
        }
        rows = packed.data();
    }
    const QImage source(rows, width, height, static_cast<qsizetype>(stride), QImage::Format_BGR888);
    QImage picture(client, QImage::Format_RGB32);
    QPainter painter(&picture);
    // Nearest-pixel stretching: fast, and a frame is replaced 30 times a
    // second anyway.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), client), source, QRect(crop, crop, width - crop, height - crop));
    painter.end();
    return picture;
}
