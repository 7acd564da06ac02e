// Program resources embedded in the executable at build time
// (cmake/ZuvaResources.cmake), looked up by type and number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sys {

// The bytes of resource (type, id), or an empty span when the executable
// carries no such resource. The bytes live as long as the process.
std::span<const uint8_t> FindResource(const std::string& type, int id);

// Registers a resource during static initialisation; used by the generated
// resource sources only.
class ResourceRegistrar {
public:
    ResourceRegistrar(const char* type, int id, const unsigned char* data, size_t size);
};

} // namespace sys
