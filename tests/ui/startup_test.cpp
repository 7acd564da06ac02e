// Start-up and the end: the splash stands until the worker's message, the
// main window comes up with the camera mode the probe found, the stand-in
// camera's picture shows live, its buttons zoom, and its loss brings the placeholder back, and
// the close button ends the loop with exit code 0, a running recording
// finished first.
#include "ui_fixture.h"

#include "app/messages.h"
#include "media/recording.h"
#include "platform/net/icmp_socket.h"
#include "platform/system/qt/qt_dialogs.h"
#include "tests/support/context_reads.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/camera_process.h"
#include "ui/startup.h"
#include "ui/win_init_load.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>

using namespace ui_test;

namespace {

// Runs the program's start-up in this test's process and, at the end,
// releases the windows the program itself would keep until it ends.
class Program {
public:
    Program(AppContext& context, StartupOptions options)
        : context_(context)
        , startup_(context, std::move(options))
    {
        dui_test::App();
    }
    ~Program()
    {
        delete context_.mainWindow;
        delete context_.splashWindow;
        context_.mainWindow = nullptr;
        context_.splashWindow = nullptr;
    }
    void Begin() { startup_.Begin(); }
    // Clicks the close button from inside the loop; the loop's exit code.
    int CloseAndRun()
    {
        QTimer::singleShot(
            0, [this] { context_.mainWindow->GetPaintManager()->FindControl(u"btn_close")->Activate(); });
        return startup_.RunLoop();
    }
    WinMainDlg& main() { return *context_.mainWindow; }
    WinInitLoad& splash() { return *context_.splashWindow; }
    Startup& startup() { return startup_; }

private:
    AppContext& context_;
    Startup startup_;
};

// A probe that holds the start-up worker until release is set, and then
// finds no camera.
std::function<bool()> ProbeHeldUntil(std::atomic<bool>& release, std::atomic<int>* probes = nullptr)
{
    return [&release, probes] {
        if (probes != nullptr) {
            ++*probes;
        }
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
}

int DistinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
        }
    }
    return static_cast<int>(colours.size());
}

} // namespace

