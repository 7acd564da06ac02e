/*
 * Queries a V4L2 device through Xioctl to list its capture capabilities, set one, and read back
 * the format it will stream. Each enumeration (formats, frame sizes, frame intervals) counts its
 * index up from 0 until the ioctl fails. Formats the frame converter cannot handle are logged and
 * skipped. Intervals are held both as the device's fraction and in 100 ns units, and each
 * capability also carries the shortest interval of its format and size. SetStreamCapability sets
 * the format before the rate, and only an exactly accepted format counts as success.
 */
#include "platform/capture/stream_caps.h"

#include "platform/capture/frame_convert.h"
#include "platform/system/debug.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace capture {

namespace {

constexpr int64_t kUnitsPerSecond = 10000000; // 100 ns units

// The numerator is widened to 64 bits before multiplying, so that 10^7 times a 32-bit value cannot
// overflow. For example, 1/30 gives 10000000 / 30 = 333333 units, and a zero denominator gives 0
// (unknown).
int64_t IntervalUnits(const v4l2_fract& interval)
{
    if (interval.denominator == 0) {
        return 0;
    }
    return static_cast<int64_t>(interval.numerator) * kUnitsPerSecond / interval.denominator;
}

struct Size {
    uint32_t width;
    uint32_t height;
};

std::vector<Size> FrameSizes(DeviceIo& io, int fd, uint32_t fourcc)
{
    std::vector<Size> sizes;
    for (uint32_t index = 0;; ++index) {
        v4l2_frmsizeenum size {};
        size.index = index;
        size.pixel_format = fourcc;
        if (Xioctl(io, fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
            break;
        }
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back({size.discrete.width, size.discrete.height});
            continue;
        }
        // A range is described once, by its first entry.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        sizes.push_back({range.max_width, range.max_height});
        if (range.min_width != range.max_width || range.min_height != range.max_height) {
            sizes.push_back({range.min_width, range.min_height});
        }
        break;
    }
    return sizes;
}

std::vector<v4l2_fract> FrameIntervals(DeviceIo& io, int fd, uint32_t fourcc, const Size& size)
{
    std::vector<v4l2_fract> intervals;
    for (uint32_t index = 0;; ++index) {
        v4l2_frmivalenum interval {};
        interval.index = index;
        interval.pixel_format = fourcc;
        interval.width = size.width;
        interval.height = size.height;
        if (Xioctl(io, fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) {
            break;
        }
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            intervals.push_back(interval.discrete);
            continue;
        }
        // A range's minimum interval is its fastest rate, and it is the only value taken from the
        // range before stopping.
        intervals.push_back(interval.stepwise.min);
        break;
    }
    return intervals;
}

} // namespace

std::string FourccText(uint32_t fourcc)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((fourcc >> shift) & 0xFF);
        // The lowest byte comes first, so the usual V4L2 FourCCs read in order. Bytes outside
        // printable ASCII show as '?'.
        text.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return text;
}

