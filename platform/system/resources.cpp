/*
 * Keeps one process-wide table from (type, id) to byte spans: generated sources fill it through
 * ResourceRegistrar constructors during static initialisation, and FindResource reads it later
 * under the same mutex.
 */
#include "platform/system/resources.h"

#include "platform/system/thread_annotations.h"

#include <map>
#include <utility>

namespace sys {
namespace {

struct Registry {
    Mutex lock;
    std::map<std::pair<std::string, int>, std::span<const uint8_t>> entries GUARDED_BY(lock);
};

// Function-local so that registration during static initialisation of any
// translation unit finds it constructed.
Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

ResourceRegistrar::ResourceRegistrar(const char* type, int id, const unsigned char* data, size_t size)
{
    Registry& r = registry();
    MutexLock guard(r.lock);
    // A second registration of the same pair replaces the first; the span only points at the
    // caller's bytes, which are not copied.
    r.entries[{type, id}] = std::span<const uint8_t>(data, size);
}

std::span<const uint8_t> FindResource(const std::string& type, int id)
{
    Registry& r = registry();
    MutexLock guard(r.lock);
    auto it = r.entries.find({type, id});
    return it == r.entries.end() ? std::span<const uint8_t>() : it->second;
}

} // namespace sys