TEST(Startup, MainWindowStaysHiddenUntilTheWorkerIsDone)
{
    auto context = MakeContext();
    std::atomic<bool> release {false};
    std::atomic<int> probes {0};
    StartupOptions options;
    options.endpoints.address = "127.0.0.1";
    options.endpoints.httpPort = 9;
    options.probe = ProbeHeldUntil(release, &probes);
    Program program(*context, options);
    program.Begin();
    Pump(100);
    EXPECT_TRUE(program.splash().IsVisible());
    EXPECT_FALSE(program.main().IsVisible());
    auto* spinner = dynamic_cast<CLoadingUI*>(program.splash().GetPaintManager()->FindControl(u"loading_init"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->IsStarted());
    EXPECT_TRUE(spinner->IsVisible());
    // Minimised from the task bar meanwhile: restored when start-up ends.
    program.main().ShowWindow(DuiLib::SW_MINIMIZE);
    program.main().ShowWindow(false, false);

    release = true;
    ASSERT_TRUE(WaitUntil([&] { return program.main().IsVisible(); }));
    EXPECT_FALSE(program.splash().IsVisible());
    EXPECT_FALSE(program.main().IsIconic());
    EXPECT_EQ(probes.load() >= 1, true);
    // No camera answered: mode 0, the placeholder shows.
    EXPECT_EQ(program.main().camera.mode(), CameraMode::None);
    EXPECT_TRUE(program.main().GetPaintManager()->FindControl(u"btn_playbk")->IsVisible());
    // This screen (800 × 800) is narrower than the window: it came up
    // maximised, its layout and video area with it, nothing off the screen.
    const QRect work = program.main().GetWidget()->screen()->availableGeometry();
    ASSERT_LT(work.width(), 1000);
    Pump();
    EXPECT_TRUE(program.main().maximized);
    EXPECT_EQ(program.main().Find<DuiLib::CButtonUI>(u"btn_max")->GetUserData(), u"1");
    EXPECT_EQ(program.main().GetWindowRect(), work);
    EXPECT_EQ(program.main().wndMedia->GetHostedWindow()->geometry(),
        QRect(0, 80, work.width() - 65, work.height() - 80));
    program.main().GetPaintManager()->UpdateLayout();
    for (const char16_t* name : {u"opt_video", u"opt_picture", u"opt_directory", u"btn_close"}) {
        const QRect at = program.main().GetPaintManager()->FindControl(name)->GetPos();
        EXPECT_TRUE(QRect(QPoint(0, 0), work.size()).contains(at)) << QString::fromUtf16(name).toStdString();
    }

    // A second start-up message only shows the main window again.
    sys::SendMessage(program.splash().GetHWND(), WM_USER + 111, 0, 0);
    EXPECT_TRUE(program.main().IsVisible());
    EXPECT_FALSE(program.splash().IsVisible());

    // A recording running at the close is finished first: its index is
    // written and the context forgets it.
    testing_support::TempDir dir;
    const std::string path = dir.file("running.avi");
    {
        sys::MutexLock guard(context->frameLock);
        ASSERT_TRUE(OpenRecording(*context, path, {64, 48, kWifiRecordingFps}));
        const std::string frame = MakeJpeg(64, 48, [](int, int) { return QColor(Qt::gray); });
        AppendRecordingFrame(*context, frame.data(), frame.size());
    }
    EXPECT_EQ(program.CloseAndRun(), 0);
    EXPECT_FALSE(context->recording.load());
    EXPECT_EQ(testing_support::RecordingFile(*context), nullptr);
    EXPECT_NE(testing_support::ReadFileBytes(path).find("idx1"), std::string::npos);
}

TEST(Startup, StandInCameraShowsLiveAndItsLossBringsThePlaceholderBack)
{
    testing_support::CameraProcess camera;
    ASSERT_TRUE(camera.start({"--fps", "25", "--resolutions", "640x480"}));
    auto context = MakeContext();
    std::atomic<bool> present {true};
    StartupOptions options;
    options.endpoints = camera.endpoints();
    options.probe = [&] { return present.load(); };
    Program program(*context, options);
    program.Begin();

    // The worker found the camera; the watcher announces it and the stream
    // starts. Five black frames, then the picture.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return program.main().IsVisible() && program.main().frameCount.load() >= 5
                && DistinctColours(VideoPicture(program.main())) > 6;
        },
        20000));
    EXPECT_EQ(program.main().camera.mode(), CameraMode::Wifi);
    EXPECT_FALSE(program.main().GetPaintManager()->FindControl(u"btn_playbk")->IsVisible());
    // The frames keep coming: the picture changes.
    const QImage first = VideoPicture(program.main());
    EXPECT_TRUE(WaitUntil([&] { return VideoPicture(program.main()) != first; }, 10000));
    ASSERT_TRUE(camera.waitForLine("request GET /?action=stream").has_value());
    // Asked once what it is, by the start-up worker; the watcher announced
    // it with that answer's formats, as quickly as without the question.
    EXPECT_EQ(camera.linesStartingWith("request GET /?action=getInfo").size(), 1u);
    // The camera's buttons reach the window: zoom in twice.
    ASSERT_TRUE(camera.waitForLine("event-connected", 1, std::chrono::seconds(10)).has_value());
    ASSERT_TRUE(camera.command("event 5"));
    ASSERT_TRUE(camera.command("event 5"));
    EXPECT_TRUE(WaitUntil([&] { return program.main().zoomLevel.load() == 2; }, 10000));

    auto* formats = program.main().Find<DuiLib::CComboUI>(u"combo_format");
    EXPECT_EQ(formats->GetCount(), 1);
    // The camera goes: after two failed probes the placeholder is back, and
    // its resolutions are gone from the list.
    present = false;
    camera.stop();
    ASSERT_TRUE(
        WaitUntil([&] { return program.main().GetPaintManager()->FindControl(u"btn_playbk")->IsVisible(); }, 10000));
    EXPECT_TRUE(program.main().noVideo);
    EXPECT_EQ(program.main().camera.mode(), CameraMode::None);
    EXPECT_EQ(program.main().GetPaintManager()->FindControl(u"btn_playbk")->GetText(),
        ConnectCameraText(0, program.main().wifiCamera.stream.endpoints().address));
    EXPECT_FALSE(program.main().wndMedia->GetHostedWindow()->isVisible());
    EXPECT_EQ(formats->GetCount(), 0);

    EXPECT_EQ(program.CloseAndRun(), 0);
}

