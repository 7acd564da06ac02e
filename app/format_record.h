// One capture format, USB or WiFi. Format lists are maps from the format's
// display name to this record; they are shown in the camera's order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FormatRecord {
    std::u16string subtypeName; // "MJPG", "YUY2", ...; the camera's stream type for WiFi formats
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitDepth = 0;
    int32_t frameRate = 0;
    int32_t maxFrameRate = 0;
    uint8_t isDefault = 0; // 1: the entry shown as selected
    // Where the camera lists it: the list is shown in this order (entries of
    // one position keep the order of their names).
    int32_t position = 0;
    // Filled only for the WiFi camera's formats, from its description.
    std::u16string deviceVersion;
    std::u16string deviceSsid;
    std::u16string devicePassword;
    std::u16string deviceName;
};

// The entries of a format list in the order the camera lists them.
inline std::vector<const std::pair<const std::u16string, FormatRecord>*> InCameraOrder(
    const std::map<std::u16string, FormatRecord>& formats)
{
    std::vector<const std::pair<const std::u16string, FormatRecord>*> entries;
    for (const auto& entry : formats) {
        entries.push_back(&entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto* a, const auto* b) { return a->second.position < b->second.position; });
    return entries;
}
