// How small a camera's JPEG frame may be decoded for a view: libjpeg-turbo
// reduces a picture by a number of eighths while it decodes it, which the
// live pictures use where the view needs fewer pixels than the frame has.
//
// Only the reductions to a half, a quarter and an eighth are taken. The
// library's IDCTs for the other eighths (7/8, 6/8, 5/8, ...) are plain C,
// and the chroma of a 4:2:0 frame then goes through a 14 x 14 or 10 x 10
// IDCT: with libjpeg-turbo 2.1, decoding a 1280 x 720 frame at 7/8 took
// 2.9 times as long as decoding it whole, and a 1920 x 1080 frame at 5/8
// 1.7 times, where a half takes a little less than whole (its IDCT is SIMD).
#pragma once

#include <cstdint>

// The largest reduction (1, 2, 4 or 8) that still leaves a width × height
// picture at least viewWidth × viewHeight, so that the view never enlarges
// it more than it must. 1 when the view is empty.
inline int32_t CoveringReduction(int64_t width, int64_t height, int32_t viewWidth, int32_t viewHeight)
{
    if (viewWidth <= 0 || viewHeight <= 0) {
        return 1;
    }
    int32_t reduction = 1;
    while (reduction < 8 && width / (reduction * 2) >= viewWidth && height / (reduction * 2) >= viewHeight) {
        reduction *= 2;
    }
    return reduction;
}