TEST(Startup, AHostThatAnswersTheProbeButIsNotTheCameraLeavesAUsbCameraLive)
{
    // What answers at the camera address serves web pages, but no camera's
    // description; a USB camera is plugged in.
    testing_support::CameraProcess router;
    ASSERT_TRUE(router.start({"--http-error", "404"}));
    testing_support::TempDir dir;
    ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("cameras.json"),
        R"({"cameras": [{"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": "YUYV", "width": 320, )"
        R"("height": 240, "fps": [30]}]}]})"));
    ::setenv("ZUVA_EMULATED_CAMERAS", dir.file("cameras.json").c_str(), 1);
    auto context = MakeContext();
    StartupOptions options;
    options.endpoints = router.endpoints();
    // The loopback answers the real probe where ICMP is allowed.
    if (!net::IcmpSocket().open()) {
        options.probe = [] { return true; };
    }
    Program program(*context, options);
    program.Begin();
    ::setenv("ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json").c_str(), 1);
    ASSERT_TRUE(WaitUntil([&] { return program.main().IsVisible(); }, 10000));
    UsbCapture& usb = program.main().usbCamera.capture();
    ASSERT_TRUE(WaitUntil([&] { return usb.graph() != nullptr && usb.graph()->running(); }, 10000));
    // The start-up worker asked it what it is; the USB camera stays.
    ASSERT_TRUE(router.waitForLine("request GET /?action=getInfo", 1, std::chrono::seconds(10)).has_value());
    Pump(1500);
    EXPECT_EQ(program.main().camera.mode(), CameraMode::Usb);
    EXPECT_FALSE(program.main().noVideo);
    EXPECT_TRUE(usb.graph()->running());
    EXPECT_EQ(program.CloseAndRun(), 0);
}

// The close that a kill or a logout asks for, at the stages where the close
// button cannot be reached: during the splash, and while a worker waits for
// the answer of a box (the WiFi settings' result).
TEST(Startup, CloseDuringTheSplashEndsTheLoopWithoutTheMainWindow)
{
    auto context = MakeContext();
    std::atomic<bool> release {false};
    StartupOptions options;
    options.endpoints = NowhereEndpoints();
    options.probe = ProbeHeldUntil(release);
    Program program(*context, options);
    program.Begin();
    Pump(100);
    ASSERT_TRUE(program.splash().IsVisible());
    QTimer::singleShot(0, [&] {
        program.startup().Close();
        release = true;
    });
    EXPECT_EQ(program.startup().RunLoop(), 0);
    EXPECT_FALSE(program.main().IsVisible());
    EXPECT_FALSE(program.splash().IsVisible());
    EXPECT_TRUE(program.main().IsShutDown());
}

TEST(Startup, CloseWhileAWorkerWaitsForABoxDismissesItAndEnds)
{
    testing_support::CameraProcess camera;
    ASSERT_TRUE(camera.start({"--fps", "5", "--resolutions", "320x240"}));
    auto context = MakeContext();
    StartupOptions options;
    options.endpoints = camera.endpoints();
    options.probe = [] { return true; };
    Program program(*context, options);
    sys::QtDialogProvider qt;
    sys::DialogProvider* previous = sys::SetDialogProvider(&qt);
    program.Begin();
    ASSERT_TRUE(WaitUntil([&] { return program.main().IsVisible(); }, 20000));

    // The WiFi settings' worker asks the camera, then shows the result in a
    // box and waits for it; the close comes while the box is open.
    bool boxSeen = false;
    bool gaveUp = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!boxSeen && qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
            boxSeen = true;
            program.startup().Close();
        }
    });
    poll.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        gaveUp = true;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        DuiLib::PostQuitMessage(1);
    });
    giveUp.start(30000);
    sys::PostMessage(program.main().GetHWND(), WM_SET_WIFI, 0, 0);
    EXPECT_EQ(program.startup().RunLoop(), 0);
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(program.main().IsShutDown());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    sys::SetDialogProvider(previous);
}
