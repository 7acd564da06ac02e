/*
 * Makes the time-stamped names of media files, the save folder and the full paths they are written
 * to. CurrentLocalTime reads the wall clock to the millisecond, and FormatName prints it through
 * each name's pattern. FolderPath trims a folder to the form the system takes; Usable checks it
 * for SaveFolderUsable and PrepareSaveFolder, which first creates each missing level.
 * PrepareMediaPath joins folder and name within kMaxMediaPath.
 */
#include "media/media_names.h"

#include "app/common.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::u16string FormatName(const char* pattern, const LocalTime& t)
{
    // Every pattern's output fits in 64 bytes; snprintf would cut rather than overrun.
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
    // 123456789 ns gives 123, so the field stays within 0..999.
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

namespace {

// The folder as the system names it: cut as a path buffer cuts it, without
// its trailing separators ("/" stays "/").
std::string FolderPath(const std::u16string& folder)
{
    // The cut counts UTF-16 units before conversion; "/a/b//" becomes "/a/b".
    std::string path = WideToAnsi(folder.substr(0, kMaxMediaPath));
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool Usable(const std::string& path, std::string* reason)
{
    struct stat info { };
    int error = 0;
    if (path.empty()) {
        // An empty path is reported as a missing folder.
        error = ENOENT;
    } else if (::stat(path.c_str(), &info) != 0) {
        error = errno;
    } else if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
    } else if (::access(path.c_str(), W_OK | X_OK) != 0) {
        error = errno;
    }
    if (error != 0 && reason != nullptr) {
        *reason = std::strerror(error);
    }
    return error == 0;
}

} // namespace

bool SaveFolderUsable(const std::u16string& folder, std::string* reason)
{
    return Usable(FolderPath(folder), reason);
}

bool PrepareSaveFolder(const std::u16string& folder, std::string* reason)
{
    const std::string path = FolderPath(folder);
    // Each missing level in turn; the first that cannot be made says why.
    int error = 0;
    // The search starts at 1 so that a leading "/" does not yield an empty first level: "/a/b"
    // makes "/a" then "/a/b", "a/b" makes "a" then "a/b", and "/" makes only "/", which already
    // exists.
    for (size_t slash = path.find('/', 1); error == 0; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (!level.empty() && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
        }
        // The last level has been tried; stepping past npos would wrap.
        if (slash == std::string::npos) {
            break;
        }
    }
    // A mkdir error counts only if the folder is still unusable afterwards, and then the first
    // mkdir error is reported rather than the later check's reason.
    if (error != 0 && !Usable(path, nullptr)) {
        if (reason != nullptr) {
            *reason = std::strerror(error);
        }
        return false;
    }
    return Usable(path, reason);
}

std::u16string PrepareMediaPath(const std::u16string& folder, const std::u16string& name)
{
    std::u16string path = folder.substr(0, kMaxMediaPath);
    PrepareSaveFolder(path);
    // The folders are stored with their trailing separator; one is added
    // only for a folder given without it.
    if (!path.empty() && path.back() != u'/') {
        path.push_back(u'/');
    }
    path += name;
    // The cut falls on the end of the name, past the folder.
    if (path.size() > kMaxMediaPath) {
        path.resize(kMaxMediaPath);
    }
    return path;
}
