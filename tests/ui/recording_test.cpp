// Recording and the other camera actions of the main window against the
// stand-in camera: the record option clicked twice (the clock, the file that
// ffprobe reads), the camera's own record buttons, a snapshot, and the
// settings page's resolution; a recording through a change of the picture's
// size, one started before the first picture, and one whose disk fills.
#include "live_camera.h"

#include "app/common.h"
#include "media/avi_writer_internal.h"
#include "media/recording.h"
#include "tests/media/external_tools.h"
#include "tests/media/file_checks.h"
#include "tests/support/context_reads.h"
#include "ui/picture_feedback.h"
#include "wifi/http_request.h"
#include "wifi/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

using namespace ui_test;
using DuiLib::CControlUI;
using DuiLib::COptionUI;

TEST_F(LiveCamera, RecordOptionClickedTwiceRecordsOneFileAtTenFramesASecond)
{
    Start();
    COptionUI* record = RecordOption();
    EXPECT_EQ(Clock(), u"");
    const auto started = std::chrono::steady_clock::now();
    record->Activate();
    EXPECT_TRUE(record->IsSelected());
    EXPECT_FALSE(Find(u"opt_cfg")->IsEnabled());
    // At once, in red: the dot, "REC" and the time recorded.
    EXPECT_EQ(Clock(), u"\u25CF REC\n00:00:00");
    EXPECT_EQ(dynamic_cast<DuiLib::CLabelUI*>(Find(u"lab_Recodetime"))->GetTextColor(), 0xFFFF0000u);
    // The dot blinks slowly: a ring in the second second.
    ASSERT_TRUE(RecordedFor(1300));
    EXPECT_EQ(Clock(), u"\u25CB REC\n00:00:01");
    ASSERT_TRUE(RecordedFor(2000));
    EXPECT_EQ(Clock().substr(0, 7), u"\u25CF REC\n0");

    record->Activate();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(Clock(), u"");
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
    EXPECT_EQ(testing_support::RecordingFile(*context), nullptr);
    Pump(300);
    EXPECT_EQ(Clock(), u"");

    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(AnsiToWide(videos[0]), window->recordPath);
    const std::string probe = media_test::ProbeVideo(videos[0]);
    SCOPED_TRACE(probe);
    EXPECT_EQ(ProbeValue(probe, "codec_name"), "mjpeg");
    EXPECT_EQ(ProbeValue(probe, "width"), "320");
    EXPECT_EQ(ProbeValue(probe, "r_frame_rate"), "10/1");
    // One frame for every tenth of a second it ran, up to the stop.
    EXPECT_NEAR(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), seconds * 10, 1.0);
}

TEST_F(LiveCamera, CameraButtonsStartAndStopRecordings)
{
    Start();
    COptionUI* record = RecordOption();
    // Record toggles: the first starts, the second (after a tick) stops.
    ASSERT_TRUE(camera.command("event 2"));
    ASSERT_TRUE(WaitUntil([&] { return !Clock().empty(); }, 10000));
    EXPECT_TRUE(record->IsSelected());
    EXPECT_EQ(record->GetNormalImage(), u"opt_video_clicked.png");
    EXPECT_FALSE(Find(u"opt_cfg")->IsEnabled());
    ASSERT_TRUE(camera.command("event 2"));
    ASSERT_TRUE(WaitUntil([&] { return Clock().empty(); }, 10000));
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(record->GetNormalImage(), u"opt_video_normal.png");
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
    EXPECT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);

    // Started by the camera, stopped by a click on the option it selected.
    ASSERT_TRUE(camera.command("event 2"));
    ASSERT_TRUE(WaitUntil([&] { return !Clock().empty(); }, 10000));
    record->Activate();
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(record->GetNormalImage(), u"opt_video_normal.png");
    EXPECT_EQ(window->recordElapsedMs.load(), 0);

    // Started by a click, stopped by the camera's stop button.
    record->Activate();
    ASSERT_TRUE(RecordedFor(300));
    ASSERT_TRUE(camera.command("event 3"));
    ASSERT_TRUE(WaitUntil([&] { return Clock().empty(); }, 10000));
    EXPECT_FALSE(record->IsSelected());
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());

    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 3u);
    for (const std::string& video : videos) {
        const std::string probe = media_test::ProbeVideo(video);
        EXPECT_EQ(ProbeValue(probe, "codec_name"), "mjpeg") << probe;
        EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 1) << probe;
    }

    // A snapshot from the home page: the next picture, as the camera sent it.
    Find(u"opt_picture")->Activate();
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".jpg").size() == 1; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !window->wifiCamera.stream.snapshotPending.load(); }, 10000));
    const std::string picture = testing_support::ReadFileBytes(FilesEndingWith(folder, ".jpg")[0]);
    const auto size = readJpegSize(picture.data(), picture.size());
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 320);
}

