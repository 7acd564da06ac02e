// Where the WiFi camera is reached. The built-in address is fixed when the
// build is configured (-DZUVA_CAMERA_ADDRESS=...): builds made here keep
// 127.0.0.1, the stand-in camera's, so that nothing built for testing sends
// a packet off this machine; the Debian package is configured for the
// camera's own 192.168.1.1. The user may name another address when the
// program starts (ChooseCameraAddress) or from the window.
//
// Everything that connects takes a CameraEndpoints value, so that tests can
// point it at a loopback camera on ports of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifndef ZUVA_CAMERA_ADDRESS
#error "ZUVA_CAMERA_ADDRESS is set by the build (wifi/CMakeLists.txt)"
#endif

namespace wifi {

// The camera runs its own access point at this IPv4 address, unless the
// user names another.
inline constexpr const char kCameraAddress[] = ZUVA_CAMERA_ADDRESS;
// HTTP: the picture stream and the JSON control requests.
inline constexpr uint16_t kCameraHttpPort = 8080;
// TCP: the camera's button and battery events, and our keep-alive byte.
inline constexpr uint16_t kCameraEventPort = 8888;

// The environment variable that names the camera address for one run.
inline constexpr const char kCameraAddressVariable[] = "ZUVA_CAMERA_ADDRESS";
// The command-line option that does the same.
inline constexpr const char kCameraAddressOption[] = "--camera-address";

struct CameraEndpoints {
    std::string address = kCameraAddress;
    uint16_t httpPort = kCameraHttpPort;
    uint16_t eventPort = kCameraEventPort;
};

// The endpoints of the real camera.
inline CameraEndpoints DefaultCameraEndpoints()
{
    return CameraEndpoints {};
}

// "http://ADDRESS:PORT" + pathAndQuery (which begins with "/"), as wide text
// for httpRequest.
std::u16string cameraUrl(const CameraEndpoints& endpoints, const std::string& pathAndQuery);

// Only four decimal numbers from 0 to 255 joined by dots, as 192.168.1.1: no
// host name, no IPv6, no leading zeros, no spaces.
bool IsIPv4Address(const std::string& text);

// The places a camera address may come from, each unset when not given.
struct CameraAddressSources {
    std::optional<std::string> option; // --camera-address
    std::optional<std::string> variable; // ZUVA_CAMERA_ADDRESS
    std::optional<std::string> stored; // the user's setting, made in the window
};

struct CameraAddressChoice {
    std::string address;
    std::string source; // where it came from, in words for the diagnostics
};

// The camera address of this run: the first source given, in the order the
// command line, the environment, the stored setting, the built-in default
// (the nearer to this one run, the stronger). A source that is not an IPv4
// address is refused and the next one used: refused receives one line for
// each, saying what was refused and why.
CameraAddressChoice ChooseCameraAddress(const CameraAddressSources& sources, std::vector<std::string>& refused);

// The line that tells why text is not a camera address; source names where
// it came from.
std::string RefusedAddressText(const std::string& source, const std::string& text);

} // namespace wifi
