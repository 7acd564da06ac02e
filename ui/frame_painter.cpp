#include "ui/frame_painter.h"

#include <libyuv.h>

#include <vector>

QImage ComposeFramePicture(const uint8_t* frame, int32_t width, int32_t height, int32_t zoomLevel, QSize client)
{
    const int32_t crop = kZoomCropPerStep * zoomLevel;
    if (frame == nullptr || client.isEmpty() || width - crop <= 0 || height - crop <= 0) {
        return {};
    }
    const int32_t sourceWidth = width - crop;
    const int32_t sourceHeight = height - crop;
    // Rows are read with the frame's own stride (width × 3, whatever its
    // alignment), so a frame of any width comes out upright and unskewed.
    const size_t stride = static_cast<size_t>(width) * 3;
    QImage picture(client, QImage::Format_RGB32);
    const int dw = client.width();
    const int dh = client.height();
    // Nearest-pixel stretching, as fast as a copy: the column of every
    // target pixel is worked out once per frame.
    std::vector<size_t> columns(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        columns[static_cast<size_t>(x)] = static_cast<size_t>(crop + static_cast<int64_t>(x) * sourceWidth / dw) * 3;
    }
    for (int y = 0; y < dh; ++y) {
        const int32_t sy = crop + static_cast<int32_t>(static_cast<int64_t>(y) * sourceHeight / dh);
        const uint8_t* row = frame + stride * static_cast<size_t>(sy);
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            const uint8_t* p = row + columns[static_cast<size_t>(x)];
            out[x] = 0xFF000000u | (uint32_t {p[2]} << 16) | (uint32_t {p[1]} << 8) | p[0];
        }
    }
    return picture;
}

QImage StretchArgbPicture(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source, QSize target)
{
    if (target.isEmpty()) {
        return {};
    }
    QImage picture(target, QImage::Format_RGB32);
    return StretchArgbInto(pixels, width, height, stride, bottomUp, source, picture) ? picture : QImage();
}

bool StretchArgbInto(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source, QImage& target)
{
    if (pixels == nullptr || target.isNull() || target.format() != QImage::Format_RGB32 || source.isEmpty()
        || !QRect(0, 0, width, height).contains(source)) {
        return false;
    }
    // A bottom-up picture is read from its top row, the last in memory,
    // upward: libyuv turns the picture over when given a negative height.
    const int32_t firstRow = bottomUp ? height - source.y() - source.height() : source.y();
    const uint8_t* start = pixels + static_cast<size_t>(firstRow) * stride + static_cast<size_t>(source.x()) * 4;
    const bool enlarging = target.width() > source.width() || target.height() > source.height();
    libyuv::ARGBScale(start, stride, source.width(), bottomUp ? -source.height() : source.height(), target.bits(),
        static_cast<int>(target.bytesPerLine()), target.width(), target.height(),
        enlarging ? libyuv::kFilterBilinear : libyuv::kFilterBox);
    return true;
}
