// Camera arrival and loss in the real main window, offscreen, through
// emulated USB cameras and the stand-in WiFi camera: the selection window
// at start and its refresh, a camera plugged in later, a camera unplugged
// during a recording, the WiFi camera in use, and the close that joins
// every worker.
#include "ui_fixture.h"

#include "app/common.h"
#include "app/messages.h"
#include "media/recording.h"
#include "platform/system/device_notify.h"
#include "tests/media/external_tools.h"
#include "tests/support/context_reads.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_target.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/camera_process.h"
#include "ui/picture_feedback.h"
#include "ui/win_select_dev.h"

#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace ui_test;
using namespace std::chrono_literals;
using DuiLib::CControlUI;
using DuiLib::COptionUI;
using DuiLib::CWindowWnd;

namespace {

struct Camera {
    std::string name;
    std::string serial;
    double arriveAfterS = 0;
    double unplugAfterS = 0;
    // The other fields of the cameras file, as JSON (", \"fault\": ...").
    std::string more = {};
};

std::string CamerasJson(const std::vector<Camera>& cameras)
{
    std::string json = R"({"cameras": [)";
    for (size_t n = 0; n < cameras.size(); ++n) {
        const Camera& c = cameras[n];
        json += (n > 0 ? "," : "") + std::string(R"({"name": ")") + c.name + R"(", "serial": ")" + c.serial
            + R"(", "formats": [{"fourcc": "YUYV", "width": 320, "height": 240, "fps": [30]}], "arrive_after_s": )"
            + std::to_string(c.arriveAfterS) + R"(, "unplug_after_s": )" + std::to_string(c.unplugAfterS) + c.more
            + "}";
    }
    return json + "]}";
}

DuiLib::CListUI* DeviceList(CWindowWnd* selection)
{
    auto* window = dynamic_cast<WinSelectDev*>(selection);
    return window == nullptr ? nullptr
                             : dynamic_cast<DuiLib::CListUI*>(window->GetPaintManager()->FindControl(u"DevList"));
}

void Click(CWindowWnd* selection, const char16_t* button)
{
    dynamic_cast<WinSelectDev*>(selection)->GetPaintManager()->FindControl(button)->Activate();
}

class Arrival : public ::testing::Test {
protected:
    // The main window over these emulated cameras (made with the window:
    // their clock starts with it). onSelection runs once the selection
    // window shows, should it show while the window is made.
    void Make(
        const std::vector<Camera>& cameras, std::function<bool()> probe = [] { return false; },
        wifi::CameraEndpoints endpoints = NowhereEndpoints())
    {
        ASSERT_TRUE(testing_support::WriteFileBytes(dir.file("cameras.json"), CamerasJson(cameras)));
        ::setenv("ZUVA_EMULATED_CAMERAS", dir.file("cameras.json").c_str(), 1);
        context = MakeContext();
        context->SetSaveFolder(AnsiToWide(folder));
        window = MakeMainWindow(*context, std::move(probe), std::move(endpoints));
        ::setenv(
            "ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json").c_str(), 1);
    }
    // Runs act on the selection window when it shows (checked every 20 ms
    // from the event loop, also inside its modal loop).
    void WhenSelectionShows(std::function<void(CWindowWnd*)> act)
    {
        dui_test::App();
        selectionTimer = std::make_unique<QTimer>();
        QObject::connect(selectionTimer.get(), &QTimer::timeout, [this, act = std::move(act)] {
            CWindowWnd* selection = CWindowWnd::FindWindow(u"WinSelectDev", u"WinSelectDev");
            if (selection != nullptr && DeviceList(selection) != nullptr && DeviceList(selection)->GetCount() > 0) {
                selectionTimer->stop();
                act(selection);
            }
        });
        selectionTimer->start(20);
    }
    void TearDown() override
    {
        selectionTimer.reset();
        window.reset();
    }

    UsbCapture& Usb() { return window->usbCamera.capture(); }
    bool Streams() { return Usb().graph() != nullptr && Usb().graph()->running(); }
    CControlUI* Placeholder() { return window->GetPaintManager()->FindControl(u"btn_playbk"); }
    // The path of the listed device at position.
    std::u16string PathOf(int32_t position) { return Usb().devices.at(position).devicePath; }

    std::unique_ptr<QTimer> selectionTimer;
    testing_support::TempDir dir;
    testing_support::RecordingDialogs dialogs;
    const std::string folder = dir.file("media/");
    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
};

