// The live picture's view choices: where the picture goes with and without
// its aspect ratio kept, the pixels a mirror, a flip and a half turn paint,
// and the file that keeps the choices.
#include "ui_fixture.h"

#include "tests/support/bounded_child.h"
#include "tests/support/temp_dir.h"
#include "ui/timed_capture.h"
#include "ui/view_options.h"
#include "ui/view_painter.h"

#include <QColor>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// 64 × 32, twice as wide as high: red, green over blue, white, stored
// top-down or bottom-up.
std::vector<uint32_t> Quadrants(bool bottomUp)
{
    std::vector<uint32_t> pixels(64 * 32);
    for (int y = 0; y < 32; ++y) {
        const int row = bottomUp ? 31 - y : y;
        for (int x = 0; x < 64; ++x) {
            pixels[static_cast<size_t>(row) * 64 + x] = y < 16 ? (x < 32 ? kRed : kGreen) : (x < 32 ? kBlue : kWhite);
        }
    }
    return pixels;
}

TEST(ViewRect, StretchedOrCentredInTheSourcesShape)
{
    EXPECT_EQ(ViewRect(QSize(1280, 720), QSize(935, 620), false), QRect(0, 0, 935, 620));
    // A 16:9 camera in the normal video area: bars above and below.
    EXPECT_EQ(ViewRect(QSize(1280, 720), QSize(935, 620), true), QRect(0, 47, 935, 526));
    // A 4:3 camera on a wide screen: bars left and right.
    EXPECT_EQ(ViewRect(QSize(640, 480), QSize(1920, 1080), true), QRect(240, 0, 1440, 1080));
    EXPECT_EQ(ViewRect(QSize(640, 480), QSize(640, 480), true), QRect(0, 0, 640, 480));
    EXPECT_TRUE(ViewRect(QSize(), QSize(935, 620), true).isEmpty());
}

struct PaintCase {
    const char* name;
    ViewOptions view;
    bool bottomUp;
    // Colours at the four quarters of the picture's own rectangle (top
    // left, top right, bottom left, bottom right).
    QRgb quarters[4];
};

TEST(PaintView, EachChoiceOnThePaintedPixelsOfAKnownFrame)
{
    const PaintCase cases[] = {
        {"stretched", {}, false, {kRed, kGreen, kBlue, kWhite}},
        {"bottom-up frame", {}, true, {kRed, kGreen, kBlue, kWhite}},
        {"mirror", {false, true, false, false}, false, {kGreen, kRed, kWhite, kBlue}},
        {"flip", {false, false, true, false}, true, {kBlue, kWhite, kRed, kGreen}},
        {"rotate 180", {false, false, false, true}, false, {kWhite, kBlue, kGreen, kRed}},
        {"rotate 180 and mirror: a flip", {false, true, false, true}, false, {kBlue, kWhite, kRed, kGreen}},
        {"aspect", {true, false, false, false}, false, {kRed, kGreen, kBlue, kWhite}},
        {"aspect, rotated", {true, false, false, true}, true, {kWhite, kBlue, kGreen, kRed}},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> pixels = Quadrants(c.bottomUp);
        QImage target(100, 100, QImage::Format_RGB32);
        target.fill(Qt::magenta);
        ASSERT_TRUE(PaintView(reinterpret_cast<const uint8_t*>(pixels.data()), 64, 32, 64 * 4, c.bottomUp,
            QRect(0, 0, 64, 32), c.view, target));
        // Kept aspect: 100 × 50 from row 25, black above and below.
        const QRect inner = c.view.keepAspect ? QRect(0, 25, 100, 50) : QRect(0, 0, 100, 100);
        const int qx[] = {inner.left() + inner.width() / 4, inner.left() + inner.width() * 3 / 4};
        const int qy[] = {inner.top() + inner.height() / 4, inner.top() + inner.height() * 3 / 4};
        for (int i = 0; i < 4; ++i) {
            // Bilinear filtering keeps the colours within a step or two.
            EXPECT_TRUE(ui_test::Near(QColor(target.pixel(qx[i % 2], qy[i / 2])), QColor(c.quarters[i]), 4))
                << "quarter " << i;
        }
        if (c.view.keepAspect) {
            for (const QPoint bar : {QPoint(0, 0), QPoint(50, 24), QPoint(99, 75), QPoint(50, 99)}) {
                EXPECT_EQ(target.pixel(bar), kBlack) << bar.x() << "," << bar.y();
            }
        }
    }
}

