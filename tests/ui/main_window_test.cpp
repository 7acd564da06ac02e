// The main window's custom messages: painting WiFi frames (blackout, zoom
// crop, stretch, odd widths, backlog, damaged frames), the video's
// visibility, pages, maximise and restore.
#include "ui_fixture.h"

#include "app/messages.h"
#include "tests/support/damaged_jpeg.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace ui_test;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = MakeContext();
        window = MakeMainWindow(*context);
        ASSERT_NE(window->wndMedia, nullptr);
        sys::SendMessage(window->GetHWND(), WM_UNHIDE_VIDEO, 0, 0);
    }

    void Paint(const std::string& jpeg)
    {
        context->latestFrame.publish(std::string(jpeg));
        sys::SendMessage(window->GetHWND(), WM_WIFI_FRAME, 0, 0);
    }

    const QImage& Picture() { return window->wndMedia->Hosted()->Picture(); }

    // Every 10th pixel of the picture against the frame's colour at the
    // source pixel it is stretched from; pixels next to an edge of the
    // pattern are skipped.
    void ExpectStretched(const std::function<QColor(int, int)>& colour, int width, int height, int zoom)
    {
        const QImage& picture = Picture();
        ASSERT_EQ(picture.size(), QSize(935, 620));
        const int crop = 48 * zoom;
        const double sx = double(width - crop) / picture.width();
        const double sy = double(height - crop) / picture.height();
        int compared = 0;
        for (int y = 0; y < picture.height(); y += 10) {
            for (int x = 0; x < picture.width(); x += 10) {
                const int u = crop + int((x + 0.5) * sx);
                const int v = crop + int((y + 0.5) * sy);
                const QColor expected = colour(u, v);
                if (colour(u - 2, v) != expected || colour(u + 2, v) != expected || colour(u, v - 2) != expected
                    || colour(u, v + 2) != expected) {
                    continue;
                }
                ++compared;
                ASSERT_TRUE(Near(picture.pixelColor(x, y), expected))
                    << "at " << x << "," << y << " from " << u << "," << v;
            }
        }
        EXPECT_GT(compared, 5000);
    }

    std::unique_ptr<AppContext> context;
    std::unique_ptr<WinMainDlg> window;
};

// 640 × 480: red where zoom 4 crops (left and top 192), green and blue to
// the right. The edges lie on 8-pixel blocks, so JPEG keeps them sharp.
QColor Quadrants(int x, int y)
{
    if (x < 192 || y < 192) {
        return Qt::red;
    }
    return x < 416 ? Qt::green : Qt::blue;
}

} // namespace

TEST_F(MainWindow, FrameStretchedOverTheWholeVideoAreaAtZoomZeroAndFour)
{
    window->frameCount = 5;
    const std::string jpeg = MakeJpeg(640, 480, Quadrants);
    Paint(jpeg);
    ExpectStretched(Quadrants, 640, 480, 0);

    EXPECT_EQ(sys::SendMessage(window->GetHWND(), WM_SET_ZOOM, 4, 0), 0);
    EXPECT_EQ(window->zoomLevel.load(), 4);
    Paint(jpeg);
    // Drawn from (192, 192), 448 × 288: no red anywhere, no bars.
    ExpectStretched(Quadrants, 640, 480, 4);
    EXPECT_TRUE(Near(Picture().pixelColor(0, 0), Qt::green, 40));
    EXPECT_TRUE(Near(Picture().pixelColor(934, 619), Qt::blue, 40));
    // What reaches the screen is that picture.
    const QImage shown = VideoPicture(*window).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), QSize(935, 620));
    EXPECT_EQ(shown.pixel(400, 300), Picture().pixel(400, 300));
}

TEST_F(MainWindow, OddWidthFrameIsUprightAndUnskewed)
{
    window->frameCount = 5;
    // 638 wide: rows of 1914 bytes. White left of 320, black right of it,
    // and a blue band at the bottom.
    const auto pattern = [](int x, int y) -> QColor {
        if (y >= 400) {
            return Qt::blue;
        }
        return x < 320 ? Qt::white : Qt::black;
    };
    Paint(MakeJpeg(638, 480, pattern));
    ExpectStretched(pattern, 638, 480, 0);
    // The edge between white and black is at the same column in the first
    // and the last row of the upper part.
    const auto edge = [&](int y) {
        for (int x = 0; x < Picture().width(); ++x) {
            if (Picture().pixelColor(x, y).lightness() < 128) {
                return x;
            }
        }
        return -1;
    };
    EXPECT_NEAR(edge(2), 469, 2);
    EXPECT_EQ(edge(2), edge(500));
}

