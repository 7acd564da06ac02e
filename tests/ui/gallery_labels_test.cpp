// What the gallery says of its files: the tile labels of names listed
// together, video lengths, and the count over the strip.
#include "ui/gallery_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GalleryLabels, ATileShowsThePartOfTheNameThatDiffers)
{
    // Each row holds a description that is printed when the row fails, the file names given
    // together, and the labels expected for them in the same order.
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::vector<QString> labels;
    } cases[] = {
        {"one day: the time alone, whichever of the three namings",
            {"2024-05-06 07-08_09_012.avi", "2024-05-06-07-08-10-500.jpg", "2024-05-06-07-0811000.bmp"},
            {"07:08:09", "07:08:10", "07:08:11"}},
        {"two pictures in one second (a burst): the milliseconds tell them apart",
            {"2024-05-06-07-08-09-512.jpg", "2024-05-06-07-08-09-012.jpg", "2024-05-06-07-08-08-999.jpg"},
            {"07:08:09.512", "07:08:09.012", "07:08:08"}},
        {"two days: the date too, without the shared year",
            {"2024-05-07-01-00-00-000.jpg", "2024-05-06 23-59_59_000.avi"}, {"05-07 01:00:00", "05-06 23:59:59"}},
        {"two years: the whole date", {"2025-01-01-00-00-01-000.jpg", "2024-12-31-23-59-59-000.jpg"},
            {"2025-01-01 00:00:01", "2024-12-31 23:59:59"}},
        {"names the program did not make keep their own, and do not widen the others",
            {"2024-05-06-07-08-09-012.jpg", "holiday.jpg", "2024-05-06-07-08-09.jpg", "1999-13-01-00-00-00-000.jpg",
                "x2024-05-06-07-08-09-012.jpg"},
            {"07:08:09", "", "", "", ""}},
    };
    // A name that is not in the program's own pattern gets an empty label and does not widen the
    // others. In the burst row, only the two pictures in the same second show milliseconds;
    // 07:08:08 stands alone in its second.
    for (const auto& c : cases) {
        EXPECT_EQ(TileLabels(c.names), c.labels) << c.what;
    }
}

// Half a second rounds up: 499 ms gives 00:00:00 and 500 ms gives 00:00:01. Hours do not wrap at a
// day, so 90000000 ms is 25:00:00, and a negative length gives an empty text.
TEST(GalleryLabels, AVideoLengthIsRoundedAsPlayersShowItAndCountsHoursPastADay)
{
    const struct {
        // The type is int64_t so that 360000000000 ms (100000 hours) fits.
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {499, "00:00:00"},
        {500, "00:00:01"},
        {9900, "00:00:10"},
        {59500, "00:01:00"},
        {3599499, "00:59:59"},
        {86400000, "24:00:00"},
        {90000000, "25:00:00"},
        {360000000000, "100000:00:00"},
        {-1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatVideoLength(c.ms), QString::fromLatin1(c.text)) << c.ms;
    }
}

// When fewer are shown than exist, the text gives the newest count of the total and names no
// kinds; for example, 300 of 5000. With none at all it says the save folder is empty.
TEST(GalleryLabels, TheCountNamesPicturesAndVideosEachInTheRightNumber)
{
    // The english flag picks the English wording; false gives the Chinese wording.
    const struct {
        bool english;
        size_t shown, total, pictures, videos;
        const char* text;
    } cases[] = {
        {true, 1, 1, 1, 0, "Gallery: 1 picture"},
        {true, 1, 1, 0, 1, "Gallery: 1 video"},
        {true, 2, 2, 2, 0, "Gallery: 2 pictures, newest first"},
        {true, 2, 2, 1, 1, "Gallery: 1 picture and 1 video, newest first"},
        {true, 5, 5, 3, 2, "Gallery: 3 pictures and 2 videos, newest first"},
        {true, 300, 5000, 250, 50, "Gallery: the newest 300 of 5000"},
        {true, 0, 0, 0, 0, "Gallery: no pictures or videos in the save folder yet"},
        {false, 1, 1, 1, 0, "图库：1 张图片"},
        {false, 2, 2, 1, 1, "图库：1 张图片、1 段录像，最新的在前"},
        {false, 300, 5000, 250, 50, "图库：最新的 300 个，共 5000 个"},
    };
    // The Chinese expectations are decoded as UTF-8, unlike the ASCII lengths above, which use
    // fromLatin1.
    for (const auto& c : cases) {
        EXPECT_EQ(GalleryCountText(c.english, c.shown, c.total, c.pictures, c.videos), QString::fromUtf8(c.text))
            << c.text;
    }
}

} // namespace
