// Where the WiFi camera is reached. The address is fixed when the build is
// configured (-DZUVA_CAMERA_ADDRESS=...), so that a build made for testing
// never sends a packet off this machine. Everything that connects takes a
// CameraEndpoints value, so that tests can point it at a loopback camera on
// ports of their own.
#pragma once

#include <cstdint>
#include <string>

#ifndef ZUVA_CAMERA_ADDRESS
#error "ZUVA_CAMERA_ADDRESS is set by the build (wifi/CMakeLists.txt)"
#endif

namespace wifi {

// The camera runs its own access point at this IPv4 address.
inline constexpr const char kCameraAddress[] = ZUVA_CAMERA_ADDRESS;
// HTTP: the picture stream and the JSON control requests.
inline constexpr uint16_t kCameraHttpPort = 8080;
// TCP: the camera's button and battery events, and our keep-alive byte.
inline constexpr uint16_t kCameraEventPort = 8888;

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

} // namespace wifi