// Two identical cameras without a serial number differ by their port.
const std::vector<Camera> kTwoIdentical = {{"USB Camera", ""}, {"USB Camera", ""}};

TEST_F(Arrival, TwoCamerasAtStartAskTheUserCancelLeavesNoCamera)
{
    WhenSelectionShows([](CWindowWnd* selection) { Click(selection, u"btn_dev_cancel"); });
    Make(kTwoIdentical);
    EXPECT_EQ(window->camera.mode(), CameraMode::None);
    EXPECT_FALSE(Streams());
    EXPECT_TRUE(window->noVideo);
    EXPECT_TRUE(Placeholder()->IsVisible());
    EXPECT_TRUE(window->IsEnabled());
}

TEST_F(Arrival, TwoCamerasAtStartOkOnTheSecondOpensItByPath)
{
    std::vector<std::u16string> listed;
    WhenSelectionShows([&](CWindowWnd* selection) {
        DuiLib::CListUI* list = DeviceList(selection);
        for (int n = 0; n < list->GetCount(); ++n) {
            listed.push_back(list->GetItemAt(n)->GetText());
        }
        list->SelectItem(1);
        Click(selection, u"btn_dev_ok");
    });
    Make(kTwoIdentical);
    // Told apart by the port each is plugged into.
    EXPECT_EQ(listed, (std::vector<std::u16string> {u"USB Camera（USB 端口 1）", u"USB Camera（USB 端口 2）"}));
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_EQ(window->usbCamera.chosenDevice, 1);
    ASSERT_NE(PathOf(0), PathOf(1));
    EXPECT_EQ(Usb().openDevicePath, PathOf(1));
    EXPECT_TRUE(Streams());
    EXPECT_FALSE(Placeholder()->IsVisible());
}

TEST_F(Arrival, AThirdCameraRefreshesTheOpenSelectionInsteadOfOpeningAnother)
{
    dui_test::App();
    CWindowWnd* first = nullptr;
    std::vector<CWindowWnd*> seen;
    QTimer refreshTimer;
    QObject::connect(&refreshTimer, &QTimer::timeout, [&] {
        seen.push_back(CWindowWnd::FindWindow(u"WinSelectDev", u"WinSelectDev"));
        DuiLib::CListUI* list = DeviceList(seen.back());
        if (list != nullptr && list->GetCount() == 3) {
            refreshTimer.stop();
            list->SelectItem(2);
            Click(seen.back(), u"btn_dev_ok");
        }
    });
    WhenSelectionShows([&](CWindowWnd* selection) {
        first = selection;
        // The third camera arrives a second after the window was made; the
        // list grows in the window that is open.
        refreshTimer.start(20);
    });
    Make({{"Camera A", "A1"}, {"Camera B", "B1"}, {"Camera C", "C1", 1.0}});
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(seen.empty());
    for (CWindowWnd* selection : seen) {
        EXPECT_EQ(selection, first);
    }
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_EQ(Usb().openDevicePath, u"/dev/v4l/by-id/usb-ZUVA_Camera_C_C1-video-index0");
    EXPECT_TRUE(Streams());
}

TEST_F(Arrival, OneCameraPluggedInLaterOpensWithoutAClickOrASelection)
{
    bool selectionShown = false;
    WhenSelectionShows([&](CWindowWnd* selection) {
        selectionShown = true;
        Click(selection, u"btn_dev_cancel");
    });
    Make({{"USB Camera", "A1", 0.5}});
    EXPECT_EQ(window->camera.mode(), CameraMode::None);
    EXPECT_TRUE(Placeholder()->IsVisible());
    ASSERT_TRUE(WaitUntil([&] { return Streams(); }, 10000));
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_FALSE(Placeholder()->IsVisible());
    EXPECT_FALSE(window->noVideo);
    EXPECT_EQ(window->Find<DuiLib::CComboUI>(u"combo_format")->GetCount(), 1);
    EXPECT_FALSE(selectionShown);
}

