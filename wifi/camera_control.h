// The camera's control requests: its description with the formats it
// offers, a change of picture size and a change of its own WiFi name and
// password. Each is one short GET to the camera's web server answered with a
// small JSON object; all block, so they run on worker threads only.
//
// A reply is malformed when it is not a JSON object (comments are not JSON),
// or when a value cannot be converted to what its key needs: text where a
// number is expected, an array or object where text is expected, a
// "support_resolutions" that is not an array. A missing key reads as empty
// text or 0; a number read as text becomes its decimal form.
#pragma once

#include "app/format_record.h"
#include "wifi/endpoints.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The camera's description, as "getInfo" gives it.
struct CameraInfo {
    std::vector<std::string> supportResolutions; // "WxH", in the camera's order
    std::string resolution; // the current one
    std::string streamType;
    int32_t fps = 0;
    std::string deviceName;
    std::string wifiSsid;
    std::string password;
    std::string version;
};

using FormatMap = std::map<std::u16string, FormatRecord>;

// False when the reply is malformed.
bool parseCameraInfo(const std::string& body, CameraInfo& info);
// "result" of a "setResolution" or "wifiSet" reply (0 when missing); false
// when the reply is malformed.
bool parseCameraResult(const std::string& body, int32_t& result);

// The formats of a description, keyed by "stream type-entry". Empty entries
// are skipped; of entries with the same name the first stays. The entry equal
// to "resolution" is marked isDefault and its name returned through
// currentName (left alone when none matches). True when at least one entry
// was not empty.
bool buildWifiFormats(const CameraInfo& info, FormatMap& formats, std::u16string& currentName);

// Whether the formats are a two-lens camera's: its device name (of the first
// format) holds "dual" in any case.
bool namesDualCamera(const FormatMap& formats);

// Percent-encodes every byte outside RFC 3986's unreserved set.
std::string percentEncode(const std::string& text);

// The camera's "result" for the size change, or -1 when the request failed or
// the reply was malformed.
int32_t setCameraResolution(const wifi::CameraEndpoints& endpoints, int32_t width, int32_t height);
// True only when the camera answered "result" 0 (a missing one reads as 0).
bool setCameraWifi(const wifi::CameraEndpoints& endpoints, const std::u16string& name, const std::u16string& password);

// Display names longer than this are never chosen when switching to the next
// format.
constexpr size_t kMaxFormatNameLength = 254;