TEST_F(MainWindow, FirstFiveFramesAfterAStartAreBlack)
{
    auto* lensSwitch = window->Find<DuiLib::CButtonUI>(u"opt_switch");
    ASSERT_NE(lensSwitch, nullptr);
    lensSwitch->SetVisible(true);
    lensSwitch->SetEnabled(false);
    const std::string white = MakeJpeg(64, 48, [](int, int) { return QColor(Qt::white); });
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 5; ++i) {
            Paint(white);
            EXPECT_TRUE(Near(Picture().pixelColor(400, 300), Qt::black)) << "frame " << i;
            // The lens switch becomes usable with the fourth.
            EXPECT_EQ(lensSwitch->IsEnabled(), i >= 4) << "frame " << i;
        }
        Paint(white);
        EXPECT_TRUE(Near(Picture().pixelColor(400, 300), Qt::white));
        EXPECT_EQ(window->frameCount.load(), 5);
        // A resolution change blacks out the next five again.
        sys::SendMessage(window->GetHWND(), WM_RESET_FRAME_COUNT, 0, 0);
        lensSwitch->SetEnabled(false);
    }
    // A frame that does not decode counts, and leaves the picture as it was.
    const QImage before = Picture();
    Paint("not a jpeg");
    EXPECT_EQ(window->frameCount.load(), 1);
    EXPECT_EQ(Picture(), before);
}

TEST_F(MainWindow, BacklogOfFrameMessagesPaintsTheNewestFrame)
{
    window->frameCount = 5;
    const std::string red = MakeJpeg(64, 48, [](int, int) { return QColor(Qt::red); });
    const std::string blue = MakeJpeg(64, 48, [](int, int) { return QColor(Qt::blue); });
    context->latestFrame.publish(std::string(red));
    // Three messages posted for the red frame; the blue one arrives before
    // the window gets to them.
    for (int i = 0; i < 3; ++i) {
        sys::PostMessage(window->GetHWND(), WM_WIFI_FRAME, 0, 0);
    }
    context->latestFrame.publish(std::string(blue));
    const uint64_t paints = window->wndMedia->Hosted()->PaintCount();
    Pump(50);
    EXPECT_TRUE(Near(Picture().pixelColor(400, 300), Qt::blue));
    EXPECT_GE(window->wndMedia->Hosted()->PaintCount(), paints + 1);
}

// The two ends of the hand-off: the window's own receiver announces one frame
// at a time, and the window takes the newest.
TEST_F(MainWindow, ReceiverAnnouncesOneFrameAtATimeAndTheWindowPaintsTheNewest)
{
    CHttpMjpegData& receiver = window->wifiCamera.stream;
    const auto deliver = [&](const std::vector<QColor>& colours) {
        std::string bytes;
        for (const QColor& colour : colours) {
            bytes += "--b\r\n\r\n" + MakeJpeg(64, 48, [&](int, int) { return colour; }) + "\r\n";
        }
        bytes += "--b\r\n";
        CHttpMjpegData::onStreamData(bytes.data(), 1, bytes.size(), &receiver);
    };
    // frameCount counts the frame messages handled while it is below 5.
    window->frameCount = 2;
    deliver({Qt::red, Qt::green, Qt::blue});
    Pump(50);
    EXPECT_EQ(window->frameCount.load(), 3);
    window->frameCount = 5;
    deliver({Qt::red, Qt::green, Qt::blue});
    Pump(50);
    EXPECT_TRUE(Near(Picture().pixelColor(400, 300), Qt::blue));
    deliver({Qt::green});
    Pump(50);
    EXPECT_TRUE(Near(Picture().pixelColor(400, 300), Qt::green));
}

// A frame at least twice the video area is decoded at half its size and
// stretched from there: still the whole frame, in the right places.
TEST_F(MainWindow, LargeFrameIsDecodedReducedAndStretchedWhole)
{
    window->frameCount = 5;
    const auto pattern = [](int x, int y) -> QColor {
        if (y < 400) {
            return Qt::red;
        }
        return x < 960 ? Qt::green : Qt::blue;
    };
    Paint(MakeJpeg(1920, 1280, pattern));
    ExpectStretched(pattern, 1920, 1280, 0);
}

// A damaged frame from the camera shows as far as it decodes, or not at all:
// the picture before it stays.
TEST_F(MainWindow, DamagedFramesShowWhatDecodesOrLeaveThePictureBefore)
{
    using testing_support::Damage;
    window->frameCount = 5;
    const auto plain = [](QColor colour) { return [colour](int, int) { return colour; }; };
    const testing_support::JpegFrame red {MakeJpeg(64, 48, plain(Qt::red)), 64, 48};
    const testing_support::JpegFrame blue {MakeJpeg(32, 24, plain(Qt::blue)), 32, 24};
    const std::string green = MakeJpeg(64, 48, plain(Qt::green));
    for (const testing_support::DamagedFrame& frame : testing_support::DamagedFrames(red, blue)) {
        SCOPED_TRACE(frame.name);
        Paint(green);
        ASSERT_TRUE(Near(Picture().pixelColor(2, 2), Qt::green));
        Paint(frame.bytes);
        if (frame.damage == Damage::None) {
            EXPECT_TRUE(Near(Picture().pixelColor(400, 300), Qt::red));
        } else if (frame.damage == Damage::CutShort || frame.damage == Damage::OtherSize) {
            EXPECT_FALSE(Near(Picture().pixelColor(2, 2), Qt::green));
        } else {
            EXPECT_TRUE(Near(Picture().pixelColor(2, 2), Qt::green));
            EXPECT_TRUE(Near(Picture().pixelColor(934, 619), Qt::green));
        }
    }
}