TEST_F(Arrival, UnpluggedDuringARecordingTheFilePlaysAndTheOtherCameraOpens)
{
    // A is chosen and unplugged after 3 s; B, still plugged in, takes over
    // until it goes too.
    WhenSelectionShows([](CWindowWnd* selection) { Click(selection, u"btn_dev_ok"); });
    Make({{"Camera A", "A1", 0, 3.0}, {"Camera B", "B1", 0, 6.0}});
    ASSERT_EQ(Usb().openDevicePath, PathOf(0));
    const std::u16string pathB = PathOf(1);
    auto* record = window->Find<COptionUI>(u"opt_video");
    const auto began = std::chrono::steady_clock::now();
    record->Activate();
    ASSERT_TRUE(record->IsSelected());
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 500; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !context->recording.load(); }, 20000));
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    ASSERT_TRUE(WaitUntil([&] { return Usb().openDevicePath == pathB && Streams(); }, 20000));
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_FALSE(context->recording.load());
    EXPECT_EQ(testing_support::RecordingFile(*context), nullptr);
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    EXPECT_EQ(window->GetPaintManager()->FindControl(u"lab_Recodetime")->GetText(), u"");
    EXPECT_FALSE(record->IsSelected());
    EXPECT_TRUE(window->GetPaintManager()->FindControl(u"opt_cfg")->IsEnabled());
    EXPECT_FALSE(Placeholder()->IsVisible());
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    const std::string probe = media_test::ProbeVideo(videos[0]);
    SCOPED_TRACE(probe);
    EXPECT_EQ(ProbeValue(probe, "codec_name"), "mjpeg");
    EXPECT_EQ(ProbeValue(probe, "width"), "320");
    EXPECT_GT(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 0);
    // It plays as long as it ran until the camera went, and the notice says
    // how long it plays.
    const double plays = std::atof(media_test::RunCommand(
        "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + media_test::Quote(videos[0]))
                                       .c_str());
    std::printf("recorded until the camera went: %.3f s; the file plays %.3f s\n", ran, plays);
    EXPECT_NEAR(plays, ran, 0.1);
    // Why it stopped, the file and how long it plays, and which camera
    // shows now.
    const std::u16string notice = window->LiveView().Notice()->Text().toStdU16String();
    const std::u16string name = AnsiToWide(videos[0].substr(videos[0].rfind('/') + 1));
    EXPECT_EQ(notice,
        u"摄像头已拔出，录像已保存：" + name + u"（" + FormatRecordClock(static_cast<int64_t>(plays * 1000))
            + u"）。现在显示：Camera B")
        << WideToAnsi(notice);
    EXPECT_TRUE(window->LiveView().Notice()->IsFailure());

    // The last camera goes: the placeholder asks for one, in the language.
    ASSERT_TRUE(WaitUntil([&] { return !Streams(); }, 20000));
    EXPECT_EQ(window->camera.mode(), CameraMode::None);
    EXPECT_TRUE(window->noVideo);
    EXPECT_TRUE(Placeholder()->IsVisible());
    EXPECT_EQ(
        Placeholder()->GetText(), ConnectCameraText(context->language, window->wifiCamera.stream.endpoints().address));
    EXPECT_EQ(window->Find<DuiLib::CComboUI>(u"combo_format")->GetCount(), 0);
}

TEST_F(Arrival, ACameraPluggedInBesideARecordingOneLeavesItUnlessTheUserChoosesTheNewOne)
{
    // A streams and records; B comes after 1 s (the user cancels), C after
    // 2.5 s (the user takes C).
    Make({{"Camera A", "A1"}, {"Camera B", "B1", 1.0}, {"Camera C", "C1", 2.5}});
    ASSERT_TRUE(Streams());
    const std::u16string pathA = Usb().openDevicePath;
    auto* record = window->Find<COptionUI>(u"opt_video");
    record->Activate();
    ASSERT_TRUE(context->recording.load());
    int shown = 0;
    WhenSelectionShows([&](CWindowWnd* selection) {
        ++shown;
        Click(selection, u"btn_dev_cancel");
    });
    ASSERT_TRUE(WaitUntil([&] { return shown == 1 && window->IsEnabled(); }, 10000));
    // Cancelled: the camera in use goes on, and so does its recording.
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_TRUE(Streams());
    EXPECT_EQ(Usb().openDevicePath, pathA);
    EXPECT_TRUE(context->recording.load());
    EXPECT_TRUE(record->IsSelected());

    WhenSelectionShows([&](CWindowWnd* selection) {
        ++shown;
        DeviceList(selection)->SelectItem(2);
        Click(selection, u"btn_dev_ok");
    });
    ASSERT_TRUE(
        WaitUntil([&] { return Usb().openDevicePath == u"/dev/v4l/by-id/usb-ZUVA_Camera_C_C1-video-index0"; }, 10000));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(Streams());
    // Another camera: the recording ended with the one that made it.
    EXPECT_FALSE(context->recording.load());
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_GT(std::atoi(ProbeValue(media_test::ProbeVideo(videos[0]), "nb_read_frames").c_str()), 0);
}

