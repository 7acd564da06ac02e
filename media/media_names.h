// Names and paths of the files that snapshots and recordings write: the
// local time to the millisecond, in the save folder, which is made with its
// parents when a file needs it.
#pragma once

#include <string>

struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LocalTime CurrentLocalTime();

// "2024-05-06-07-0809012.bmp": no separator between minute, second and
// millisecond, as the bitmap snapshots have always been named.
std::u16string UsbSnapshotName(const LocalTime& time);
// "2024-05-06-07-08-09-012.jpg"
std::u16string WifiSnapshotName(const LocalTime& time);
// "2024-05-06 07-08_09_012.avi"
std::u16string RecordingName(const LocalTime& time);

// Paths are kept to what a 260-character buffer holds with its terminator.
constexpr size_t kMaxMediaPath = 259;

// Makes the save folder with every missing folder above it. True when it is
// a folder the user may create files in; otherwise reason, when given, says
// why in the system's words ("Permission denied").
bool PrepareSaveFolder(const std::u16string& folder, std::string* reason = nullptr);

// The same without making anything: whether folder can take files now, and
// if not, why.
bool SaveFolderUsable(const std::u16string& folder, std::string* reason = nullptr);

// Makes folder (PrepareSaveFolder; a failure shows when the file cannot be
// created) and returns folder + name, cut off at kMaxMediaPath characters.
std::u16string PrepareMediaPath(const std::u16string& folder, const std::u16string& name);
