#include "ui/view_painter.h"

#include "ui/frame_painter.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

QRgb* Row(QImage& image, int y)
{
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

// Black outside inner, every row touched once.
void FillBars(QImage& target, QRect inner)
{
    const QRgb black = 0xFF000000u;
    for (int y = 0; y < target.height(); ++y) {
        QRgb* row = Row(target, y);
        if (y < inner.top() || y > inner.bottom()) {
            std::fill_n(row, target.width(), black);
            continue;
        }
        std::fill(row, row + inner.left(), black);
        std::fill(row + inner.right() + 1, row + target.width(), black);
    }
}

} // namespace

QRect ViewRect(QSize source, QSize target, bool keepAspect)
{
    if (source.isEmpty() || target.isEmpty()) {
        return {};
    }
    if (!keepAspect) {
        return QRect(QPoint(0, 0), target);
    }
    // The side that fills the target decides; the other is rounded.
    const int64_t sw = source.width();
    const int64_t sh = source.height();
    int w = target.width();
    int h = target.height();
    if (int64_t {w} * sh <= int64_t {h} * sw) {
        h = static_cast<int>(std::max<int64_t>(1, (int64_t {w} * sh + sw / 2) / sw));
    } else {
        w = static_cast<int>(std::max<int64_t>(1, (int64_t {h} * sw + sh / 2) / sh));
    }
    return QRect((target.width() - w) / 2, (target.height() - h) / 2, w, h);
}

namespace {

// libyuv's mirror reads one buffer and writes another: each row is mirrored
// from a copy of itself, in a buffer kept from frame to frame.
void MirrorRows(QImage& part)
{
    static thread_local std::vector<QRgb> row;
    row.resize(static_cast<size_t>(part.width()));
    const int rowBytes = part.width() * 4;
    for (int y = 0; y < part.height(); ++y) {
        std::memcpy(row.data(), Row(part, y), static_cast<size_t>(rowBytes));
        libyuv::ARGBMirror(reinterpret_cast<const uint8_t*>(row.data()), rowBytes,
            reinterpret_cast<uint8_t*>(Row(part, y)), rowBytes, part.width(), 1);
    }
}

// A quarter turn, a step of its own: the picture is stretched to the
// turned size of part, then turned into it. Mirror and flip are the
// screen's, so before the turn they swap.
bool PaintTurned(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source,
    const ViewOptions& view, QImage& part)
{
    static thread_local QImage upright;
    const QSize size = part.size().transposed();
    if (upright.size() != size) {
        upright = QImage(size, QImage::Format_RGB32);
    }
    if (!StretchArgbInto(pixels, width, height, stride, bottomUp, source, upright, view.MirrorsPixels())) {
        return false;
    }
    if (view.FlipsPixels()) {
        MirrorRows(upright);
    }
    return libyuv::ARGBRotate(upright.constBits(), static_cast<int>(upright.bytesPerLine()), part.bits(),
               static_cast<int>(part.bytesPerLine()), upright.width(), upright.height(),
               view.QuarterTurns() == 1 ? libyuv::kRotate90 : libyuv::kRotate270)
        == 0;
}

} // namespace

bool PaintView(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source,
    const ViewOptions& view, QImage& target)
{
    if (target.isNull() || target.format() != QImage::Format_RGB32) {
        return false;
    }
    const bool turned = view.QuarterTurns() != 0;
    const QRect inner = ViewRect(turned ? source.size().transposed() : source.size(), target.size(),
        view.keepAspect || turned);
    if (inner.isEmpty()) {
        return false;
    }
    // The stretch writes straight into the part of target the picture
    // takes: a picture over the target's own rows, without a copy.
    const auto bytesPerLine = static_cast<int>(target.bytesPerLine());
    uint8_t* first = target.bits() + static_cast<size_t>(inner.y()) * bytesPerLine + static_cast<size_t>(inner.x()) * 4;
    QImage part(first, inner.width(), inner.height(), bytesPerLine, QImage::Format_RGB32);
    if (turned) {
        if (!PaintTurned(pixels, width, height, stride, bottomUp, source, view, part)) {
            return false;
        }
    } else {
        if (!StretchArgbInto(pixels, width, height, stride, bottomUp, source, part, view.FlipsPixels())) {
            return false;
        }
        if (view.MirrorsPixels()) {
            MirrorRows(part);
        }
    }
    if (inner.size() != target.size()) {
        FillBars(target, inner);
    }
    return true;
}