TEST_F(Arrival, ACancelledChoiceIsMadeAgainFromThePlaceholderTheMenuAndTheListButton)
{
    WhenSelectionShows([](CWindowWnd* selection) { Click(selection, u"btn_dev_cancel"); });
    Make(kTwoIdentical);
    context->language = 1;
    ASSERT_EQ(window->camera.mode(), CameraMode::None);
    ASSERT_TRUE(Placeholder()->IsVisible());

    // The placeholder offers the choice again.
    CameraChoiceOffers* offers = window->ChoiceOffers();
    ASSERT_NE(offers, nullptr);
    offers->Follow();
    ASSERT_TRUE(offers->ChooseLink()->isVisible());
    EXPECT_EQ(offers->ChooseLink()->text(), u"Choose camera…");
    EXPECT_TRUE(offers->AddressLink()->isVisible());
    WhenSelectionShows([](CWindowWnd* selection) {
        DeviceList(selection)->SelectItem(1);
        Click(selection, u"btn_dev_ok");
    });
    offers->ChooseLink()->click();
    ASSERT_TRUE(WaitUntil([&] { return Streams(); }, 10000));
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_EQ(Usb().openDevicePath, PathOf(1));
    EXPECT_FALSE(Placeholder()->IsVisible());
    offers->Follow();
    EXPECT_FALSE(offers->ChooseLink()->isVisible());

    // With the picture shown, its menu and the list button offer the other
    // camera; taking it ends the running recording, which is told.
    std::unique_ptr<QMenu> menu(window->LiveView().Menu()->Build(nullptr));
    QAction* choose = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == u"Choose camera…") {
            choose = action;
        }
    }
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->isEnabled());
    offers->Follow();
    Pump();
    window->GetPaintManager()->UpdateLayout();
    // In the lens switch's row of the button column, where that is hidden.
    CControlUI* button = window->GetPaintManager()->FindControl(u"opt_Scaleadd");
    EXPECT_TRUE(button->IsVisible());
    const QRect row = window->GetPaintManager()->FindControl(u"opt_switch")->GetParent()->GetPos();
    EXPECT_EQ(button->GetPos(), QRect(row.left() + 13, row.top() + 26, 42, 34));
    window->Find<COptionUI>(u"opt_video")->Activate();
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 300; }, 10000));
    WhenSelectionShows([](CWindowWnd* selection) {
        DeviceList(selection)->SelectItem(0);
        Click(selection, u"btn_dev_ok");
    });
    choose->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Usb().openDevicePath == PathOf(0) && Streams(); }, 10000));
    EXPECT_FALSE(context->recording.load());
    ASSERT_NE(window->LiveView().Notice(), nullptr);
    EXPECT_TRUE(window->LiveView().Notice()->Text().startsWith(u"Video saved: "))
        << window->LiveView().Notice()->Text().toStdString();
    EXPECT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);

    // The list button chooses too; cancelled, nothing changes.
    WhenSelectionShows([](CWindowWnd* selection) { Click(selection, u"btn_dev_cancel"); });
    button->Activate();
    EXPECT_EQ(Usb().openDevicePath, PathOf(0));
    EXPECT_TRUE(Streams());
    EXPECT_TRUE(window->IsEnabled());
}

