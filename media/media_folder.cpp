/*
 * Lists a folder's pictures and videos by their name's ending, reads each one's time and size from
 * its directory entry, and keeps the newest. MediaKindOf sorts names into kinds through
 * EndsWithNoCase. ListNewestMedia gathers every match first, then partial-sorts with Newer, so
 * only the kept count is fully ordered.
 */
#include "media/media_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace {

bool EndsWithNoCase(std::string_view name, std::string_view ending)
{
    // A name no longer than its ending, such as ".jpg" itself, is no match: something must come
    // before the suffix.
    if (name.size() <= ending.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        // Only the name's characters are lowered, so each ending must be given in lower case, as
        // both callers here give it.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool Newer(const MediaFile& a, const MediaFile& b)
{
    // Files of equal time fall back to the greater path, so their order is the same on every
    // listing.
    return a.modifiedNs != b.modifiedNs ? a.modifiedNs > b.modifiedNs : a.path > b.path;
}

} // namespace

std::optional<MediaKind> MediaKindOf(std::string_view name)
{
    for (const std::string_view picture : {".bmp", ".jpg", ".jpeg", ".png"}) {
        if (EndsWithNoCase(name, picture)) {
            return MediaKind::Picture;
        }
    }
    if (EndsWithNoCase(name, ".avi")) {
        return MediaKind::Video;
    }
    return std::nullopt;
}

std::vector<MediaFile> ListNewestMedia(const std::string& folder, size_t limit, size_t* total)
{
    std::vector<MediaFile> files;
    if (total != nullptr) {
        *total = 0;
    }
    // An empty folder means the current directory; the prefix then stays empty and each path is
    // the bare name.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Links and entries of unknown type get past this filter because only the stat below can
        // tell what they are.
        if (name.empty() || name[0] == '.' || (entry->d_type != DT_REG && entry->d_type != DT_LNK
                                                  && entry->d_type != DT_UNKNOWN)) {
            continue;
        }
        const std::optional<MediaKind> kind = MediaKindOf(name);
        if (!kind) {
            continue;
        }
        struct stat info { };
        // Flags 0 follow links, so a link to a regular file is listed with its target's time and
        // size, and a dangling link is skipped.
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        MediaFile file;
        file.path = prefix + entry->d_name;
        // For example, 5 seconds and 250 nanoseconds give 5000000250.
        file.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        file.bytes = static_cast<uint64_t>(info.st_size);
        file.kind = *kind;
        files.push_back(std::move(file));
    }
    ::closedir(dir);
    if (total != nullptr) {
        *total = files.size();
    }
    // A limit of 0 returns no files, yet total still counts every match.
    const size_t kept = std::min(limit, files.size());
    std::partial_sort(files.begin(), files.begin() + static_cast<ptrdiff_t>(kept), files.end(), Newer);
    files.resize(kept);
    return files;
}