TEST_F(LiveCamera, SettingsOkChangesTheResolutionOnlyWhenAnotherIsChosen)
{
    Start({"--fps", "10", "--resolutions", "640x480,320x240", "--resolution", "640x480"});
    window->Find<COptionUI>(u"opt_cfg")->Selected(true);
    auto* combo = window->Find<DuiLib::CComboUI>(u"combo_format");
    ASSERT_EQ(combo->GetCount(), 2);
    const std::u16string current = combo->GetText();
    EXPECT_EQ(current, window->camera.currentFormatName());

    // The same one: saved, and the camera left alone.
    Find(u"btn_cfg_ok")->Activate();
    EXPECT_NE(
        testing_support::ReadFileBytes(ConfigFile()).find(WideToAnsi(context->PictureFolder())), std::string::npos);
    Pump(500);
    EXPECT_TRUE(camera.linesStartingWith("resolution").empty());

    // The other one: the camera streams it.
    window->Find<COptionUI>(u"opt_cfg")->Selected(true);
    const int other = combo->GetCurSel() == 0 ? 1 : 0;
    combo->SelectItem(other);
    const std::u16string chosen = combo->GetText();
    ASSERT_NE(chosen, current);
    Find(u"btn_cfg_ok")->Activate();
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    // The worker waits for this thread's answers: pumped, not blocked.
    ASSERT_TRUE(WaitUntil([&] { return !camera.linesStartingWith("resolution").empty(); }, 10000));
    EXPECT_EQ(camera.linesStartingWith("resolution")[0], "resolution 320x240 0");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string frame = testing_support::LatestFrame(*context);
            const auto size = readJpegSize(frame.data(), frame.size());
            return size.has_value() && size->width == 320 && size->height == 240;
        },
        10000));
}

TEST_F(LiveCamera, LensSwitchOfATwoLensCameraHidesWhileRecordingAndWaitsForTheNewPictures)
{
    Start({"--fps", "10", "--resolutions", "640x480,320x240", "--resolution", "640x480", "--device-name",
        "Dual Lens Camera"});
    CControlUI* lensSwitch = Find(u"opt_switch");
    ASSERT_TRUE(lensSwitch->IsVisible());
    EXPECT_TRUE(lensSwitch->IsEnabled());

    // Not while recording: the resolution must not change under the file.
    RecordOption()->Activate();
    EXPECT_FALSE(lensSwitch->IsVisible());
    RecordOption()->Activate();
    EXPECT_TRUE(lensSwitch->IsVisible());

    // Disabled at once; usable again with the fourth picture of the next
    // format, which the list then shows as the current one.
    lensSwitch->Activate();
    EXPECT_FALSE(lensSwitch->IsEnabled());
    ASSERT_TRUE(WaitUntil([&] { return !camera.linesStartingWith("resolution").empty(); }, 10000));
    EXPECT_EQ(camera.linesStartingWith("resolution")[0], "resolution 320x240 0");
    ASSERT_TRUE(WaitUntil([&] { return lensSwitch->IsEnabled(); }, 10000));
    EXPECT_GE(window->frameCount.load(), 4);
    EXPECT_EQ(window->Find<DuiLib::CComboUI>(u"combo_format")->GetText(), u"MJPG-320x240");
}

// Every frame's size, as ffprobe decodes them: "WxH" per distinct size, in
// order of first appearance.
std::vector<std::string> FrameSizes(const std::string& path)
{
    const std::string sizes = media_test::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=width,height -of csv=p=0:s=x "
        + media_test::Quote(path));
    std::vector<std::string> distinct;
    std::istringstream lines(sizes);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && std::find(distinct.begin(), distinct.end(), line) == distinct.end()) {
            distinct.push_back(line);
        }
    }
    return distinct;
}

// The camera's pictures change size while it records (it was told so
// behind the window's back): the file ends with the last picture of its size
// and the recording goes on in a second one, each true to its header, and
// the first is told of as any end of a recording is.
TEST_F(LiveCamera, APictureSizeChangeGoesOnInANewFile)
{
    if (!media_test::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    Start({"--fps", "10", "--resolutions", "640x480,320x240", "--resolution", "640x480"});
    COptionUI* record = RecordOption();
    record->Activate();
    ASSERT_TRUE(RecordedFor(1000));
    std::string body;
    ASSERT_TRUE(httpRequest(body, 5, camera.url("/?action=setResolution&width_height=320x240"), u"", u"get"));
    ASSERT_TRUE(WaitUntil([&] { return FilesEndingWith(folder, ".avi").size() == 2; }, 10000));
    EXPECT_TRUE(record->IsSelected());
    EXPECT_TRUE(window->LiveView().Notice()->Text().startsWith(QStringLiteral("录像已保存")))
        << window->LiveView().Notice()->Text().toStdString();
    ASSERT_TRUE(RecordedFor(500));
    record->Activate();

    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 2u);
    const char* sizes[] = {"640x480", "320x240"};
    for (size_t i = 0; i < 2; ++i) {
        const std::string probe = media_test::ProbeVideo(videos[i]);
        SCOPED_TRACE(probe);
        EXPECT_EQ(ProbeValue(probe, "width") + "x" + ProbeValue(probe, "height"), sizes[i]);
        EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 3);
        EXPECT_EQ(FrameSizes(videos[i]), std::vector<std::string> {sizes[i]});
    }
}

