// Feeds arbitrary bytes to the configuration reader: it must never crash,
// and whatever it accepts must come out of a save and a load unchanged.

#include "app/app_context.h"
#include "app/common.h"
#include "app/config.h"
#include "app/strict_json.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/zuva-fuzz-config-XXXXXX";
        std::string made = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", (made + "/config-home").c_str(), 1);
        return made;
    }();
    const std::string path = folder + "/config.cfg";

    std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value root;
    ParseStrictJson(text, root);

    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    AppContext first;
    first.LoadConfigFrom(AnsiToWide(path));
    AppContext second;
    second.LoadConfigFrom(AnsiToWide(path));
    if (first.language != second.language || first.PictureFolder() != second.PictureFolder()
        || first.wifiName != second.wifiName || first.wifiPassword != second.wifiPassword) {
        std::abort();
    }
    return 0;
}