HRESULT ListStreamCaps(DeviceIo& io, int fd, std::vector<StreamCapability>& caps)
{
    caps.clear();
    bool anyFormat = false;
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description {};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(io, fd, VIDIOC_ENUM_FMT, &description) != 0) {
            break;
        }
        // This is set even for formats that are skipped, so a device offering only formats that
        // cannot be converted gives S_OK and an empty list.
        anyFormat = true;
        const uint32_t fourcc = description.pixelformat;
        if (!CanConvert(fourcc)) {
            sys::DebugPrintf("capture: format %s is not offered: it cannot be converted", FourccText(fourcc).c_str());
            continue;
        }
        for (const Size& size : FrameSizes(io, fd, fourcc)) {
            const std::vector<v4l2_fract> intervals = FrameIntervals(io, fd, fourcc, size);
            int64_t shortest = 0;
            for (const v4l2_fract& interval : intervals) {
                const int64_t units = IntervalUnits(interval);
                // Intervals of 0 units (a zero denominator) are ignored, so shortest stays 0 only
                // when no interval is usable.
                if (units > 0 && (shortest == 0 || units < shortest)) {
                    shortest = units;
                }
            }
            // The same cap is copied once per interval: only the rate fields change, while
            // minFrameInterval stays the shortest one for the whole size.
            StreamCapability cap;
            cap.fourcc = fourcc;
            cap.width = static_cast<int32_t>(size.width);
            cap.height = static_cast<int32_t>(size.height);
            cap.bitDepth = BitDepthOf(fourcc);
            cap.minFrameInterval = shortest;
            if (intervals.empty()) {
                // When the size gives no intervals, the rate fields keep their defaults of 0,
                // meaning unknown.
                caps.push_back(cap);
                continue;
            }
            for (const v4l2_fract& interval : intervals) {
                cap.intervalNumerator = interval.numerator;
                cap.intervalDenominator = interval.denominator;
                cap.avgTimePerFrame = IntervalUnits(interval);
                caps.push_back(cap);
            }
        }
    }
    return anyFormat ? S_OK : E_FAIL;
}

HRESULT SetStreamCapability(DeviceIo& io, int fd, const StreamCapability& cap)
{
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(cap.width);
    format.fmt.pix.height = static_cast<uint32_t>(cap.height);
    format.fmt.pix.pixelformat = cap.fourcc;
    // V4L2_FIELD_NONE asks for progressive frames.
    format.fmt.pix.field = V4L2_FIELD_NONE;
    const int error = Xioctl(io, fd, VIDIOC_S_FMT, &format);
    if (error != 0) {
        sys::DebugPrintf("capture: the device refuses %s %dx%d: %s", FourccText(cap.fourcc).c_str(), cap.width,
            cap.height, std::strerror(error));
        return E_FAIL;
    }
    // VIDIOC_S_FMT can succeed yet write back adjusted values into format, so the result is
    // compared with the request.
    if (format.fmt.pix.pixelformat != cap.fourcc || format.fmt.pix.width != static_cast<uint32_t>(cap.width)
        || format.fmt.pix.height != static_cast<uint32_t>(cap.height)) {
        return E_FAIL;
    }
    if (cap.intervalDenominator != 0) {
        v4l2_streamparm parm {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = cap.intervalNumerator;
        parm.parm.capture.timeperframe.denominator = cap.intervalDenominator;
        // A refused rate is only logged: the format is already set, and the call still returns
        // S_OK.
        const int rateError = Xioctl(io, fd, VIDIOC_S_PARM, &parm);
        if (rateError != 0) {
            sys::DebugPrintf("capture: the device keeps its own frame rate: %s", std::strerror(rateError));
        }
    }
    return S_OK;
}

HRESULT GetStreamFormat(DeviceIo& io, int fd, StreamFormat& out)
{
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(io, fd, VIDIOC_G_FMT, &format) != 0) {
        return E_FAIL;
    }
    out.fourcc = format.fmt.pix.pixelformat;
    out.width = static_cast<int32_t>(format.fmt.pix.width);
    out.height = static_cast<int32_t>(format.fmt.pix.height);
    // These may be 0 for compressed formats; FrameConverter::configure derives a row length when
    // it is 0.
    out.bytesPerLine = format.fmt.pix.bytesperline;
    out.sizeImage = format.fmt.pix.sizeimage;
    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The rate is trusted only when the driver says it supports setting the time per frame and
    // reports a fraction with no zero part. Otherwise it is given as 0/0.
    const bool rateTold = Xioctl(io, fd, VIDIOC_G_PARM, &parm) == 0
        && (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0 && parm.parm.capture.timeperframe.numerator != 0
        && parm.parm.capture.timeperframe.denominator != 0;
    out.intervalNumerator = rateTold ? parm.parm.capture.timeperframe.numerator : 0;
    out.intervalDenominator = rateTold ? parm.parm.capture.timeperframe.denominator : 0;
    return S_OK;
}

} // namespace capture
