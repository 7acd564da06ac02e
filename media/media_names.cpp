#include "media/media_names.h"

#include "app/common.h"
#include "platform/system/paths.h"

#include <time.h>

#include <cstdio>

namespace {

std::u16string FormatName(const char* pattern, const LocalTime& t)
{
    char name[64];
    std::snprintf(name, sizeof name, pattern, t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    return AnsiToWide(name);
}

} // namespace

LocalTime CurrentLocalTime()
{
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local { };
    ::localtime_r(&now.tv_sec, &local);
    LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

std::u16string UsbSnapshotName(const LocalTime& time)
{
    return FormatName("%04i-%02i-%02i-%02i-%02i%02i%03i.bmp", time);
}

std::u16string WifiSnapshotName(const LocalTime& time)
{
    return FormatName("%04i-%02i-%02i-%02i-%02i-%02i-%03i.jpg", time);
}

std::u16string RecordingName(const LocalTime& time)
{
    return FormatName("%04i-%02i-%02i %02i-%02i_%02i_%03i.avi", time);
}

std::u16string PrepareMediaPath(const std::u16string& folder, const std::u16string& name)
{
    std::u16string path = folder.substr(0, kMaxMediaPath);
    sys::CreateFolder(WideToAnsi(path));
    // The folders are stored with their trailing separator; one is added
    // only for a folder given without it.
    if (!path.empty() && path.back() != u'/') {
        path.push_back(u'/');
    }
    path += name;
    if (path.size() > kMaxMediaPath) {
        path.resize(kMaxMediaPath);
    }
    return path;
}
