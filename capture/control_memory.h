// The image-control values the user set, kept per camera (by the name the
// device list gives it, its /dev/v4l/by-id or by-path link) in a settings
// file of the user's own, $XDG_CONFIG_HOME/zuva/camera-controls.json, so
// that config.cfg keeps exactly the keys it has always had:
//
//   {"cameras": {"/dev/v4l/by-id/usb-Maker_Camera_A1-video-index0":
//                  {"0x00980900": 12, "0x009a0901": 1}}}
//
// Controls are named by their V4L2 ids. Only what the user changed is kept;
// a camera nobody changed has no entry, and a reset removes its entry.
//
// The file is the user's to edit, and anything may stand in its place: it is
// read without blocking, only when regular, within a bound. A file that
// cannot be read as ours holds other cameras' values all the same, so before
// the first write over it, it is kept aside as camera-controls.json.bad (and
// when it cannot be, nothing is written).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class ControlMemory {
public:
    // A file larger than this is not read.
    static constexpr size_t kMaxFileBytes = 1 << 20;

    // path: the settings file; empty keeps nothing (no user folder).
    explicit ControlMemory(std::string path = DefaultPath());

    // $XDG_CONFIG_HOME/zuva/camera-controls.json (else ~/.config/zuva/), or
    // empty.
    static std::string DefaultPath();

    // The values kept for camera, by control id; none for a file that is
    // missing or unreadable, or an entry that is.
    std::map<uint32_t, int64_t> recall(const std::string& camera) const;
    // Keeps value for the camera's control. False, and a line in the
    // diagnostics, when the file cannot be written.
    bool remember(const std::string& camera, uint32_t id, int64_t value) const;
    // Drops every value kept for camera.
    bool forget(const std::string& camera) const;

    const std::string& path() const { return path_; }
    // Where the last write kept a damaged file aside, once: empty when it
    // did not, or it was asked for already.
    std::string takeKeptAside() const;

private:
    using Cameras = std::map<std::string, std::map<uint32_t, int64_t>>;
    // damaged: the file is there but could not be read as ours.
    Cameras load(bool* damaged = nullptr) const;
    bool save(const Cameras& cameras, bool damaged) const;

    std::string path_;
    mutable std::string keptAside_;
};
