// Whether the WiFi camera is there: the probe's reach and the question that
// tells the camera from any other host at its address. The rule that moves
// the camera mode on their answers is CameraModeMachine::settleWifiPresence
// (app/camera_mode.h), which the start-up worker and the camera watcher both
// follow:
//
// - No camera in use: one probe; when something answers it, it is asked
//   for the camera's description (getInfo), and only a host that answers
//   with a JSON object is taken for the camera and made the one in use. A
//   router or any other host that merely answers pings at the camera
//   address is not the camera: the mode stays, and a USB camera can still
//   be found.
// - The WiFi camera in use: it is lost only when two probes in a row go
//   unanswered (one lost echo is no reason to drop a running stream).
// - A USB camera in use: not probed; the WiFi camera counts as absent.
//
// The probes take up to a second each and the question up to two; they run
// on a worker, and the mode is moved only if nobody changed it meanwhile, so
// a USB camera that the window opened during them stays the one in use.
#pragma once

#include "platform/system/thread_annotations.h"
#include "wifi/endpoints.h"
#include "wifi/transfer_abort.h"

#include <chrono>
#include <string>

// Asks what answers at the camera address whether it is the camera, and
// tells the diagnostics once what answered instead (again only after the
// answer changed, or the camera answered in between). Shared by the
// start-up worker and the camera watcher; any thread.
class CameraIdentity {
public:
    // getInfo's limit, as for the description itself.
    static constexpr int32_t kLimitSeconds = 2;

    // A description kept for the watcher is good for this long.
    static constexpr std::chrono::seconds kKeptFor {5};

    // True when getInfo answered with a JSON object. reply, when given,
    // receives the answer's body (the camera's description); else the
    // description is kept for takeDescription. abort, when given, cuts the
    // question short from another thread (the program closing); false then.
    bool ask(const wifi::CameraEndpoints& endpoints, std::string* reply = nullptr, wifi::TransferAbort* abort = nullptr);
    // The description the start-up worker's question brought, when it is
    // not older than kKeptFor (else empty); given once. The watcher reads
    // the formats from it instead of asking the camera again, so that the
    // camera is announced as soon as it was before the question was asked.
    std::string takeDescription();

private:
    sys::Mutex lock_;
    std::string told_ GUARDED_BY(lock_); // what the diagnostics last said; empty after the camera answered
    std::string description_ GUARDED_BY(lock_);
    std::chrono::steady_clock::time_point describedAt_ GUARDED_BY(lock_);
};