// A recording started before the camera's first picture: its file takes
// that picture's size.
TEST_F(LiveCamera, ARecordingStartedBeforeTheFirstPictureHasItsSize)
{
    StartSilent(2000);
    ASSERT_TRUE(testing_support::LatestFrame(*context).empty());
    RecordOption()->Activate();
    ASSERT_TRUE(RecordOption()->IsSelected());
    ASSERT_TRUE(WaitUntil([&] { return !testing_support::LatestFrame(*context).empty(); }, 10000));
    Pump(500);
    RecordOption()->Activate();
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    const std::string file = testing_support::ReadFileBytes(videos[0]);
    EXPECT_EQ(media_test::LeU32(file, 64), 320u);
    EXPECT_EQ(media_test::LeU32(file, 68), 240u);
    EXPECT_GE(media_test::LeU32(file, 48), 1u);
}

// A camera that sends no picture while it records: the user is told so, in
// place of a video saved, and no empty file is left to look like one.
TEST_F(LiveCamera, ARecordingWithoutAPictureSaysSoAndLeavesNoFile)
{
    StartSilent(10000);
    RecordOption()->Activate();
    ASSERT_TRUE(RecordOption()->IsSelected());
    ASSERT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);
    ASSERT_TRUE(RecordedFor(1000));
    RecordOption()->Activate();
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_EQ(notice->Text(), QStringLiteral("没有录到画面"));
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_TRUE(FilesEndingWith(folder, ".avi").empty());
}

// A disk with no room left: what would make the file longer is refused,
// what lies within it can be written over (the header at the close).
ssize_t FullDisk(int fd, const struct iovec* pieces, int count, off_t offset)
{
    struct stat file { };
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        bytes += pieces[i].iov_len;
    }
    if (::fstat(fd, &file) != 0 || offset + static_cast<off_t>(bytes) > file.st_size) {
        errno = ENOSPC;
        return -1;
    }
    return ::pwritev(fd, pieces, count, offset);
}

// A WiFi recording whose disk fills: told at once in red, stopped, and the
// file keeps what was written.
TEST_F(LiveCamera, AFullDiskEndsTheRecordingAndIsToldAtOnce)
{
    Start();
    COptionUI* record = RecordOption();
    record->Activate();
    ASSERT_TRUE(RecordedFor(1000));
    {
        sys::MutexLock guard(context->frameLock);
        context->recordingFile->writer->writeAt = FullDisk;
    }
    const auto full = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !record->IsSelected(); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - full, std::chrono::seconds(2));
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_TRUE(notice->Text().startsWith(QStringLiteral("磁盘已满"))) << notice->Text().toStdString();
    EXPECT_EQ(Clock(), u"");
    EXPECT_TRUE(Find(u"opt_cfg")->IsEnabled());
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    // Every frame written before the disk filled: a second of them.
    const uint32_t written = media_test::LeU32(testing_support::ReadFileBytes(videos[0]), 48);
    EXPECT_GE(written, 9u);
    if (media_test::HaveTool("ffprobe")) {
        const std::string probe = media_test::ProbeVideo(videos[0]);
        EXPECT_EQ(ProbeValue(probe, "nb_read_frames"), std::to_string(written)) << probe;
    }
}

// A disk that takes its time: while diskHeld is set, a write waits for it
// to be cleared.
std::atomic<bool> diskHeld {false};
std::atomic<int> heldWrites {0};
ssize_t SlowDisk(int fd, const struct iovec* pieces, int count, off_t offset)
{
    if (diskHeld.load()) {
        ++heldWrites;
        while (diskHeld.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return ::pwritev(fd, pieces, count, offset);
}

// A WiFi recording whose disk stalls for two seconds: the window goes on
// (its clock moves while the write waits), and the video still holds a
// picture for every tenth of a second it ran.
TEST_F(LiveCamera, ADiskThatStallsNeitherFreezesTheWindowNorShortensTheVideo)
{
    Start();
    COptionUI* record = RecordOption();
    const auto started = std::chrono::steady_clock::now();
    record->Activate();
    ASSERT_TRUE(RecordedFor(500));
    {
        sys::MutexLock guard(context->frameLock);
        context->recordingFile->writer->writeAt = SlowDisk;
    }
    diskHeld = true;
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        diskHeld = false;
    });
    ASSERT_TRUE(WaitUntil([&] { return heldWrites.load() > 0; }, 3000));
    const std::u16string clock = Clock();
    bool movedWhileHeld = false;
    WaitUntil(
        [&] {
            movedWhileHeld = Clock() != clock && diskHeld.load();
            return movedWhileHeld || !diskHeld.load();
        },
        5000);
    release.join();
    EXPECT_TRUE(movedWhileHeld);
    ASSERT_TRUE(RecordedFor(3500));
    record->Activate();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    const uint32_t frames = media_test::LeU32(testing_support::ReadFileBytes(videos[0]), 48);
    EXPECT_NEAR(frames, seconds * 10, 1.0);
}
