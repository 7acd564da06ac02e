// The image controls of the USB camera that is open: read and set on its
// device while it streams, the values the user sets remembered for that
// camera (ControlMemory) and set again each time it is opened.
//
// User-interface thread only, as the capture object it reads.
#pragma once

#include "app/camera_controls.h"
#include "capture/control_memory.h"

class UsbCapture;

class UsbCameraControls : public CameraControls {
public:
    explicit UsbCameraControls(UsbCapture& capture, ControlMemory memory = ControlMemory());

    // The open camera's device path (by-id, else by-path).
    std::string cameraName() const override;
    int list(std::vector<capture::CameraControl>& controls) override;
    int set(const capture::CameraControl& control, int64_t value, bool keep,
        std::vector<capture::CameraControl>& controls) override;
    int reset(std::vector<capture::CameraControl>& controls, std::vector<uint32_t>& refused) override;
    std::string takeKeptAside() override { return memory_.takeKeptAside(); }

    // The camera has just been opened: the values remembered for it are set
    // again, automatic modes first (they decide which manual values apply),
    // then the rest; a manual value whose automatic mode is on is left. A
    // camera nobody changed is not touched at all.
    void restore();

    ControlMemory& memory() { return memory_; }

private:
    UsbCapture& capture_;
    ControlMemory memory_;
};
