/*
 * Lists USB video devices and their stream formats, and builds, runs and tears down the capture
 * graph for one of them. open is the one way in: it rebuilds a graph that was built or holds a
 * source, finds the device by its stored path and adds it. It then sets the first listed format or
 * a named one, sets the sample depth and renders. Last it takes the size and rate actually
 * connected, hands size and depth to the sample callback and runs the graph. Formats are keyed by
 * names such as MJPG-1280*720-30FPS, added with emplace and none removed here.
 */
#include "capture/usb_capture.h"

#include "app/common.h"
#include "app/messages.h"
#include "capture/sample_grabber_callback.h"
#include "platform/capture/devices.h"
#include "platform/system/debug.h"

#include <linux/videodev2.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000; // 100 ns units

// The first character goes in the lowest byte, the order V4L2's fourcc codes use.
constexpr uint32_t Fourcc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16)
        | (static_cast<uint32_t>(d) << 24);
}

} // namespace

std::u16string SubtypeName(uint32_t fourcc)
{
    // V4L2 calls packed Y, U, Y, V "YUYV"; as a media subtype it is YUY2.
    const uint32_t subtype = fourcc == V4L2_PIX_FMT_YUYV ? Fourcc('Y', 'U', 'Y', '2') : fourcc;
    switch (subtype) {
    case Fourcc('Y', 'U', 'Y', '2'):
        return u"YUY2";
    case Fourcc('M', 'J', 'P', 'G'):
        return u"MJPG";
    case Fourcc('Y', 'V', 'Y', 'U'):
        return u"YVYU";
    // Other codes get a name with their hex value, so two unknown formats still get different
    // names.
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "UNKNOWN_0x%08x", subtype);
        return AnsiToWide(text);
    }
    }
}

FormatRecord MakeFormatRecord(const capture::StreamCapability& cap)
{
    FormatRecord record;
    record.subtypeName = SubtypeName(cap.fourcc);
    record.width = cap.width;
    record.height = cap.height;
    record.bitDepth = cap.bitDepth;
    // A rate the device does not tell is 0.
    record.frameRate = cap.avgTimePerFrame > 0 ? static_cast<int32_t>(kUnitsPerSecond / cap.avgTimePerFrame) : 0;
    record.maxFrameRate = cap.minFrameInterval > 0 ? static_cast<int32_t>(kUnitsPerSecond / cap.minFrameInterval) : 0;
    return record;
}

std::u16string FormatName(const FormatRecord& record)
{
    char name[260];
    // MJPG, 1280, 720 and 30 give MJPG-1280*720-30FPS, the key of formats and the name applyFormat
    // matches.
    std::snprintf(name, sizeof name, "%s-%d*%d-%dFPS", WideToAnsi(record.subtypeName).c_str(), record.width,
        record.height, record.frameRate);
    return AnsiToWide(name);
}

UsbCapture::UsbCapture(std::shared_ptr<capture::CaptureBackend> backend)
    : backend_(backend ? std::move(backend) : capture::MakeCaptureBackend())
{
    createGraphObjects();
}

UsbCapture::~UsbCapture()
{
    teardown();
}

HRESULT UsbCapture::enumerateDevices()
{
    // Rebuilt from scratch; devices holds every device at its enumeration position, while
    // deviceCount counts only those with a friendly name.
    devices.clear();
    deviceCount = 0;
    std::vector<capture::VideoInputDevice> found;
    const HRESULT result = capture::EnumerateVideoInputs(*backend_, found);
    if (FAILED(result)) {
        return result;
    }
    int32_t index = 0;
    for (const capture::VideoInputDevice& device : found) {
        DeviceRecord record {AnsiToWide(device.friendlyName), AnsiToWide(device.devicePath), AnsiToWide(device.serial)};
        if (!record.friendlyName.empty()) {
            ++deviceCount;
        }
        devices[index++] = std::move(record);
    }
    // A successful enumeration returns S_FALSE, not S_OK.
    return S_FALSE; // the end of the enumeration
}

