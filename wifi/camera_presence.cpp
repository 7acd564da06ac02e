/*
 * Decides whether the host at the camera address is the camera. ask sends a getInfo GET through
 * performTransfer, collects the body, and accepts it only when it parses strictly as a JSON
 * object. The outcome goes back to the caller or is kept with a timestamp for takeDescription. A
 * failure line reaches the diagnostics only when it differs from the last one told, and lock_
 * guards that line and the kept description.
 */
#include "wifi/camera_presence.h"

#include "app/strict_json.h"
#include "platform/system/debug.h"
#include "wifi/http_request.h"
#include "wifi/http_transfer.h"

#include <json/value.h>

namespace {

// The first bytes of a reply, fit for one line of the diagnostics.
std::string Beginning(const std::string& body)
{
    // Example: a 70-byte body shows its first 60 bytes, with control and non-ASCII bytes as dots,
    // followed by "...".
    constexpr size_t kShown = 60;
    std::string shown;
    for (const char c : body.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte >= 0x7F ? '.' : c;
    }
    return shown + (body.size() > kShown ? "..." : "");
}

} // namespace

bool CameraIdentity::ask(const wifi::CameraEndpoints& endpoints, std::string* reply, wifi::TransferAbort* abort)
{
    if (abort != nullptr && abort->aborted()) {
        return false;
    }
    // Asked about once a second while something else answers: its
    // failures are told below, once, not by the request.
    std::string body;
    long status = 0;
    wifi::TransferSink sink;
    sink.write
        = [](char* data, size_t size, size_t count, void* context) { return collectBody(data, size, count, context); };
    sink.writeData = &body;
    sink.quiet = true;
    sink.status = &status;
    if (abort != nullptr) {
        sink.progress = &wifi::TransferAbort::onProgress;
        sink.openSocket = &wifi::TransferAbort::onOpenSocket;
        sink.closeSocket = &wifi::TransferAbort::onCloseSocket;
        sink.controlData = abort;
    }
    const bool answered
        = wifi::performTransfer(wifi::cameraUrl(endpoints, "/?action=getInfo"), u"", u"get", kLimitSeconds, sink);
    Json::Value root;
    const bool camera = answered && ParseStrictJson(body, root) && root.isObject();
    std::string said;
    if (!camera) {
        // There are three cases: a transfer that succeeded with a body that is not a JSON object;
        // no status recorded (0), taken as no answer; otherwise the recorded HTTP status.
        const std::string what = answered ? "answered \"" + Beginning(body) + "\", not a JSON object"
            : status == 0                 ? "got no answer"
                                          : "failed with HTTP status " + std::to_string(status);
        said = "probe: " + endpoints.address + " answers the probe but is not the camera: getInfo " + what;
    }
    if (reply != nullptr) {
        *reply = camera ? body : std::string();
    }
    sys::MutexLock guard(lock_);
    // said is empty when the camera answered, so told_ empties too and the next failure is told
    // again.
    if (said != told_) {
        told_ = said;
        if (!said.empty()) {
            sys::DebugPrintf("%s", said.c_str());
        }
    }
    if (reply == nullptr) {
        description_ = camera ? std::move(body) : std::string();
        describedAt_ = std::chrono::steady_clock::now();
    }
    return camera;
}

std::string CameraIdentity::takeDescription()
{
    sys::MutexLock guard(lock_);
    std::string description = std::move(description_);
    description_.clear();
    if (std::chrono::steady_clock::now() - describedAt_ > kKeptFor) {
        description.clear();
    }
    return description;
}