TEST_F(MainWindow, HideAndUnhideVideo)
{
    DuiLib::CControlUI* placeholder = window->GetPaintManager()->FindControl(u"btn_playbk");
    EXPECT_FALSE(window->noVideo);
    EXPECT_FALSE(placeholder->IsVisible());
    EXPECT_TRUE(window->wndMedia->GetHostedWindow()->isVisible());

    sys::SendMessage(window->GetHWND(), WM_HIDE_VIDEO, 0, 0);
    EXPECT_TRUE(window->noVideo);
    EXPECT_TRUE(placeholder->IsVisible());
    EXPECT_EQ(placeholder->GetText(), u"");
    EXPECT_FALSE(window->wndMedia->GetHostedWindow()->isVisible());

    sys::SendMessage(window->GetHWND(), WM_UNHIDE_VIDEO, 0, 0);
    EXPECT_FALSE(window->noVideo);
    EXPECT_FALSE(placeholder->IsVisible());
}

TEST_F(MainWindow, SelectPage)
{
    DuiLib::CPaintManagerUI& pm = *window->GetPaintManager();
    window->layoutBk->SetBkImage(u"other.png");
    sys::SendMessage(window->GetHWND(), WM_SELECT_PAGE, 0, 0);
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    EXPECT_EQ(window->layoutBk->GetBkImage(), u"other.png");

    sys::SendMessage(window->GetHWND(), WM_SELECT_PAGE, 2, 0);
    EXPECT_EQ(window->tabMain->GetCurSel(), 2);
    EXPECT_EQ(window->layoutBk->GetBkImage(), u"Page_set_bk.png");
    EXPECT_TRUE(window->Find<DuiLib::COptionUI>(u"opt_help")->IsSelected());

    // No page 5: the tab stays, the home option is selected.
    sys::SendMessage(window->GetHWND(), WM_SELECT_PAGE, 5, 0);
    EXPECT_EQ(window->tabMain->GetCurSel(), 0);
    EXPECT_TRUE(window->Find<DuiLib::COptionUI>(u"opt_home")->IsSelected());
    // Without a camera the home page keeps the video hidden.
    EXPECT_FALSE(window->wndMedia->IsVisible());

    // The options select their pages.
    window->Find<DuiLib::COptionUI>(u"opt_cfg")->Selected(true);
    EXPECT_EQ(window->tabMain->GetCurSel(), 1);
    EXPECT_EQ(pm.GetFocus(), pm.FindControl(u"combo_format"));
    window->Find<DuiLib::COptionUI>(u"opt_tellus")->Selected(true);
    EXPECT_EQ(window->tabMain->GetCurSel(), 3);
}

