// What the stand-in camera is told on its command line.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace camera {

struct CameraOptions {
    std::string address = "127.0.0.1";
    int httpPort = 8080; // 0: any free port, printed as "http-port N"
    int eventPort = 8888; // 0: any free port, printed as "event-port N"
    int fps = 15; // 0: as fast as pictures can be made
    int quality = 80;
    std::vector<std::string> resolutions {"1280x720", "640x480"}; // empty entries are served as they are
    std::string resolution; // current; default the first non-empty entry
    std::string deviceName = "ZUVA-Endoscope";
    std::string ssid = "ZUVA-Camera";
    std::string password = "12345678";
    std::string version = "1.0.0";

    // Fault knobs.
    std::vector<size_t> splitSizes; // the stream's bytes go out in writes of these sizes, in turn
    int splitPauseUs = 0; // pause after each such write
    size_t garbage = 0; // junk bytes after every picture
    int cutEvery = 0; // every n-th picture goes out with only its first half
    bool thumbnail = false; // every picture carries an embedded thumbnail (an Exif preview)
    size_t pictureBytes = 0; // every picture is padded with comment segments to at least this size
    int64_t trickleBps = 0; // the stream goes out at this many bytes a second; 0: as fast as it can
    int64_t stallAfter = -1; // after this many pictures the stream stops sending
    int stallMs = -1; // for this long; -1: until the camera stops
    int64_t endAfter = -1; // after this many pictures the stream ends (the connection is closed)
    int endAfterMs = -1; // this long after it began the stream connection is broken off, mid-picture or not
    int faultConnections
        = -1; // the trickle, stall and end knobs act on the first N stream connections only; -1: on all
    int eventCloseAfterMs = -1; // this long after it was accepted an event connection is closed
    std::string latencyLog; // solid pictures of known colours; when each was written goes to this file
    std::string redirect; // every matching request is answered 302 to this location...
    std::string redirectAction; // ...for this action only when not empty; "/moved" is never redirected
    int httpError = 0; // every matching request gets this status
    std::string httpErrorAction; // empty: every request
    std::string jsonFault; // comment, truncated, array, text-number, no-result, deep
    int setResult = 0; // "result" of setResolution and wifiSet
    bool hangReplies = false; // control requests are never answered
    std::vector<std::pair<int, int>> eventSchedule; // (ms after connecting, byte)
};

// False (with a message in error) for an unknown option or a bad value.
bool parseOptions(int argc, char** argv, CameraOptions& options, std::string& error);

// What --help prints.
const char* usageText();

// "WxH" -> width and height; false when the text is not of that form.
bool parseResolution(const std::string& text, int& width, int& height);

// The IPv4 address and port to listen on; false (with a message in error)
// when address is not an IPv4 address.
bool listenAddress(const std::string& address, int port, sockaddr_in& out, std::string& error);

} // namespace camera
