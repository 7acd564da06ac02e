// The program's own controls: the spinner's strip, the page container, the
// hosted window's visibility, the progress arc and the script bridge.
#include "ui_fixture.h"

#include "app/messages.h"
#include "ui/win_init_load.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace ui_test;

namespace {

// Drives a control's timer handling directly by building a UIEVENT_TIMER event with the given id
// in wParam and passing it to Event, so no real timer has to fire.
void Tick(DuiLib::CControlUI& control, UINT id)
{
    DuiLib::TEventUI event;
    event.Type = DuiLib::UIEVENT_TIMER;
    event.pSender = &control;
    event.wParam = id;
    control.Event(event);
}

} // namespace

TEST(Controls, SpinnerWalksTheStripAndComesBackToFrameZero)
{
    dui_test::App();
    auto context = MakeContext();
    WinInitLoad splash(*context);
    // The spinner is looked up only after Pump, once the splash window has been created and its
    // layout loaded.
    splash.Create(nullptr, u"WinInitLoad", DuiLib::WS_VISIBLE, 0, 0);
    Pump();
    auto* spinner = dynamic_cast<CLoadingUI*>(splash.GetPaintManager()->FindControl(u"loading_init"));
    ASSERT_NE(spinner, nullptr);
    spinner->Start();
    EXPECT_TRUE(spinner->IsVisible());
    EXPECT_EQ(spinner->GetBkImage(), u"file='loading.png' source='0,0,35,35'");
    // Each tick with the spinner's own timer id moves the source rectangle down one 35-pixel
    // frame, so frame 1 starts at y = 35.
    Tick(*spinner, CLoadingUI::kTimerId);
    EXPECT_EQ(spinner->GetBkImage(), u"file='loading.png' source='0,35,35,70'");
    Tick(*spinner, 31); // another timer: no step
    EXPECT_EQ(spinner->FrameIndex(), 1);
    // Eighteen more ticks after frame 1 reach frame 19, whose rectangle starts at 19 × 35 = 665
    // and ends at the strip's bottom, 700.
    for (int i = 1; i < 19; ++i) {
        Tick(*spinner, CLoadingUI::kTimerId);
    }
    EXPECT_EQ(spinner->GetBkImage(), u"file='loading.png' source='0,665,35,700'");
    // The twentieth tick wraps the index back to frame zero.
    Tick(*spinner, CLoadingUI::kTimerId);
    EXPECT_EQ(spinner->FrameIndex(), 0);
    EXPECT_EQ(spinner->GetBkImage(), u"file='loading.png' source='0,0,35,35'");
    // Starting again does not rewind it; its own timer moves it.
    Tick(*spinner, CLoadingUI::kTimerId);
    spinner->Start();
    EXPECT_EQ(spinner->FrameIndex(), 1);
    // Only the running real timer can change the frame here, so this checks that Start left it
    // running.
    EXPECT_TRUE(WaitUntil([&] { return spinner->FrameIndex() != 1; }));
    // The strip image is in the archive: 20 frames of 35 × 35.
    EXPECT_EQ(DuiLib::CPaintManagerUI::GetImage(QStringLiteral("loading.png")).size(), QSize(35, 700));
}

// With just the image and a 35 × 35 size set, and no frame count attribute, ticks leave the
// spinner on frame zero.
TEST(Controls, SpinnerWithoutFrameCountStaysOnFrameZero)
{
    CLoadingUI spinner;
    spinner.SetAttribute(u"loadingimg", u"loading.png");
    spinner.SetFixedWidth(35);
    spinner.SetFixedHeight(35);
    spinner.Start();
    Tick(spinner, CLoadingUI::kTimerId);
    Tick(spinner, CLoadingUI::kTimerId);
    EXPECT_EQ(spinner.FrameIndex(), 0);
}

TEST(Controls, ChildLayoutWithoutFileStaysEmpty)
{
    auto context = MakeContext();
    auto window = MakeMainWindow(*context);
    // An empty file name and a missing file both leave the added page with no children.
    for (const char16_t* file : {u"", u"NoSuchPage.xml"}) {
        auto* child = new CChildLayoutExUI;
        child->SetAttribute(u"xmlfile", file);
        window->tabMain->Add(child);
        EXPECT_EQ(child->GetCount(), 0);
    }
    // The real pages were built, each with one root.
    EXPECT_EQ(dynamic_cast<DuiLib::CContainerUI*>(window->tabMain->GetItemAt(0))->GetCount(), 1);
}

