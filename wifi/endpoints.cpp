#include "wifi/endpoints.h"

#include "app/common.h"

namespace wifi {

std::u16string cameraUrl(const CameraEndpoints& endpoints, const std::string& pathAndQuery)
{
    return AnsiToWide("http://" + endpoints.address + ":" + std::to_string(endpoints.httpPort) + pathAndQuery);
}

} // namespace wifi
