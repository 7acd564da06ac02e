// The USB camera: the list of video input devices, the capture formats of
// the chosen one, and its capture graph (source, sample grabber, renderer
// in the main window's video host).
//
// Threads: every operation runs on the user-interface thread. The graph's
// capture thread calls the frame callback and the video host; events it
// queues are read back through getEvent (any thread).
#pragma once

#include "app/format_record.h"
#include "platform/capture/capture_graph.h"
#include "platform/capture/result_codes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class SampleGrabberCallback;

// One video input device.
struct DeviceRecord {
    std::u16string friendlyName; // empty when the device reports none
    std::u16string devicePath; // a path that survives re-plugging and renumbering
    std::u16string serial {}; // empty when the device has none
};

class UsbCapture {
public:
    // backend: where devices come from (the process's choice unless given).
    explicit UsbCapture(std::shared_ptr<capture::CaptureBackend> backend = capture::MakeCaptureBackend());
    ~UsbCapture();
    UsbCapture(const UsbCapture&) = delete;
    UsbCapture& operator=(const UsbCapture&) = delete;

    // Rebuilds the device list and count. S_FALSE after a normal end,
    // VFW_E_NOT_FOUND when there is no video input device (the list is then
    // empty), or the failure of the device directory.
    HRESULT enumerateDevices();
    // The node to open for the device at index: the listed device whose
    // path equals the stored one exactly, found in a fresh enumeration (the
    // order may have changed); for an index not in the list, the device at
    // that position. VFW_E_NOT_FOUND when nothing matches.
    HRESULT findDeviceFilter(int32_t deviceIndex, std::string& node);

    // The graph's objects: false when they cannot be made, and every later
    // opening then fails.
    bool createGraphObjects();
    // Builds and runs the graph for the device with its first format; the
    // picture at (0, 0) with the given size in the video host.
    HRESULT openDefault(int32_t deviceIndex, int32_t width, int32_t height);
    // The same with the format named, which must be in the list.
    HRESULT openWithFormat(int32_t deviceIndex, const std::u16string& formatName, int32_t width, int32_t height);
    // Stops streaming (the capture thread is joined) and releases the graph.
    void teardown();

    // The renderer's rectangle in the host; nothing without a video window.
    void resizeVideo(int32_t width, int32_t height);

    // Graph events (for the main window's WM_GRAPH_EVENT): S_OK with the
    // oldest event, E_ABORT when none is left, E_POINTER without a graph.
    HRESULT getEvent(long& code, intptr_t& param1, intptr_t& param2);
    HRESULT freeEventParams(long code, intptr_t param1, intptr_t param2);
    bool hasMediaEvents() const { return graph_ != nullptr; }

    // The windows: the one that receives graph events, and the video host.
    HWND notifyWindow = nullptr;
    capture::VideoHost* videoHost = nullptr;
    // The frame callback the grabber calls.
    SampleGrabberCallback* callback = nullptr;

    std::map<int32_t, DeviceRecord> devices;
    int32_t deviceCount = 0; // devices that reported a friendly name
    std::map<std::u16string, FormatRecord> formats;
    std::u16string currentFormatName;
    // The path of the device the graph was built for; empty after teardown.
    std::u16string openDevicePath;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;
    // The rate the device streams at, as it tells it once the graph is
    // built; 0 when it does not tell.
    double currentFrameRate = 0;
    bool graphBuilt = false;
    // What the last opening gave: E_ACCESSDENIED and E_DEVICE_IN_USE tell
    // the user what to do.
    HRESULT lastOpenResult = S_OK;

    capture::CaptureGraph* graph() { return graph_.get(); }
    capture::CaptureBackend& backend() { return *backend_; }

private:
    HRESULT open(int32_t deviceIndex, const std::u16string* formatName, int32_t width, int32_t height);
    void listFormats();
    void applyFormat(const std::u16string& name);
    bool hasVideoWindow() const { return graph_ != nullptr && graph_->hasOwner(); }

    std::shared_ptr<capture::CaptureBackend> backend_;
    std::unique_ptr<capture::CaptureGraph> graph_;
};

// The record of a capability, and its name "%s-%d*%d-%dFPS".
FormatRecord MakeFormatRecord(const capture::StreamCapability& cap);
std::u16string FormatName(const FormatRecord& record);
// "YUY2", "MJPG", "YVYU", or "UNKNOWN_0x%08x" of the media subtype's FourCC.
std::u16string SubtypeName(uint32_t fourcc);
