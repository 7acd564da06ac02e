#include "ui/frame_painter.h"

#include <libyuv.h>

bool StretchArgbInto(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source,
    QImage& target, bool flip)
{
    if (pixels == nullptr || target.isNull() || target.format() != QImage::Format_RGB32 || source.isEmpty()
        || !QRect(0, 0, width, height).contains(source)) {
        return false;
    }
    // A bottom-up picture is read from its top row, the last in memory,
    // upward: libyuv turns the picture over when given a negative height.
    // A flip reads it the other way, at no cost.
    const int32_t firstRow = bottomUp ? height - source.y() - source.height() : source.y();
    const uint8_t* start = pixels + static_cast<ptrdiff_t>(firstRow) * stride + static_cast<ptrdiff_t>(source.x()) * 4;
    // Bilinear where the picture is enlarged, so that a small camera's
    // picture does not turn blocky, or reduced to half or less, where
    // nearest pixels would skip whole columns. A milder reduction (the
    // decoder's DCT scaling takes the larger ones where it can) takes the
    // nearest pixels, in half the time of filtering.
    const auto filtered = [](int from, int to) { return to > from || to * 2 <= from; };
    const bool filter = filtered(source.width(), target.width()) || filtered(source.height(), target.height());
    return libyuv::ARGBScale(start, stride, source.width(), bottomUp != flip ? -source.height() : source.height(),
               target.bits(), static_cast<int>(target.bytesPerLine()), target.width(), target.height(),
               filter ? libyuv::kFilterBilinear : libyuv::kFilterNone)
        == 0;
}

QRect ZoomedSource(int32_t frameWidth, int32_t frameHeight, int32_t reduction, int32_t pictureWidth,
    int32_t pictureHeight, int32_t zoomLevel)
{
    const int32_t crop = kZoomCropPerStep * zoomLevel;
    if (reduction <= 0 || frameWidth - crop <= 0 || frameHeight - crop <= 0) {
        return {};
    }
    // Rounded to whole pixels of the reduced picture, and kept inside it.
    const QRect shown(
        crop / reduction, crop / reduction, (frameWidth - crop) / reduction, (frameHeight - crop) / reduction);
    return shown.intersected(QRect(0, 0, pictureWidth, pictureHeight));
}