TEST(Controls, HidingThePageHidesTheHostedWindow)
{
    auto context = MakeContext();
    auto window = MakeMainWindow(*context);
    // The window answers WM_UNHIDE_VIDEO with 0, after which the hosted video widget is shown.
    ASSERT_EQ(sys::SendMessage(window->GetHWND(), WM_UNHIDE_VIDEO, 0, 0), 0);
    QWidget* video = window->wndMedia->GetHostedWindow();
    EXPECT_TRUE(video->isVisible());
    // Page 1 is another tab, so the video page's visibility change must reach the hosted widget.
    window->tabMain->SelectItem(1);
    EXPECT_FALSE(video->isVisible());
    window->tabMain->SelectItem(0);
    EXPECT_TRUE(video->isVisible());

    CWndUI empty;
    // Attaching nothing fails, and the control keeps no hosted window.
    EXPECT_FALSE(empty.Attach(nullptr));
    empty.SetVisible(true); // nothing hosted: nothing happens
    EXPECT_EQ(empty.GetHostedWindow(), nullptr);
}

TEST(Controls, CircleProgressSweep)
{
    // The sweep is the value's share of the range times 360, so 1 of 0 to 3 gives 120; an empty
    // range such as 0 to 0 gives 0 for any value.
    struct Case {
        int min, max, value, degrees;
    } cases[] = {{0, 100, 0, 0}, {0, 100, 50, 180}, {0, 100, 100, 360}, {0, 3, 1, 120}, {0, 0, 5, 0}};
    for (const Case& c : cases) {
        CCircleProgressUI progress;
        progress.SetMinValue(c.min);
        progress.SetMaxValue(c.max);
        progress.SetValue(c.value);
        EXPECT_EQ(progress.SweepDegrees(), c.degrees) << c.value << "/" << c.max;
    }
    CCircleProgressUI progress;
    EXPECT_EQ(std::u16string(progress.GetClass()), u"CircleProgress");
    // A 62 × 62 position with value 25 paints a quarter of the arc.
    progress.SetPos(QRect(0, 0, 62, 62));
    progress.SetValue(25);
    QImage canvas(62, 62, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    progress.PaintStatusImage(painter);
    painter.end();
    // The arc's box is (10, 9) 40 × 40: a quarter clockwise from three
    // o'clock passes under the centre's right side, not above it.
    EXPECT_LT(QColor(canvas.pixel(50, 29)).green(), 200);
    // The bottom of the arc's box, at six o'clock, is where the quarter ends; the top and left
    // points lie outside the sweep and stay white.
    EXPECT_LT(QColor(canvas.pixel(30, 49)).green(), 200);
    EXPECT_EQ(canvas.pixel(30, 9), QColor(Qt::white).rgb());
    EXPECT_EQ(canvas.pixel(10, 29), QColor(Qt::white).rgb());
}

class BrowserWindow : public dui_test::TestWindow {
public:
    BrowserWindow()
        : TestWindow(u"InitLoading.xml")
    {
    }
    // The string behind wParam is heap-allocated and deleted here, so each "webbrowser"
    // notification must carry its own new string.
    void Notify(DuiLib::TNotifyUI& msg) override
    {
        if (msg.sType == u"webbrowser") {
            auto* text = reinterpret_cast<std::u16string*>(msg.wParam);
            received.push_back(*text);
            delete text;
        }
    }
    std::vector<std::u16string> received;
};

TEST(Controls, WebBrowserScriptBridge)
{
    BrowserWindow window;
    window.CreateHidden();
    auto* browser = new CWebBrowserExUI;
    // Initialising the browser under this window's paint manager is what lets its notifications
    // reach Notify.
    window.GetPaintManager()->InitControls(browser);
    EXPECT_EQ(std::u16string(browser->GetClass()), u"UIWebBrowserEx");
    // Name lookup is case-sensitive: only "JsInvoke" maps to 200.
    EXPECT_EQ(browser->GetIdOfName(u"JsInvoke"), 200);
    EXPECT_EQ(browser->GetIdOfName(u"jsinvoke"), -1);
    using Args = std::vector<CWebBrowserExUI::ScriptArg>;
    // The call is refused as an invalid argument when the second parameter is false.
    EXPECT_EQ(browser->Invoke(200, false, Args {u"x"}), kScriptInvalidArg);
    // A number or two strings still return kScriptOk, but only this single-string call posts a
    // notification, as the count of one below shows.
    EXPECT_EQ(browser->Invoke(200, true, Args {u"open 你好"}), kScriptOk);
    EXPECT_EQ(browser->Invoke(200, true, Args {1.0}), kScriptOk);
    EXPECT_EQ(browser->Invoke(200, true, Args {u"a", u"b"}), kScriptOk);
    // An id that matches no name is reported as unknown.
    EXPECT_EQ(browser->Invoke(7, true, Args {u"x"}), kScriptUnknownName);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0], u"open 你好");
    delete browser;
}
