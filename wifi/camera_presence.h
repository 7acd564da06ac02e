// Whether the WiFi camera is there: the one rule that the start-up worker
// and the camera watcher both follow, and that moves the camera mode.
//
// - No camera in use: one probe; an answer makes the WiFi camera the one in
//   use.
// - The WiFi camera in use: it is lost only when two probes in a row go
//   unanswered (one lost echo is no reason to drop a running stream).
// - A USB camera in use: not probed; the WiFi camera counts as absent.
//
// The probes take up to a second each and run on a worker; the mode is
// moved only if nobody changed it meanwhile, so a USB camera that the
// window opened during the probes stays the one in use.
#pragma once

#include "app/camera_mode.h"

#include <atomic>
#include <functional>

// True when the WiFi camera is present and in use.
bool SettleWifiPresence(std::atomic<CameraMode>& mode, const std::function<bool()>& probe);
