#include "wifi/endpoints.h"

#include "app/common.h"

#include <arpa/inet.h>

namespace wifi {

std::u16string cameraUrl(const CameraEndpoints& endpoints, const std::string& pathAndQuery)
{
    return AnsiToWide("http://" + endpoints.address + ":" + std::to_string(endpoints.httpPort) + pathAndQuery);
}

bool IsIPv4Address(const std::string& text)
{
    // inet_pton takes exactly the dotted-decimal form (no octal or hex
    // parts, no shortened forms, nothing around it), which is what the
    // address is put into URLs and sockets as.
    in_addr parsed {};
    return text.size() <= 15 && ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

std::string RefusedAddressText(const std::string& source, const std::string& text)
{
    // The text came from outside: shown with its control characters
    // replaced, and cut short.
    std::string shown;
    for (const char c : text.substr(0, 64)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return source + " \"" + shown + (text.size() > 64 ? "..." : "")
        + "\" is not an IPv4 address (four numbers from 0 to 255 with dots between, as 192.168.1.1)";
}

CameraAddressChoice ChooseCameraAddress(const CameraAddressSources& sources, std::vector<std::string>& refused)
{
    const struct {
        const std::optional<std::string>& value;
        const char* name;
    } order[] = {
        {sources.option, kCameraAddressOption},
        {sources.variable, kCameraAddressVariable},
        {sources.stored, "the stored camera address"},
    };
    for (const auto& source : order) {
        if (!source.value) {
            continue;
        }
        if (IsIPv4Address(*source.value)) {
            return {*source.value, source.name};
        }
        refused.push_back(RefusedAddressText(source.name, *source.value));
    }
    return {kCameraAddress, "the built-in default"};
}

} // namespace wifi