HRESULT UsbCapture::findDeviceFilter(int32_t deviceIndex, std::string& node)
{
    std::vector<capture::VideoInputDevice> found;
    // Enumerated afresh, because the devices map may date from an earlier enumeration.
    const HRESULT result = capture::EnumerateVideoInputs(*backend_, found);
    if (FAILED(result)) {
        return result;
    }
    // A listed index whose device is gone fails even when another device now sits at that
    // position; only an index never listed falls back to the position in the new enumeration.
    const auto listed = devices.find(deviceIndex);
    if (listed != devices.end()) {
        // By path, so that the choice holds when the order has changed.
        const std::string path = WideToAnsi(listed->second.devicePath);
        for (const capture::VideoInputDevice& device : found) {
            if (device.devicePath == path) {
                node = device.node;
                return S_OK;
            }
        }
        sys::DebugPrintf("capture: the camera %s is not connected", path.c_str());
        return VFW_E_NOT_FOUND;
    }
    if (deviceIndex >= 0 && static_cast<size_t>(deviceIndex) < found.size()) {
        node = found[static_cast<size_t>(deviceIndex)].node;
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

bool UsbCapture::createGraphObjects()
{
    graph_ = std::make_unique<capture::CaptureGraph>(backend_);
    return true;
}

HRESULT UsbCapture::openDefault(int32_t deviceIndex, int32_t width, int32_t height)
{
    lastOpenResult = open(deviceIndex, nullptr, width, height);
    return lastOpenResult;
}

HRESULT UsbCapture::openWithFormat(int32_t deviceIndex, const std::u16string& formatName, int32_t width, int32_t height)
{
    lastOpenResult = open(deviceIndex, &formatName, width, height);
    return lastOpenResult;
}

HRESULT UsbCapture::open(int32_t deviceIndex, const std::u16string* formatName, int32_t width, int32_t height)
{
    // A graph left half built by a failed opening is emptied as well, or its
    // device would stand in the way of every later one.
    if (graphBuilt || (graph_ && graph_->hasSource())) {
        teardown();
        // teardown releases the graph, so a new one is made before the device is added.
        createGraphObjects();
    }
    if (!graph_) {
        return E_FAIL;
    }
    std::string node;
    HRESULT result = findDeviceFilter(deviceIndex, node);
    if (FAILED(result)) {
        return result;
    }
    result = graph_->addSource(node);
    if (FAILED(result)) {
        return result;
    }
    // Set only for a listed index, and only after the source was added; the image controls
    // remember values under it.
    if (const auto listed = devices.find(deviceIndex); listed != devices.end()) {
        openDevicePath = listed->second.devicePath;
    }
    graph_->setNotifyWindow(notifyWindow, WM_GRAPH_EVENT, 0);
    // A named format is looked up among the capabilities; without one the format list is built and
    // its first entry set on the device.
    if (formatName != nullptr) {
        applyFormat(*formatName);
    } else {
        listFormats();
    }
    // The samples are made at the display's depth, as the renderer would
    // draw them.
    const int32_t depth = videoHost != nullptr ? videoHost->bitsPerPixel() : 32;
    if (callback != nullptr) {
        callback->bitDepth = depth;
    }
    result = graph_->setGrabberDepth(depth);
    if (FAILED(result)) {
        return result;
    }
    result = graph_->render();
    if (FAILED(result)) {
        return result;
    }
    int32_t sampleWidth = 0;
    int32_t sampleHeight = 0;
    int32_t sampleDepth = 0;
    // The size read back after rendering is the size samples will have; the callback lays out
    // bitmaps and JPEG frames by it.
    graph_->connectedType(sampleWidth, sampleHeight, sampleDepth);
    currentFrameRate = graph_->connectedFrameRate();
    if (callback != nullptr) {
        callback->frameWidth = sampleWidth;
        callback->frameHeight = sampleHeight;
    }
    if (sampleWidth != currentWidth || sampleHeight != currentHeight) {
        // A recording names the size of the frames it holds, not the size
        // the device was asked for.
        sys::DebugPrintf("capture: %s streams %dx%d, not the %dx%d asked for", node.c_str(), sampleWidth, sampleHeight,
            currentWidth, currentHeight);
        currentWidth = sampleWidth;
        currentHeight = sampleHeight;
    }
    graph_->setCallback(callback);
    if (videoHost != nullptr) {
        graph_->setOwner(videoHost);
        // At the width and height open was given; resizeVideo moves it later.
        graph_->setWindowPosition(0, 0, width, height);
        graph_->setVisible(true);
    }
    result = graph_->run();
    // graphBuilt makes the next open tear the graph down; a named open that fails to run leaves
    // that to the hasSource check.
    if (formatName == nullptr || SUCCEEDED(result)) {
        graphBuilt = true;
    }
    return result;
}

void UsbCapture::listFormats()
{
    std::vector<capture::StreamCapability> caps;
    if (FAILED(graph_->streamCaps(caps))) {
        return;
    }
    bool first = true;
    int32_t position = 0;
    for (const capture::StreamCapability& cap : caps) {
        FormatRecord record = MakeFormatRecord(cap);
        // The first capability listed is the default: it becomes the current format and size and
        // is set on the device.
        record.isDefault = first ? 1 : 0;
        record.position = position++;
        const std::u16string name = FormatName(record);
        // emplace keeps an entry already there, so a name listed before keeps its earlier record.
        formats.emplace(name, record);
        if (first) {
            currentFormatName = name;
            currentWidth = cap.width;
            currentHeight = cap.height;
            // The device keeps whatever format it was last given; the one
            // listed as current is the one it must stream.
            graph_->setFormat(cap);
            first = false;
        }
    }
}

void UsbCapture::applyFormat(const std::u16string& name)
{
    std::optional<FormatRecord> entry;
    if (const auto found = formats.find(name); found != formats.end()) {
        entry = found->second;
    }
    std::vector<capture::StreamCapability> caps;
    if (FAILED(graph_->streamCaps(caps))) {
        return;
    }
    // The capability of the very name chosen, else the first that matches
    // it by size and numbers or by size and subtype: a size offered at two
    // rates is set at the rate chosen, not at the first one listed.
    std::optional<size_t> match;
    std::optional<size_t> named;
    int32_t position = 0;
    for (size_t index = 0; index < caps.size(); ++index) {
        FormatRecord record = MakeFormatRecord(caps[index]);
        record.isDefault = 1;
        record.position = position++;
        const std::u16string capName = FormatName(record);
        formats.emplace(capName, record);
        // With no record for name nothing is matched; once the exact name is found the rest are
        // only listed.
        if (!entry || named) {
            continue;
        }
        if (capName == name) {
            named = index;
            continue;
        }
        const bool sameSize = record.width == entry->width && record.height == entry->height;
        const bool sameNumbers = record.bitDepth == entry->bitDepth && record.frameRate == entry->frameRate
            && record.maxFrameRate == entry->maxFrameRate;
        // For a chosen MJPG-640*480-15FPS, an MJPG 640x480 capability at 30 FPS matches by
        // subtype, and a YUY2 640x480 one at 15 FPS with the same depth and maximum rate matches
        // by numbers; the earlier of them is used unless the exact name comes later.
        if (!match && sameSize && (sameNumbers || record.subtypeName == entry->subtypeName)) {
            match = index;
        }
    }
    if (named) {
        match = named;
    }
    if (!match) {
        return;
    }
    const capture::StreamCapability& cap = caps[*match];
    // The name of the capability actually chosen, which differs from name when a rule matched.
    currentFormatName = FormatName(MakeFormatRecord(cap));
    if (graph_->setFormat(cap) == S_OK) {
        // Both rules match the size, so the size is the entry's.
        currentWidth = entry->width;
        currentHeight = entry->height;
    }
}

void UsbCapture::teardown()
{
    if (graph_) {
        // Stopped and its event notifications turned off before the graph is released.
        graph_->stop();
        graph_->setNotifyWindow(nullptr, 0, 0);
        graph_.reset();
    }
    graphBuilt = false;
    openDevicePath.clear();
}

void UsbCapture::resizeVideo(int32_t width, int32_t height)
{
    if (hasVideoWindow()) {
        graph_->setWindowPosition(0, 0, width, height);
    }
}

HRESULT UsbCapture::getEvent(long& code, intptr_t& param1, intptr_t& param2)
{
    // With no graph, E_POINTER instead of a call through it.
    return graph_ ? graph_->getEvent(code, param1, param2) : E_POINTER;
}

HRESULT UsbCapture::freeEventParams(long code, intptr_t param1, intptr_t param2)
{
    return graph_ ? graph_->freeEventParams(code, param1, param2) : E_POINTER;
}