TEST_F(Arrival, ACameraThatMayNotBeOpenedOrIsBusyIsToldInTheWindow)
{
    const struct {
        const char* fault;
        NoPicture reason;
        const char16_t* says;
    } cases[] = {
        {"EACCES", NoPicture::NoAccess, u"sudo usermod -aG video $USER"},
        {"EBUSY", NoPicture::Busy, u"in use by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        window.reset();
        context.reset();
        // Refused for the first two seconds after it was plugged in.
        Make({{"USB Camera", "A1", 0, 0, std::string(R"(, "fault": ")") + c.fault + R"(", "fault_for_s": 2)"}});
        EXPECT_EQ(window->camera.mode(), CameraMode::None);
        EXPECT_FALSE(Streams());
        EXPECT_EQ(window->NoPictureReason(), c.reason);
        ASSERT_TRUE(Placeholder()->IsVisible());
        // Said in the language the window is shown in.
        window->Find<COptionUI>(u"chk_English")->Selected(true);
        EXPECT_NE(Placeholder()->GetText().find(c.says), std::u16string::npos) << WideToAnsi(Placeholder()->GetText());
        // Chosen again once the camera may be opened: it is tried again.
        Pump(2100);
        WhenSelectionShows([](CWindowWnd* selection) { Click(selection, u"btn_dev_ok"); });
        window->ChooseCamera();
        ASSERT_TRUE(WaitUntil([&] { return Streams(); }, 10000));
        EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
        EXPECT_FALSE(Placeholder()->IsVisible());
        EXPECT_EQ(window->NoPictureReason(), NoPicture::NoCamera);
    }
    std::remove(ConfigFile().c_str());
}

TEST_F(Arrival, AUsbCameraThatSendsNothingIsMarkedAndNoPictureIsTakenMeanwhile)
{
    // Frames for a second, none for the next four, then frames again.
    Make({{"USB Camera", "A1", 0, 0, R"(, "stall_after_s": 1, "stall_for_s": 4)"}});
    ASSERT_TRUE(Streams());
    FrozenPictureMark* mark = window->FrozenMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return window->PictureStands(); }, 8000));
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry(), window->wndMedia->GetHostedWindow()->rect());
    // The mark dims the picture.
    const auto brightness = [](const QImage& image) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); y += 16) {
            for (int x = 0; x < image.width(); x += 16) {
                sum += qGray(image.pixel(x, y));
                ++count;
            }
        }
        return count > 0 ? sum / count : 0.0;
    };
    const double shown = brightness(window->wndMedia->GetHostedWindow()->grab().toImage());
    const double picture = brightness(window->wndMedia->Hosted()->Picture());
    EXPECT_GT(picture, 40.0);
    EXPECT_LT(shown, picture * 0.6);

    // A picture and a recording asked for meanwhile are refused at once.
    window->GetPaintManager()->FindControl(u"opt_picture")->Activate();
    ASSERT_NE(window->LiveView().Notice(), nullptr);
    EXPECT_TRUE(window->LiveView().Notice()->isVisible());
    EXPECT_TRUE(window->LiveView().Notice()->IsFailure());
    EXPECT_EQ(window->LiveView().Notice()->Text(), u"摄像头没有画面，未拍照");
    auto* record = window->Find<COptionUI>(u"opt_video");
    record->Activate();
    EXPECT_FALSE(record->IsSelected());
    EXPECT_FALSE(context->recording.load());
    EXPECT_EQ(window->LiveView().Notice()->Text(), u"摄像头没有画面，未开始录像");
    Pump(300);
    EXPECT_TRUE(FilesEndingWith(folder, ".bmp").empty());

    // Pictures again: the mark goes.
    ASSERT_TRUE(WaitUntil([&] { return !window->PictureStands(); }, 10000));
    EXPECT_FALSE(mark->isVisible());
}

TEST_F(Arrival, AUsbCameraPluggedInOrLostWhileTheWifiCameraIsInUseChangesNothing)
{
    testing_support::CameraProcess wifi;
    ASSERT_TRUE(wifi.start({"--fps", "10", "--resolutions", "320x240"}));
    // Told of the arrival as the window is.
    testing_support::RecordingTarget listener;
    const sys::DEV_BROADCAST_DEVICEINTERFACE_W filter {
        sizeof filter, sys::DBT_DEVTYP_DEVICEINTERFACE, 0, sys::KSCATEGORY_CAPTURE, {0}};
    sys::HDEVNOTIFY notice = sys::RegisterDeviceNotification(&listener, &filter, sys::DEVICE_NOTIFY_WINDOW_HANDLE);
    Make(
        {{"USB Camera", "A1", 4.0}}, [] { return true; }, wifi.endpoints());
    ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
    ASSERT_EQ(window->camera.mode(), CameraMode::Wifi);
    // The camera was in use before the USB camera came.
    ASSERT_EQ(listener.count(WM_DEVICECHANGE), 0u);
    ASSERT_TRUE(listener.waitFor(WM_DEVICECHANGE, 1, 10s));
    const int32_t frames = window->frameCount.load();
    Pump(300);
    sys::UnregisterDeviceNotification(notice);
    EXPECT_EQ(window->camera.mode(), CameraMode::Wifi);
    EXPECT_FALSE(Streams());
    EXPECT_FALSE(window->noVideo);
    EXPECT_GE(window->frameCount.load(), frames);
    // Listed, so that the user may choose it.
    EXPECT_EQ(Usb().devices.size(), 1u);
    EXPECT_TRUE(window->CameraChoiceOffered());

    // A USB camera lost during a WiFi recording: the WiFi camera, its
    // picture and its recording go on.
    window->Find<COptionUI>(u"opt_video")->Activate();
    ASSERT_TRUE(context->recording.load());
    sys::SendMessage(window->GetHWND(), WM_USB_CAMERA_LOST, 0, 0);
    EXPECT_EQ(window->camera.mode(), CameraMode::Wifi);
    EXPECT_TRUE(context->recording.load());
    EXPECT_FALSE(window->noVideo);
    EXPECT_GE(window->frameCount.load(), frames);
}

