/*
 * Talks to the WiFi camera over HTTP. Its info reply is read as strict JSON into a CameraInfo, and
 * the listed resolutions become format records keyed "subtype-WxH". Resolution and WiFi settings
 * go out as GET queries whose JSON replies carry a result code. applyCameraInfo holds the formats
 * lock while it empties the formats, clears the dual-lens flag and then rebuilds both from the
 * reply, so an unreadable reply leaves no formats behind.
 */
#include "wifi/camera_control.h"

#include "app/app_context.h"
#include "app/common.h"
#include "app/strict_json.h"
#include "wifi/http_mjpeg_data.h"
#include "wifi/http_request.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

// Both timeouts are in seconds, as httpRequest takes them; the set requests get the shorter one.
constexpr int32_t kInfoTimeout = 2; // seconds
constexpr int32_t kSetTimeout = 1;

// Strict JSON whose root is an object; false otherwise, whatever the reply
// holds (a reply nested a thousand deep included).
bool parseObject(const std::string& body, Json::Value& root)
{
    return ParseStrictJson(body, root) && root.isObject();
}

// "WxH" -> width and height, each 0 when it cannot be read.
void readSize(const std::string& entry, int32_t& width, int32_t& height)
{
    int w = 0, h = 0;
    // Fields sscanf cannot read keep their 0: "1280x720" gives 1280 and 720, while "1280" gives
    // 1280 and 0.
    std::sscanf(entry.c_str(), "%dx%d", &w, &h);
    width = w;
    height = h;
}

} // namespace

bool parseCameraInfo(const std::string& body, CameraInfo& info)
{
    Json::Value root;
    if (!parseObject(body, root))
        return false;
    try {
        const Json::Value& list = root["support_resolutions"];
        // A missing list reads as empty, since a null value has size 0; any other value that is
        // not an array rejects the whole reply.
        if (!list.isNull() && !list.isArray())
            return false;
        info.supportResolutions.clear();
        for (Json::ArrayIndex i = 0; i < list.size(); ++i)
            info.supportResolutions.push_back(list[i].asString());
        info.resolution = root["resolution"].asString();
        info.streamType = root["stream_type"].asString();
        info.fps = root["fps"].asInt();
        info.deviceName = root["device_name"].asString();
        info.wifiSsid = root["wifissid"].asString();
        info.password = root["password"].asString();
        info.version = root["version"].asString();
    } catch (const Json::Exception&) {
        return false;
    }
    return true;
}

bool parseCameraResult(const std::string& body, int32_t& result)
{
    Json::Value root;
    if (!parseObject(body, root))
        return false;
    try {
        result = root["result"].asInt();
    } catch (const Json::Exception&) {
        return false;
    }
    return true;
}

bool buildWifiFormats(const CameraInfo& info, FormatMap& formats, std::u16string& currentName)
{
    const std::u16string subtype = AnsiToWide(info.streamType);
    bool found = false;
    for (const std::string& entry : info.supportResolutions) {
        // Empty entries are skipped, so found is true only when at least one entry is not empty.
        if (entry.empty())
            continue;
        found = true;
        FormatRecord record;
        record.subtypeName = subtype;
        readSize(entry, record.width, record.height);
        record.frameRate = info.fps;
        record.maxFrameRate = info.fps;
        record.isDefault = entry == info.resolution ? 1 : 0;
        record.deviceVersion = AnsiToWide(info.version);
        record.deviceSsid = AnsiToWide(info.wifiSsid);
        record.devicePassword = AnsiToWide(info.password);
        record.deviceName = AnsiToWide(info.deviceName);
        // For example, stream type "MJPG" and entry "640x480" give "MJPG-640x480".
        const std::u16string name = subtype + u"-" + AnsiToWide(entry);
        // emplace keeps the first record when an entry is listed twice.
        formats.emplace(name, record);
        if (record.isDefault)
            currentName = name;
    }
    return found;
}

std::string percentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Unreserved characters stay as they are; every other byte becomes "%" and two upper-case
        // hex digits, so a space becomes "%20" and "&" becomes "%26".
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

int32_t setCameraResolution(const wifi::CameraEndpoints& endpoints, int32_t width, int32_t height)
{
    char size[32];
    // Two int32 values of at most 11 characters each, plus the "x", fit in the 32 bytes.
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    std::string body;
    int32_t result = 0;
    // A failed request and an unreadable reply both give -1; otherwise the result is the camera's
    // own code.
    if (!httpRequest(body, kSetTimeout,
            wifi::cameraUrl(endpoints, std::string("/?action=setResolution&width_height=") + size), u"", u"get")
        || !parseCameraResult(body, result))
        return -1;
    return result;
}

bool setCameraWifi(const wifi::CameraEndpoints& endpoints, const std::u16string& name, const std::u16string& password)
{
    // Both values are escaped, so that a name or password holding "&", "#",
    // "%" or a space cannot change the request. The separator keeps its lone
    // "%", which the camera expects before "&password=".
    const std::string query = "/?action=wifiSet&wifissid=" + percentEncode(WideToAnsi(name))
        + "%&password=" + percentEncode(WideToAnsi(password));
    std::string body;
    int32_t result = 0;
    // Succeeds only when the camera answers with result 0.
    return httpRequest(body, kSetTimeout, wifi::cameraUrl(endpoints, query), u"", u"get")
        && parseCameraResult(body, result) && result == 0;
}

bool namesDualCamera(const FormatMap& formats)
{
    if (formats.empty())
        return false;
    // Only the first record is read: buildWifiFormats gives every record the same device name.
    // Lower-casing lets "Dual" or "DUAL" match.
    std::string deviceName = WideToAnsi(formats.begin()->second.deviceName);
    std::transform(deviceName.begin(), deviceName.end(), deviceName.begin(),
        [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return deviceName.find("dual") != std::string::npos;
}

bool CHttpMjpegData::queryCameraInfo(std::u16string& name)
{
    std::string body;
    // A failed request goes on as an empty body, which fails to parse, so the formats end up empty
    // and false is returned.
    if (!httpRequest(body, kInfoTimeout, wifi::cameraUrl(endpoints(), "/?action=getInfo"), u"", u"get"))
        body.clear();
    return applyCameraInfo(body, name);
}

bool CHttpMjpegData::applyCameraInfo(const std::string& body, std::u16string& name)
{
    sys::MutexLock guard(formatsLock());
    formats.clear();
    dualCamera_.store(false, std::memory_order_release);
    CameraInfo info;
    if (!parseCameraInfo(body, info))
        return false;
    std::u16string current;
    const bool found = buildWifiFormats(info, formats, current);
    dualCamera_.store(namesDualCamera(formats), std::memory_order_release);
    // current is empty when no entry matched the reported resolution; the frame size and name are
    // then left as they were. at() cannot miss here, since current is one of the map's keys.
    if (!current.empty()) {
        const FormatRecord& record = formats.at(current);
        frameWidth = record.width;
        frameHeight = record.height;
        name = current;
    }
    return found;
}
