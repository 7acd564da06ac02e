// The WiFi camera in the field, in the real main window against the stand-in
// camera: a stream that stops while the camera still answers is marked, and
// no picture is taken meanwhile; the camera's address set in the window.
#include "live_camera.h"

#include "app/common.h"
#include "ui/view_options.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ui_test;
using DuiLib::COptionUI;

namespace {

TEST_F(LiveCamera, AStreamThatStopsIsMarkedAndNoPictureIsTakenUntilItComesBack)
{
    // Ten pictures, then nothing for six seconds on the first connection;
    // the receiver opens a second one, which keeps going.
    Start({"--fps", "5", "--resolutions", "320x240", "--stall-after", "10", "--stall-ms", "6000", "--fault-connections",
        "1"});
    FrozenPictureMark* mark = window->FrozenMark();
    ASSERT_NE(mark, nullptr);
    RecordOption()->Activate();
    ASSERT_TRUE(context->recording.load());

    // The mark comes within about three seconds of the last picture.
    QElapsedTimer sinceLast;
    sinceLast.start();
    uint64_t seen = window->wifiCamera.stream.framesReceived.load();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const uint64_t now = window->wifiCamera.stream.framesReceived.load();
            if (now != seen) {
                seen = now;
                sinceLast.restart();
            }
            return window->PictureStands();
        },
        15000));
    EXPECT_LE(sinceLast.elapsed(), 3000);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(FrozenPictureMark::Text(false), u"摄像头没有画面，正在重新连接…");
    EXPECT_EQ(FrozenPictureMark::Text(true), u"No picture from the camera, reconnecting…");

    // The camera's button and the window's are told at once; the recording
    // goes on.
    NoticeOverlay* notice = window->LiveView().Notice();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(camera.command("event 1"));
    ASSERT_TRUE(WaitUntil([&] { return notice->isVisible(); }, 5000));
    EXPECT_TRUE(notice->IsFailure());
    EXPECT_EQ(notice->Text(), u"摄像头没有画面，未拍照");
    notice->hide();
    Find(u"opt_picture")->Activate();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->Text(), u"摄像头没有画面，未拍照");
    EXPECT_TRUE(context->recording.load());
    EXPECT_TRUE(RecordOption()->IsSelected());

    // Pictures again: the mark goes, the recording is still the same, and
    // nothing asked for meanwhile is written late.
    ASSERT_TRUE(WaitUntil([&] { return !window->PictureStands(); }, 15000));
    EXPECT_FALSE(mark->isVisible());
    EXPECT_TRUE(context->recording.load());
    Pump(1000);
    EXPECT_TRUE(FilesEndingWith(folder, ".jpg").empty());
    RecordOption()->Activate();
    EXPECT_EQ(FilesEndingWith(folder, ".avi").size(), 1u);
}

TEST(CameraAddress, SetInTheWindowANonAddressIsRefusedAnAddressKeptAndUsedAtOnce)
{
    testing_support::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "config").c_str(), 1);
    testing_support::CameraProcess camera;
    ASSERT_TRUE(camera.start({"--fps", "10", "--resolutions", "320x240"}));
    testing_support::RecordingDialogs dialogs;
    // Nothing answers at 127.0.0.2; the camera is at 127.0.0.1.
    wifi::CameraEndpoints elsewhere = camera.endpoints();
    elsewhere.address = "127.0.0.2";
    auto context = MakeContext();
    context->language = 1;
    auto window = MakeMainWindow(
        *context, [] { return true; }, elsewhere);
    Pump(1500);
    EXPECT_EQ(window->camera.mode(), CameraMode::None);
    // The placeholder says what is looked for, and where.
    DuiLib::CControlUI* placeholder = window->GetPaintManager()->FindControl(u"btn_playbk");
    EXPECT_EQ(placeholder->GetText(),
        u"Looking for a USB camera, and for the WiFi camera at 127.0.0.2.\n"
        u"Plug in a USB camera, or join the WiFi camera's network.");

    // Typed into the real input dialog.
    const auto answer = [&](const QString& text) {
        QTimer typing;
        QObject::connect(&typing, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                typing.stop();
                EXPECT_EQ(dialog->textValue().toStdString(), window->wifiCamera.stream.endpoints().address);
                dialog->setTextValue(text);
                dialog->accept();
            }
        });
        typing.start(20);
        window->AskCameraAddress();
    };
    const CameraAddressStore stored;
    answer(QStringLiteral("192.168.1"));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
        u"\u201C192.168.1\u201D is not an IPv4 address. Enter four numbers from 0 to 255 with dots between them, as "
        u"192.168.1.1. The address was not changed.");
    EXPECT_EQ(window->wifiCamera.stream.endpoints().address, "127.0.0.2");
    EXPECT_FALSE(stored.Load().has_value());

    answer(QStringLiteral(" 127.0.0.1 "));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_NE(placeholder->GetText().find(u"WiFi camera at 127.0.0.1."), std::u16string::npos);
    EXPECT_EQ(stored.Load(), std::optional<std::string>("127.0.0.1"));
    ASSERT_TRUE(WaitUntil([&] { return window->frameCount.load() >= 5; }, 20000));
    EXPECT_EQ(window->camera.mode(), CameraMode::Wifi);
    // The button channel goes to the new address as well.
    EXPECT_TRUE(camera.waitForLine("event-connected", 1, std::chrono::seconds(10)).has_value());
    // The view choices in the same file are left as they were.
    EXPECT_EQ(ViewOptionsStore().Load(), ViewOptions {});
    window.reset();
    std::remove(ConfigFile().c_str());
}

} // namespace