// The WiFi camera goes away during a recording (its probe goes unanswered):
// the file is finished and plays, and the notice says the camera was lost.
TEST_F(Arrival, TheWifiCameraLostDuringARecordingEndsItAndSaysWhy)
{
    testing_support::CameraProcess wifi;
    ASSERT_TRUE(wifi.start({"--fps", "10", "--resolutions", "320x240"}));
    std::atomic<bool> answers {true};
    Make(
        {}, [&] { return answers.load(); }, wifi.endpoints());
    ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
    auto* record = window->Find<COptionUI>(u"opt_video");
    record->Activate();
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 1000; }, 10000));
    answers = false;
    wifi.stop();
    ASSERT_TRUE(WaitUntil([&] { return !context->recording.load(); }, 20000));
    EXPECT_EQ(window->camera.mode(), CameraMode::None);
    EXPECT_FALSE(record->IsSelected());
    EXPECT_EQ(window->recordElapsedMs.load(), 0);
    EXPECT_EQ(window->GetPaintManager()->FindControl(u"lab_Recodetime")->GetText(), u"");
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_GE(std::atoi(ProbeValue(media_test::ProbeVideo(videos[0]), "nb_read_frames").c_str()), 10);
    const std::u16string name = AnsiToWide(videos[0].substr(videos[0].rfind('/') + 1));
    const NoticeOverlay* notice = window->LiveView().Notice();
    EXPECT_TRUE(notice->Text().toStdU16String().starts_with(u"与摄像头的连接已断开，录像已保存：" + name + u"（"))
        << notice->Text().toStdString();
    EXPECT_TRUE(notice->IsFailure());
}

// The user leaves the WiFi camera during its recording, by choosing a USB
// camera or by giving another camera address: the recording ends first,
// told as a stop, its file finished and playable, and nothing records on.
TEST_F(Arrival, LeavingTheWifiCameraDuringItsRecordingEndsItFirst)
{
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"a USB camera chosen",
            [this] {
                WhenSelectionShows([](CWindowWnd* selection) { Click(selection, u"btn_dev_ok"); });
                window->ChooseCamera();
                EXPECT_TRUE(WaitUntil([&] { return Streams(); }, 10000));
                EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
            }},
        {"another address",
            [this] {
                // Nothing answers there; the USB camera takes the WiFi
                // camera's place.
                EXPECT_TRUE(window->SetCameraAddress("127.0.0.3"));
                EXPECT_TRUE(Streams());
                EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
            }},
    };
    // The address is kept in the user's settings: these are the test's.
    ::setenv("XDG_CONFIG_HOME", dir.file("config-home").c_str(), 1);
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        testing_support::CameraProcess wifi;
        ASSERT_TRUE(wifi.start({"--fps", "10", "--resolutions", "320x240"}));
        // The USB camera comes once the WiFi camera is in use.
        Make(
            {{"USB Camera", "A1", 4.0}}, [] { return true; }, wifi.endpoints());
        ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
        ASSERT_EQ(window->camera.mode(), CameraMode::Wifi);
        ASSERT_TRUE(WaitUntil([&] { return Usb().devices.size() == 1; }, 20000));
        auto* record = window->Find<COptionUI>(u"opt_video");
        record->Activate();
        ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 1000; }, 10000));

        leave();
        EXPECT_FALSE(context->recording.load());
        EXPECT_EQ(testing_support::RecordingFile(*context), nullptr);
        EXPECT_FALSE(record->IsSelected());
        EXPECT_EQ(window->recordElapsedMs.load(), 0);
        Pump(500);
        EXPECT_FALSE(context->recording.load());
        const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
        ASSERT_EQ(videos.size(), 1u);
        const std::string probe = media_test::ProbeVideo(videos[0]);
        EXPECT_EQ(ProbeValue(probe, "width"), "320") << probe;
        EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 10) << probe;
        const std::u16string name = AnsiToWide(videos[0].substr(videos[0].rfind('/') + 1));
        const QString notice = window->LiveView().Notice()->Text();
        EXPECT_TRUE(notice.toStdU16String().starts_with(u"录像已保存：" + name)) << notice.toStdString();
        window.reset();
        ASSERT_EQ(::unlink(videos[0].c_str()), 0);
    }
}

