// What the gallery says of its files: the line under each thumbnail, a
// video's length over its first frame, and the count over the strip.
//
// The program names its files by the local time to the millisecond, so the
// names of a folder share their start (the date) and differ at the end: a
// tile shows the part that tells them apart.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The labels of the files listed together (their names without folder),
// in the same order: the time in each name, "07:08:09"; the date before it
// only when the listed names do not all share it ("05-06 07:08:09", the
// year too when that differs); the milliseconds only where two names share
// a second. Empty for a name the program did not make (the caller shows the
// name itself).
std::vector<QString> TileLabels(const std::vector<std::string>& names);

// A video's length as players show it: rounded to the nearest second
// (9.9 s is "00:00:10"), hours counted on past a day ("25:00:00"). Empty
// when the length is not known (negative).
QString FormatVideoLength(int64_t lengthMs);

// The strip's heading once its folder is listed: shown of total files, of
// which the shown ones are pictures and videos.
QString GalleryCountText(bool english, size_t shown, size_t total, size_t pictures, size_t videos);
