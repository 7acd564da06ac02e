/*
 * Turns the test camera's command line into CameraOptions. Bare flags set booleans. Each option
 * that takes a value is looked up in a map from name to a setter, and the setter checks the value
 * and stores it. After all arguments are read, an empty resolution defaults to the first non-empty
 * list entry and must then parse. The file also supplies the usage text and builds an IPv4
 * listening address.
 */
#include "tools/camera/camera_options.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace camera {

namespace {

// Empty items are kept: "a,,b" gives {"a","","b"}, "" gives {""}, and "a," gives {"a",""}. The
// result always has at least one item.
std::vector<std::string> splitList(const std::string& text, char separator)
{
    std::vector<std::string> items;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(separator, from);
        items.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            return items;
        }
        from = at + 1;
    }
}

// The whole string must be consumed: "12x" fails and "" fails. strtoll accepts leading spaces and
// a sign, and saturates on overflow, so an oversized number fails the callers' range checks
// instead of wrapping.
bool toInt(const std::string& text, long long& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

} // namespace

bool parseResolution(const std::string& text, int& width, int& height)
{
    char tail = 0;
    // The trailing %c catches extra text: "640x480" scans 2 items, while "640x480p" scans 3 and is
    // rejected. Each side must be 1 to 8192. On failure, width and height may already have been
    // written.
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &tail) == 2 && width > 0 && height > 0 && width <= 8192
        && height <= 8192;
}