// A WiFi recording started before the camera's first picture, after a USB
// recording: it holds the WiFi camera's pictures only, not the USB
// camera's last one.
TEST_F(Arrival, AWifiRecordingHoldsNoPictureOfTheUsbCameraBefore)
{
    testing_support::CameraProcess wifi;
    // Its first stream sends nothing for 3 s; its pictures are larger than
    // the USB camera's.
    ASSERT_TRUE(wifi.start({"--fps", "10", "--resolutions", "640x480", "--stall-after", "0", "--stall-ms", "3000",
        "--fault-connections", "1"}));
    std::atomic<bool> answers {false};
    Make(
        {{"USB Camera", "A1", 0, 4.0}}, [&] { return answers.load(); }, wifi.endpoints());
    ASSERT_TRUE(Streams());
    auto* record = window->Find<COptionUI>(u"opt_video");
    record->Activate();
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 1000; }, 10000));
    record->Activate();
    ASSERT_FALSE(testing_support::LatestFrame(*context).empty());
    ASSERT_TRUE(WaitUntil([&] { return window->camera.mode() == CameraMode::None; }, 20000));
    EXPECT_TRUE(testing_support::LatestFrame(*context).empty());
    answers = true;
    ASSERT_TRUE(WaitUntil([&] { return window->camera.mode() == CameraMode::Wifi; }, 20000));
    record->Activate();
    ASSERT_TRUE(record->IsSelected());
    ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
    Pump(500);
    record->Activate();
    const std::vector<std::string> videos = FilesEndingWith(folder, ".avi");
    ASSERT_EQ(videos.size(), 2u);
    const std::string probe = media_test::ProbeVideo(videos[1]);
    EXPECT_EQ(ProbeValue(probe, "width"), "640") << probe;
    EXPECT_GE(std::atoi(ProbeValue(probe, "nb_read_frames").c_str()), 5) << probe;
}

TEST_F(Arrival, ClosingJoinsEveryWorkerAndReleasesThoseThatWaitForTheWindow)
{
    testing_support::CameraProcess wifi;
    ASSERT_TRUE(wifi.start({"--fps", "10", "--resolutions", "320x240"}));
    Make(
        {}, [] { return true; }, wifi.endpoints());
    ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
    ASSERT_TRUE(wifi.waitForLine("event-connected", 1, 10s).has_value());
    window->Find<COptionUI>(u"opt_video")->Activate();
    ASSERT_TRUE(context->recording.load());
    // A picture in the file: a recording without one leaves none.
    ASSERT_TRUE(WaitUntil([&] { return window->recordElapsedMs.load() >= 300; }, 10000));
    ASSERT_NE(window->devNotify, nullptr);
    // A worker waits for the window while it closes.
    std::atomic<LRESULT> answer {-1};
    std::thread waiting([&] { answer = sys::SendMessage(window->GetHWND(), WM_WIFI_CAMERA_FOUND, 0, 0); });
    std::this_thread::sleep_for(50ms);

    window->Shutdown();
    waiting.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(window->session.watcher()->running());
    EXPECT_FALSE(window->session.events()->running());
    EXPECT_FALSE(window->wifiCamera.stream.running());
    EXPECT_EQ(window->devNotify, nullptr);
    EXPECT_FALSE(sys::DeviceNotifier::Process().watching());
    EXPECT_FALSE(context->recording.load());
    EXPECT_EQ(testing_support::RecordingFile(*context), nullptr);
    EXPECT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);
    // Later messages are refused at once.
    EXPECT_EQ(sys::SendMessage(window->GetHWND(), WM_WIFI_CAMERA_LOST, 0, 0), 0);
    EXPECT_FALSE(sys::PostMessage(window->GetHWND(), WM_USB_CAMERA_LOST, 0, 0));
}

} // namespace
