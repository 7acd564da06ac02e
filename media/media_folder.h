// The pictures and videos of the save folder, newest first, for the gallery:
// only the newest few hundred are listed, so that a folder of thousands of
// files lists at once; nothing of a file is read but its entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MediaKind {
    Picture, // .bmp, .jpg, .jpeg, .png
    Video, // .avi
};

struct MediaFile {
    std::string path; // UTF-8, the folder's path joined with the name
    int64_t modifiedNs = 0; // since the epoch
    uint64_t bytes = 0;
    MediaKind kind = MediaKind::Picture;
};

// The kind of a file by its name's ending, in any case; none for others.
std::optional<MediaKind> MediaKindOf(std::string_view name);

// The newest limit files of folder that are pictures or videos (regular
// files; hidden ones left out), newest first, the later name first among
// files of the same time. total, when given, receives how many there are
// in all. An unreadable folder lists nothing.
std::vector<MediaFile> ListNewestMedia(const std::string& folder, size_t limit, size_t* total = nullptr);
