// Recording and the other camera actions of the main window against the
// stand-in camera: the record option clicked twice (the clock, the file that
// ffprobe reads), the camera's own record buttons, a snapshot, and the
// settings page's resolution.
#include "live_camera.h"

#include "app/common.h"
#include "tests/media/external_tools.h"
#include "tests/support/context_reads.h"
#include "wifi/jpeg_decoder.h"

#include <gtest/gtest.h>

using namespace ui_test;
using DuiLib::CControlUI;
using DuiLib::COptionUI;

TEST_F(LiveCamera, RecordOptionClickedTwiceRecordsOneFileAtTenFramesASecond)
{
    Start();
    COptionUI* record = RecordOption();
    record->Activate();
    EXPECT_TRUE(record->IsSelected());
    EXPECT_FALSE(Find(u"opt_cfg")->IsEnabled());
    EXPECT_EQ(Clock(), u"");
    // The first tick shows the start of the clock, in red.
    ASSERT_TRUE(WaitUntil([&] { return !Clock().empty(); }));
    EXPECT_EQ(Clock(), u"00:00:00");
    EXPECT_EQ(dynamic_cast<DuiLib::CLabelUI*>(Find(u"lab_Recodetime"))->GetTextColor(), 0xFFFF0000u);
    ASSERT_TRUE(RecordedFor(2000));
    EXPECT_EQ(Clock().substr(0, 7), u"00:00:0");
    // No tick runs between this read and the click: both are on this thread.
    const int64_t ticks = window->recordElapsedMs.load() / 100;

    record->Activate();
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
    // One frame for every tick of the clock.
    EXPECT_EQ(ProbeValue(probe, "nb_read_frames"), std::to_string(ticks));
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