TEST(PaintView, NothingToPaintLeavesTheTargetAsItWas)
{
    const std::vector<uint32_t> pixels = Quadrants(false);
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    const QImage before = target.copy();
    EXPECT_FALSE(PaintView(reinterpret_cast<const uint8_t*>(pixels.data()), 64, 32, 64 * 4, false, QRect(60, 0, 10, 10),
        ViewOptions {true, true, true, false}, target));
    EXPECT_EQ(target, before);
}

TEST(ViewOptionsStore, ChoicesOutliveTheStoreInAFileOfTheirOwn)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("config/zuva/view.conf");
    // Nothing stored yet: the defaults, nothing kept aside.
    EXPECT_EQ(ViewOptionsStore(path).Load(), ViewOptions());
    const ViewOptions chosen {true, false, true, true};
    ASSERT_TRUE(ViewOptionsStore(path).Save(chosen));
    EXPECT_EQ(ViewOptionsStore(path).Load(), chosen);
    // Damaged values read as the defaults, one key at a time.
    ASSERT_TRUE(testing_support::WriteFileBytes(path, "[view]\nkeepAspect=maybe\nflip=true\n"));
    EXPECT_EQ(ViewOptionsStore(path).Load(), (ViewOptions {false, false, true, false}));
    // A folder that cannot be written: refused, not thrown.
    ASSERT_EQ(::chmod(dir.file("config/zuva").c_str(), 0500), 0);
    if (::access(path.c_str(), W_OK) != 0) { // root writes anyway
        EXPECT_FALSE(ViewOptionsStore(dir.file("config/zuva/other.conf")).Save(chosen));
    }
    ::chmod(dir.file("config/zuva").c_str(), 0700);
    EXPECT_FALSE(ViewOptionsStore("").Save(chosen));
}

// view.conf and capture.conf are the user's: anything may stand in their
// place. One whose open would block (a FIFO) is read as none at once; the
// next save keeps it aside and writes a file of ours, whose keys the other
// store of the same file leaves alone.
TEST(UserSettingsFiles, OneThatCannotBeReadNeitherBlocksNorIsWrittenOver)
{
    testing_support::TempDir dir;
    const std::string view = dir.file("view.conf");
    const std::string capture = dir.file("capture.conf");
    ASSERT_EQ(::mkfifo(view.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(capture.c_str(), 0600), 0);
    EXPECT_EQ(testing_support::RunInChildWithin(3000, [&] {
        return ViewOptionsStore(view).Load() == ViewOptions() && !CameraAddressStore(view).Load()
                && CaptureSettingsStore(capture).Load() == CaptureSettings()
            ? 0
            : 1;
    }),
        0);

    const ViewOptions chosen {true, false, true, true};
    ASSERT_TRUE(ViewOptionsStore(view).Save(chosen));
    ASSERT_TRUE(CameraAddressStore(view).Save("127.0.0.7"));
    const CaptureSettings timed {5, 10, 500, 60, 300};
    ASSERT_TRUE(CaptureSettingsStore(capture).Save(timed));
    for (const std::string& path : {view, capture}) {
        struct stat kept { };
        EXPECT_TRUE(::stat((path + ".bad").c_str(), &kept) == 0 && S_ISFIFO(kept.st_mode)) << path;
    }
    EXPECT_EQ(ViewOptionsStore(view).Load(), chosen);
    EXPECT_EQ(CameraAddressStore(view).Load(), std::optional<std::string>("127.0.0.7"));
    EXPECT_EQ(CaptureSettingsStore(capture).Load(), timed);
}

} // namespace
