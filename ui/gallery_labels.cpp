/*
 * Makes the gallery's text: tile labels from the times in the program's file names, a video's
 * length, and the count heading. TileLabels parses every name first, then looks at all of them
 * together to decide whether the year or the day must be shown and which seconds need
 * milliseconds; each label depends on its neighbours as well as its own name.
 */
#include "ui/gallery_labels.h"

#include <array>
#include <map>
#include <optional>
#include <tuple>

namespace {

// The local time in a name the program made: every one of its names has
// the year, month, day, hour, minute, second and millisecond as 4, 2, 2, 2,
// 2, 2 and 3 digits, only "-", "_" and " " between them, then the
// extension.
struct NameTime {
    // Index 0 is the year, 6 the millisecond.
    std::array<int, 7> parts {}; // year .. millisecond
};

std::optional<NameTime> TimeOfName(const std::string& name)
{
    // No extension, or a name that starts with the dot, is not one of the program's.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    std::string digits;
    // Only the part before the last dot is read; any character other than a digit or one of the
    // three separators rejects the name.
    for (size_t i = 0; i < dot; ++i) {
        const char c = name[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (c != '-' && c != '_' && c != ' ') {
            return std::nullopt;
        }
    }
    constexpr std::array<size_t, 7> kWidths {4, 2, 2, 2, 2, 2, 3};
    // 4+2+2+2+2+2+3 makes 17 digits; the name must also start with a digit, not a separator.
    if (digits.size() != 17 || name[0] < '0' || name[0] > '9') {
        return std::nullopt;
    }
    NameTime time;
    size_t at = 0;
    for (size_t i = 0; i < kWidths.size(); ++i) {
        // The digits are split by width in order; stoi cannot fail here, since every piece is 2 to
        // 4 digits.
        time.parts[i] = std::stoi(digits.substr(at, kWidths[i]));
        at += kWidths[i];
    }
    const auto& p = time.parts;
    // Months and days are checked only against 1 to 12 and 1 to 31, not per month; a second of 60
    // is let through.
    if (p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > 31 || p[3] > 23 || p[4] > 59 || p[5] > 60) {
        return std::nullopt;
    }
    return time;
}

QString Two(int value)
{
    // Zero-padded to two digits: 7 gives "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::vector<QString> TileLabels(const std::vector<std::string>& names)
{
    std::vector<std::optional<NameTime>> times;
    times.reserve(names.size());
    for (const std::string& name : names) {
        times.push_back(TimeOfName(name));
    }
    // What all the program's names share, and which seconds hold more than
    // one of them.
    bool yearShared = true;
    // yearShared and dayShared only turn false; a name the program did not make counts for
    // neither.
    bool dayShared = true;
    const NameTime* first = nullptr;
    std::map<std::array<int, 6>, int> perSecond;
    for (const std::optional<NameTime>& time : times) {
        if (!time) {
            continue;
        }
        if (first == nullptr) {
            // Points into times, which is not changed again, so the pointer stays valid.
            first = &*time;
        }
        yearShared = yearShared && time->parts[0] == first->parts[0];
        // A differing year also counts as a differing day, so the date is always shown whenever
        // the year is.
        dayShared = dayShared && yearShared && time->parts[1] == first->parts[1] && time->parts[2] == first->parts[2];
        const auto& p = time->parts;
        // Counts the names per second, ignoring the millisecond.
        ++perSecond[{p[0], p[1], p[2], p[3], p[4], p[5]}];
    }

    std::vector<QString> labels;
    labels.reserve(names.size());
    for (const std::optional<NameTime>& time : times) {
        if (!time) {
            // Keeps the labels in step with names; the caller shows the name itself.
            labels.emplace_back();
            continue;
        }
        const auto& p = time->parts;
        QString label = Two(p[3]) + u':' + Two(p[4]) + u':' + Two(p[5]);
        // Two names at 07:08:09 give "07:08:09.123" and "07:08:09.456"; a name alone in its second
        // stays "07:08:09".
        if (perSecond[{p[0], p[1], p[2], p[3], p[4], p[5]}] > 1) {
            label += QStringLiteral(".%1").arg(p[6], 3, 10, QLatin1Char('0'));
        }
        if (!dayShared) {
            label = Two(p[1]) + u'-' + Two(p[2]) + u' ' + label;
            if (!yearShared) {
                // The year goes in front of the month and day, never alone.
                label = QString::number(p[0]) + u'-' + label;
            }
        }
        labels.push_back(label);
    }
    return labels;
}

QString FormatVideoLength(int64_t lengthMs)
{
    if (lengthMs < 0) {
        return QString();
    }
    // Half a second and more rounds up: 9500 ms gives 10 s, 3725400 ms gives 3725 s, shown as
    // "01:02:05".
    const int64_t seconds = lengthMs / 1000 + (lengthMs % 1000 >= 500 ? 1 : 0);
    // Hours are not wrapped at 24, so 90000 s gives "25:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString GalleryCountText(bool english, size_t shown, size_t total, size_t pictures, size_t videos)
{
    // The empty folder has its own line, whatever shown is.
    if (total == 0) {
        return english ? QStringLiteral("Gallery: no pictures or videos in the save folder yet")
                       : QStringLiteral("图库：保存文件夹中还没有图片或录像");
    }
    const auto shownCount = static_cast<qulonglong>(shown);
    // Only part of the folder is listed: the heading tells how many of how many, without kinds.
    if (shown < total) {
        return (
            english ? QStringLiteral("Gallery: the newest %1 of %2") : QStringLiteral("图库：最新的 %1 个，共 %2 个"))
            .arg(shownCount)
            .arg(static_cast<qulonglong>(total));
    }
    QString what;
    if (english) {
        const QString picturesText = pictures == 1
            ? QStringLiteral("1 picture")
            : QStringLiteral("%1 pictures").arg(static_cast<qulonglong>(pictures));
        const QString videosText = videos == 1 ? QStringLiteral("1 video")
                                               : QStringLiteral("%1 videos").arg(static_cast<qulonglong>(videos));
        // A kind with none is left out; both kinds are joined with " and "; English uses the
        // singular only for exactly one.
        what = videos == 0  ? picturesText
            : pictures == 0 ? videosText
                            : picturesText + QStringLiteral(" and ") + videosText;
        // The order is mentioned only when there is more than one item to order.
        return QStringLiteral("Gallery: ") + what + (shown > 1 ? QStringLiteral(", newest first") : QString());
    }
    const QString picturesText = QStringLiteral("%1 张图片").arg(static_cast<qulonglong>(pictures));
    const QString videosText = QStringLiteral("%1 段录像").arg(static_cast<qulonglong>(videos));
    // Chinese has no plural, so the counts are formatted the same way for every number.
    what = videos == 0 ? picturesText : pictures == 0 ? videosText : picturesText + QStringLiteral("、") + videosText;
    return QStringLiteral("图库：") + what + (shown > 1 ? QStringLiteral("，最新的在前") : QString());
}