TEST_F(MainWindow, MaximiseAndRestore)
{
    DuiLib::CPaintManagerUI& pm = *window->GetPaintManager();
    auto* button = window->Find<DuiLib::CButtonUI>(u"btn_max");
    QWidget* video = window->wndMedia->GetHostedWindow();
    const int w = window->GetSystemMetrics(DuiLib::SM_CXFULLSCREEN);
    const int h = window->GetSystemMetrics(DuiLib::SM_CYFULLSCREEN);
    const auto inset
        = [&](const char16_t* name) { return dynamic_cast<DuiLib::CContainerUI*>(pm.FindControl(name))->GetInset(); };

    button->Activate();
    Pump();
    EXPECT_TRUE(window->maximized);
    EXPECT_EQ(button->GetUserData(), u"1");
    EXPECT_EQ(button->GetNormalImage(), u"restore_normal.png");
    // The work area below the header: the picture's bottom stays on the
    // screen.
    EXPECT_EQ(video->geometry(), QRect(0, 80, w - 65, h - 80));
    const int y = h * 33 / 620;
    EXPECT_EQ(inset(u"Vertical_CN"), QMargins((w - 818) / 2, y, 0, 0));
    EXPECT_EQ(inset(u"Play_client_help_EN"), QMargins((w - 1001) / 2, y, 0, 0));

    // Brought back from the task bar while maximised: still the full size.
    sys::SendMessage(window->GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    sys::SendMessage(window->GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump();
    EXPECT_EQ(video->geometry(), QRect(0, 80, w - 65, h - 80));

    button->Activate();
    Pump();
    EXPECT_FALSE(window->maximized);
    EXPECT_EQ(button->GetUserData(), u"0");
    EXPECT_EQ(button->GetNormalImage(), u"file='btn_max_normal.png' source='0,0,21,16' dest='4,12,25,28'");
    EXPECT_EQ(video->geometry(), QRect(0, 80, 935, 620));
    EXPECT_EQ(inset(u"Vertical_CN"), QMargins(124, 33, 0, 0));
    EXPECT_EQ(inset(u"Play_client_help_CN"), QMargins(0, 0, 0, 0));
    EXPECT_EQ(inset(u"Play_client_tellus_EN"), QMargins(0, 0, 0, 0));

    // A double click on the header does what the button does; one on a
    // button of the header does not.
    const auto doubleClick = [&](QPoint at) {
        QTest::mouseDClick(window->GetWidget(), Qt::LeftButton, {}, at);
        Pump();
    };
    const QRect restored = window->GetWindowRect();
    doubleClick(QPoint(600, 40));
    EXPECT_TRUE(window->maximized);
    EXPECT_EQ(button->GetUserData(), u"1");
    EXPECT_EQ(window->GetWindowRect().size(), QSize(w, h));
    doubleClick(pm.FindControl(u"opt_help")->GetPos().center());
    EXPECT_TRUE(window->maximized);
    doubleClick(QPoint(600, 40));
    EXPECT_FALSE(window->maximized);
    EXPECT_EQ(window->GetWindowRect(), restored);
    EXPECT_EQ(video->geometry(), QRect(0, 80, 935, 620));
}

TEST_F(MainWindow, MinimiseButtonAndActivateMessage)
{
    window->GetPaintManager()->FindControl(u"btn_min")->Activate();
    Pump();
    EXPECT_TRUE(window->IsIconic());
    sys::SendMessage(window->GetHWND(), WM_ACTIVATE_MAIN, 0, 0);
    Pump();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_FALSE(window->IsIconic());
}

TEST_F(MainWindow, FillFormatsRefillsTheResolutionList)
{
    auto* combo = window->Find<DuiLib::CComboUI>(u"combo_format");
    ASSERT_NE(combo, nullptr);
    std::map<std::u16string, FormatRecord> formats;
    formats[u"1280x720"].isDefault = 0;
    formats[u"640x480"].isDefault = 1;
    for (int round = 0; round < 2; ++round) {
        sys::SendMessage(window->GetHWND(), WM_FILL_FORMATS, reinterpret_cast<WPARAM>(&formats), 0);
        ASSERT_EQ(combo->GetCount(), 2);
        EXPECT_EQ(combo->GetItemAt(0)->GetText(), u"1280x720");
        EXPECT_EQ(combo->GetCurSel(), 1);
        EXPECT_EQ(combo->GetText(), u"640x480");
        EXPECT_TRUE(combo->IsEnabled());
    }
    formats.clear();
    sys::SendMessage(window->GetHWND(), WM_FILL_FORMATS, reinterpret_cast<WPARAM>(&formats), 0);
    EXPECT_EQ(combo->GetCount(), 0);
}

TEST_F(MainWindow, LearnsOfSnapshotsThatCouldNotBeWrittenFromBothCameraKinds)
{
    // A picture folder that cannot hold files.
    context->SetSaveFolder(u"/proc/zuva-no-such-folder/");
    // USB: the sample of a pending snapshot.
    window->usbCamera.grabberCallback.frameWidth = 4;
    window->usbCamera.grabberCallback.frameHeight = 4;
    window->usbCamera.grabberCallback.playShutter = nullptr;
    const std::vector<uint8_t> sample(4 * 4 * 4, 0x80);
    EXPECT_EQ(
        window->usbCamera.grabberCallback.writeSnapshotBitmap(sample.data(), static_cast<long>(sample.size())), 0);
    // WiFi: the next frame of the stream.
    window->wifiCamera.stream.snapshotPath = "/proc/zuva-no-such-folder/shot.jpg";
    window->wifiCamera.stream.snapshotPending = true;
    std::string stream = "--b\r\n\r\n" + MakeJpeg(16, 16, [](int, int) { return QColor(Qt::gray); }) + "\r\n--b\r\n";
    CHttpMjpegData::onStreamData(stream.data(), 1, stream.size(), &window->wifiCamera.stream);
    EXPECT_TRUE(WaitUntil([&] { return window->failedSnapshots == 2; }));
    // And says so, in red.
    EXPECT_TRUE(window->LiveView().Notice()->isVisible());
    EXPECT_TRUE(window->LiveView().Notice()->IsFailure());
}
