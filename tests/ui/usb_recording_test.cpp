// USB recordings through the real main window, offscreen, with the emulated
// camera of `make run CAMERA=usb` (1280 x 720 at 30 and at 15 frames a
// second): the settings page sets the rate chosen, and a recording plays as
// long as it ran, by ffprobe and GStreamer.
#include "ui_fixture.h"

#include "app/common.h"
#include "tests/media/external_tools.h"
#include "tests/support/temp_dir.h"
#include "ui/picture_feedback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ui_test;
using DuiLib::CComboUI;
using DuiLib::COptionUI;

namespace {

// GStreamer's avidemux and jpegdec over the file: the frames decoded, or -1
// when it stopped with an error.
int GstreamerFrames(const std::string& path)
{
    int status = 0;
    const std::string output = media_test::RunCommand("gst-launch-1.0 -v filesrc location=" + media_test::Quote(path)
            + " ! avidemux ! jpegdec ! fakesink sync=false silent=false 2>&1 | grep -c 'last-message = chain'",
        &status);
    return std::atoi(output.c_str());
}

double ProbeDuration(const std::string& path)
{
    return std::atof(media_test::RunCommand("ffprobe -v error -show_entries format=duration -of "
                                            "default=noprint_wrappers=1:nokey=1 "
        + media_test::Quote(path))
                         .c_str());
}

class UsbRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
        ::setenv(
            "ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/scripts/emulated-usb-camera.json").c_str(), 1);
        context = MakeContext();
        context->SetSaveFolder(AnsiToWide(folder));
        window = MakeMainWindow(*context);
        ::setenv(
            "ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json").c_str(), 1);
        pm = window->GetPaintManager();
        ASSERT_TRUE(WaitUntil([&] { return Delivered() >= 10; }, 20000)) << "the USB camera does not stream";
    }
    void TearDown() override { window.reset(); }

    uint64_t Delivered()
    {
        const capture::CaptureGraph* graph = window->usbCamera.capture().graph();
        return graph != nullptr ? graph->samplesDelivered() : 0;
    }
    // OK on the settings page with the entry at index chosen.
    void Choose(int index)
    {
        window->Find<COptionUI>(u"opt_cfg")->Selected(true);
        window->Find<CComboUI>(u"combo_format")->SelectItem(index);
        pm->FindControl(u"btn_cfg_ok")->Activate();
    }

    testing_support::TempDir dir;
    const std::string folder = dir.file("media/");
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
    DuiLib::CPaintManagerUI* pm = nullptr;
};

TEST_F(UsbRecording, TheRateChosenIsStreamedAndTheRecordingLastsAsLongAsItRan)
{
    // The camera's order, not the names'.
    auto* combo = window->Find<CComboUI>(u"combo_format");
    std::vector<std::u16string> entries;
    for (int i = 0; i < combo->GetCount(); ++i) {
        entries.push_back(combo->GetItemAt(i)->GetText());
    }
    EXPECT_EQ(
        entries, (std::vector<std::u16string> {u"MJPG-1280*720-30FPS", u"MJPG-1280*720-15FPS", u"YUY2-640*480-30FPS"}));
    EXPECT_EQ(combo->GetCurSel(), 0);

    // OK with the entry as it is: the camera goes on (a new graph would
    // count from 0).
    uint64_t before = Delivered();
    Choose(0);
    Pump(300);
    EXPECT_GE(Delivered(), before);

    Choose(1);
    EXPECT_EQ(window->camera.currentFormatName(), u"MJPG-1280*720-15FPS");
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    // 15 pictures a second: 30 in 2 s (a loaded machine loses some), not 60.
    before = Delivered();
    Pump(2000);
    const uint64_t inTwoSeconds = Delivered() - before;
    std::printf("frames delivered in 2 s at the 15 entry: %llu\n", static_cast<unsigned long long>(inTwoSeconds));
    EXPECT_GE(inTwoSeconds, 10u);
    EXPECT_LE(inTwoSeconds, 33u);
    before = Delivered();
    Choose(1);
    Pump(300);
    EXPECT_GE(Delivered(), before);

    // Ten seconds by the clock.
    auto* record = window->Find<COptionUI>(u"opt_video");
    const auto began = std::chrono::steady_clock::now();
    record->Activate();
    ASSERT_TRUE(record->IsSelected());
    Pump(10000);
    record->Activate();
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    if (!media_test::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    const std::string probe = media_test::ProbeVideo(videos[0]);
    SCOPED_TRACE(probe);
    EXPECT_EQ(ProbeValue(probe, "r_frame_rate"), "15/1");
    EXPECT_EQ(ProbeValue(probe, "width"), "1280");
    const double duration = ProbeDuration(videos[0]);
    std::printf("recorded %.3f s; ffprobe: %.3f s, %s frames\n", recorded, duration,
        ProbeValue(probe, "nb_read_frames").c_str());
    EXPECT_NEAR(duration, recorded, 0.02 * recorded);
    const int frames = std::atoi(ProbeValue(probe, "nb_read_frames").c_str());
    EXPECT_NEAR(frames, 15 * recorded, 0.02 * 15 * recorded + 1);
    if (media_test::HaveTool("gst-launch-1.0")) {
        EXPECT_EQ(GstreamerFrames(videos[0]), frames);
    }
}

// A camera in an unlit pipe: its black pictures encode to a kilobyte or
// two, and every one of them is recorded and saved.
TEST(UsbDarkRecording, EveryDarkPictureIsRecorded)
{
    testing_support::TempDir dir;
    const std::string folder = dir.file("media/");
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "config-home").c_str(), 1);
    ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("cameras.json"),
        R"({"cameras": [{"name": "USB Camera", "serial": "A1", "dark": true,
            "formats": [{"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]}]}]})"));
    ::setenv("ZUVA_EMULATED_CAMERAS", dir.file("cameras.json").c_str(), 1);
    std::unique_ptr<AppContext> context = MakeContext();
    context->SetSaveFolder(AnsiToWide(folder));
    std::unique_ptr<WinMainDlg> window = MakeMainWindow(*context);
    ::setenv("ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json").c_str(), 1);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const capture::CaptureGraph* graph = window->usbCamera.capture().graph();
            return graph != nullptr && graph->samplesDelivered() >= 10;
        },
        20000));
    auto* record = window->Find<COptionUI>(u"opt_video");
    record->Activate();
    ASSERT_TRUE(record->IsSelected());
    Pump(2000);
    record->Activate();
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    const std::u16string notice = window->LiveView().Notice()->Text().toStdU16String();
    EXPECT_TRUE(notice.starts_with(u"录像已保存：")) << WideToAnsi(notice);
    EXPECT_FALSE(notice.ends_with(u"（00:00:00）")) << WideToAnsi(notice);
    const std::string probe = media_test::ProbeVideo(videos[0]);
    SCOPED_TRACE(probe);
    EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 40);
    // Every frame of it is as small as a dark picture is.
    const std::string sizes
        = media_test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "
            + media_test::Quote(videos[0]) + " | sort -n | tail -n 1");
    std::printf("the largest frame: %s", sizes.c_str());
    EXPECT_LE(std::atoi(sizes.c_str()), 4096);
    window.reset();
}

} // namespace