const char* usageText()
{
    return R"(usage: zuva-camera [options]
  --address A            IPv4 address to serve on (127.0.0.1)
  --http-port N          HTTP port (8080); 0 picks a free one, printed as "http-port N"
  --event-port N         event channel port (8888); 0 picks a free one, printed as "event-port N"
  --fps N                pictures per second (15); 0 as fast as they can be made
  --quality N            JPEG quality (80)
  --resolutions L        comma-separated WxH list, empty entries allowed (1280x720,640x480)
  --resolution WxH       current resolution (the first non-empty entry)
  --device-name S        device name (a two-lens camera's contains "Dual")
  --ssid S, --password S, --version S
faults:
  --split N[,N...]       stream bytes go out in writes of these sizes, in turn
  --split-pause-us N     pause between such writes
  --garbage N            N junk bytes (no 0xFF) after every picture
  --cut-every N          every N-th picture is sent with only its first half
  --thumbnail            every picture carries an embedded thumbnail (an Exif preview)
  --picture-bytes N      every picture is padded with comment segments to N bytes (large files, cheap pictures)
  --trickle-bps N        the stream trickles out at N bytes a second
  --stall-after N        after N pictures the stream stops sending...
  --stall-ms N           ...for N ms (default: until the camera stops)
  --end-after N          after N pictures the stream ends
  --end-after-ms N       N ms after it began the stream connection is broken off
  --fault-connections N  trickle, stall and end act on the first N stream connections only (all)
  --event-close-after-ms N  N ms after it was accepted an event connection is closed
  --redirect URL         answer requests with a 302 to URL (any text: another host, ftp://, a path)...
  --redirect-action A    ...only requests for this action; /moved serves what / does, never redirected
  --http-error CODE      answer requests with this status...
  --http-error-action A  ...only requests for this action
  --json-fault K         comment, truncated, array, text-number, no-result or deep (nested 1,001 deep)
  --set-result N         "result" of setResolution and wifiSet (0)
  --hang-replies         never answer the control requests
  --events MS:B[,...]    send byte B MS ms after each event connection
measuring:
  --latency-log FILE     the pictures are solid colours of a fixed cycle; for every picture a line
                         "connection picture RRGGBB ns" goes to FILE once its last byte was written
                         (ns: CLOCK_MONOTONIC)
input: "event B" sends byte B on the event channel, "close-events", "quit"
)";
}

// The port is cast straight to 16 bits, so the caller must range-check it. inet_pton returns 1
// only for a dotted IPv4 literal, so a name such as "localhost" is rejected. out is zeroed before
// the fields are set.
bool listenAddress(const std::string& address, int port, sockaddr_in& out, std::string& error)
{
    out = sockaddr_in {};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    return true;
}

bool parseOptions(int argc, char** argv, CameraOptions& o, std::string& error)
{
    // The setter captures the field by reference and checks min and max on the long long before
    // narrowing to the field's own type. For example, --quality 0 and --http-port 70000 are
    // rejected.
    auto integer = [](auto& field, long long min, long long max) {
        return [&field, min, max](const std::string& v) {
            long long n = 0;
            if (!toInt(v, n) || n < min || n > max) {
                return false;
            }
            field = static_cast<std::remove_reference_t<decltype(field)>>(n);
            return true;
        };
    };
    // Any text is accepted, including an empty string.
    auto text = [](std::string& field) {
        return [&field](const std::string& v) {
            field = v;
            return true;
        };
    };
    const std::map<std::string, std::function<bool(const std::string&)>> valued = {
        {"--address", text(o.address)},
        {"--http-port", integer(o.httpPort, 0, 65535)},
        {"--event-port", integer(o.eventPort, 0, 65535)},
        {"--fps", integer(o.fps, 0, 1000)},
        {"--quality", integer(o.quality, 1, 100)},
        {"--resolutions",
            [&o](const std::string& v) {
                // Each --resolutions replaces the list rather than adding to it, so the last one
                // given wins.
                o.resolutions = splitList(v, ',');
                return true;
            }},
        {"--resolution", text(o.resolution)},
        {"--device-name", text(o.deviceName)},
        {"--ssid", text(o.ssid)},
        {"--password", text(o.password)},
        {"--version", text(o.version)},
        {"--split",
            [&o](const std::string& v) {
                // Every size must be 1 to 1048576. An empty item fails toInt, so "100,,3" is
                // rejected.
                o.splitSizes.clear();
                for (const std::string& item : splitList(v, ',')) {
                    long long n = 0;
                    if (!toInt(item, n) || n < 1 || n > (1 << 20)) {
                        return false;
                    }
                    o.splitSizes.push_back(static_cast<size_t>(n));
                }
                return true;
            }},
        {"--split-pause-us", integer(o.splitPauseUs, 0, 1000000)},
        {"--garbage", integer(o.garbage, 0, 1 << 20)},
        {"--cut-every", integer(o.cutEvery, 0, 1 << 20)},
        {"--picture-bytes", integer(o.pictureBytes, 0, 16 << 20)},
        {"--trickle-bps", integer(o.trickleBps, 0, 1LL << 40)},
        {"--stall-after", integer(o.stallAfter, 0, 1LL << 40)},
        {"--stall-ms", integer(o.stallMs, -1, 1 << 30)},
        {"--end-after", integer(o.endAfter, 0, 1LL << 40)},
        {"--end-after-ms", integer(o.endAfterMs, 0, 1 << 30)},
        {"--fault-connections", integer(o.faultConnections, 0, 1 << 30)},
        {"--event-close-after-ms", integer(o.eventCloseAfterMs, 0, 1 << 30)},
        {"--latency-log", text(o.latencyLog)},
        {"--redirect", text(o.redirect)},
        {"--redirect-action", text(o.redirectAction)},
        {"--http-error", integer(o.httpError, 100, 599)},
        {"--http-error-action", text(o.httpErrorAction)},
        {"--json-fault",
            [&o](const std::string& v) {
                // The value is stored even when it is not one of the listed kinds; the false
                // result still makes parsing fail.
                o.jsonFault = v;
                return v == "comment" || v == "truncated" || v == "array" || v == "text-number" || v == "no-result"
                    || v == "deep";
            }},
        {"--set-result", integer(o.setResult, -1000000, 1000000)},
        {"--events",
            [&o](const std::string& v) {
                // "250:7,1000:3" gives the pairs (250,7) and (1000,3). A missing colon, a negative
                // time, or a byte outside 0 to 255 rejects the whole list.
                o.eventSchedule.clear();
                for (const std::string& item : splitList(v, ',')) {
                    const size_t colon = item.find(':');
                    long long ms = 0;
                    long long byte = 0;
                    if (colon == std::string::npos || !toInt(item.substr(0, colon), ms)
                        || !toInt(item.substr(colon + 1), byte) || ms < 0 || byte < 0 || byte > 255) {
                        return false;
                    }
                    o.eventSchedule.emplace_back(static_cast<int>(ms), static_cast<int>(byte));
                }
                return true;
            }},
    };
    // Flags take no value. Every other name must be a map key and consumes the next argument.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--hang-replies") {
            o.hangReplies = true;
            continue;
        }
        if (name == "--thumbnail") {
            o.thumbnail = true;
            continue;
        }
        const auto option = valued.find(name);
        if (option == valued.end()) {
            error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        // The ++i consumes the value, so argv[i] in the error message is that value, not the name.
        if (!option->second(argv[++i])) {
            error = "bad value for " + name + ": " + argv[i];
            return false;
        }
    }
    // With no --resolution, ",640x480" yields "640x480". If every entry is empty, the empty
    // resolution fails below as "no usable resolution: ".
    if (o.resolution.empty()) {
        for (const std::string& entry : o.resolutions) {
            if (!entry.empty()) {
                o.resolution = entry;
                break;
            }
        }
    }
    int w = 0;
    int h = 0;
    // Only the form of the resolution is checked; it does not have to appear in the list.
    if (!parseResolution(o.resolution, w, h)) {
        error = "no usable resolution: " + o.resolution;
        return false;
    }
    return true;
}

} // namespace camera
