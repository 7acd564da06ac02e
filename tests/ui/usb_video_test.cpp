// The USB picture in the main window: the video host's hand-over from the
// capture thread, and a USB camera opened at window init, shown live with
// its formats listed, and resized when the window maximises and restores.
#include "ui_fixture.h"

#include "tests/support/temp_dir.h"
#include "ui/frame_painter.h"
#include "ui/usb_video_host.h"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace ui_test;

namespace {

// A 64 × 32 frame, bottom-up: its top half (the last rows in memory) top,
// its bottom half bottom, shown over w × h.
std::unique_ptr<capture::VideoFrame> Frame(QRgb top, QRgb bottom, int w, int h)
{
    auto frame = std::make_unique<capture::VideoFrame>();
    frame->width = 64;
    frame->height = 32;
    frame->stride = 64 * 4;
    frame->w = w;
    frame->h = h;
    frame->pixels.resize(64 * 4 * 32);
    auto* pixels = reinterpret_cast<uint32_t*>(frame->pixels.data());
    for (int row = 0; row < 32; ++row) {
        std::fill_n(pixels + row * 64, 64, row < 16 ? bottom : top);
    }
    return frame;
}

TEST(UsbVideoHost, TheNewestFrameWinsWithOneEventOnItsWay)
{
    dui_test::App();
    HostedWindow window(nullptr, QStringLiteral("video"));
    window.resize(200, 100);
    UsbVideoHost host(&window);
    int32_t width = 0;
    int32_t height = 0;
    host.clientSize(width, height);
    EXPECT_EQ(QSize(width, height), QSize(200, 100));
    EXPECT_EQ(DisplayBitsPerPixel(24), 32);
    EXPECT_EQ(DisplayBitsPerPixel(16), 16);

    // Three frames while the user-interface thread is busy elsewhere.
    std::thread capture([&] {
        host.present(Frame(0xFFFF0000, 0xFF0000FF, 200, 100));
        host.present(Frame(0xFF00FF00, 0xFF0000FF, 200, 100));
        host.present(Frame(0xFFFFFFFF, 0xFF000000, 160, 80));
    });
    capture.join();
    EXPECT_EQ(host.framesReplaced(), 2u);
    Pump();
    EXPECT_EQ(host.framesPainted(), 1u);
    const QImage& picture = window.Picture();
    ASSERT_EQ(picture.size(), QSize(160, 80));
    EXPECT_TRUE(Near(QColor(picture.pixel(80, 5)), QColor(0xFFFFFFFF), 8)); // upright: top stays top
    EXPECT_TRUE(Near(QColor(picture.pixel(80, 75)), QColor(0xFF000000), 8));

    // A frame dropped by a stop before its event arrives is not painted.
    host.present(Frame(0xFFFF0000, 0xFFFF0000, 160, 80));
    host.clear();
    Pump();
    EXPECT_EQ(host.framesPainted(), 1u);
}

TEST(UsbVideoHost, PaintsWithTheUsersViewChoices)
{
    dui_test::App();
    HostedWindow window(nullptr, QStringLiteral("video"));
    window.resize(200, 200);
    UsbVideoHost host(&window);
    // Turned half round, its shape kept: 64 × 32 in 200 × 200 is 200 × 100
    // between bars of 50 above and below.
    const ViewOptions view {true, false, false, true};
    host.setView(&view);
    host.present(Frame(0xFFFF0000, 0xFF0000FF, 200, 200));
    Pump();
    const QImage& picture = window.Picture();
    EXPECT_TRUE(Near(QColor(picture.pixel(100, 60)), QColor(0xFF0000FF), 8));
    EXPECT_TRUE(Near(QColor(picture.pixel(100, 140)), QColor(0xFFFF0000), 8));
    EXPECT_EQ(picture.pixel(100, 10), 0xFF000000u);
    EXPECT_EQ(picture.pixel(100, 190), 0xFF000000u);
}

// The video window copies its picture to the screen in bands: every row
// arrives, at the window's size, at a maximised one's, and where the last
// band is short.
TEST(HostedWindow, PaintsItsWholePicture)
{
    dui_test::App();
    for (const QSize size : {QSize(935, 620), QSize(1855, 1017), QSize(300, 250)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QWidget top;
        top.resize(size + QSize(20, 20));
        HostedWindow window(&top, QStringLiteral("video"));
        window.setGeometry(QRect(QPoint(10, 10), size));
        top.show();
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                row[x] = qRgb(y & 0xFF, (y >> 8) * 64 + (x & 0x3F), x >> 3);
            }
        }
        window.ShowPicture(picture);
        EXPECT_EQ(window.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
    }
}

// StretchArgbInto a new picture of size target; a null image where it fails.
QImage StretchArgbPicture(
    const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, bool bottomUp, QRect source, QSize target)
{
    QImage picture(target, QImage::Format_RGB32);
    if (target.isEmpty() || !StretchArgbInto(pixels, width, height, stride, bottomUp, source, picture)) {
        return {};
    }
    return picture;
}

TEST(FramePainter, StretchArgbPictureReadsBottomUpAndCropsTheSource)
{
    // A 4 × 2 picture, top row red, bottom row blue, stored bottom-up. The
    // bilinear filter may round a step off full intensity.
    const uint32_t pixels[8]
        = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    QImage whole = StretchArgbPicture(bytes, 4, 2, 16, true, QRect(0, 0, 4, 2), QSize(8, 8));
    ASSERT_EQ(whole.size(), QSize(8, 8));
    EXPECT_TRUE(Near(QColor(whole.pixel(4, 0)), QColor(0xFFFF0000), 8));
    EXPECT_TRUE(Near(QColor(whole.pixel(4, 7)), QColor(0xFF0000FF), 8));
    // The top row alone, of the picture stored either way up.
    EXPECT_TRUE(Near(QColor(StretchArgbPicture(bytes, 4, 2, 16, true, QRect(1, 0, 2, 1), QSize(3, 3)).pixel(1, 1)),
        QColor(0xFFFF0000), 8));
    EXPECT_TRUE(Near(QColor(StretchArgbPicture(bytes, 4, 2, 16, false, QRect(1, 0, 2, 1), QSize(3, 3)).pixel(1, 1)),
        QColor(0xFF0000FF), 8));
    EXPECT_TRUE(StretchArgbPicture(bytes, 4, 2, 16, true, QRect(3, 0, 2, 2), QSize(3, 3)).isNull());
    EXPECT_TRUE(StretchArgbPicture(bytes, 4, 2, 16, true, QRect(0, 0, 4, 2), QSize()).isNull());
}

// The main window over the emulated camera of `make run CAMERA=usb`.
class UsbMainWindow : public ::testing::Test {
protected:
    void Make(const std::string& camerasFile)
    {
        // The capture backend is chosen when the window is made.
        ::setenv("ZUVA_EMULATED_CAMERAS", camerasFile.c_str(), 1);
        context = MakeContext();
        window = MakeMainWindow(*context);
        ::setenv(
            "ZUVA_EMULATED_CAMERAS", (testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json").c_str(), 1);
    }
    void TearDown() override
    {
        if (window) {
            window->usbCamera.capture().teardown();
        }
        window.reset();
    }

    // The picture once the camera's frames paint it: the white box of the
    // frame number at the top left.
    bool LivePictureOfSize(QSize size)
    {
        return WaitUntil(
            [&] {
                const QImage& picture = window->wndMedia->Hosted()->Picture();
                return picture.size() == size && qGray(picture.pixel(3, 3)) > 230;
            },
            10000);
    }

    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
};

TEST_F(UsbMainWindow, OneCameraOpensAtWindowInitLiveWithItsFormats)
{
    Make(testing_support::SourceDir() + "/scripts/emulated-usb-camera.json");
    EXPECT_EQ(window->camera.mode(), CameraMode::Usb);
    EXPECT_EQ(window->camera.currentFormatName(), u"MJPG-1280*720-30FPS");
    EXPECT_FALSE(window->noVideo);
    EXPECT_FALSE(window->GetPaintManager()->FindControl(u"btn_playbk")->IsVisible());
    auto* combo = window->Find<DuiLib::CComboUI>(u"combo_format");
    ASSERT_EQ(combo->GetCount(), 3);
    // In the camera's order.
    EXPECT_EQ(combo->GetItemAt(1)->GetText(), u"MJPG-1280*720-15FPS");
    EXPECT_EQ(combo->GetItemAt(2)->GetText(), u"YUY2-640*480-30FPS");
    EXPECT_EQ(combo->GetText(), u"MJPG-1280*720-30FPS");
    EXPECT_TRUE(LivePictureOfSize(QSize(935, 620)));
}

TEST_F(UsbMainWindow, MaximiseAndRestoreResizeTheUsbPicture)
{
    Make(testing_support::SourceDir() + "/scripts/emulated-usb-camera.json");
    auto* button = window->Find<DuiLib::CButtonUI>(u"btn_max");
    const int w = window->GetSystemMetrics(DuiLib::SM_CXFULLSCREEN);
    const int h = window->GetSystemMetrics(DuiLib::SM_CYFULLSCREEN);
    // The work area below the header, as the video host.
    button->Activate();
    Pump();
    EXPECT_TRUE(LivePictureOfSize(QSize(w - 65, h - 80)));
    // Brought back from the task bar while maximised.
    sys::SendMessage(window->GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    sys::SendMessage(window->GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(LivePictureOfSize(QSize(w - 65, h - 80)));
    button->Activate();
    Pump();
    EXPECT_TRUE(LivePictureOfSize(QSize(935, 620)));
}

TEST_F(UsbMainWindow, FullScreenDrawsTheUsbPictureOverTheWholeScreenAndBack)
{
    Make(testing_support::SourceDir() + "/scripts/emulated-usb-camera.json");
    ASSERT_TRUE(LivePictureOfSize(QSize(935, 620)));
    QTest::keyClick(window->GetWidget(), Qt::Key_F11);
    Pump();
    ASSERT_TRUE(window->LiveView().IsFullScreen());
    EXPECT_TRUE(LivePictureOfSize(window->GetWidget()->screen()->geometry().size()));
    QTest::keyClick(window->GetWidget(), Qt::Key_Escape);
    Pump();
    EXPECT_TRUE(LivePictureOfSize(QSize(935, 620)));
}

TEST_F(UsbMainWindow, WithoutACameraThePlaceholderStays)
{
    Make(testing_support::SourceDir() + "/tests/ui/data/no-usb-cameras.json");
    EXPECT_EQ(window->camera.mode(), CameraMode::None);
    EXPECT_TRUE(window->noVideo);
    EXPECT_EQ(window->usbCamera.capture().graph()->running(), false);
}

} // namespace
