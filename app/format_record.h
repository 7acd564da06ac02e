// One capture format, USB or WiFi. Format lists are ordered maps from the
// format's display name to this record.
#pragma once

#include <cstdint>
#include <string>

struct FormatRecord {
    std::u16string subtypeName; // "MJPG", "YUY2", ...; the camera's stream type for WiFi formats
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 0;
    int32_t frameRate = 0;
    int32_t maxFrameRate = 0;
    uint8_t isDefault = 0; // 1: the entry shown as selected
    // Filled only for the WiFi camera's formats, from its description.
    std::u16string deviceVersion;
    std::u16string deviceSsid;
    std::u16string devicePassword;
    std::u16string deviceName;
};
